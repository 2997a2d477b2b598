// The grid views offscreen with real clicks: the symbol picker's headers, the new-grid dialog's
// proposal, refusals and answer, and the grid tab's cards, layers, notices and the failure hook
// shared by two tabs; against the service double, a grid created from the dialog places its
// orders there, and is hosted and taken back from its card.
#include "services/account/timezone_utils.h"
#include "services/automation/grid_wiring.h"
#include "services/desktop/language_service.h"
#include "ui/notice.h"
#include "widgets/automation/grid_order_dialog.h"
#include "widgets/automation/grid_orders_tab.h"
#include "widgets/automation/grid_session_card.h"
#include "widgets/automation/symbol_picker.h"

#include "double_session.h"
#include "painted_texts.h"
#include "queued_calls.h"
#include "signed_in.h"
#include "top_level.h"
#include "trade_api_fixture.h"
#include "view_shot.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

namespace {

// The user id in the signed-in snapshot and in the tests' own requests to the service. Both must
// agree, or _pendingOnDouble() would look for the engine's orders under another user.
constexpr qint64 trader = 1001;

// Picks the entry of `picker` whose value is `value` through its open list, as a pointer would.
void pickInList(QComboBox *picker, const QString &value)
{
    picker->showPopup();
    QAbstractItemView *view = picker->view();
    // The list's geometry is read only once the list is visible. A check that fails in here leaves
    // just this helper: the calling test is marked as failed but runs on to its next line.
    QTRY_VERIFY(view->isVisible());
    // findData() gives -1 for a value that has no row, so a mistyped symbol fails here and not as
    // a click on nothing.
    const int row = picker->findData(value, Qt::UserRole);
    QVERIFY(row >= 0);
    // A row scrolled out of view has a rectangle outside the viewport, and a click at its centre
    // would miss it. So the list scrolls first and the rectangle is read afterwards.
    view->scrollTo(view->model()->index(row, 0));
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

// What `widget` paints, line by line, each line's chunks read from left to right as they stand on
// the screen.
QStringList paintedLines(QWidget *widget)
{
    const QList<PaintedText> texts = paintedTexts(widget);
    // Chunks belong to one line when their vertical middles round to the same pixel: middles of
    // 9.8 and 10.2 both give 10, and that line is then read from the band 9.5 to 10.5.
    QList<int> middles;
    for (const PaintedText &run : texts)
        if (const int middle = qRound(run.box.center().y()); !middles.contains(middle))
            middles << middle;
    // The chunks may come in any vertical order, so the middles are sorted to give the lines from
    // top to bottom.
    std::sort(middles.begin(), middles.end());
    QStringList lines;
    for (const int middle : middles) {
        QString line;
        for (const PaintedText &run : runsInBand(texts, middle - 0.5, middle + 0.5))
            line += run.text;
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

// Builds a buy session without the engine. The layer states passed in set the layer count too, so
// an empty list gives a session of 0 layers, which the tests that start one for real must
// overwrite.
GridSession storedSession(const QString &id, GridSessionStatus status,
                          QList<GridLayerStatus> layers)
{
    GridSession s(id, 1700000000000);
    s.symbol = QStringLiteral("EURUSD");
    s.mode = GridMode::buy;
    s.status = status;
    s.lower = 1.0950;
    s.upper = 1.0980;
    s.step = 0.0010;
    s.layers = layers.size();
    s.lots = 0.1;
    s.stopLoss = 1.09;
    // The account that init() signs in with. A tab whose engine has no account number leaves such
    // a session out, though the engine still holds it.
    s.ownerAccount = QStringLiteral("D-1001");
    for (qsizetype i = 0; i < layers.size(); ++i) {
        GridLayer layer;
        layer.index = i;
        // Each price is computed from the lower bound, so rounding does not add up from layer to
        // layer. With four layers, index 3 gives 1.0950 + 3 × 0.0010 = 1.0980, which is the upper
        // bound.
        layer.price = s.lower + double(i) * s.step;
        layer.status = layers.at(i);
        if (layer.status == GridLayerStatus::error)
            layer.error = QStringLiteral("margin refused");
        s.gridLayers << layer;
    }
    return s;
}

} // namespace

// Runs each test against one service double that lives for the whole class, while the engine, its
// store and the host window are made anew in init() and taken down in cleanup(). Tests either load
// prepared sessions through _loadSessions() or start real ones with _startFourLayers(), click in a
// tab or dialog, and compare three views of the result: the card's texts, the engine's session and
// the orders the service holds.
class TestGridViews : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pickerHeadersCannotBeChosen();
    void pickerShowsNoSelectionForAnUnknownSymbol();
    void dialogRefillsOnASymbolAndRefusesBadLayers();
    void dialogCancelAnswersNothing();
    void dialogChangesKeepTheUsersPlace();
    void dialogRangesReadAsWrittenInArabic();
    void withoutLoginTheTabIsEmptyAndStartingAsksForIt();
    void cardsShowStateAndLayers();
    void cardFiguresReadLeftToRightInArabic();
    void layerRowsNameTheSideInTheLanguage_data();
    void layerRowsNameTheSideInTheLanguage();
    void retryTellsWhatItOrdered();
    void closeAllReachesAnOrderThatWasOnItsWay();
    void cardFollowsWhatThePollFinds();
    void deleteNamesTheOrderThatKeepsTheSession();
    void failureHookFollowsTheNewestTab();
    void createdGridOrdersOnTheServiceAndHostsThere();
    void lostHandOverTradesNowhereUntilTheServiceListsIt();
    void hostedCardCountsFollowTheService();

private:
    void _loadSessions(const QList<GridSession> &sessions);
    QWidget *_window();
    QList<Json> _pendingOnDouble();
    // A running session of four layers, started on the double; and the tab, shown.
    QString _startFourLayers();
    GridOrdersTab *_shownTab();

    // Started once in initTestCase() and reset before each test, so orders, prices and faults set
    // by one test do not reach the next.
    TradeApiFixture _fixture;
    // Shared by the whole class, so a test that changes the locale has to put English back before
    // it returns.
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<GridEngine> _engine;
    // The parent of most tabs, dialogs and pickers here. It deletes those still alive, so the
    // tests make tabs with plain new and do not delete them.
    std::unique_ptr<QWidget> _host;
    // Read by the engine's hook through `this` on each call, so it must stay valid as long as the
    // engine does.
    LoginSnapshot _login;
};

void TestGridViews::initTestCase()
{
    QVERIFY(_fixture.start());
    _language = std::make_unique<LanguageService>();
    // Many checks compare with literal English texts, such as "Open: 0  Pending: 4", so the locale
    // is fixed and not taken from the machine.
    _language->setLocale(QStringLiteral("en"));
}

void TestGridViews::init()
{
    QVERIFY(_fixture.reset());
    // The service and the engine get the same bid and ask, 1.1000 and 1.1002: here for the
    // service's fills, and through onQuotes() below for what the terminal works out itself.
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.1000, 1.1002));
    // The data folder is in place before the store and the engine are made, and cleanup() removes
    // it after the engine is gone.
    _appData = std::make_unique<TempAppData>();
    _engine = std::make_unique<GridEngine>(GridStore());
    _login = signedInDemo(_fixture.token(), trader, QStringLiteral("D-1001"));
    // The hooks send the engine's orders to the double under the login returned by the lambda. The
    // engine's own account number is set apart from it, which lets a test clear one and keep the
    // other.
    grid_wiring::installHooks(
        *_engine, [this] { return _login; }, _fixture.prefixed());
    _engine->setAccountNumber(_login.accountNumber);
    _engine->onQuotes({{"EURUSD", 1.1000}}, {{"EURUSD", 1.1002}});
    _host = std::make_unique<QWidget>();
    _host->resize(900, 420);
}

void TestGridViews::cleanup()
{
    // A failed check returns from its test at once and can leave a dialog open. Closing the
    // visible ones here keeps shownTopLevel() in the next test from finding an old dialog.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(widget) && widget->isVisible())
            widget->close();
    // Objects waiting in deleteLater() are deleted now, while the engine that dialogs and tabs
    // refer to still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The host goes before the engine: it deletes its tabs, and a tab that goes away gives up its
    // place in the engine's onCloudError hook. With the order reversed, that would touch a deleted
    // engine.
    _host.reset();
    _engine.reset();
    _appData.reset();
}

void TestGridViews::_loadSessions(const QList<GridSession> &sessions)
{
    // The sessions go through the store's file and the engine's own load(), as at a start of the
    // terminal. If saving fails, load() is skipped and the test is marked as failed.
    QVERIFY(GridStore().save(sessions));
    _engine->load();
}

// Asks the service itself and not the engine, so the tests can tell what the terminal believes
// from what is really ordered. Filled and cancelled orders drop out, which leaves the orders still
// waiting for their price.
QList<Json> TestGridViews::_pendingOnDouble()
{
    const Json envelope = awaited(
        _fixture.prefixed().getOrders(trader, QStringLiteral("simulated"), _fixture.token()));
    QList<Json> pending;
    for (const Json &order : grid_wiring::ordersOf(envelope))
        if (textAt(order, "status") == QLatin1String("pending"))
            pending << order;
    return pending;
}

QString TestGridViews::_startFourLayers()
{
    // The empty layer list gives a count of 0, hence the 4 set below. The layers lie at 1.0950,
    // 1.0960, 1.0970 and 1.0980, under the ask of 1.1002, so their buy limits rest as pending and
    // do not fill at once.
    GridSession draft = storedSession("draft", GridSessionStatus::running, {});
    draft.layers = 4;
    // Tests go on with the id of the session that start() returns and do not rely on the draft's
    // own id.
    return awaited(_engine->start(draft)).id;
}

GridOrdersTab *TestGridViews::_shownTab()
{
    auto *tab = new GridOrdersTab(QStringLiteral("EURUSD"), _engine.get(), _host.get());
    tab->resize(_host->size());
    _host->show();
    // A warning and not QVERIFY, because QVERIFY returns without a value and this method has to
    // return the tab.
    if (!QTest::qWaitForWindowExposed(_host.get()))
        qWarning("the grid tab was not shown");
    return tab;
}

// ---- Symbol picker ----

void TestGridViews::pickerHeadersCannotBeChosen()
{
    QStringList picked;
    // The picker lives on the stack although the host is its parent. It is destroyed at the end of
    // the test, before cleanup() resets the host, and takes itself off the host's children, so it
    // is not deleted twice.
    SymbolPicker picker(
        QStringLiteral("XAUUSD"), [&picked](const QString &s) { picked << s; },
        [](const QString &key) { return LanguageService::tt(key); }, _host.get());
    _host->show();
    QCOMPARE(picker.currentData(Qt::UserRole).toString(), QStringLiteral("XAUUSD"));
    // Headers are rows of the same model, with a key of their own as value. Row 0 is therefore a
    // header and the first symbol stands in row 1, so a row number is not a symbol number.
    QCOMPARE(picker.itemData(0, Qt::UserRole).toString(), QStringLiteral("§cat:forex"));
    QCOMPARE(picker.itemText(0), QStringLiteral("Forex"));
    QCOMPARE(picker.itemData(1, Qt::UserRole).toString(), QStringLiteral("EURUSD"));
    const auto *model = qobject_cast<QStandardItemModel *>(picker.model());
    const int metals = picker.findData(QStringLiteral("§cat:metal"), Qt::UserRole);
    // Above 0 rules out both a missing header, which gives -1, and the first row, which is the
    // forex header.
    QVERIFY(metals > 0);
    QCOMPARE(picker.itemText(metals), QStringLiteral("Metals"));
    // Without the enabled flag the view does not take a click on the row as a choice.
    QVERIFY(!(model->item(metals)->flags() & Qt::ItemIsEnabled));

    pickInList(&picker, QStringLiteral("§cat:metal"));
    QVERIFY2(picked.isEmpty(), qPrintable(picked.join(QLatin1Char(','))));
    // The list is closed by hand after the click on the header, so that the next pick opens it
    // afresh.
    picker.hidePopup();
    pickInList(&picker, QStringLiteral("BTCUSD"));
    // The whole list of picks is compared, so a report for the header that came late would fail
    // here as well.
    QTRY_COMPARE(picked, QStringList{"BTCUSD"});
}

void TestGridViews::pickerShowsNoSelectionForAnUnknownSymbol()
{
    // A symbol without a row leaves the picker at index -1, and no row is added for it. Falling
    // back to row 0 would show a category header as the choice.
    SymbolPicker unknown(QStringLiteral("FOOBAR"), {}, {}, _host.get());
    QCOMPARE(unknown.currentIndex(), -1);
    QCOMPARE(unknown.findData(QStringLiteral("FOOBAR"), Qt::UserRole), -1);
    SymbolPicker none(std::nullopt, {}, {}, _host.get());
    QCOMPARE(none.currentIndex(), -1);
}

// ---- New-grid dialog ----

void TestGridViews::dialogRefillsOnASymbolAndRefusesBadLayers()
{
    _host->show();
    // The dialog shares this slot with its caller. It stays empty until a grid is accepted, so an
    // empty slot after a click on start means that the values were refused.
    auto answer = std::make_shared<std::optional<GridSession>>();
    auto *dialog = new GridOrderDialog(_host.get(), QStringLiteral("EURUSD"), *_engine, answer);
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->present();
    QTRY_VERIFY(dialog->isVisible());
    // The proposal follows from the price in init(): 1.1000 × 0.97 = 1.067 for the lower bound and
    // 1.1000 × 1.05 = 1.155 for the stop of the sell side.
    QCOMPARE(dialog->findChild<QLineEdit *>("grid_lower")->text(), QStringLiteral("1.067"));
    QCOMPARE(dialog->findChild<QLineEdit *>("grid_stop_sell")->text(), QStringLiteral("1.155"));
    saveShot(dialog, QStringLiteral("grid_dialog"), true);

    // A header changes nothing; a symbol refills the band from its price and keeps the rest.
    QTest::keyClicks(dialog->findChild<QLineEdit *>("grid_lots_per"), QStringLiteral("5"));
    pickInList(dialog->findChild<QComboBox *>("gridSymbol"), QStringLiteral("§cat:metal"));
    QCOMPARE(dialog->form().symbol, QStringLiteral("EURUSD"));
    dialog->findChild<QComboBox *>("gridSymbol")->hidePopup();
    pickInList(dialog->findChild<QComboBox *>("gridSymbol"), QStringLiteral("XAUUSD"));
    QTRY_COMPARE(dialog->form().symbol, QStringLiteral("XAUUSD"));
    // The price of XAUUSD is not set in init(), so the expected text is worked out from the
    // dialog's own price. The field is looked up again on each try, with a null check, in case the
    // refill replaces it.
    QTRY_VERIFY(dialog->findChild<QLineEdit *>("grid_lower") &&
                dialog->findChild<QLineEdit *>("grid_lower")->text() ==
                    GridDraft::_fmt(dialog->priceOf("XAUUSD") * 0.97, dialog->priceOf("XAUUSD")));
    QCOMPARE(dialog->form().lots, QStringLiteral("0.015"));

    // The sell stop is hidden in buy mode, and the preview tells why the values fail.
    QTest::mouseClick(dialog->findChild<QPushButton *>("gridMode_buy"), Qt::LeftButton);
    // findChild() has to come back empty, so the field must leave the dialog's tree and not just
    // turn invisible. Before the click it was there, as the check of its text above shows.
    QTRY_VERIFY(!dialog->findChild<QLineEdit *>("grid_stop_sell"));
    QLineEdit *layers = dialog->findChild<QLineEdit *>("grid_layers");
    layers->selectAll();
    // 5 lies within the allowed 2 to 50, so it is the way of writing that is refused: a layer
    // count must be a whole number without a decimal point.
    QTest::keyClicks(layers, QStringLiteral("5.0"));
    QTest::mouseClick(dialog->findChild<QPushButton *>("gridStart"), Qt::LeftButton);
    QTRY_VERIFY(dialog->findChild<QLabel *>("gridError"));
    QCOMPARE(dialog->findChild<QLabel *>("gridError")->text(),
             LanguageService::tt("grid_err_layers"));
    QCOMPARE(dialog->findChild<QLabel *>("gridPreview")->text(),
             LanguageService::tt("grid_err_layers"));
    // A refused start keeps the dialog open and the shared answer empty, so the user can correct
    // the field and try again.
    QVERIFY(finished.isEmpty());
    QVERIFY(!answer->has_value());
    saveShot(dialog, QStringLiteral("grid_dialog_refused"), true);
    dialog->reject();
}

void TestGridViews::dialogCancelAnswersNothing()
{
    _host->show();
    // "NOPE" has no row in the symbol table, which also tests the dialog's fallback for a symbol
    // it does not know.
    auto task = showGridOrderDialog(_host.get(), QStringLiteral("NOPE"), *_engine);
    GridOrderDialog *dialog = nullptr;
    // The assignment stands inside the condition, so each try looks for the dialog again and the
    // last one found is kept for the lines below.
    QTRY_VERIFY((dialog = shownTopLevel<GridOrderDialog>("gridOrderDialog")));
    QCOMPARE(dialog->form().symbol, QStringLiteral("EURUSD")); // the table's first symbol
    QTest::mouseClick(dialog->findChild<QPushButton *>("gridCancel"), Qt::LeftButton);
    const auto answer = waitWithin(std::move(task));
    // Two optionals lie inside each other: the outer one says that the task ended in time, the
    // inner one is the user's answer. A cancel must end the task and leave the inner one empty.
    QVERIFY(answer.has_value());
    QVERIFY(!answer->has_value());
}

void TestGridViews::dialogChangesKeepTheUsersPlace()
{
    _host->show();
    auto answer = std::make_shared<std::optional<GridSession>>();
    auto *dialog = new GridOrderDialog(_host.get(), QStringLiteral("EURUSD"), *_engine, answer);
    dialog->present();
    QTRY_VERIFY(dialog->isVisible());
    dialog->setFixedHeight(300); // the content scrolls
    auto *scroll = dialog->findChild<QScrollArea *>();
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);

    // The caret in the layers field, after what the user typed.
    const QPointer<QLineEdit> layers(dialog->findChild<QLineEdit *>("grid_layers"));
    QTest::mouseClick(layers, Qt::LeftButton);
    // End and then Shift+Home select the whole text, so "12" replaces it. Left then puts the caret
    // between the 1 and the 2, at position 1. Setting the text again would move the caret to the
    // end, which makes this position a good witness.
    QTest::keyClick(layers, Qt::Key_End);
    QTest::keyClick(layers, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(layers, QStringLiteral("12"));
    QTest::keyClick(layers, Qt::Key_Left);
    QCOMPARE(layers->cursorPosition(), 1);
    const QPointer<QLabel> preview(dialog->findChild<QLabel *>("gridPreview"));
    const QString previewBefore = preview->text();

    // The tab key goes on to the check box, scrolled into view; the space bar turns it off.
    auto *close = dialog->findChild<QCheckBox *>("grid_close_on_stop");
    // Each key goes to whichever widget has the focus at that moment. The limit of 8 steps makes a
    // broken tab order fail the check below and not loop forever.
    for (int i = 0; i < 8 && dialog->focusWidget() != close; ++i)
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
    QCOMPARE(dialog->focusWidget(), close);
    const int scrolled = scroll->verticalScrollBar()->value();
    // Unless reaching the check box had scrolled the area, the later comparison of positions would
    // prove nothing.
    QVERIFY(scrolled > 0);
    QTest::keyClick(close, Qt::Key_Space);
    QVERIFY(!dialog->form().closeOnStop);
    // A refresh caused by the toggle may still be queued. It has to run before the scroll position
    // and the focus are compared, or the checks would pass before anything could disturb them.
    QVERIFY(waitQueuedCallsRan());
    QCOMPARE(scroll->verticalScrollBar()->value(), scrolled);
    // Still there for the next key, which turns it on again.
    QCOMPARE(dialog->focusWidget(), close);
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Space);
    QVERIFY(dialog->form().closeOnStop);

    // Another mode: the sell stop goes, every other field is the one the user left.
    scroll->verticalScrollBar()->setValue(0);
    QTest::mouseClick(dialog->findChild<QPushButton *>("gridMode_sell"), Qt::LeftButton);
    QCOMPARE(dialog->form().mode, GridMode::sell);
    // The second mode is clicked without waiting for queued calls after the first, so the dialog
    // has to settle on the last of two quick changes. The form itself already holds the new mode
    // right after the click.
    QTest::mouseClick(dialog->findChild<QPushButton *>("gridMode_buy"), Qt::LeftButton);
    QVERIFY(waitQueuedCallsRan());
    QVERIFY(!dialog->findChild<QLineEdit *>("grid_stop_sell"));
    QVERIFY(dialog->findChild<QPushButton *>("gridMode_buy")->isChecked());
    QVERIFY(!dialog->findChild<QPushButton *>("gridMode_sell")->isChecked());
    QVERIFY(layers);
    // The name must still lead to the same object, which rules out a second layers field beside
    // the old one.
    QCOMPARE(dialog->findChild<QLineEdit *>("grid_layers"), layers.data());
    QCOMPARE(layers->text(), QStringLiteral("12"));
    QCOMPARE(layers->cursorPosition(), 1);
    // The preview line changed in place with the layers typed.
    QVERIFY(preview);
    QVERIFY(preview->text() != previewBefore);
    QVERIFY(preview->text().contains(QStringLiteral("12")));
    dialog->reject();
}

void TestGridViews::dialogRangesReadAsWrittenInArabic()
{
    _language->setLocale(QStringLiteral("ar"));
    qApp->setLayoutDirection(Qt::RightToLeft);
    // The guard runs on every way out, including the early return of a failed check. Without it
    // the following tests would compare English texts with Arabic ones, in a mirrored layout.
    const auto restore = qScopeGuard([this] {
        qApp->setLayoutDirection(Qt::LeftToRight);
        _language->setLocale(QStringLiteral("en"));
    });
    _host->show();
    auto answer = std::make_shared<std::optional<GridSession>>();
    auto *dialog = new GridOrderDialog(_host.get(), QStringLiteral("EURUSD"), *_engine, answer);
    dialog->present();
    QTRY_VERIFY(dialog->isVisible());
    saveShot(dialog, QStringLiteral("grid_dialog_arabic"), true);
    const QString band = dialog->findChild<QLineEdit *>("grid_lower")->text() + QLatin1Char('~') +
                         dialog->findChild<QLineEdit *>("grid_upper")->text();
    // text() keeps the order in which the range was written even where right-to-left layout swaps
    // its two ends on the screen. So the painted chunks are read, and "lower~upper" has to appear
    // in that order from left to right.
    const QStringList preview = paintedLines(dialog->findChild<QLabel *>("gridPreview"));
    QVERIFY2(preview.join(QLatin1Char(' ')).contains(band),
             qPrintable(band + QStringLiteral(" | ") + preview.join(QLatin1Char('|'))));
    // The hint of the layers field: from 2 to 50.
    QStringList hints;
    // The preview has a range of its own, so it is left out here. The list holds whole painted
    // lines, and one of them must be exactly "2~50", not merely contain it.
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (label->text().contains(QLatin1Char('~')) &&
            label != dialog->findChild<QLabel *>("gridPreview"))
            hints << paintedLines(label);
    QVERIFY2(hints.contains(QStringLiteral("2~50")), qPrintable(hints.join(QLatin1Char('|'))));
    dialog->reject();
}

// ---- Grid tab ----

void TestGridViews::withoutLoginTheTabIsEmptyAndStartingAsksForIt()
{
    _loadSessions({storedSession("g1", GridSessionStatus::running, {GridLayerStatus::idle})});
    // Just the engine's account number is cleared; the login snapshot stays as it was. That alone
    // must empty the tab and turn a start from the dialog into a request to log in.
    _engine->setAccountNumber(std::nullopt);
    auto *tab = new GridOrdersTab(QStringLiteral("EURUSD"), _engine.get(), _host.get());
    tab->resize(_host->size());
    _host->show();
    QVERIFY(tab->findChild<QLabel *>("gridEmpty")->isVisible());
    QCOMPARE(tab->findChild<QLabel *>("gridEmpty")->text(), LanguageService::tt("grid_empty"));
    QTest::mouseClick(tab->findChild<QPushButton *>("gridNew"), Qt::LeftButton);
    GridOrderDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownTopLevel<GridOrderDialog>("gridOrderDialog")));
    QTest::mouseClick(dialog->findChild<QPushButton *>("gridStart"), Qt::LeftButton);
    QTRY_VERIFY(currentNotice(tab) &&
                currentNotice(tab)->text() == LanguageService::tt("login_required"));
    QCOMPARE(currentNotice(tab)->property("kind").toInt(), int(NoticeKind::Failure));
    // byId() still finds the session without an account number: it is kept out of the tab, not
    // removed from the engine.
    QVERIFY(_engine->byId("g1")); // nothing else happened
}

void TestGridViews::cardsShowStateAndLayers()
{
    using L = GridLayerStatus;
    // The stop reason is stored but no stop time, which is why the card's stop line below ends in
    // "at -".
    GridSession stopped = storedSession("g2", GridSessionStatus::stopped, {L::idle, L::error});
    stopped.stopReason = QStringLiteral("manual");
    _loadSessions(
        {storedSession("g1", GridSessionStatus::running, {L::idle, L::closed, L::idle}), stopped});
    auto *tab = new GridOrdersTab(QStringLiteral("EURUSD"), _engine.get(), _host.get());
    tab->resize(_host->size());
    _host->show();
    QVERIFY(!tab->findChild<QLabel *>("gridEmpty")->isVisible());
    GridSessionCard *first = tab->card("g1");
    QVERIFY(first);
    // Idle and closed layers leave no order and no position, so there is nothing to cancel or to
    // close.
    QVERIFY(!first->button(GridCard::Action::cancelAll)->isEnabled());
    QVERIFY(!first->button(GridCard::Action::closeAll)->isEnabled());
    // No layer of the first session has failed, so it has no retry button at all. The second one
    // has a failed layer and shows the button, but disabled because the session is stopped.
    QVERIFY(!first->button(GridCard::Action::retryFailed));
    GridSessionCard *second = tab->card("g2");
    QVERIFY(!second->button(GridCard::Action::retryFailed)->isEnabled());
    QCOMPARE(second->findChild<QLabel *>("gridStopLine")->text(),
             QStringLiteral("Stopped by hand · at -"));
    // The lots of each layer as everywhere else in the terminal.
    QCOMPARE(second->findChild<QLabel *>("gridBand")->text().section(QStringLiteral("×"), 1),
             QStringLiteral("0.10"));

    // Collapsed at first; open, it lists the layers that are not idle, and stays open.
    QVERIFY(!first->findChild<QWidget *>("gridLayerRows"));
    QTest::mouseClick(first->findChild<QToolButton *>("gridLayersToggle"), Qt::LeftButton);
    // A change can rebuild the cards, so from here on they are fetched by id each time. The
    // pointers `first` and `second` may no longer be valid.
    QTRY_VERIFY(tab->card("g1") && tab->card("g1")->findChild<QWidget *>("gridLayerRows"));
    QCOMPARE(
        tab->card("g1")->findChild<QWidget *>("gridLayerRows")->findChildren<QLabel *>().size(),
        6); // one row of six cells: the closed layer
    // The signal is sent by hand to make the tab react to an event without any trading. The opened
    // rows must outlast it.
    emit _engine->events(GridEvent{QStringLiteral("grid_started"), QStringLiteral("EURUSD"), {}});
    QVERIFY(tab->card("g1")->findChild<QWidget *>("gridLayerRows"));
    saveShot(tab, QStringLiteral("grid_tab"));

    // Pause rebuilds at once; delete is the stopped session's only action.
    QTest::mouseClick(tab->card("g1")->button(GridCard::Action::pause), Qt::LeftButton);
    QTRY_COMPARE(tab->card("g1")->findChild<QLabel *>("gridStatus")->text(),
                 LanguageService::tt("grid_paused"));
    QVERIFY(tab->card("g1")->button(GridCard::Action::resume)->isEnabled());
    QTest::mouseClick(tab->card("g2")->button(GridCard::Action::remove), Qt::LeftButton);
    QTRY_VERIFY(!tab->card("g2"));
    QVERIFY(!_engine->byId("g2"));

    // Exactly one rebuild for one change of time zone: none would leave old times on the cards,
    // and two would mean that the tab reacts twice.
    const int before = tab->rebuildCount();
    TimezoneUtils::timezoneNotifier().setValue(QStringLiteral("Europe/London"));
    QCOMPARE(tab->rebuildCount(), before + 1);
    // The notifier is shared by the whole process and init() does not reset it, so the zone is put
    // back for the tests that follow.
    TimezoneUtils::timezoneNotifier().setValue(QStringLiteral("Asia/Shanghai"));
}

void TestGridViews::cardFiguresReadLeftToRightInArabic()
{
    _language->setLocale(QStringLiteral("ar"));
    qApp->setLayoutDirection(Qt::RightToLeft);
    const auto restore = qScopeGuard([this] {
        qApp->setLayoutDirection(Qt::LeftToRight);
        _language->setLocale(QStringLiteral("en"));
    });
    GridSession s = storedSession(QStringLiteral("g1"), GridSessionStatus::running,
                                  {GridLayerStatus::open, GridLayerStatus::pending});
    s.validUntil = 1797984000; // 2026-12-21 00:00 UTC
    // Layer 0 carries the values that right-to-left text can tear apart: a loss, whose minus sign
    // could move behind the number, and a cycle count, which shows up both in the title and in the
    // layer's row.
    s.gridLayers[0].profitOrderId = QStringLiteral("p1");
    s.gridLayers[0].realizedProfit = -5.3;
    s.gridLayers[0].cycles = 3;
    s.gridLayers[1].orderNumber = QStringLiteral("ZD100005");
    // Both cards show the same session and differ in the flag that opens the layer list; only the
    // open one has rows to read. Without a parent each card is a window of its own, and it goes at
    // the end of the test.
    GridSessionCard closed(s, 0, 1.1, 1.1002, false, {});
    GridSessionCard open(s, 0, 1.1, 1.1002, true, {});
    for (GridSessionCard *card : {&closed, &open}) {
        // The height comes from the card's own hint, so that each line has room to be painted and
        // read.
        card->resize(640, card->sizeHint().height());
        card->show();
        QVERIFY(QTest::qWaitForWindowExposed(card));
    }
    saveShot(&open, QStringLiteral("grid_card_arabic"));
    // What each line shows, its chunks read from left to right as they stand on the screen.
    const auto shown = [](QWidget *widget) {
        // The band spans the widget's full height, so all of its text is joined as one line. That
        // suits labels of a single line; paintedLines() is there for those with several.
        QString text;
        for (const PaintedText &run : runsInBand(paintedTexts(widget), 0, widget->height()))
            text += run.text;
        return text;
    };
    const QString profit = shown(closed.findChild<QLabel *>("gridProfit"));
    QVERIFY2(profit.contains(QLatin1String("-5.30")), qPrintable(profit));
    const QString valid = shown(closed.findChild<QLabel *>("gridValidityLine"));
    QVERIFY2(valid.contains(gridValidLabel(s.validUntil)), qPrintable(valid));
    QVERIFY2(
        shown(closed.findChild<QLabel *>("gridBand")).contains(QLatin1String("1.09500~1.09800")),
        qPrintable(shown(closed.findChild<QLabel *>("gridBand"))));
    // The closed layers' mark is part of the title, so it covers none of it, and points the way
    // the title reads; the cycle count stands at the title's end, on the left.
    const QString title = shown(closed.findChild<QToolButton *>("gridLayersToggle"));
    // Read from the left, the painted title has to begin with the count 3, the mark and a space.
    // In a right-to-left line that is the end of the text.
    QVERIFY2(title.startsWith(QStringLiteral("3◂ ")), qPrintable(title));
    // A layer's number and its order number keep their marks before them.
    QStringList cells;
    // Cells are compared whole: "#0" and "×3" have to be a cell's complete text in painted order,
    // so "0#" or "3×" would fail.
    for (QLabel *cell : open.findChild<QWidget *>("gridLayerRows")->findChildren<QLabel *>())
        cells << shown(cell);
    QVERIFY2(cells.contains(QStringLiteral("#0")), qPrintable(cells.join(QLatin1Char('|'))));
    QVERIFY2(cells.contains(QStringLiteral("×3")), qPrintable(cells.join(QLatin1Char('|'))));
}

void TestGridViews::layerRowsNameTheSideInTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh_CN") << QStringLiteral("zh_CN");
    QTest::newRow("ar") << QStringLiteral("ar");
}

void TestGridViews::layerRowsNameTheSideInTheLanguage()
{
    QFETCH(QString, language);
    _language->setLocale(language);
    // Just the language is put back. The layout direction stays untouched here, since this test
    // reads the labels' text and not what they paint.
    const auto restore = qScopeGuard([this] { _language->setLocale(QStringLiteral("en")); });
    GridSession s = storedSession(QStringLiteral("g1"), GridSessionStatus::running,
                                  {GridLayerStatus::pending, GridLayerStatus::open});
    // In a grid of both sides, each row has to name its own. Layer 1 is set to sell and layer 0 is
    // left as built, so the word for buy must come from layer 0.
    s.mode = GridMode::both;
    s.gridLayers[1].side = QStringLiteral("sell");
    GridSessionCard card(s, 0, 1.1, 1.1002, true, {});
    QStringList cells;
    for (QLabel *cell : card.findChild<QWidget *>("gridLayerRows")->findChildren<QLabel *>())
        cells << cell->text().remove(QRegularExpression(QStringLiteral("\\p{Cf}")));
    const QString shown = cells.join(QLatin1Char('|'));
    QVERIFY2(cells.contains(LanguageService::tt("buy")), qPrintable(shown));
    QVERIFY2(cells.contains(LanguageService::tt("sell")), qPrintable(shown));
    // A Latin letter in the rows would be a word left untranslated. This works because the session
    // has no order number, whose letters would be found too.
    QVERIFY2(!shown.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(shown));
}

void TestGridViews::retryTellsWhatItOrdered()
{
    using L = GridLayerStatus;
    _loadSessions({storedSession("g1", GridSessionStatus::running, {L::error, L::idle}),
                   storedSession("g2", GridSessionStatus::paused, {L::error})});
    auto *tab = new GridOrdersTab(QStringLiteral("EURUSD"), _engine.get(), _host.get());
    tab->resize(_host->size());
    _host->show();
    // The paused session offers the button although a retry orders nothing there, so the click has
    // to be answered with a notice of its own.
    QTest::mouseClick(tab->card("g2")->button(GridCard::Action::retryFailed), Qt::LeftButton);
    QTRY_VERIFY(currentNotice(tab) &&
                currentNotice(tab)->text() == LanguageService::tt("grid_retry_none"));
    QTest::mouseClick(tab->card("g1")->button(GridCard::Action::retryFailed), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(currentNotice(tab) &&
                                 currentNotice(tab)->text() == LanguageService::tt("grid_retry_ok"),
                             15000);
    QCOMPARE(_engine->byId("g1")->gridLayers.at(0).status, GridLayerStatus::pending);
    // A single order accounts for both clicks: the paused session placed none, and in the running
    // one the failed layer was ordered but not the idle one beside it.
    QCOMPARE(_pendingOnDouble().size(), 1);
}

// A run ended while the first layer's order was on its way: the service holds it, the store
// knows it only as a mark.
void TestGridViews::closeAllReachesAnOrderThatWasOnItsWay()
{
    using L = GridLayerStatus;
    const GridSession session = storedSession("g1", GridSessionStatus::running, {L::idle, L::idle});
    const double price = session.gridLayers.at(0).price;
    // The order is placed past the engine, with the symbol, side, lots and price of layer 0. The
    // placement saved below repeats these values, which leaves the engine a trace of the order but
    // no order id.
    const Json created = awaited(_fixture.prefixed().createOrder(Json{{"user_id", trader},
                                                                      {"account_type", "simulated"},
                                                                      {"symbol", "EURUSD"},
                                                                      {"side", "buy"},
                                                                      {"order_type", "limit"},
                                                                      {"lots", 0.1},
                                                                      {"price", price},
                                                                      {"leverage", 100}},
                                                                 _fixture.token()));
    QVERIFY(created.value("success", false));
    // The mark has to be on disk before _loadSessions() runs, just as an earlier run would have
    // left it beside the store's file.
    QVERIFY(GridPlacementJournal(GridPlacementJournal::pathBeside(GridStore().path()))
                .save({GridPlacement{"g1", "D-1001", 0, "EURUSD", "buy", 0.1, price, {}}}));
    _loadSessions({session});
    auto *tab = new GridOrdersTab(QStringLiteral("EURUSD"), _engine.get(), _host.get());
    tab->resize(_host->size());
    _host->show();
    QCOMPARE(tab->card("g1")->findChild<QLabel *>("gridCounts")->text(),
             QStringLiteral("Open: 0  Pending: 0"));
    QPushButton *closeAll = tab->card("g1")->button(GridCard::Action::closeAll);
    // The counts say 0 and 0, yet the button is enabled because of the mark. In
    // cardsShowStateAndLayers(), where no mark exists, the same counts disable it.
    QVERIFY(closeAll->isEnabled());
    saveShot(tab, QStringLiteral("grid_tab_order_on_its_way"));
    QTest::mouseClick(closeAll, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(_pendingOnDouble().isEmpty(), 15000);
    QTRY_COMPARE(_engine->byId("g1")->status, GridSessionStatus::stopped);
    const GridLayer layer = _engine->byId("g1")->gridLayers.at(0);
    // The layer now has the id of the order made above, so the engine found that order and
    // cancelled it. Merely forgetting the mark would have left it on the service.
    QCOMPARE(layer.orderId, textAt(created.at("data"), "id"));
    QCOMPARE(layer.status, GridLayerStatus::cancelled);
    QTRY_VERIFY(tab->card("g1") &&
                !tab->card("g1")->button(GridCard::Action::closeAll)->isEnabled());
}

// A layer's answer was a server error after the service took the order: the card says it is
// being looked up, and shows what the next poll finds without any event.
void TestGridViews::cardFollowsWhatThePollFinds()
{
    // Set before the session starts, since starting sends the orders. A count of 1 spends the
    // fault on the first POST, so layer 0 gets the error and the other three are answered
    // normally.
    QVERIFY(_fixture.service().setFault(QStringLiteral("/api/v1/demo/orders"),
                                        QStringLiteral("status"),
                                        {{"status", 500},
                                         {"count", 1},
                                         {"method", "POST"},
                                         {"body", R"({"success":false,"error":"server down"})"}}));
    const QString id = _startFourLayers();
    GridOrdersTab *tab = _shownTab();
    // The card counts the three confirmed orders, while the service already holds four. The line
    // about layer 0 accounts for the difference.
    QCOMPARE(tab->card(id)->findChild<QLabel *>("gridCounts")->text(),
             QStringLiteral("Open: 0  Pending: 3"));
    QLabel *doubt = tab->card(id)->findChild<QLabel *>("gridDoubtLine");
    QVERIFY(doubt);
    QCOMPARE(doubt->text(), QStringLiteral("Checking what the service did: #0"));
    saveShot(tab, QStringLiteral("grid_tab_layer_in_doubt"));
    QCOMPARE(_pendingOnDouble().size(), 4); // the service took it

    // The spy begins after the start, so it sees just what the polls cause. It must still be empty
    // at the end, which shows that the card is not refreshed through this signal.
    QSignalSpy events(_engine.get(), &GridEngine::events);
    QVERIFY(finishes(_engine->_pollOnce()));
    QTRY_COMPARE(tab->card(id)->findChild<QLabel *>("gridCounts")->text(),
                 QStringLiteral("Open: 0  Pending: 4"));
    QVERIFY(!tab->card(id)->findChild<QLabel *>("gridDoubtLine"));
    // A layer in doubt does not become a failed one. A retry button here would invite a second
    // order for the same layer.
    QVERIFY(!tab->card(id)->button(GridCard::Action::retryFailed));

    // A fill the poll finds.
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0978, 1.0980));
    QVERIFY(finishes(_engine->_pollOnce()));
    QTRY_COMPARE(tab->card(id)->findChild<QLabel *>("gridCounts")->text(),
                 QStringLiteral("Open: 1  Pending: 3"));
    QCOMPARE(events.size(), 0);
    QCOMPARE(_pendingOnDouble().size(), 3);
}

void TestGridViews::deleteNamesTheOrderThatKeepsTheSession()
{
    GridSession draft = storedSession("draft", GridSessionStatus::running, {});
    draft.layers = 4;
    const QString id = awaited(_engine->start(draft)).id;
    // A copy of the layer, taken while its order is live, so the order's id and number stay at
    // hand whatever closing and deleting do to the session.
    const GridLayer kept = _engine->byId(id)->gridLayers.at(0);
    // Makes the service refuse to cancel this one order, while the other three can still be
    // cancelled. The result says whether the double gave a readable answer, so a failed setup
    // stops the test early.
    const auto refuseCancel = [this, &kept](int count) {
        return !_fixture.service()
                    .control("POST", QStringLiteral("/_double/trading/refuse"),
                             {{"action", "cancel"},
                              {"order_id", kept.orderId->toStdString()},
                              {"error", "order is busy"},
                              {"count", count}})
                    .is_discarded();
    };
    // With 0 the refusal has to outlast both the close-all and the first delete; the DELETE
    // request further down lifts it.
    QVERIFY(refuseCancel(0));
    auto *tab = new GridOrdersTab(QStringLiteral("EURUSD"), _engine.get(), _host.get());
    tab->resize(_host->size());
    _host->show();
    QVERIFY(QTest::qWaitForWindowExposed(_host.get()));
    QSignalSpy events(_engine.get(), &GridEngine::events);
    QTest::mouseClick(tab->card(id)->button(GridCard::Action::closeAll), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty(), 15000); // the run has ended
    QVERIFY(tab->card(id)->button(GridCard::Action::remove)->isEnabled());
    // Three of the four orders were cancelled and the refused one is left, although the session
    // has ended and may be deleted.
    QCOMPARE(_pendingOnDouble().size(), 1);

    // The order is still live: delete keeps the session and says which order keeps it.
    QTest::mouseClick(tab->card(id)->button(GridCard::Action::remove), Qt::LeftButton);
    const QString named = LanguageService::tt("cancel_failed") + ": " + *kept.orderNumber;
    // The full text is compared, so the notice must carry the number of the order left behind and
    // not just say that something failed.
    QTRY_VERIFY_WITH_TIMEOUT(currentNotice(tab) && currentNotice(tab)->text() == named, 15000);
    QVERIFY(_engine->byId(id));
    QVERIFY(tab->card(id));
    saveShot(tab, QStringLiteral("grid_tab_delete_kept"));

    // Once the service lets it go, delete cancels it and the card goes.
    QVERIFY(!_fixture.service().control("DELETE", "/_double/trading/refuse").is_discarded());
    QTest::mouseClick(tab->card(id)->button(GridCard::Action::remove), Qt::LeftButton);
    // Session and card have to be gone together, and the check after it makes sure that no order
    // outlives them on the service.
    QTRY_VERIFY_WITH_TIMEOUT(!_engine->byId(id) && !tab->card(id), 15000);
    QVERIFY(_pendingOnDouble().isEmpty());
}

void TestGridViews::failureHookFollowsTheNewestTab()
{
    QWidget otherWindow;
    otherWindow.resize(600, 300);
    otherWindow.show();
    auto *first = new GridOrdersTab(QStringLiteral("EURUSD"), _engine.get(), _host.get());
    _host->show();
    // The newer tab takes over the hook from the first one, which still exists. The direct calls
    // of the hook stand in for an error reported by the engine.
    auto *second = new GridOrdersTab(QStringLiteral("EURUSD"), _engine.get(), &otherWindow);
    (*_engine->onCloudError.get())(QStringLiteral("grid_host_failed"));
    QVERIFY(currentNotice(second));
    QCOMPARE(currentNotice(second)->text(),
             QStringLiteral("grid_host_failed")); // raw, untranslated
    QCOMPARE(currentNotice(second)->property("seconds").toInt(), 3);
    QVERIFY(!currentNotice(first));
    delete second;
    // Deleting the newer tab hands the hook back to the older one. Were it left with the deleted
    // tab, the next call would reach a widget that is gone.
    QVERIFY(_engine->onCloudError.get());
    (*_engine->onCloudError.get())(QStringLiteral("refused"));
    QVERIFY(currentNotice(first));
    QCOMPARE(currentNotice(first)->text(), QStringLiteral("refused"));
    delete first;
    // With the last tab gone no handler remains, so the engine must check the hook before calling
    // it.
    QVERIFY(_engine->onCloudError.isEmpty());
}

void TestGridViews::createdGridOrdersOnTheServiceAndHostsThere()
{
    auto *tab = new GridOrdersTab(QStringLiteral("EURUSD"), _engine.get(), _host.get());
    tab->resize(_host->size());
    _host->show();
    QTest::mouseClick(tab->findChild<QPushButton *>("gridNew"), Qt::LeftButton);
    GridOrderDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownTopLevel<GridOrderDialog>("gridOrderDialog")));
    QTest::mouseClick(dialog->findChild<QPushButton *>("gridMode_buy"), Qt::LeftButton);
    // Replaces the text of a field as a user would. A missing field fails the check but leaves
    // only this lambda, and the test goes on.
    const auto type = [dialog](const char *name, const char *text) {
        QLineEdit *edit = dialog->findChild<QLineEdit *>(name);
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    };
    // Written with a decimal comma on purpose: it has to be read as 1.0950.
    type("grid_lower", "1,0950");
    type("grid_upper", "1.0990");
    // 0.09 percent of a price near 1.1 is about 0.001, so the three gaps between four layers take
    // about 0.003 and fit into the band of 0.0040. The band lies below the ask, so the buy limits
    // rest.
    type("grid_step_pct", "0.09");
    type("grid_layers", "4");
    type("grid_lots_per", "0.1");
    type("grid_stop_buy", "1.0900");
    QTest::mouseClick(dialog->findChild<QPushButton *>("gridStart"), Qt::LeftButton);
    // first() is reached only when there is exactly one session, since && stops before it on an
    // empty list.
    QTRY_VERIFY_WITH_TIMEOUT(_engine->sessions().size() == 1 &&
                                 _engine->sessions().first().pendingOrderCount() == 4,
                             15000);
    // A copy from before the hand-over. It keeps the ids of the terminal's own orders, to be
    // compared with the service's later.
    const GridSession started = _engine->sessions().first();
    QTRY_VERIFY(tab->card(started.id));
    QCOMPARE(_pendingOnDouble().size(), 4);
    QCOMPARE(tab->card(started.id)->findChild<QLabel *>("gridCounts")->text(),
             QStringLiteral("Open: 0  Pending: 4"));

    // Hosted: its orders are the service's now; taken back, the terminal orders them again.
    QTest::mouseClick(tab->card(started.id)->button(GridCard::Action::host), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(tab->card(started.id) &&
                                 tab->card(started.id)->findChild<QLabel *>("gridHostedBadge"),
                             15000);
    QVERIFY(_engine->byId(started.id)->cloudId);
    // The service's engine orders the four layers the terminal cancelled.
    const QList<Json> serviceOrders = _pendingOnDouble();
    QCOMPARE(serviceOrders.size(), 4);
    // The number of orders is 4 before and after the hand-over, so the count alone could not show
    // a change. No id may match, which proves that the old orders are gone and that these are new
    // ones.
    for (const Json &order : serviceOrders)
        for (const GridLayer &layer : started.gridLayers)
            QVERIFY(layer.orderId != textAt(order, "id"));
    const Json hosted = awaited(
        _fixture.prefixed().listGridOrders(trader, QStringLiteral("simulated"), _fixture.token()));
    QVERIFY(hosted.contains("data") && hosted.at("data").size() == 1);
    saveShot(tab, QStringLiteral("grid_tab_hosted"));
    QTest::mouseClick(tab->card(started.id)->button(GridCard::Action::unhost), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(tab->card(started.id) &&
                                 !tab->card(started.id)->findChild<QLabel *>("gridHostedBadge") &&
                                 _engine->byId(started.id)->pendingOrderCount() == 4,
                             15000);
    // Again four and not eight: the service's orders were withdrawn when the terminal placed its
    // own.
    QCOMPARE(_pendingOnDouble().size(), 4);
}

// The hand-over is answered with a server error after the service took the grid, and the
// service's grids cannot be read at first: the card says the session is being checked and the
// terminal orders nothing; once the list shows the service's copy, the session follows it.
void TestGridViews::lostHandOverTradesNowhereUntilTheServiceListsIt()
{
    const QString grids = QStringLiteral("/api/v1/demo/users/{userId}/grid-orders");
    const QString id = _startFourLayers();
    GridOrdersTab *tab = _shownTab();
    // The tab's first sync has read the service's grids.
    QTRY_COMPARE(_fixture.service().requestCount("GET", QStringLiteral("/api/v1/demo/users/%1/"
                                                                       "grid-orders/history")
                                                            .arg(trader)),
                 1);
    // The service takes the grid at once, but its answer is held until the release below. That
    // leaves time to see the grid listed and to prepare the second fault.
    QVERIFY(_fixture.service().setFault(grids, QStringLiteral("hold"),
                                        {{"status", 500},
                                         {"count", 1},
                                         {"method", "POST"},
                                         {"body", R"({"success":false,"error":"server down"})"}}));
    QTest::mouseClick(tab->card(id)->button(GridCard::Action::host), Qt::LeftButton);
    const auto listed = [this] {
        const Json answer = awaited(_fixture.prefixed().listGridOrders(
            trader, QStringLiteral("simulated"), _fixture.token()));
        return answer.contains("data") ? answer.at("data") : Json::array();
    };
    QTRY_COMPARE_WITH_TIMEOUT(listed().size(), size_t(1), 15000); // the service took it
    // Prepared only after listed() has seen the grid, since listed() reads the same path and would
    // spend the one failing GET itself. It must also come before the release, so that the engine's
    // first look after the error fails.
    QVERIFY(_fixture.service().setFault(grids, QStringLiteral("status"),
                                        {{"status", 503}, {"count", 1}, {"method", "GET"}}));
    QVERIFY(!_fixture.service().control("POST", "/_double/fault/release").is_discarded());
    QTRY_VERIFY_WITH_TIMEOUT(
        tab->card(id) && tab->card(id)->findChild<QLabel *>("gridHostCheckingLine"), 15000);
    QCOMPARE(tab->card(id)->findChild<QLabel *>("gridHostCheckingLine")->text(),
             QStringLiteral("Checking whether the service took this grid; it is traded nowhere "
                            "until that is known."));
    // The terminal has given up its own orders and has not placed them again: while the outcome is
    // open, ordering here could trade the grid twice.
    QCOMPARE(_engine->byId(id)->pendingOrderCount(), 0);
    saveShot(tab, QStringLiteral("grid_tab_hand_over_checked"));

    // One poll run by hand, now that the list can be read again. It has to turn the open question
    // into a hosted session.
    QVERIFY(finishes(_engine->pollEventsOnce()));
    QTRY_VERIFY(tab->card(id) && !tab->card(id)->findChild<QLabel *>("gridHostCheckingLine") &&
                tab->card(id)->findChild<QLabel *>("gridHostedBadge"));
    QCOMPARE(_engine->byId(id)->cloudId, textAt(listed().at(0), "id"));
    // One engine trades the grid: the service's four orders, none ordered again here.
    QCOMPARE(_pendingOnDouble().size(), 4);
    // Four requests in the whole test, those of the start. Any order placed again by the terminal
    // would raise the count, even if it had been cancelled since.
    QCOMPARE(_fixture.service().requestCount("POST", QStringLiteral("/api/v1/demo/orders")), 4);
}

// The service trades a hosted grid: the card shows its orders once it is hosted and a fill
// there, read with the service's next event, without the tab being made again.
void TestGridViews::hostedCardCountsFollowTheService()
{
    const QString id = _startFourLayers();
    GridOrdersTab *tab = _shownTab();
    // Gives an empty text while the card is missing, so a wait that falls into a rebuild tries
    // again and does not follow a null pointer.
    const auto counts = [tab, id] {
        GridSessionCard *card = tab->card(id);
        return card ? card->findChild<QLabel *>("gridCounts")->text() : QString();
    };
    QCOMPARE(counts(), QStringLiteral("Open: 0  Pending: 4"));
    QTest::mouseClick(tab->card(id)->button(GridCard::Action::host), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(tab->card(id) && tab->card(id)->findChild<QLabel *>("gridHostedBadge"),
                             15000);
    const QString serviceId = *_engine->byId(id)->cloudId;
    // The hand-over replaces the terminal's orders with the service's, so the counts may pass
    // through other values before they settle at four pending.
    QTRY_COMPARE_WITH_TIMEOUT(counts(), QStringLiteral("Open: 0  Pending: 4"), 15000);
    saveShot(tab, QStringLiteral("grid_tab_hosted_counts"));

    // The ask reaches the top layer's buy limit: the service fills it.
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0978, 1.0980));
    // Waits for the service's own record of the fill first. If the last check then fails, the
    // fault lies in how the terminal follows the service, not in a fill that did not happen.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const Json events = awaited(_fixture.prefixed().gridOrderEvents(
                trader, QStringLiteral("simulated"), serviceId, 50, {}, _fixture.token()));
            for (const Json &event : events.value("data", Json::array()))
                if (textAt(event, "event_type") == QLatin1String("filled"))
                    return true;
            return false;
        }(),
        15000);
    QTRY_COMPARE_WITH_TIMEOUT(counts(), QStringLiteral("Open: 1  Pending: 3"), 15000);
    saveShot(tab, QStringLiteral("grid_tab_hosted_filled"));
}

// With Qt Widgets linked in, this main function makes a QApplication, which the widgets here need.
// The test class is declared in this source file, so moc's code for it is included below.
QTEST_MAIN(TestGridViews)
#include "tst_grid_views.moc"
