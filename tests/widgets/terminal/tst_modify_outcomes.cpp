// The stop-loss and take-profit dialog against the service double when the answer to its change
// does not come whole (a server error after the service acted, a dropped connection, an answer
// later than the terminal waits): the position's levels are looked up and the dialog says what
// the service did, never a failure for an unknown outcome; while the levels cannot be read a
// second confirm sends nothing.
#include "services/desktop/language_service.h"
#include "services/session/order_doubts.h"
#include "services/trade/known_orders.h"
#include "services/trade/order_lookup.h"
#include "services/trade/trade_api_service.h"
#include "ui/notice.h"
#include "widgets/terminal/in_flight_orders.h"
#include "widgets/terminal/modify_dialog.h"
#include "widgets/terminal/terminal_panel.h"

#include "double_session.h"
#include "fake_shell.h"
#include "journal_lines.h"
#include "short_waits.h"
#include "test_env.h"
#include "top_level.h"
#include "trade_api_fixture.h"
#include "trade_tab_bench.h"
#include "view_shot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;

namespace {

constexpr qint64 trader = 1001;
const QString modifyRoute = QStringLiteral("/api/v1/demo/orders/{orderId}/modify");
const QString orderLists = QStringLiteral("/api/v1/demo/users/{userId}/orders");

} // namespace

class TstModifyOutcomes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void unknownAnswerIsLookedUp_data();
    void unknownAnswerIsLookedUp();
    void changeFoundNotDoneMayGoAgain();
    void uncheckedChangeIsNotSentAgain();

private:
    // The dialog of the panel's first position, with `stopLoss` typed in.
    ModifyDialog *_openDialog(TerminalPanel &panel, const QString &stopLoss);
    bool _spoil(const QString &mode, const QByteArray &fault);
    int _count(const char *method, const QString &suffix);
    double _stopLossHeld();
    QString _noticeText(QWidget *view)
    {
        QLabel *notice = currentNotice(view);
        return notice ? notice->text() : QString();
    }

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<LanguageService> _language;
    FakeSession _session;
    QString _token;
    std::optional<ShortWaits> _waits;
};

void TstModifyOutcomes::initTestCase()
{
    QVERIFY(startDoubleBench(_appData, _double, _language, _token));
    _waits.emplace();
}

void TstModifyOutcomes::cleanupTestCase()
{
    _waits.reset();
}

void TstModifyOutcomes::init()
{
    QVERIFY(_double->clearFaults());
    QVERIFY(_double->control("POST", "/_double/trading/reset").is_object());
    OrderLookup::forgetClaimsForTests();
    OrderDoubts::shared().endAllForTests();
    KnownOrders::shared().forgetForTests();
    _session.setSignedIn(trader, QStringLiteral("D-1001"), true, _token);
    QVERIFY(!placeOnDouble(_token, "EURUSD").isEmpty());
}

void TstModifyOutcomes::cleanup()
{
    QTRY_VERIFY_WITH_TIMEOUT(InFlightOrders::shared().idle(), 20000);
}

ModifyDialog *TstModifyOutcomes::_openDialog(TerminalPanel &panel, const QString &stopLoss)
{
    if (!finishes(panel._fetchOrders()) || panel.positions().size() != 1)
        return nullptr;
    clickTradeAction(panel, 0, QStringLiteral("modify"));
    ModifyDialog *dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = shownDialog<ModifyDialog>(&panel)); }) ||
        !QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    dialog->stopLossField()->setText(stopLoss);
    return dialog;
}

bool TstModifyOutcomes::_spoil(const QString &mode, const QByteArray &fault)
{
    Json options = JsonText::parse(fault);
    options["method"] = "PUT";
    options["count"] = 1;
    return _double->setFault(modifyRoute, mode, options);
}

int TstModifyOutcomes::_count(const char *method, const QString &suffix)
{
    int found = 0;
    for (const Json &entry : _double->requests())
        found += JsonText::fromStd(entry.value("method", "")) == QLatin1String(method) &&
                 JsonText::fromStd(entry.value("path", "")).endsWith(suffix);
    return found;
}

double TstModifyOutcomes::_stopLossHeld()
{
    const Json open = TradeApiService::extractOrders(awaited(TradeApiService::instance().getOrders(
        trader, QStringLiteral("simulated"), _token, QStringLiteral("open"))));
    return open.size() == 1 ? open[0].value("stop_loss", -1.0) : -1.0;
}

void TstModifyOutcomes::unknownAnswerIsLookedUp_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("fault");
    QTest::newRow("server error")
        << "status"
        << QByteArray(R"({"status":500,"body":{"success":false,"error":"internal server error"}})");
    QTest::newRow("connection dropped") << "drop" << QByteArray("{}");
    QTest::newRow("answer past the time-out") << "stall" << QByteArray(R"({"delay_ms":4000})");
}

// The service made the change and its answer did not come whole: the dialog says it is done.
void TstModifyOutcomes::unknownAnswerIsLookedUp()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, fault);
    auto panel = shownTerminalPanel(*_double, _session, *_language);
    QVERIFY(panel);
    QPointer<ModifyDialog> dialog = _openDialog(*panel, QStringLiteral("0.5"));
    QVERIFY(dialog);
    QVERIFY(_spoil(mode, fault));
    QVERIFY(_double->clearRequests());
    const JournalSince journal(panel->logs());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(!dialog, 15000);
    QCOMPARE(_noticeText(panel.get()), _language->t("order_modified"));
    QCOMPARE(currentNotice(panel.get())->property("kind").toInt(), int(NoticeKind::Accent));
    QTRY_VERIFY(journal.has(_language->t("modify_order") + ": EURUSD SL/TP"));
    QCOMPARE(journal.count(_language->t("outcome_checking") + ": " + _language->t("modify_order") +
                           " EURUSD SL/TP"),
             1);
    QVERIFY(journal.lines().filter(_language->t("modify_failed")).isEmpty());
    QCOMPARE(_count("PUT", "/modify"), 1);
    QCOMPARE(_stopLossHeld(), 0.5);
}

// The service refused the change but the answer came as a server error: the look-up finds the
// level unchanged, the trader is told the change failed and may send it again.
void TstModifyOutcomes::changeFoundNotDoneMayGoAgain()
{
    auto panel = shownTerminalPanel(*_double, _session, *_language);
    QVERIFY(panel);
    // Above the price of a buy: the double refuses it before the fault shapes the answer.
    QPointer<ModifyDialog> dialog = _openDialog(*panel, QStringLiteral("9.5"));
    QVERIFY(dialog);
    QVERIFY(_spoil("status", R"({"status":500,"body":{"success":false,"error":"server fault"}})"));
    QVERIFY(_double->clearRequests());
    const JournalSince journal(panel->logs());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);

    const QString failed = _language->t("modify_failed") + ": server fault";
    QTRY_COMPARE_WITH_TIMEOUT(_noticeText(panel.get()), failed, 15000);
    QVERIFY(journal.has(_language->t("outcome_checking") + ": " + _language->t("modify_order") +
                        " EURUSD SL/TP"));
    QVERIFY(journal.has(_language->t("modify_failed") + ": EURUSD SL/TP"));
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(!dialog->isChecking());
    QCOMPARE(dialog->confirmButton()->text(), _language->t("confirm_modify"));

    dialog->stopLossField()->setText(QStringLiteral("0.5"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, 15000);
    QCOMPARE(_noticeText(panel.get()), _language->t("order_modified"));
    QCOMPARE(_count("PUT", "/modify"), 2);
    QCOMPARE(_stopLossHeld(), 0.5);
}

// While the orders cannot be read the change is not known: the dialog says so, and neither a
// press nor Enter sends it again; once they can be read it is found done.
void TstModifyOutcomes::uncheckedChangeIsNotSentAgain()
{
    auto panel = shownTerminalPanel(*_double, _session, *_language);
    QVERIFY(panel);
    QPointer<ModifyDialog> dialog = _openDialog(*panel, QStringLiteral("0.5"));
    QVERIFY(dialog);
    QVERIFY(_spoil("drop", "{}"));
    QVERIFY(_double->setFault(orderLists, "status", {{"status", 503}, {"method", "GET"}}));
    QVERIFY(_double->clearRequests());
    const JournalSince journal(panel->logs());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);

    const QString unchecked =
        _language->t("outcome_unchecked") + ": " + _language->t("modify_order") + " EURUSD SL/TP";
    QTRY_VERIFY_WITH_TIMEOUT(journal.has(unchecked), 15000);
    QVERIFY(dialog && dialog->isChecking());
    QCOMPARE(dialog->confirmButton()->text(), _language->t("outcome_checking"));
    QTRY_COMPARE(_noticeText(dialog), _language->t("outcome_unchecked"));
    saveShot(dialog, QStringLiteral("modify_dialog_unchecked"));

    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QTest::keyClick(dialog->stopLossField(), Qt::Key_Return);
    const int looks = _count("GET", "/orders");
    QTRY_VERIFY(_count("GET", "/orders") > looks + 2); // it went on looking meanwhile
    QCOMPARE(_count("PUT", "/modify"), 1);
    QVERIFY(journal.lines().filter(_language->t("modify_failed")).isEmpty());

    QVERIFY(_double->clearFaults());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, 15000);
    QCOMPARE(_noticeText(panel.get()), _language->t("order_modified"));
    QCOMPARE(journal.count(unchecked), 1);
    QCOMPARE(_count("PUT", "/modify"), 1);
    QCOMPARE(_stopLossHeld(), 0.5);
}

QTEST_MAIN(TstModifyOutcomes)
#include "tst_modify_outcomes.moc"
