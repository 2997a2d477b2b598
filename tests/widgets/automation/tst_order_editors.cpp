// The grid and conditional-order editors as a trader meets them offscreen: each opens at its fixed
// width and at the height of its whole content (Start or Add in sight, no scroll) within the
// screen, also after a change of kind, and a wheel over a drop-down or field that has not been
// focused scrolls the editor and changes nothing, while a focused drop-down still takes it.
#include "services/automation/grid_engine.h"
#include "services/desktop/language_service.h"
#include "widgets/automation/conditional_order_editor.h"
#include "widgets/automation/grid_order_dialog.h"

#include "real_wheel.h"
#include "test_env.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

using OpenEditor = std::function<ModalDialog *(QWidget *window, GridEngine &engine)>;

struct Editor {
    OpenEditor open;
    const char *kind; // the chip clicked once the editor is open; none keeps the first kind
    int width;
    const char *confirm; // the button that answers
    const char *dropDown;
};

} // namespace

Q_DECLARE_METATYPE(Editor)

class TestOrderEditors : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensAtItsContentsHeight_data();
    void opensAtItsContentsHeight();
    void wheelScrollsAndChangesNothing_data() { opensAtItsContentsHeight_data(); }
    void wheelScrollsAndChangesNothing();

private:
    ModalDialog *_open(const Editor &editor);

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<GridEngine> _engine;
    std::unique_ptr<QWidget> _window;
};

void TestOrderEditors::initTestCase()
{
    _appData = std::make_unique<TempAppData>();
    _language = std::make_unique<LanguageService>();
    _language->setLocale(QStringLiteral("en"));
}

void TestOrderEditors::init()
{
    _engine = std::make_unique<GridEngine>(GridStore());
    _engine->onQuotes({{"EURUSD", 1.1000}}, {{"EURUSD", 1.1002}});
    // Lower than the editors: they may stand out of their window, not out of the screen.
    _window = std::make_unique<QWidget>();
    _window->resize(900, 300);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

void TestOrderEditors::cleanup()
{
    _window.reset(); // its dialogs go with it
    _engine.reset();
}

void TestOrderEditors::opensAtItsContentsHeight_data()
{
    QTest::addColumn<Editor>("editor");
    const OpenEditor conditional = [](QWidget *window, GridEngine &) -> ModalDialog * {
        return new ConditionalOrderEditor(window, QStringLiteral("XAUUSD"), std::nullopt,
                                          std::make_shared<std::optional<ConditionalOrder>>());
    };
    const OpenEditor grid = [](QWidget *window, GridEngine &engine) -> ModalDialog * {
        return new GridOrderDialog(window, QStringLiteral("EURUSD"), engine,
                                   std::make_shared<std::optional<GridSession>>());
    };
    QTest::newRow("conditional, price")
        << Editor{conditional, nullptr, 420, "coSave", "coDirection"};
    QTest::newRow("conditional, moving average")
        << Editor{conditional, "coKind_indicatorCross", 420, "coSave", "coCross"};
    QTest::newRow("conditional, time")
        << Editor{conditional, "coKind_timeAt", 420, "coSave", "coExec"};
    QTest::newRow("grid") << Editor{grid, nullptr, 440, "gridStart", "gridSymbol"};
}

ModalDialog *TestOrderEditors::_open(const Editor &editor)
{
    ModalDialog *dialog = editor.open(_window.get(), *_engine);
    dialog->present();
    if (!QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    if (editor.kind) // its fields come after the editor has opened
        QTest::mouseClick(dialog->findChild<QPushButton *>(editor.kind), Qt::LeftButton);
    return dialog;
}

void TestOrderEditors::opensAtItsContentsHeight()
{
    QFETCH(Editor, editor);
    ModalDialog *dialog = _open(editor);
    QVERIFY(dialog);
    QCOMPARE(dialog->width(), editor.width);
    const QRect screen = dialog->screen()->availableGeometry();
    QVERIFY2(screen.contains(dialog->frameGeometry()), "within the screen");
    auto *scroll = dialog->findChild<QScrollArea *>();
    QVERIFY(scroll);
    QVERIFY2(dialog->height() > _window->height(), "taller than its window, not cut to it");
    QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0); // the whole content, no scroll
    QWidget *confirm = dialog->findChild<QPushButton *>(editor.confirm);
    QVERIFY(confirm);
    const QRect seen(confirm->mapTo(scroll->viewport(), QPoint(0, 0)), confirm->size());
    QVERIFY(scroll->viewport()->rect().contains(seen));
}

void TestOrderEditors::wheelScrollsAndChangesNothing()
{
    QFETCH(Editor, editor);
    ModalDialog *dialog = _open(editor);
    QVERIFY(dialog);
    QCOMPARE(changedByWheel(dialog), QStringList());

    // Made short, the editor scrolls under a wheel over a drop-down, which keeps its choice.
    dialog->resize(dialog->width(), 220);
    auto *scroll = dialog->findChild<QScrollArea *>();
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    auto *box = dialog->findChild<QComboBox *>(editor.dropDown);
    QVERIFY(box);
    scroll->ensureWidgetVisible(box);
    const int at = scrollOf(box);
    const int chosen = box->currentIndex();
    realWheel(box, -1);
    QCOMPARE(box->currentIndex(), chosen);
    QVERIFY2(scrollOf(box) > at, "the editor scrolled");

    // Focused by the user, the drop-down takes the wheel.
    QApplication::setActiveWindow(dialog);
    box->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(box->hasFocus());
    scroll->ensureWidgetVisible(box);
    const int next = chosen + 1 < box->count() ? -1 : 1;
    realWheel(box, next);
    QVERIFY(box->currentIndex() != chosen);
}

QTEST_MAIN(TestOrderEditors)
#include "tst_order_editors.moc"
