// The new-order dialog with real clicks: one order per confirmation, the slippage question, the
// live-quote rule, late margin previews, and an order that outlives its dialog.
#include "widgets/market/order_dialog.h"

#include "real_wheel.h"
#include "services/account/terminal_log_bridge.h"
#include "services/desktop/language_service.h"
#include "services/desktop/settings_service.h"
#include "signed_in.h"
#include "test_env.h"
#include "ui/notice.h"
#include "view_lookup.h"
#include "view_shot.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

// The service as the dialog sees it, with answers and delays the test sets.
struct Desk {
    LoginSnapshot login = signedInDemo(QStringLiteral("tok"), 7, QStringLiteral("D1"));
    // The mid of this quote, (1.0850 + 1.0852) / 2 = 1.0851, is the price expected in the market
    // order's body. An empty object stands for an answer without the symbol, nullopt for a failed
    // request.
    std::optional<Json> prices = Json{{"EURUSD", {{"bid", 1.0850}, {"ask", 1.0852}}}};
    Json orderAnswer = {{"success", true}, {"data", {{"order_number", "A-1"}}}};
    std::chrono::milliseconds orderDelay{0};
    QList<Json> orders;
    // Calls count from 0, so -1 holds none of them back.
    int heldMarginCall = -1; // this margin preview waits until releaseMargin()
    QTimer marginRelease;
    int marginCalls = 0;
    QList<int> marginAnswered; // the calls whose answer was handed back, in that order

    // The zero timeout fires from the event loop, not inside this call, so the held preview
    // resumes once the test lets events run.
    void releaseMargin() { marginRelease.start(0); }

    // The lambdas keep a plain pointer to this Desk. A test can therefore change prices or answers
    // while a dialog is open, but the Desk must outlive every coroutine started through them.
    TradingServices services()
    {
        TradingServices s;
        s.login = [this] { return login; };
        s.marketPrices = [this]() -> QCoro::Task<std::optional<Json>> {
            co_return std::optional<Json>(prices);
        };
        s.singlePrice = [](QString) -> QCoro::Task<std::optional<Json>> {
            co_return Json{{"bid", 1.085}, {"ask", 1.0852}};
        };
        s.digits = [](const QString &) { return 5; };
        s.basePrice = [](const QString &) { return 1.085; };
        s.previewMargin = [this](QString, QString, QString, QString, std::optional<qint64>,
                                 double lots) -> QCoro::Task<Json> {
            Desk *desk = this; // into the frame, as below
            // The number is taken before any wait, so a held call keeps its own number while later
            // ones count on.
            const int call = desk->marginCalls++;
            if (call == desk->heldMarginCall)
                co_await qCoro(&desk->marginRelease, &QTimer::timeout);
            desk->marginAnswered << call;
            // The margin grows with the lots, which shows whose answer is on display: 2 lots give
            // 200, shown as $200.00.
            co_return Json{{"success", true}, {"data", {{"margin_delta", lots * 100}}}};
        };
        s.createOrder = [this](Json body, QString) -> QCoro::Task<Json> {
            // Into the frame: the dialog, and this lambda with it, may be gone after the delay.
            Desk *desk = this;
            // Recorded before the delay, so a test can see that the order went out while its
            // answer is still due.
            desk->orders << body;
            if (desk->orderDelay.count() > 0)
                co_await QCoro::sleepFor(desk->orderDelay);
            co_return Json(desk->orderAnswer);
        };
        return s;
    }
};

} // namespace

// Qt Test runs the slots in the order declared, with init() and cleanup() around each test.
// Window, Desk and journal lines start afresh for each test; the settings last for the whole run,
// so default lots saved by one test are still there in the next.
class TstOrderDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void doubleClickSendsOneOrder();
    void slippageQuestionKeepsTheDialogBusy();
    void marketOrderNeedsALiveQuote();
    void lateMarginPreviewIsDropped();
    void orderOutlivesItsDialog();
    void refusalsAndExpiredLogin();
    void signedOutShowsTheNotice();
    void wheelChangesNoField();

private:
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<QWidget> _window;
    std::unique_ptr<Desk> _desk;
    QObject _journal;
    QStringList _lines;

    // Returns a plain pointer to a dialog that closes by itself after a placed order or an expired
    // login. Tests that expect this watch it through a QPointer.
    OrderDialog *open(const OrderDialogOptions &options = {})
    {
        auto *dialog =
            new OrderDialog(_window.get(), QStringLiteral("EURUSD"), options, _desk->services());
        dialog->present();
        return dialog;
    }
};

void TstOrderDialog::initTestCase()
{
    _appData = std::make_unique<TempAppData>(); // the settings store resolves its file once
    _language = std::make_unique<LanguageService>();
    // Journal lines and several notices are compared with literal English text.
    _language->setLocale(QStringLiteral("en"));
    TerminalLogBridge::addSink(&_journal, [this](const QString &text, bool) { _lines << text; });
}

void TstOrderDialog::init()
{
    // This deletes the previous test's Desk, so a test that delays an answer has to wait for it
    // before it ends.
    _desk = std::make_unique<Desk>();
    _window = std::make_unique<QWidget>();
    _window->resize(800, 600);
    _window->show();
    _lines.clear();
}

void TstOrderDialog::cleanup()
{
    // The window goes while the Desk its dialog's services point to still stands; the Desk is
    // replaced in the next init().
    _window.reset();
}

void TstOrderDialog::doubleClickSendsOneOrder()
{
    // The delay leaves the first order unanswered while the further clicks arrive. With an
    // immediate answer they might meet a dialog that is already closing, and the test would not
    // show that a busy dialog ignores them.
    _desk->orderDelay = 50ms;
    OrderDialog *dialog = open();
    QPointer<OrderDialog> alive(dialog);
    QTest::mouseClick(child<QPushButton>(dialog, "sell"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(dialog, "chip_0.10"), Qt::LeftButton);
    QLineEdit *sl = child<QLineEdit>(dialog, "orderStopLoss");
    QTest::keyClicks(sl, "1.2");
    saveShot(dialog, QStringLiteral("order_dialog"));
    QTest::mouseDClick(child<QPushButton>(dialog, "orderConfirm"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(dialog, "orderConfirm"), Qt::LeftButton);
    QTRY_VERIFY(!alive);
    QCOMPARE(_desk->orders.size(), 1);
    // Compared as text, so the order of the keys and the form of the numbers count too: the 0.10
    // of the chip goes out as 0.1. A market order carries no time_in_force.
    QCOMPARE(JsonText::dump(_desk->orders[0]),
             QByteArray(R"({"user_id":7,"account_type":"simulated","symbol":"EURUSD",)"
                        R"("side":"sell","order_type":"market","lots":0.1,"price":1.0851,)"
                        R"("leverage":100,"stop_loss":1.2})"));
    QCOMPARE(_lines, QStringList{"Order placed: Sell EURUSD 0.10 lots #A-1"});
    QCOMPARE(SettingsService::instance().getDefaultLotsFor("EURUSD").value_or(0), 0.1);
    // The dialog is gone by now, so the notice of success is looked for on the window behind it.
    QCOMPARE(noticeText(_window.get()),
             QStringLiteral("Market order placed: Sell EURUSD 0.10 lots #A-1"));
}

void TstOrderDialog::slippageQuestionKeepsTheDialogBusy()
{
    OrderDialog *dialog = open();
    QTest::mouseClick(child<QPushButton>(dialog, "order_type_limit"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>(dialog, "orderPrice"), "1.08520"); // 10 points from the mid
    auto *confirm = child<QPushButton>(dialog, "orderConfirm");
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_VERIFY(dialog->findChild<QWidget *>("confirmDialog"));
    auto *question = dialog->findChild<QWidget *>("confirmDialog");
    QVERIFY(dialog->isSubmitting());
    // With 5 digits a point is 0.00001, and the typed 1.0852 lies 0.0001 from the mid of 1.0851:
    // 10.0 points.
    QVERIFY(child<QLabel>(question, "confirmMessage")->text().contains("10.0"));
    QTest::mouseClick(confirm, Qt::LeftButton); // ignored while the question is up
    QTest::mouseClick(child<QPushButton>(question, "confirmNo"), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isSubmitting());
    // Answering No sends nothing and frees the dialog, and the next confirmation asks the same
    // question again.
    QVERIFY(_desk->orders.isEmpty());

    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_VERIFY(dialog->findChild<QWidget *>("confirmDialog"));
    QTest::mouseClick(
        child<QPushButton>(dialog->findChild<QWidget *>("confirmDialog"), "confirmYes"),
        Qt::LeftButton);
    QTRY_COMPARE(_desk->orders.size(), 1);
    // A limit order goes out at the typed price, not at the mid of 1.0851.
    QVERIFY(_desk->orders[0]["price"] == Json(1.0852));
    QVERIFY(_desk->orders[0]["time_in_force"] == Json("day"));
}

void TstOrderDialog::marketOrderNeedsALiveQuote()
{
    // Only the price list is emptied. The Desk's singlePrice and basePrice still answer 1.085, and
    // the dialog must not send an order on the strength of either.
    _desk->prices = Json::object();
    OrderDialog *dialog = open();
    QTest::mouseClick(child<QPushButton>(dialog, "orderConfirm"), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isSubmitting());
    QVERIFY(_desk->orders.isEmpty());
    QCOMPARE(noticeText(dialog), LanguageService::tt("no_live_price"));
    _desk->prices = std::nullopt; // the request failed
    QTest::mouseClick(child<QPushButton>(dialog, "orderConfirm"), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isSubmitting());
    QVERIFY(_desk->orders.isEmpty());
}

void TstOrderDialog::lateMarginPreviewIsDropped()
{
    // The preview at opening answers late; the one after the lots change answers first.
    _desk->heldMarginCall = 0;
    // Without this the zero timer would go on firing at every turn of the event loop.
    _desk->marginRelease.setSingleShot(true);
    OrderDialog *dialog = open();
    QLineEdit *lots = child<QLineEdit>(dialog, "orderLots");
    // The field may open with lots already in it, and the typed 2 would be added to them.
    lots->clear();
    QTest::keyClicks(lots, "2");
    QTRY_COMPARE(dialog->marginText(), QStringLiteral("$200.00"));
    _desk->releaseMargin();
    // Without this wait the last comparison could pass before the late answer had arrived, and
    // would prove nothing about dropping it.
    QTRY_VERIFY(_desk->marginAnswered.contains(0)); // the opening's late answer came
    QCOMPARE(dialog->marginText(), QStringLiteral("$200.00"));
}

void TstOrderDialog::orderOutlivesItsDialog()
{
    _desk->orderDelay = 100ms;
    OrderDialog *dialog = open();
    QTest::mouseClick(child<QPushButton>(dialog, "chip_1.00"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(dialog, "orderConfirm"), Qt::LeftButton);
    // The order must have reached the service before Cancel is pressed; its answer is still up to
    // 100 ms away.
    QTRY_COMPARE(_desk->orders.size(), 1);
    QTest::mouseClick(child<QPushButton>(dialog, "orderCancel"), Qt::LeftButton);
    QTRY_COMPARE(_lines.size(), 1);
    QCOMPARE(_lines[0], QStringLiteral("Order placed: Buy EURUSD 1.00 lots #A-1"));
    // The default lots are saved even though the dialog was cancelled. The value differs from the
    // 0.1 that the double-click test stored, so a leftover setting cannot pass for it.
    QCOMPARE(SettingsService::instance().getDefaultLotsFor("EURUSD").value_or(0), 1.0);
}

void TstOrderDialog::refusalsAndExpiredLogin()
{
    OrderDialog *dialog = open();
    QPointer<OrderDialog> alive(dialog);
    QLineEdit *lots = child<QLineEdit>(dialog, "orderLots");
    auto *confirm = child<QPushButton>(dialog, "orderConfirm");
    lots->setText("abc");
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_COMPARE(noticeText(dialog), LanguageService::tt("enter_valid_lots"));
    lots->setText("1");
    // A price that ends in its decimal point counts as unfinished and is refused before anything
    // is sent.
    QTest::keyClicks(child<QLineEdit>(dialog, "orderTakeProfit"), "1.");
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_COMPARE(noticeText(dialog), LanguageService::tt("invalid_price"));
    // Left in place, the bad take profit would stop the next confirmations before they reached the
    // service.
    child<QLineEdit>(dialog, "orderTakeProfit")->clear();

    // A refusal by the service keeps the dialog open, with the reason in its own notice, so the
    // order can be corrected and sent again.
    _desk->orderAnswer = {{"success", false}, {"error", "market closed"}};
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_COMPARE(noticeText(dialog), QStringLiteral("Order failed: market closed"));
    QVERIFY(alive);
    QVERIFY(!dialog->isSubmitting());

    // A 401 is handled apart from other refusals: the dialog closes, and the notice appears on the
    // window instead.
    _desk->orderAnswer = {{"success", false}, {"_http_status", 401}};
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_VERIFY(!alive);
    QCOMPARE(noticeText(_window.get()), LanguageService::tt("token_expired_msg"));
    // None of the four failed confirmations leaves a line in the journal.
    QVERIFY(_lines.isEmpty());
}

void TstOrderDialog::signedOutShowsTheNotice()
{
    // showOrderDialog() is given no services, so the test swaps the shared ones and puts them back
    // afterwards; the replacements point to a Desk that goes in the next init().
    TradingServices saved = TradingServices::current();
    _desk->login = {};
    TradingServices::current() = _desk->services();
    QVERIFY(!showOrderDialog(_window.get(), QStringLiteral("EURUSD")));
    QCOMPARE(noticeText(_window.get()), LanguageService::tt("login_first_to_order"));
    TradingServices::current() = saved;

    OrderDialogOptions options;
    options.side = QStringLiteral("sell");
    options.entryPrice = 2;
    options.tp = 1.1;
    // The login is still empty here: open() builds the dialog directly and so passes by the
    // sign-in check of showOrderDialog().
    OrderDialog *dialog = open(options);
    QCOMPARE(dialog->side(), QStringLiteral("sell"));
    // A whole number is filled in with one decimal, 2 as 2.0, while 1.1 stays as it is.
    QCOMPARE(child<QLineEdit>(dialog, "orderPrice")->text(), QStringLiteral("2.0"));
    QCOMPARE(child<QLineEdit>(dialog, "orderTakeProfit")->text(), QStringLiteral("1.1"));
    // A given entry price fills the field but does not turn the order into a limit order.
    QCOMPARE(dialog->execType(), OrderExecType::market);
}

// A wheel over the time in force, or any field, that the trader has not focused changes nothing.
void TstOrderDialog::wheelChangesNoField()
{
    OrderDialog *dialog = open();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // The time in force has to be on screen for the wheel to reach it, and choosing a limit order
    // brings it up.
    QTest::mouseClick(child<QPushButton>(dialog, "order_type_limit"), Qt::LeftButton);
    QTRY_VERIFY(child<QComboBox>(dialog, "orderTif")->isVisible());
    QCOMPARE(changedByWheel(dialog), QStringList());
    QCOMPARE(child<QComboBox>(dialog, "orderTif")->currentIndex(), 0);
}

QTEST_MAIN(TstOrderDialog)
#include "tst_order_dialog.moc"
