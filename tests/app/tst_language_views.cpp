// The views a trader opens first read in every language the language dialog offers: no raw key,
// no English text where the language has its own word, no label or column title cut short at the
// window's default size; Arabic runs right to left. With ZOLN_SHOT_DIR set, each view is also saved as a picture to look at.
#include "base/json.h"
#include "painted_texts.h"
#include "services/desktop/language_service.h"
#include "services/session/trading_services.h"
#include "signed_in.h"
#include "test_env.h"
#include "top_level.h"
#include "view_shot.h"
#include "widgets/automation/conditional_order_editor.h"
#include "widgets/automation/grid_order_dialog.h"
#include "widgets/market/order_dialog.h"
#include "widgets/shell/menu_actions.h"
#include "widgets/shell/menu_dialogs.h"
#include "widgets/shell/settings_dialog.h"
#include "widgets/terminal/records/terminal_look.h"
#include "widgets/terminal/terminal_panel.h"
#include "widgets/terminal/terminal_parts.h"
#include "zoln_desktop_app.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>

namespace {

// Reads one language's table from the built-in resources as key to text. A file that can't be
// opened gives an empty table rather than an error, so for a code without a table faultsIn has no
// keys to recognise.
QHash<QString, QString> table(const QString &code)
{
    QFile file(QStringLiteral(":/lib/translations/%1.json").arg(code));
    QHash<QString, QString> result;
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const Json value = JsonText::parse(file.readAll());
    for (const auto &[key, text] : value.items())
        result.insert(JsonText::fromStd(key), JsonText::textOf(text));
    return result;
}

// A text a view shows, with the widget that shows it when its width can be checked.
struct Shown {
    QString text;
    // Null leaves the text out of the width check in faultsIn; wrapped labels, menu entries,
    // placeholders, combo box items and tab titles are passed that way.
    QWidget *holder = nullptr;
};

// Reduces a rich-text label to the words it displays, because its tags would spoil both the
// comparison with the tables and the measured width.
QString plain(const QString &text)
{
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

void addMenu(const QList<QAction *> &actions, QList<Shown> &out)
{
    for (QAction *action : actions) {
        // The mnemonic marker is dropped so that "&File" is compared as "File". Submenus are
        // followed through their actions, so no menu has to be open.
        out << Shown{action->text().remove(QLatin1Char('&'))};
        if (action->menu())
            addMenu(action->menu()->actions(), out);
    }
}

// Gathers the window title and the texts of all visible descendants. Open child dialogs of the
// main window count as descendants too, so a dialog left open would be read as part of the window.
QList<Shown> shownTexts(QWidget *view)
{
    QList<Shown> out{{view->windowTitle()}};
    for (QWidget *widget : view->findChildren<QWidget *>()) {
        if (!widget->isVisible())
            continue;
        // A wrapped label moves on to another line when space runs out, so its one-line width says
        // nothing and it gets no holder.
        if (auto *label = qobject_cast<QLabel *>(widget))
            out << Shown{plain(label->text()), label->wordWrap() ? nullptr : label};
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            out << Shown{button->text(), button};
        else if (auto *field = qobject_cast<QLineEdit *>(widget))
            out << Shown{field->placeholderText()};
        else if (auto *box = qobject_cast<QComboBox *>(widget))
            for (int i = 0; i < box->count(); ++i)
                out << Shown{box->itemText(i)};
        else if (auto *tabs = qobject_cast<QTabBar *>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                out << Shown{tabs->tabText(i)};
        else if (auto *bar = qobject_cast<QMenuBar *>(widget))
            addMenu(bar->actions(), out);
    }
    return out;
}

// What a trader would stumble on in `view`, one line each.
QStringList faultsIn(QWidget *view, const QString &code)
{
    const QHash<QString, QString> own = table(code);
    const QHash<QString, QString> english = table(QStringLiteral("en"));
    QSet<QString> ownTexts;
    for (const QString &text : own)
        ownTexts.insert(text.trimmed());
    static const QRegularExpression word(QStringLiteral("[A-Za-z0-9_]+"));

    QStringList faults;
    for (const Shown &shown : shownTexts(view)) {
        const QString text = shown.text.trimmed();
        if (text.isEmpty())
            continue;
        // A text equal to a key is a fault only if the table translates that key to something
        // else; a word that is its own translation passes.
        if (own.contains(text) && own.value(text) != text)
            faults << QStringLiteral("raw key \"%1\"").arg(text);
        // Looks for keys inside longer texts: "co_add: 3" splits into "co_add" and "3", and the
        // first is reported if it is a key. Only words with an underscore count, since a plain
        // word such as "bid" can be a key and ordinary text at once.
        for (auto it = word.globalMatch(text); it.hasNext();) {
            const QString part = it.next().captured();
            if (part != text && part.contains(QLatin1Char('_')) && own.contains(part))
                faults << QStringLiteral("raw key \"%1\" in \"%2\"").arg(part, text);
        }
        // A text found anywhere among the language's own values is accepted, even if English
        // spells it the same. Only the rest are searched for in the English table.
        if (code != QLatin1String("en") && !ownTexts.contains(text)) {
            for (auto it = english.cbegin(); it != english.cend(); ++it) {
                // A key absent from the language's table yields an empty string here, so English
                // shown in its place is reported as well. The first match ends the search, giving
                // one fault per text even when several keys share the English wording.
                if (it.value().trimmed() == text && own.value(it.key()).trimmed() != text) {
                    faults << QStringLiteral("English \"%1\" (%2)").arg(text, it.key());
                    break;
                }
            }
        }
        // The advance is measured as a single line, so texts with line breaks are left out.
        if (shown.holder && !text.contains(QLatin1Char('\n'))) {
            const int needed = shown.holder->fontMetrics().horizontalAdvance(text);
            const int room = shown.holder->contentsRect().width();
            // One pixel of slack absorbs rounding: with 80 px of room a text of 81 px passes, and
            // one of 82 px is reported as "80 px of 82".
            if (needed > room + 1)
                faults << QStringLiteral("cut short \"%1\" (%2 px of %3)")
                              .arg(text)
                              .arg(room)
                              .arg(needed);
        }
    }
    // Painted column titles end in an ellipsis where their column is too narrow.
    for (QWidget *widget : view->findChildren<QWidget *>()) {
        // CellsHeader paints its titles itself, so shownTexts can't collect them; the check works
        // from the text runs it paints.
        auto *header = dynamic_cast<CellsHeader *>(widget);
        if (!header || !header->isVisible())
            continue;
        for (const PaintedText &run : paintedTexts(header))
            if (run.text.contains(QChar(0x2026)))
                faults << QStringLiteral("title cut short \"%1\" (%2 px)")
                              .arg(run.text)
                              .arg(int(run.box.width()));
        // Letter case is checked for English only. Empty titles are skipped before their first
        // character is read, and a title starting with a digit or sign passes because isLower is
        // false for it.
        if (code == QLatin1String("en"))
            for (const QString &title : header->titles())
                if (!title.isEmpty() && title.at(0).isLower())
                    faults << QStringLiteral("title \"%1\" among capitalised ones").arg(title);
    }
    faults.removeDuplicates();
    return faults;
}

// Canned services for the order dialog, answering without a network. The quotes, the five digits
// and the base price agree with each other, so the dialog has plausible numbers to lay out.
TradingServices deskServices()
{
    TradingServices s;
    s.login = [] { return signedInDemo(QStringLiteral("tok"), 7, QStringLiteral("D1")); };
    s.marketPrices = []() -> QCoro::Task<std::optional<Json>> {
        co_return Json{{"EURUSD", {{"bid", 1.0850}, {"ask", 1.0852}}}};
    };
    // Returns the bare quote, whereas marketPrices keys its quotes by symbol.
    s.singlePrice = [](QString) -> QCoro::Task<std::optional<Json>> {
        co_return Json{{"bid", 1.0850}, {"ask", 1.0852}};
    };
    s.digits = [](const QString &) { return 5; };
    s.basePrice = [](const QString &) { return 1.085; };
    s.previewMargin = [](QString, QString, QString, QString, std::optional<qint64>,
                         double lots) -> QCoro::Task<Json> {
        // The margin grows with the lots, so 0.5 lots give a margin_delta of 50.
        co_return Json{{"success", true}, {"data", {{"margin_delta", lots * 100}}}};
    };
    s.createOrder = [](Json, QString) -> QCoro::Task<Json> { co_return Json{{"success", false}}; };
    return s;
}

} // namespace

// One running application serves all the tests, so the language and the selected tab carry over
// from one to the next. Each test therefore sets its own language, and those that switch terminal
// tabs go back to tab 0.
class TestLanguageViews : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void viewsReadInTheLanguage_data();
    void viewsReadInTheLanguage();
    // Qt Test pairs a test with its data by the "_data" suffix, so this forwards to the shared
    // rows to run once per language.
    void terminalTabsReadInTheLanguage_data() { viewsReadInTheLanguage_data(); }
    void terminalTabsReadInTheLanguage();
    void automationTabsFollowAChangeAtOnce();
    void automationEditorsReadInTheLanguage_data() { viewsReadInTheLanguage_data(); }
    void automationEditorsReadInTheLanguage();

private:
    // Looks at one view: right-to-left for Arabic only, and nothing a trader would stumble on.
    void look(QWidget *view, const QString &code, const QString &name);

    TerminalPanel *_terminal();
    void _selectTab(int index);

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ZolnDesktopApp> _root;
};

void TestLanguageViews::initTestCase()
{
    // The temporary profile has to exist before the application is built and started, and
    // cleanupTestCase releases the two in the opposite order.
    _appData = std::make_unique<TempAppData>();
    _root = std::make_unique<ZolnDesktopApp>();
    _root->start();
    QVERIFY(QTest::qWaitForWindowExposed(_root->mainWindow()));
}

// Qt Test runs this after every test row, and the tests also call it between views. Deleting the
// dialogs, not just closing them, keeps them out of later findChild and findChildren searches.
void TestLanguageViews::cleanup()
{
    for (QDialog *open : _root->mainWindow()->findChildren<QDialog *>())
        delete open;
}

void TestLanguageViews::cleanupTestCase()
{
    _root.reset();
    _appData.reset();
}

void TestLanguageViews::viewsReadInTheLanguage_data()
{
    QTest::addColumn<QString>("code");
    // The rows come from the service's own list, so a newly supported language is tested without a
    // change here.
    for (const QString &code : LanguageService::supportedLanguageCodes())
        QTest::newRow(qPrintable(code)) << code;
}

// Callers may pass a findChild result directly, since a null view fails the first check. A failed
// check returns from this method only; the calling test still goes on to its next view.
void TestLanguageViews::look(QWidget *view, const QString &code, const QString &name)
{
    QVERIFY(view);
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // Lets pending layout and paint events run before anything is measured. The picture is taken
    // ahead of the checks, so a view that fails them has one too.
    QCoreApplication::processEvents();
    saveShot(view, code + QLatin1Char('_') + name);
    const Qt::LayoutDirection wanted =
        code == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
    QCOMPARE(view->layoutDirection(), wanted);
    const QStringList faults = faultsIn(view, code);
    QVERIFY2(faults.isEmpty(), qPrintable(name + ": " + faults.join(QStringLiteral("; "))));
}

void TestLanguageViews::viewsReadInTheLanguage()
{
    QFETCH(QString, code);
    _root->language().setLocale(code);
    QWidget *window = _root->mainWindow();
    look(window, code, QStringLiteral("main"));

    MenuActions::showLanguageDialog(window);
    look(window->findChild<LanguageDialog *>(), code, QStringLiteral("language"));
    cleanup();

    showSettingsDialog(window);
    auto *settings = window->findChild<SettingsDialog *>();
    QVERIFY(settings);
    // Walks the panels by enum value, so Server and Hotkeys must remain the first and last; the
    // number also goes into the view's name, as in "settings0".
    for (int panel = SettingsDialog::Server; panel <= SettingsDialog::Hotkeys; ++panel) {
        settings->showPanel(panel);
        look(settings, code, QStringLiteral("settings%1").arg(panel));
    }
    cleanup();

    auto *order = new OrderDialog(window, QStringLiteral("EURUSD"), {}, deskServices());
    order->present();
    look(order, code, QStringLiteral("order"));
}

TerminalPanel *TestLanguageViews::_terminal()
{
    return _root->mainWindow()->findChild<TerminalPanel *>();
}

// Clicks the real tab button, so the switch takes the same path as a trader's click.
void TestLanguageViews::_selectTab(int index)
{
    QTest::mouseClick(_terminal()->tabBar()->tabButton(index), Qt::LeftButton);
}

void TestLanguageViews::terminalTabsReadInTheLanguage()
{
    QFETCH(QString, code);
    _root->language().setLocale(code);
    TerminalPanel *panel = _terminal();
    QVERIFY(panel);
    for (int tab = 0; tab < int(terminalTabKeys().size()); ++tab) {
        _selectTab(tab);
        // Confirms that the click took effect; otherwise the previous tab could be examined under
        // this one's name.
        QCOMPARE(panel->selectedTab(), tab);
        look(panel, code, QStringLiteral("terminal%1").arg(tab));
    }
    _selectTab(0);
}

// The conditional and grid tabs shown while the language changes read in the new one at once.
void TestLanguageViews::automationTabsFollowAChangeAtOnce()
{
    const QString code = QStringLiteral("zh_CN");
    const QHash<QString, QString> own = table(code);
    TerminalPanel *panel = _terminal();
    QVERIFY(panel);
    struct Shown {
        int tab;
        QList<QPair<const char *, const char *>> texts; // object name, key
    };
    // The numbers are tab positions in the terminal panel and must follow its tab order.
    const QList<Shown> tabs{
        {3, {{"coAdd", "co_add"}, {"coEmpty", "co_empty"}, {"coLoginHint", "co_login_hint"}}},
        {4, {{"gridNew", "grid_new"}, {"gridEmpty", "grid_empty"}}}};
    for (const Shown &shown : tabs) {
        // English is restored before each tab is opened, so its texts start out in English and
        // must be rewritten by the change that follows. Without this, the second tab would open in
        // Chinese already and the change would go untested.
        _root->language().setLocale(QStringLiteral("en"));
        _selectTab(shown.tab);
        _root->language().setLocale(code);
        for (const auto &[name, key] : shown.texts) {
            auto *widget = panel->findChild<QWidget *>(QString::fromLatin1(name));
            QVERIFY2(widget, name);
            auto *label = qobject_cast<QLabel *>(widget);
            // Whatever isn't a label is cast to a button unchecked, so a name added to the list
            // must belong to one or the other.
            const QString text =
                label ? label->text() : static_cast<QAbstractButton *>(widget)->text();
            // Only the end is compared, which leaves room for a sign or symbol in front of the
            // translated words.
            QVERIFY2(text.endsWith(own.value(QString::fromLatin1(key))),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name), text)));
        }
        look(panel, code, QStringLiteral("terminal%1_after_change").arg(shown.tab));
    }
    _selectTab(0);
}

void TestLanguageViews::automationEditorsReadInTheLanguage()
{
    QFETCH(QString, code);
    _root->language().setLocale(code);
    QWidget *window = _root->mainWindow();
    // The button that opens the grid dialog is on this tab, so the tab must be showing before the
    // click.
    _selectTab(4);
    QTest::mouseClick(_terminal()->findChild<QPushButton *>(QStringLiteral("gridNew")),
                      Qt::LeftButton);
    GridOrderDialog *grid = nullptr;
    // Polls until the dialog is up, and the assignment inside the condition keeps the pointer for
    // the lines below.
    QTRY_VERIFY((grid = shownTopLevel<GridOrderDialog>(QStringLiteral("gridOrderDialog"))));
    look(grid, code, QStringLiteral("grid_dialog"));
    grid->reject();
    _selectTab(0);

    auto *editor = new ConditionalOrderEditor(window, QStringLiteral("XAUUSD"), std::nullopt,
                                              std::make_shared<std::optional<ConditionalOrder>>());
    editor->present();
    // These are object names of the editor's kind buttons. The same editor is examined after each
    // click, so each kind is read in turn.
    for (const char *kind : {"coKind_priceCross", "coKind_indicatorCross", "coKind_timeAt"}) {
        QTest::mouseClick(editor->findChild<QPushButton *>(QString::fromLatin1(kind)),
                          Qt::LeftButton);
        look(editor, code, QStringLiteral("conditional_editor_") + QLatin1String(kind));
    }
    cleanup();
}

QTEST_MAIN(TestLanguageViews)
#include "tst_language_views.moc"
