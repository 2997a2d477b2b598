// The signal-follow preferences dialog with real clicks and keys against the service double: what
// a save sends, what an existing subscription fills in, refused values, a load that failed and a
// save that failed.
#include "widgets/market/signal_follow_dialog.h"

#include "answers_handled.h"
#include "async_wait.h"
#include "double_session.h"
#include "service_double.h"
#include "services/desktop/language_service.h"
#include "services/session/trading_services.h"
#include "services/trade/trade_api_service.h"
#include "signed_in.h"
#include "test_env.h"
#include "ui/notice.h"
#include "view_shot.h"

#include <QClipboard>
#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The fault tests attach to this route. Changes to an existing subscription go to
// /api/v1/signal-auto-trade instead, so a fault set here does not touch them.
constexpr const char *kRoute = "/api/v1/signal-subscriptions";
// Flattens the dialog's nested optional answer into one int, which QCOMPARE can compare and print.
// kNoValue is a dialog closed without a choice, kFalse is Cancel and kTrue a finished save.
enum Answer { kNoEnd = -2, kNoValue = -1, kFalse = 0, kTrue = 1 };

// Returns null when no child has that name and type. Some tests rely on this to check that a
// widget was not created.
template <typename T> T *child(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QString::fromLatin1(name));
}

QString noticeText(QWidget *context)
{
    // There may be no notice at the moment, which reads as an empty text.
    QLabel *notice = currentNotice(context);
    return notice ? notice->text() : QString();
}

// Empties a field the way a user does, then types `text`.
void retype(QLineEdit *field, const QString &text)
{
    // Real key events pass through the field's own input handling, which setText could bypass.
    // With an empty text the last call sends no keys and the field stays empty.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

} // namespace

// The double and the login live for the whole class, while the window is new for each row. A test
// usually sets a fault if it needs one, calls open(), acts on the widgets, waits with outcome()
// and then checks writes(). A fault has to be set before open(), because the load starts there.
class TstSignalFollowDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void untouchedFormSubscribes();
    void emptiedAmountIsClearedOnTheService();
    void existingSubscriptionFillsTheForm_data();
    void existingSubscriptionFillsTheForm();
    void refusedValuesSendNothing_data();
    void refusedValuesSendNothing();
    void fieldsKeepOnlyDigitsAndPoint_data();
    void fieldsKeepOnlyDigitsAndPoint();
    void failedLoadOffersNoSave_data();
    void failedLoadOffersNoSave();
    void failedSaveKeepsTheValues();
    void savingLocksTheButtons_data();
    void savingLocksTheButtons();
    void closingWithoutSaving_data();
    void closingWithoutSaving();

private:
    SignalFollowDialog *open(bool subscribed, const QString &provider = QStringLiteral("11"));
    // The dialog's answer: kTrue, kFalse, kNoValue, or kNoEnd when it did not end in time.
    int outcome();
    // The POST and PUT requests the double received on the signal routes.
    Json writes();
    bool answerListWith(const QByteArray &body);

    // Members are destroyed in reverse order, so the temporary app data outlives the objects
    // declared after it.
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<QWidget> _window;
    // The outer optional says whether a dialog is still being waited for. The task's own result is
    // empty when the dialog closed without an answer, and otherwise holds true or false.
    std::optional<QCoro::Task<std::optional<bool>>> _outcome;
    QString _token;
    // Counts the calls of onAuthExpired since init(), so a test can check that an expired login is
    // reported once and not several times.
    int _expired = 0;
};

void TstSignalFollowDialog::initTestCase()
{
    // The order matters: the temporary app data comes first, and the double has to run before a
    // token can be fetched from it.
    _appData = std::make_unique<TempAppData>();
    _double = std::make_unique<ServiceDouble>();
    QVERIFY(_double->start());
    _token = doubleToken(*_double);
    QVERIFY(!_token.isEmpty());
    _language = std::make_unique<LanguageService>();
    _language->setLocale(QStringLiteral("en"));
    // The login is a callback that builds the session from _token when asked, so it must capture
    // this and not a local.
    TradingServices::current().login = [this] {
        return signedInDemo(_token, 1001, QStringLiteral("D-1001"));
    };
    TradeApiService::onAuthExpired = [this](const QString &) { ++_expired; };
}

void TstSignalFollowDialog::init()
{
    // Faults, stored subscriptions and logged requests live in the double and would carry over
    // from one row to the next. A leftover fault would break a later load, and leftover requests
    // would spoil the counts taken from writes().
    QVERIFY(_double->clearFaults());
    QVERIFY(!_double->control("POST", QStringLiteral("/_double/trading/reset")).is_discarded());
    QVERIFY(_double->clearRequests());
    _expired = 0;
    _window = std::make_unique<QWidget>();
    _window->resize(900, 640);
    _window->show();
}

void TstSignalFollowDialog::cleanup()
{
    // A test that failed halfway leaves its dialog open. Rejecting it ends the pending task, so
    // outcome() need not run into its time limit, and the wait comes before the window goes
    // because the dialog is its child.
    if (_outcome) {
        if (auto *dialog = _window->findChild<SignalFollowDialog *>())
            dialog->reject();
        outcome();
    }
    _window.reset();
}

SignalFollowDialog *TstSignalFollowDialog::open(bool subscribed, const QString &provider)
{
    // The task starts running at once and is stored unfinished. That is why the dialog can be
    // looked up on the next line, before anyone has waited for its answer.
    _outcome.emplace(SignalFollowDialog::show(_window.get(), provider,
                                              QStringLiteral("Steady Trend"), subscribed));
    auto *dialog = _window->findChild<SignalFollowDialog *>();
    // The subscription is loaded after the dialog opens. Null means there is no dialog or the load
    // took more than five seconds, so callers check the pointer before they use it.
    if (dialog && !QTest::qWaitFor([dialog] { return !dialog->isLoading(); }, 5000))
        return nullptr;
    return dialog;
}

int TstSignalFollowDialog::outcome()
{
    if (!_outcome)
        return kNoEnd;
    // The task is moved out and the member cleared, so the answer can be read once per open(); a
    // second call gives kNoEnd. The cleared member also tells cleanup() that nothing is left to
    // end.
    const auto result = waitWithin(std::move(*_outcome), 5000);
    _outcome.reset();
    if (!result)
        return kNoEnd;
    // There are two layers here. The outer value is the wait, already known to have ended, and the
    // inner one is the dialog's answer, which may be empty.
    return *result ? (**result ? kTrue : kFalse) : kNoValue;
}

Json TstSignalFollowDialog::writes()
{
    Json found = Json::array();
    // The prefix covers both the subscriptions route and the auto-trade route. Loads are GET
    // requests and are left out, so a count of 1 means one save however often the list was read.
    for (const Json &entry : _double->requests())
        if (entry.value("method", "") != "GET" &&
            entry.value("path", "").find("/api/v1/signal") == 0)
            found.push_back(Json{
                {"method", entry.at("method")},
                {"path", entry.at("path")},
                {"body", JsonText::parse(QByteArray::fromStdString(entry.value("body", "")))}});
    return found;
}

bool TstSignalFollowDialog::answerListWith(const QByteArray &body)
{
    // The fault is limited to GET: the load sees the given answer while a save on the same route
    // still reaches the double's normal handling.
    return _double->setFault(
        QString::fromLatin1(kRoute), QStringLiteral("reply"),
        Json{{"status", 200}, {"body", JsonText::parse(body)}, {"method", "GET"}});
}

void TstSignalFollowDialog::untouchedFormSubscribes()
{
    SignalFollowDialog *dialog = open(false);
    QVERIFY(dialog);
    QVERIFY(dialog->loadError().isEmpty());
    // The hint exists only for a provider not yet subscribed; the test with an existing
    // subscription finds no such label.
    QVERIFY(child<QLabel>(dialog, "followSubscribeHint")->isVisible());
    QCOMPARE(child<QLineEdit>(dialog, "followDefaultLot")->text(), QStringLiteral("0.01"));
    saveShot(dialog, QStringLiteral("signal_follow_new"), true);
    QTest::mouseClick(child<QPushButton>(dialog, "followSave"), Qt::LeftButton);
    QCOMPARE(outcome(), int(kTrue));

    const Json sent = writes();
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(QString::fromStdString(sent[0].at("method")), QStringLiteral("POST"));
    // A new subscription leaves the empty limits out of the body altogether. The provider id goes
    // out as text, just as it was handed to open().
    QCOMPARE(JsonText::dump(sent[0].at("body")),
             QByteArray(R"({"provider_id":"11","is_following":true,"auto_trade":false,)"
                        R"("default_lot":0.01,"use_signal_sl_tp":false})"));
    // The success notice is looked up on the window, because the dialog has closed by then.
    // Notices of refused values and failed saves are looked up on the dialog.
    QCOMPARE(noticeText(_window.get()), tt("saved") + QStringLiteral(" — Steady Trend"));
}

void TstSignalFollowDialog::emptiedAmountIsClearedOnTheService()
{
    // The subscription is created through the real API call, so the form later loads what the
    // service stored. The log is cleared afterwards, or the seeding request would count as a write
    // of the dialog.
    SignalPrefs seed;
    seed.defaultLot = 0.2;
    seed.maxAmount = 250;
    seed.maxDailyTrades = 20;
    const auto seeded = waitWithin(
        TradeApiService::instance().saveSignalSubscription(Json("11"), _token, seed), 5000);
    QVERIFY(seeded && seeded->value("success", false));
    QVERIFY(_double->clearRequests());

    SignalFollowDialog *dialog = open(true);
    QVERIFY(dialog);
    QVERIFY(!child<QLabel>(dialog, "followSubscribeHint"));
    auto *amount = child<QLineEdit>(dialog, "followMaxAmount");
    QCOMPARE(amount->text(), QStringLiteral("250.0")); // as the service wrote it
    // The service held 250 and the user removes it, which is different from a limit that was not
    // set.
    retype(amount, QString());
    QTest::mouseClick(child<QPushButton>(dialog, "followSave"), Qt::LeftButton);
    QCOMPARE(outcome(), int(kTrue));

    const Json sent = writes();
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(QString::fromStdString(sent[0].at("method")), QStringLiteral("PUT"));
    QCOMPARE(QString::fromStdString(sent[0].at("path")),
             QStringLiteral("/api/v1/signal-auto-trade/11"));
    // The emptied limit is sent as an explicit null. Leaving the key out, as a new subscription
    // does, would not tell the service to drop the 250. The true for use_signal_sl_tp comes from
    // the loaded subscription, since an untouched new form sends false.
    QCOMPARE(JsonText::dump(sent[0].at("body")),
             QByteArray(R"({"auto_trade":false,"default_lot":0.2,"max_amount":null,)"
                        R"("max_daily_trades":20,"use_signal_sl_tp":true})"));
    // The body alone shows what was asked for; reading the list again shows that the service took
    // the null as a removal.
    const auto stored =
        waitWithin(TradeApiService::instance().getSignalSubscriptions(_token), 5000);
    QVERIFY(stored);
    QVERIFY(stored->at("data").at(0).at("max_amount").is_null());
}

void TstSignalFollowDialog::existingSubscriptionFillsTheForm_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("lot");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("daily");
    QTest::addColumn<bool>("autoTrade");
    QTest::addColumn<bool>("useSlTp");
    QTest::addColumn<QString>("accountKey");

    // Missing values fall back to the defaults of a new form: lot 0.01, empty limits and switches
    // off. The id is a number here while open() passes the text "11", so the match must accept
    // both.
    QTest::newRow("no default lot, no account type")
        << QByteArray(R"({"success":true,"data":[{"provider_id":11,"auto_trade":true}]})") << "0.01"
        << ""
        << "" << true << false << "follow_account_unlocked";
    // The integer 250 fills the field as "250", while the seeded test gets "250.0" from a service
    // that writes a decimal. The form keeps the number's own form.
    QTest::newRow("every value, real account")
        << QByteArray(R"({"success":true,"data":[{"provider_id":"11","default_lot":0.05,)"
                      R"("max_amount":250,"max_daily_trades":20,"use_signal_sl_tp":true,)"
                      R"("follow_account_type":"real"}]})")
        << "0.05"
        << "250"
        << "20" << false << true << "account_real";
    // The account type is accepted under a second spelling of its key, and a null limit reads as
    // an empty field, the same as a missing one.
    QTest::newRow("camelCase account key, null amount")
        << QByteArray(R"({"success":true,"data":[{"provider_id":11,"max_amount":null,)"
                      R"("followAccountType":"simulated"}]})")
        << "0.01"
        << ""
        << "" << false << false << "account_simulated";
    // The number 7 and the text "11" are no maps and are skipped, and provider 12 does not match.
    // Of the two entries for 11 the first wins, so the lot is 0.3 and not 4.
    QTest::newRow("first matching map, others skipped")
        << QByteArray(
               R"({"success":true,"data":[7,"11",{"provider_id":12,"default_lot":9},)"
               R"({"provider_id":11,"default_lot":0.3},{"provider_id":11,"default_lot":4}]})")
        << "0.3"
        << ""
        << "" << false << false << "follow_account_unlocked";
    // Rounding to two decimals would turn this lot into 0, and the usual short form would write
    // 1e-05, which the field's digits-and-point rule cannot hold.
    QTest::newRow("tiny lot keeps its value")
        << QByteArray(R"({"success":true,"data":[{"provider_id":11,"default_lot":0.00001}]})")
        << "0.00001"
        << ""
        << "" << false << false << "follow_account_unlocked";
    // A successful answer without this provider is no error. Here, with an empty list and with
    // data that is no list, the form opens with its defaults and can be saved.
    QTest::newRow("provider not listed")
        << QByteArray(R"({"success":true,"data":[{"provider_id":12,"default_lot":9}]})") << "0.01"
        << ""
        << "" << false << false << "follow_account_unlocked";
    QTest::newRow("empty list") << QByteArray(R"({"success":true,"data":[]})") << "0.01"
                                << ""
                                << "" << false << false << "follow_account_unlocked";
    QTest::newRow("data not a list")
        << QByteArray(R"({"success":true,"data":{"items":[{"provider_id":11}]}})") << "0.01"
        << ""
        << "" << false << false << "follow_account_unlocked";
}

void TstSignalFollowDialog::existingSubscriptionFillsTheForm()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, lot);
    QFETCH(QString, amount);
    QFETCH(QString, daily);
    QFETCH(bool, autoTrade);
    QFETCH(bool, useSlTp);
    QFETCH(QString, accountKey);
    QVERIFY(answerListWith(answer));

    SignalFollowDialog *dialog = open(true);
    QVERIFY(dialog);
    QVERIFY(dialog->loadError().isEmpty());
    QCOMPARE(child<QLineEdit>(dialog, "followDefaultLot")->text(), lot);
    QCOMPARE(child<QLineEdit>(dialog, "followMaxAmount")->text(), amount);
    QCOMPARE(child<QLineEdit>(dialog, "followMaxDaily")->text(), daily);
    QCOMPARE(child<QAbstractButton>(dialog, "followAutoTrade")->isChecked(), autoTrade);
    QCOMPARE(child<QAbstractButton>(dialog, "followUseSlTp")->isChecked(), useSlTp);
    // The note shows while the switch is off, so its visibility is the opposite of useSlTp. After
    // one click the switch has turned over, and the check further down expects useSlTp itself.
    QCOMPARE(child<QLabel>(dialog, "followSlTpNote")->isVisible(), !useSlTp);
    QCOMPARE(child<QLabel>(dialog, "followAccountType")->text(),
             tt("follow_account_type") + QStringLiteral(": ") + LanguageService::tt(accountKey));
    auto *save = child<QPushButton>(dialog, "followSave");
    QVERIFY(save->isVisible() && save->isEnabled());
    if (QByteArray(QTest::currentDataTag()) == "every value, real account")
        saveShot(dialog, QStringLiteral("signal_follow_existing"), true);

    // The switch of the signal's stop loss and take profit hides and shows its note.
    QTest::mouseClick(child<QAbstractButton>(dialog, "followUseSlTp"), Qt::LeftButton);
    QCOMPARE(child<QLabel>(dialog, "followSlTpNote")->isVisible(), useSlTp);
}

void TstSignalFollowDialog::refusedValuesSendNothing_data()
{
    QTest::addColumn<QString>("lot");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("daily");
    QTest::addColumn<QString>("refusal"); // empty: the values are saved

    // The lot is required: zero, a second point, an empty field and a lone point are all refused
    // with the same key.
    QTest::newRow("lot 0") << "0"
                           << ""
                           << ""
                           << "invalid_lot";
    QTest::newRow("lot 1.2.3") << "1.2.3"
                               << ""
                               << ""
                               << "invalid_lot";
    QTest::newRow("lot emptied") << ""
                                 << ""
                                 << ""
                                 << "invalid_lot";
    QTest::newRow("lot a lone point") << "."
                                      << ""
                                      << ""
                                      << "invalid_lot";
    // An empty amount or daily limit means no limit and passes, but a typed 0 is refused.
    QTest::newRow("amount 0") << "0.1"
                              << "0"
                              << ""
                              << "invalid_amount";
    QTest::newRow("daily 0") << "0.1"
                             << ""
                             << "0"
                             << "invalid_daily_trades";
    // The daily limit is a whole number up to 500. 501 is the first value too high, 2.5 is not
    // whole, and the last row shows that 500 itself passes.
    QTest::newRow("daily 501") << "0.1"
                               << ""
                               << "501"
                               << "invalid_daily_trades";
    QTest::newRow("daily 2.5") << "0.1"
                               << ""
                               << "2.5"
                               << "invalid_daily_trades";
    // Two fields are wrong at once and one notice appears, so this row fixes the order of the
    // checks: the lot comes before the daily limit.
    QTest::newRow("lot checked before daily") << "0"
                                              << ""
                                              << "501"
                                              << "invalid_lot";
    QTest::newRow("daily 500 passes") << "0.1"
                                      << "30"
                                      << "500"
                                      << "";
}

void TstSignalFollowDialog::refusedValuesSendNothing()
{
    QFETCH(QString, lot);
    QFETCH(QString, amount);
    QFETCH(QString, daily);
    QFETCH(QString, refusal);

    SignalFollowDialog *dialog = open(false);
    QVERIFY(dialog);
    retype(child<QLineEdit>(dialog, "followDefaultLot"), lot);
    retype(child<QLineEdit>(dialog, "followMaxAmount"), amount);
    retype(child<QLineEdit>(dialog, "followMaxDaily"), daily);
    // The key goes to the last field filled in, so saving works from within a field and not just
    // through the button.
    QTest::keyClick(child<QLineEdit>(dialog, "followMaxDaily"), Qt::Key_Return); // Enter saves

    if (refusal.isEmpty()) {
        QCOMPARE(outcome(), int(kTrue));
        const Json sent = writes();
        QCOMPARE(sent.size(), size_t(1));
        QVERIFY(sent[0].at("body").at("max_daily_trades") == Json(500));
        QVERIFY(sent[0].at("body").at("max_amount") == Json(30.0));
        return;
    }
    // The refusal is checked straight after the key press without waiting, since the values are
    // judged before anything is sent. For the same reason the dialog must not be in its saving
    // state.
    QCOMPARE(noticeText(dialog), LanguageService::tt(refusal));
    QCOMPARE(currentNotice(dialog)->property("kind").toInt(), int(NoticeKind::Failure));
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isSaving());
    QCOMPARE(child<QLineEdit>(dialog, "followDefaultLot")->text(), lot);

    // Values that pass go out after it: theirs is the only write.
    retype(child<QLineEdit>(dialog, "followDefaultLot"), QStringLiteral("0.1"));
    retype(child<QLineEdit>(dialog, "followMaxAmount"), QStringLiteral("30"));
    retype(child<QLineEdit>(dialog, "followMaxDaily"), QStringLiteral("7"));
    QTest::keyClick(child<QLineEdit>(dialog, "followMaxDaily"), Qt::Key_Return);
    QCOMPARE(outcome(), int(kTrue));
    const Json sent = writes();
    QCOMPARE(sent.size(), size_t(1));
    QVERIFY(sent[0].at("body").at("max_daily_trades") == Json(7));
}

void TstSignalFollowDialog::fieldsKeepOnlyDigitsAndPoint_data()
{
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("kept");

    // Characters outside digits and point are dropped one by one and the rest is kept: "1a,2.5x"
    // loses a, comma and x and leaves "12.5".
    QTest::newRow("typed letters and comma") << false << "1a,2.5x"
                                             << "12.5";
    QTest::newRow("typed minus and blank") << false << "-3 "
                                           << "3";
    // Pasted text is filtered like typed text instead of being refused as a whole, so the number
    // survives and the unit goes.
    QTest::newRow("pasted with a unit") << true << "0.25 lots"
                                        << "0.25";
    // Unicode counts a full-width five as a digit, so a general digit test would let it through.
    // The field keeps ASCII digits only, which leaves nothing.
    QTest::newRow("pasted full-width digits") << true << "\uFF15"
                                              << "";
}

void TstSignalFollowDialog::fieldsKeepOnlyDigitsAndPoint()
{
    QFETCH(bool, paste);
    QFETCH(QString, input);
    QFETCH(QString, kept);

    SignalFollowDialog *dialog = open(false);
    QVERIFY(dialog);
    auto *field = child<QLineEdit>(dialog, "followMaxAmount");
    if (paste) {
        QGuiApplication::clipboard()->setText(input);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    } else {
        QTest::keyClicks(field, input);
    }
    QCOMPARE(field->text(), kept);
    // The form values that a save would use must match what the field shows, so both are compared
    // after the filtering.
    QCOMPARE(dialog->form().maxAmount, kept);
}

void TstSignalFollowDialog::failedLoadOffersNoSave_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("expired");

    // The service's own error text is shown when there is one; the next row has none and falls
    // back to a general message.
    QTest::newRow("service error")
        << "status" << 500 << QByteArray(R"({"success":false,"error":"maintenance"})")
        << "maintenance" << 0;
    QTest::newRow("failure without text")
        << "status" << 200 << QByteArray(R"({"success":false})") << tt("operation_failed") << 0;
    // A 401 shows its own message and must also report the expired login once, which the last
    // column counts. The translated texts can be used in these rows because initTestCase sets the
    // language before any data slot runs.
    QTest::newRow("expired login")
        << "status" << 401 << QByteArray() << tt("token_expired_msg") << 1;
    QTest::newRow("connection dropped") << "drop" << 0 << QByteArray() << tt("network_error") << 0;
    QTest::newRow("not JSON") << "malformed" << 0 << QByteArray() << tt("api_response_error") << 0;
}

void TstSignalFollowDialog::failedLoadOffersNoSave()
{
    QFETCH(QString, mode);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    QFETCH(int, expired);
    // A status of 0 and an empty body mean that the option is left out, because the modes "drop"
    // and "malformed" need neither. The method keeps the fault on the load.
    Json options{{"method", "GET"}};
    if (status)
        options["status"] = status;
    if (!body.isEmpty())
        options["body"] = JsonText::parse(body);
    QVERIFY(_double->setFault(QString::fromLatin1(kRoute), mode, options));

    SignalFollowDialog *dialog = open(false);
    QVERIFY(dialog);
    QCOMPARE(dialog->loadError(), shown);
    auto *message = child<QLabel>(dialog, "followLoadError");
    QVERIFY(message && message->isVisible());
    QCOMPARE(message->text(), shown);
    // After a failed load the input fields are not built at all, while the save button exists but
    // stays hidden. Saving from here could overwrite a subscription the user never saw.
    QVERIFY(!child<QLineEdit>(dialog, "followDefaultLot"));
    QVERIFY(!child<QPushButton>(dialog, "followSave")->isVisible());
    QCOMPARE(_expired, expired);
    if (QByteArray(QTest::currentDataTag()) == "service error")
        saveShot(dialog, QStringLiteral("signal_follow_load_failed"), true);

    // Enter normally saves, so it is tried here too. The dialog must stay open after it, because
    // the Cancel click below still has to give the answer kFalse.
    QTest::keyClick(dialog, Qt::Key_Return); // nothing to save
    QTest::mouseClick(child<QPushButton>(dialog, "followCancel"), Qt::LeftButton);
    QCOMPARE(outcome(), int(kFalse));
    QCOMPARE(writes().size(), size_t(0));
}

void TstSignalFollowDialog::failedSaveKeepsTheValues()
{
    SignalFollowDialog *dialog = open(false);
    QVERIFY(dialog);
    auto *lot = child<QLineEdit>(dialog, "followDefaultLot");
    auto *save = child<QPushButton>(dialog, "followSave");
    retype(lot, QStringLiteral("150")); // the service takes at most 100 lots
    QTest::keyClicks(child<QLineEdit>(dialog, "followMaxAmount"), QStringLiteral("30"));
    QTest::mouseClick(child<QAbstractButton>(dialog, "followAutoTrade"), Qt::LeftButton);
    QTest::mouseClick(save, Qt::LeftButton);
    // This refusal comes from the service and not from the form, so the notice appears only after
    // a round trip and has to be polled for.
    QTRY_COMPARE(noticeText(dialog), QStringLiteral("invalid default_lot"));
    QVERIFY(dialog->isVisible());
    QCOMPARE(lot->text(), QStringLiteral("150"));
    QCOMPARE(child<QLineEdit>(dialog, "followMaxAmount")->text(), QStringLiteral("30"));
    QVERIFY(child<QAbstractButton>(dialog, "followAutoTrade")->isChecked());
    // The button was locked while the request ran. It must be released after a failure, with its
    // normal text, or the user could not try again.
    QVERIFY(save->isEnabled());
    QCOMPARE(save->text(), tt("save"));

    retype(lot, QStringLiteral("0.5"));
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(outcome(), int(kTrue));
    // Both attempts are in the log: the refused 150 lots first, the accepted 0.5 second. The
    // second body still has the amount and the auto-trade switch from before the failure, so the
    // dialog lost none of them.
    const Json sent = writes();
    QCOMPARE(sent.size(), size_t(2));
    QCOMPARE(JsonText::dump(sent[1].at("body")),
             QByteArray(R"({"provider_id":"11","is_following":true,"auto_trade":true,)"
                        R"("default_lot":0.5,"max_amount":30.0,"use_signal_sl_tp":false})"));
}

void TstSignalFollowDialog::savingLocksTheButtons_data()
{
    QTest::addColumn<bool>("closeMeanwhile");
    QTest::newRow("waits for the answer") << false;
    QTest::newRow("closed by a click beside it") << true;
}

void TstSignalFollowDialog::savingLocksTheButtons()
{
    QFETCH(bool, closeMeanwhile);
    // The delay of 400 ms leaves time to look at the dialog while the save is under way. It
    // applies to POST, so the load before it is not slowed down.
    QVERIFY(_double->setFault(QString::fromLatin1(kRoute), QStringLiteral("stall"),
                              Json{{"method", "POST"}, {"delay_ms", 400}}));
    SignalFollowDialog *dialog = open(false);
    QVERIFY(dialog);
    auto *save = child<QPushButton>(dialog, "followSave");
    auto *cancel = child<QPushButton>(dialog, "followCancel");
    // The counter has to exist before the click, so that it is there when the answer to the save
    // comes in.
    AnswersHandled answered(QString::fromLatin1(kRoute));
    QTest::mouseClick(save, Qt::LeftButton);
    QVERIFY(dialog->isSaving());
    QCOMPARE(save->text(), tt("saving"));
    QVERIFY(!save->isEnabled() && !cancel->isEnabled());
    saveShot(dialog, QStringLiteral("signal_follow_saving"), true);
    // A second click and Enter are tried during the save. Neither may start another request, which
    // the count of one write at the end confirms.
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::keyClick(child<QLineEdit>(dialog, "followDefaultLot"), Qt::Key_Return);

    // The point lies 20 pixels left of and above the dialog's corner, so it counts as a click
    // beside the dialog.
    if (closeMeanwhile)
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(-20, -20));
    // Closing during the save ends the dialog without an answer, although the request already sent
    // still reaches the service. That is why one write is expected in both rows.
    QCOMPARE(outcome(), closeMeanwhile ? int(kNoValue) : int(kTrue));
    QTRY_COMPARE(answered.count, 1); // the late answer finds no dialog when it was closed
    QCOMPARE(writes().size(), size_t(1));
    // The success notice appears when the dialog waited for the answer. After an early close the
    // window must stay without one.
    QCOMPARE(noticeText(_window.get()).isEmpty(), closeMeanwhile);
}

void TstSignalFollowDialog::closingWithoutSaving_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    // Cancel is an explicit no and answers false. A click beside the dialog and Esc give no value,
    // so a caller can tell the two apart.
    QTest::newRow("cancel") << "cancel" << int(kFalse);
    QTest::newRow("click beside it") << "outside" << int(kNoValue);
    QTest::newRow("Esc") << "escape" << int(kNoValue);
}

void TstSignalFollowDialog::closingWithoutSaving()
{
    QFETCH(QString, how);
    QFETCH(int, answer);
    SignalFollowDialog *dialog = open(false);
    QVERIFY(dialog);
    // The form is changed first, so the test shows that typed values are dropped on all three ways
    // out and not sent.
    QTest::keyClicks(child<QLineEdit>(dialog, "followMaxDaily"), QStringLiteral("5"));
    if (how == QLatin1String("cancel"))
        QTest::mouseClick(child<QPushButton>(dialog, "followCancel"), Qt::LeftButton);
    else if (how == QLatin1String("outside"))
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(-20, -20));
    else
        QTest::keyClick(dialog, Qt::Key_Escape);
    QCOMPARE(outcome(), answer);
    QCOMPARE(writes().size(), size_t(0));
}

// The dialog needs widgets, a clipboard and key events, so this test uses the main that creates a
// full QApplication.
QTEST_MAIN(TstSignalFollowDialog)
#include "tst_signal_follow_dialog.moc"
