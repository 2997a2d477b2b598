/*
 * Checks the login store against a service double and a fake keyring: what a login leaves in
 * memory, what reaches auth.json and sessions.json, and how a saved login comes back. A Fixture
 * holds a fresh data directory, the secret store, the heartbeat and the login store. Its start()
 * has to run before its login(), and files a test plants are written before start(), which reads
 * them. A restart is played by making another login store over the same directory. The service
 * double is shared by the whole class, so replies altered with setFault are cleared after each
 * test.
 */
#include "double_session.h"
#include "fake_secret_backend.h"
#include "services/account/auth_service.h"
#include "services/account/heartbeat_service.h"
#include "services/account/secret_store.h"
#include "test_env.h"

#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString kTraderPassword = QStringLiteral("trader-pass");

// The entries carry no margin_type, so a login that picks one of them ends with the margin type
// "tier".
Json accounts(std::initializer_list<std::pair<const char *, const char *>> items)
{
    Json list = Json::array();
    for (const auto &[type, number] : items)
        list.push_back(Json{{"account_type", type}, {"account_number", number}});
    return list;
}

// Everything one login store needs, in a fresh APPDATA.
struct Fixture {
    // With keyring false the backend acts as one that cannot keep secrets.
    explicit Fixture(bool keyring = true) : secrets(std::make_unique<FakeSecretBackend>(keyring)) {}

    // Makes the login store and returns once it has read its files and finished checking a saved
    // token. Calling it again plays a restart.
    AuthService &start()
    {
        // The new store is built before the assignment destroys the old one, so a test that
        // restarts resets auth first; otherwise two stores would work on the same files for a
        // moment.
        auth = std::make_unique<AuthService>(nullptr, &secrets, &heartbeat);
        // The restore may be over before a spy can be attached, and waiting for a signal already
        // sent would run into the timeout. So the flag is asked first.
        if (!auth->isRestored()) {
            QSignalSpy restored(auth.get(), &AuthService::restored);
            // qFail only records the failure and does not leave the method, so the store is still
            // returned to the caller.
            if (!restored.wait(15000))
                QTest::qFail("the login store did not restore itself", __FILE__, __LINE__);
        }
        return *auth;
    }
    // An empty result means that the login succeeded; otherwise it is the text of the error. No
    // answer within 15 seconds gives a text of its own, so it cannot pass for a success.
    std::optional<QString> login(const QString &user, const QString &password, bool demo,
                                 bool remember = true)
    {
        // Two optionals are nested here: the outer one is empty on a timeout, the inner one when
        // the login went well.
        const auto answer = waitWithin(auth->login(user, password, demo, remember), 15000);
        if (!answer)
            return QStringLiteral("<no answer>");
        if (*answer)
            qDebug() << "login answered" << **answer;
        return *answer;
    }
    QByteArray authBytes() const { return readFile(appData.zolnFile("auth.json")); }
    QByteArray sessionsBytes() const { return readFile(appData.zolnFile("sessions.json")); }
    Json authJson() const { return JsonText::parse(authBytes()); }

    // Members are destroyed in reverse order, so auth, which was given pointers to the heartbeat
    // and the secret store, goes first and the data directory last. Keep this order.
    TempAppData appData;
    SecretStore secrets;
    HeartbeatService heartbeat;
    std::unique_ptr<AuthService> auth;
};

} // namespace

class TestAuthService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(_double.start()); }
    // Some faults have no count or a count of -1 and would otherwise go on answering the requests
    // of the next test.
    void cleanup() { QVERIFY(_double.clearFaults()); }

    void loginChoosesTheAccount_data();
    void loginChoosesTheAccount();
    void loginFailureTexts_data();
    void loginFailureTexts();
    void loginWithoutUserForgetsThePreviousUser();
    void loginWithoutTokenSavesNoSession();
    void sameAccountReplacesItsSession();
    void storesNeverHoldSecretsInClear();
    void withoutKeyringNothingSecretIsKept();
    void olderPlainSecretsAreSavedProtected();
    void earlierSealedSecretsAreSealedAnew();
    void unreadyKeyringLeavesStoredSecretsAsTheyWere();
    void restoreValidatesTheToken_data();
    void restoreValidatesTheToken();
    void tokenChangedDuringValidationIsIgnored();
    void switchLogoutAndRemove();
    void switchToRejectedSessionRemovesIt();
    void damagedStoresAreKeptAside();
    void sessionsWithBadItems();
    void withoutAppDataUsesDotFiles();

private:
    ServiceDouble _double;
};

void TestAuthService::loginChoosesTheAccount_data()
{
    QTest::addColumn<bool>("demo");
    QTest::addColumn<Json>("accountList");
    QTest::addColumn<QString>("number"); // empty: none
    QTest::addColumn<QString>("margin");
    // Only the simulated account names a margin type, so the two rows using this list show both
    // the value taken over ("fixed") and the fallback ("tier").
    const Json both = Json::array(
        {{{"account_type", "real"}, {"account_number", "R-1"}},
         {{"account_type", "simulated"}, {"account_number", "D-1"}, {"margin_type", "fixed"}}});
    QTest::newRow("demo takes the simulated one") << true << both << "D-1"
                                                  << "fixed";
    QTest::newRow("real takes the real one") << false << both << "R-1"
                                             << "tier";
    QTest::newRow("demo with real accounts only takes the first")
        << true << accounts({{"real", "R-7"}, {"real", "R-8"}}) << "R-7"
        << "tier";
    QTest::newRow("no match among several") << false << accounts({{"simulated", "D-3"}}) << "D-3"
                                            << "tier";
    // The service may send the number as a JSON number; the store keeps it as the text "5501".
    QTest::newRow("numeric account number")
        << true << Json::array({{{"account_type", "simulated"}, {"account_number", 5501}}})
        << "5501"
        << "tier";
    QTest::newRow("empty list") << true << Json::array() << ""
                                << "tier";
    // A null list makes the test leave "accounts" out of the reply altogether, unlike the empty
    // array in the row above.
    QTest::newRow("no list") << true << Json() << ""
                             << "tier";
}

void TestAuthService::loginChoosesTheAccount()
{
    QFETCH(bool, demo);
    QFETCH(Json, accountList);
    QFETCH(QString, number);
    QFETCH(QString, margin);
    Fixture f;
    AuthService &auth = f.start();
    // Signing in beforehand puts D-1001 into the store, so the rows that expect no account also
    // show that the earlier one is cleared.
    QCOMPARE(f.login("trader", kTraderPassword, true), std::nullopt); // a previous account
    QCOMPARE(auth.accountNumber(), std::optional<QString>("D-1001"));

    Json data{{"token", "tk-choice"}, {"user", {{"id", 7}, {"email", "a@b.test"}}}};
    if (!accountList.is_null())
        data["accounts"] = accountList;
    // The count of 1 limits the prepared reply to the next login request.
    QVERIFY(_double.setFault(
        "/api/v1/auth/login", "reply",
        {{"status", 200}, {"body", {{"success", true}, {"data", data}}}, {"count", 1}}));
    QCOMPARE(f.login("someone", "pw", demo), std::nullopt);
    QCOMPARE(auth.accountNumber().value_or(QString()), number);
    QCOMPARE(auth.marginType(), std::optional<QString>(margin));
    // The account type follows what the user asked for and not the account that was picked: a demo
    // login that ends up on R-7 still says "demo".
    QCOMPARE(auth.accountType(), std::optional<QString>(demo ? "demo" : "real"));
    QVERIFY(auth.isLoggedIn());
    QCOMPARE(auth.isDemo(), demo);
}

void TestAuthService::loginFailureTexts_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<Json>("options");
    QTest::addColumn<QString>("text");
    QTest::newRow("401") << "reply" << Json{{"status", 401}} << "Invalid credentials";
    QTest::newRow("500") << "reply" << Json{{"status", 500}} << "Server error (500)";
    QTest::newRow("message") << "reply"
                             << Json{{"body", {{"success", false}, {"message", "账号已冻结"}}}}
                             << "账号已冻结";
    // The "error" field is used when the reply has no "message".
    QTest::newRow("error only") << "reply"
                                << Json{{"body", {{"success", false}, {"error", "locked"}}}}
                                << "locked";
    QTest::newRow("success without data")
        << "reply" << Json{{"body", {{"success", true}}}} << "Login failed";
    // The text must not repeat the body, which could hold a token.
    QTest::newRow("not JSON") << "reply" << Json{{"body", "<html>tk-secret-body</html>"}}
                              << "Login error: reply is not a JSON object";
    QTest::newRow("token of the wrong type")
        << "reply" << Json{{"body", {{"success", true}, {"data", {{"token", 12345}}}}}}
        << "Login error: unexpected type of token";
    // The HTTP layer may repeat a request whose connection closed before any byte: drop every one.
    QTest::newRow("connection dropped")
        << "drop" << Json{{"count", -1}} << "Network connection failed";
}

// A row gives only what is special about it: the count defaults to 1 and the status to 200, while
// the row for the dropped connection brings its own count of -1. After a failure nobody is signed
// in and nothing is saved.
void TestAuthService::loginFailureTexts()
{
    QFETCH(QString, mode);
    QFETCH(Json, options);
    QFETCH(QString, text);
    Fixture f;
    AuthService &auth = f.start();
    if (!options.contains("count"))
        options["count"] = 1;
    if (!options.contains("status"))
        options["status"] = 200;
    QVERIFY(_double.setFault("/api/v1/auth/login", mode, options));
    QCOMPARE(f.login("trader", kTraderPassword, false), std::optional<QString>(text));
    QVERIFY(!auth.isLoggedIn());
    QVERIFY(!auth.isDemo()); // the requested choice stays, also after a failure
    QVERIFY(auth.sessions().isEmpty());
}

// The second reply has a token and an account but no user. The login counts as successful, yet the
// id and the email of the first user must be gone, and the one saved login is still that of the
// first.
void TestAuthService::loginWithoutUserForgetsThePreviousUser()
{
    Fixture f;
    AuthService &auth = f.start();
    QCOMPARE(f.login("trader", kTraderPassword, true), std::nullopt);
    QCOMPARE(auth.userId(), std::optional<qint64>(1001));

    const Json data{{"token", "tk-anonymous"}, {"accounts", accounts({{"simulated", "D-9"}})}};
    QVERIFY(_double.setFault(
        "/api/v1/auth/login", "reply",
        {{"status", 200}, {"body", {{"success", true}, {"data", data}}}, {"count", 1}}));
    QCOMPARE(f.login("other", "pw", true), std::nullopt);
    QCOMPARE(auth.token(), std::optional<QString>("tk-anonymous"));
    QVERIFY(!auth.userId()); // never the previous user's id with the new token
    QVERIFY(!auth.email());
    QCOMPARE(auth.sessions().size(), 1); // no session without a user id
    QCOMPARE(auth.sessions().first().accountNumber, "D-1001");
}

// The reply names a user but has no token. That is no error for the caller, but the store is not
// signed in, saves no login and leaves the heartbeat off.
void TestAuthService::loginWithoutTokenSavesNoSession()
{
    Fixture f;
    AuthService &auth = f.start();
    const Json data{{"user", {{"id", 5}, {"username", "nobody"}}},
                    {"accounts", accounts({{"real", "R-5"}})}};
    QVERIFY(_double.setFault(
        "/api/v1/auth/login", "reply",
        {{"status", 200}, {"body", {{"success", true}, {"data", data}}}, {"count", 1}}));
    QCOMPARE(f.login("nobody", "pw", false), std::nullopt);
    QVERIFY(!auth.isLoggedIn());
    QVERIFY(auth.sessions().isEmpty());
    // With no email in the reply, the username takes its place.
    QCOMPARE(auth.email(), std::optional<QString>("nobody"));
    QVERIFY(!f.heartbeat.isRunning());
}

// A second login to the same account brings a new token, which has to replace the one in the saved
// entry instead of adding a second entry.
void TestAuthService::sameAccountReplacesItsSession()
{
    Fixture f;
    AuthService &auth = f.start();
    QCOMPARE(f.login("trader", kTraderPassword, true), std::nullopt);
    const QString firstToken = *auth.token();
    QCOMPARE(f.login("trader", kTraderPassword, true), std::nullopt);
    QCOMPARE(auth.sessions().size(), 1);
    QVERIFY(auth.sessions().first().token != firstToken);
    QCOMPARE(auth.sessions().first().realName, "Test Trader");
    QVERIFY(f.heartbeat.isRunning());
    QCOMPARE(f.heartbeat.userId(), std::optional<qint64>(1001));
}

void TestAuthService::storesNeverHoldSecretsInClear()
{
    Fixture f;
    AuthService &auth = f.start();
    QCOMPARE(f.login("trader", kTraderPassword, false), std::nullopt);
    const QString token = *auth.token();
    // A real login is used, so both files hold this account; the check for empty bytes keeps a
    // file that was not written from passing.
    for (const QByteArray &bytes : {f.authBytes(), f.sessionsBytes()}) {
        QVERIFY(!bytes.isEmpty());
        QVERIFY(!bytes.contains(kTraderPassword.toUtf8()));
        QVERIFY(!bytes.contains(token.toUtf8()));
        // Eight characters from within the token are looked for as well, so a token stored in part
        // or with another beginning would also be noticed.
        QVERIFY(!bytes.contains(token.mid(3, 8).toUtf8()));
    }
    const QByteArray logged = readFile(f.appData.zolnFile("auth_debug.log")) +
                              readFile(f.appData.zolnFile("heartbeat_debug.log"));
    // Finding the login line shows that the log was written, without which the two checks below
    // would say nothing.
    QVERIFY(logged.contains("LOGIN OK: userId=1001 isDemo=false"));
    QVERIFY(!logged.contains(token.toUtf8()));
    QVERIFY(!logged.contains(kTraderPassword.toUtf8()));

    // The same user on the same machine gets both back, and the token is checked again.
    AuthService again(nullptr, &f.secrets, &f.heartbeat);
    // The second store shares the secret store and the data directory with the first, so it can
    // open what the first one sealed.
    QSignalSpy restored(&again, &AuthService::restored);
    QVERIFY(again.isRestored() || restored.wait(15000));
    QCOMPARE(again.password(), std::optional<QString>(kTraderPassword));
    QCOMPARE(again.token(), std::optional<QString>(token));
    QVERIFY(again.isLoggedIn());
    QCOMPARE(again.sessions().size(), 1);
    QCOMPARE(again.sessions().first().token, token);
}

// Without a keyring the secrets are written as null instead of in clear, while the account number
// is still kept. The entry in sessions.json stays too, but at the next start it is left out of the
// list because it has no token.
void TestAuthService::withoutKeyringNothingSecretIsKept()
{
    Fixture f(false);
    AuthService &auth = f.start();
    QCOMPARE(f.login("trader", kTraderPassword, true), std::nullopt);
    QVERIFY(auth.isLoggedIn()); // this run goes on signed in
    const Json stored = f.authJson();
    QVERIFY(stored["password"].is_null());
    QVERIFY(stored["token"].is_null());
    QCOMPARE(stored["accountNumber"], "D-1001");
    QVERIFY(JsonText::parse(f.sessionsBytes())[0]["token"].is_null());

    AuthService again(nullptr, &f.secrets, &f.heartbeat);
    QSignalSpy restored(&again, &AuthService::restored);
    QVERIFY(again.isRestored() || restored.wait(15000));
    QVERIFY(!again.isLoggedIn()); // the user signs in again
    QVERIFY(again.sessions().isEmpty());
    QCOMPARE(again.accountNumber(), std::optional<QString>("D-1001"));
}

void TestAuthService::olderPlainSecretsAreSavedProtected()
{
    QString token;
    {
        // This first fixture only obtains a token that the service double accepts. Its block ends
        // before the next fixture is made, so the two data directories do not exist at the same
        // time.
        Fixture first;
        first.start();
        QCOMPARE(first.login("trader", kTraderPassword, true), std::nullopt);
        token = *first.auth->token();
    }
    Fixture f;
    Json old{{"token", JsonText::toStd(token)},
             {"userId", 1001},
             {"email", "trader@zoln.test"},
             {"accountType", "demo"},
             {"accountNumber", "D-1001"},
             {"marginType", "tier"},
             {"isDemo", true},
             {"rememberPassword", true},
             {"password", JsonText::toStd(kTraderPassword)}};
    // Both files are planted with the password and the token in clear, before start() reads them.
    writeFile(f.appData.zolnFile("auth.json"), JsonText::dump(old));
    Json session{{"userId", 1001}, {"token", JsonText::toStd(token)}, {"accountNumber", "D-1001"}};
    writeFile(f.appData.zolnFile("sessions.json"), JsonText::dump(Json::array({session})));

    AuthService &auth = f.start();
    QVERIFY(auth.isLoggedIn());
    QCOMPARE(auth.password(), std::optional<QString>(kTraderPassword));
    QCOMPARE(auth.sessions().size(), 1);
    // No login has happened since the start, so it is the restore itself that must have rewritten
    // both files in protected form.
    QVERIFY(!f.authBytes().contains(kTraderPassword.toUtf8()));
    QVERIFY(!f.authBytes().contains(token.toUtf8()));
    QVERIFY(!f.sessionsBytes().contains(token.toUtf8()));
    QVERIFY(SecretStore::isProtected(JsonText::textOf(f.authJson()["password"])));
}

void TestAuthService::earlierSealedSecretsAreSealedAnew()
{
    TempAppData appData;
    // The same sealed sample serves as the password and as the session token, so both must open as
    // "token-abc". The token in auth.json is null, so there is no signed-in state to check with
    // the service.
    const Json earlier = JsonText::toStd(earlierFormSample());
    writeFile(appData.zolnFile("auth.json"), JsonText::dump(Json{{"token", nullptr},
                                                                 {"userId", 1001},
                                                                 {"accountNumber", "D-1001"},
                                                                 {"rememberPassword", true},
                                                                 {"password", earlier}}));
    writeFile(appData.zolnFile("sessions.json"),
              JsonText::dump(Json::array(
                  {{{"userId", 1001}, {"token", earlier}, {"accountNumber", "D-1001"}}})));
    // The backend has a fixed key, without which a sample sealed beforehand could not be opened
    // here.
    SecretStore secrets(std::make_unique<FixedKeySecretBackend>());
    HeartbeatService heartbeat;
    for (int run = 0; run < 2; ++run) { // read in the earlier form, then in the new one
        AuthService auth(nullptr, &secrets, &heartbeat);
        QSignalSpy restored(&auth, &AuthService::restored);
        QVERIFY(auth.isRestored() || restored.wait(15000));
        QCOMPARE(auth.password(), std::optional<QString>("token-abc"));
        QCOMPARE(auth.sessions().size(), 1);
        QCOMPARE(auth.sessions().first().token, "token-abc");
        // Both files must already be in the new form after the first run, and the second run must
        // be able to read it and leave it so.
        for (const char *name : {"auth.json", "sessions.json"}) {
            const QByteArray bytes = readFile(appData.zolnFile(name));
            QVERIFY2(bytes.contains("zoln-secret:v1:secretbox:"), name);
            QVERIFY2(!bytes.contains("zoln-secret:v1:keyring:"), name);
        }
    }
}

// The keyring does not answer in time at the next start: the saved logins cannot be used in
// that run, but whatever it signs in with or removes, the stored secrets stay as they were.
void TestAuthService::unreadyKeyringLeavesStoredSecretsAsTheyWere()
{
    Fixture f;
    f.start();
    // The order of the two logins matters further down: stored[0] is the entry of R-1002 and
    // stored[1] that of D-1001.
    QCOMPARE(f.login("realonly", "real-pass", false), std::nullopt);
    QCOMPARE(f.login("trader", kTraderPassword, true), std::nullopt);
    // The store and the heartbeat are ended to close the first run, before its files are read for
    // comparison.
    f.auth.reset();
    f.heartbeat.stop();
    const Json stored = JsonText::parse(f.sessionsBytes());
    const Json storedAuth = f.authJson();
    QCOMPARE(stored.size(), 2u);

    {
        // Another secret store with an unusable keyring now works on the same files; the one in
        // the fixture, with the right key, is needed again at the end.
        SecretStore unready(std::make_unique<FakeSecretBackend>(false));
        AuthService auth(nullptr, &unready, &f.heartbeat);
        QSignalSpy restored(&auth, &AuthService::restored);
        QVERIFY(auth.isRestored() || restored.wait(15000));
        QVERIFY(!auth.isLoggedIn());
        QVERIFY(auth.sessions().isEmpty());
        // Signing in to a saved account again: its new token cannot be kept, the saved one stays.
        const auto answer = waitWithin(auth.login("trader", kTraderPassword, true, true), 15000);
        QVERIFY(answer && !*answer);
        QCOMPARE(f.authJson()["token"], storedAuth["token"]);
        QCOMPARE(f.authJson()["password"], storedAuth["password"]);
        // The entry just signed in to moves to the front, but both entries are otherwise the same
        // as before, with their sealed tokens untouched.
        QCOMPARE(JsonText::parse(f.sessionsBytes()), (Json::array({stored[1], stored[0]})));
        // What the user removes goes, also unread.
        QVERIFY(finishes(auth.removeSession("R-1002")));
        QCOMPARE(JsonText::parse(f.sessionsBytes()), Json::array({stored[1]}));
        // The login above may have left the heartbeat running, and the next store shares it.
        f.heartbeat.stop();
    }

    // The keyring answers again: the login saved before is back.
    AuthService later(nullptr, &f.secrets, &f.heartbeat);
    QSignalSpy restored(&later, &AuthService::restored);
    QVERIFY(later.isRestored() || restored.wait(15000));
    QVERIFY(later.isLoggedIn());
    QCOMPARE(later.accountNumber(), std::optional<QString>("D-1001"));
    QCOMPARE(later.password(), std::optional<QString>(kTraderPassword));
    // Only D-1001 is left, because the removal of R-1002 held although its token could not be read
    // in that run.
    QCOMPARE(later.sessions().size(), 1);
}

// Only a clear refusal, 401 or 403, ends the saved sign-in. A server error or a lost connection
// says nothing about the token, so the user stays signed in.
void TestAuthService::restoreValidatesTheToken_data()
{
    QTest::addColumn<QString>("mode"); // empty: no fault, the service answers 200
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("200") << "" << 0 << true;
    QTest::newRow("401 rejects") << "reply" << 401 << false;
    QTest::newRow("403 rejects") << "reply" << 403 << false;
    QTest::newRow("500 is a passing fault") << "reply" << 500 << true;
    QTest::newRow("503 is a passing fault") << "reply" << 503 << true;
    QTest::newRow("network error") << "drop" << 0 << true;
}

// A first run signs in and is closed. The fault is then set on the route that checks the token, so
// it meets the second start and not the login.
void TestAuthService::restoreValidatesTheToken()
{
    QFETCH(QString, mode);
    QFETCH(int, status);
    QFETCH(bool, signedIn);
    Fixture f;
    f.start();
    QCOMPARE(f.login("trader", kTraderPassword, true), std::nullopt);
    const QString token = *f.auth->token();
    f.auth.reset();
    // The heartbeat belongs to the fixture and outlives the store, so it is stopped here;
    // otherwise isRunning below could still report the first run.
    f.heartbeat.stop();

    if (!mode.isEmpty()) {
        Json options{{"method", "GET"}};
        // A status of 0 in the row means that there is none to set, as for a dropped connection.
        if (status)
            options["status"] = status;
        QVERIFY(_double.setFault("/api/v1/users/{id}", mode, options));
    }
    AuthService &auth = f.start();
    QCOMPARE(auth.isLoggedIn(), signedIn);
    QCOMPARE(auth.accountNumber(), std::optional<QString>("D-1001")); // account info stays
    QCOMPARE(auth.sessions().size(), 1);                              // the saved login stays
    if (signedIn) {
        QCOMPARE(auth.token(), std::optional<QString>(token));
        QCOMPARE(auth.userId(), std::optional<qint64>(1001));
        QVERIFY(f.heartbeat.isRunning());
    } else {
        // A refused token is cleared in memory and in the file together with the user id, while
        // the account details and the saved login remain.
        QVERIFY(!auth.token());
        QVERIFY(!auth.userId());
        QVERIFY(!f.heartbeat.isRunning());
        QVERIFY(f.authJson()["token"].is_null());
    }
}

void TestAuthService::tokenChangedDuringValidationIsIgnored()
{
    Fixture f;
    f.start();
    QCOMPARE(f.login("trader", kTraderPassword, true), std::nullopt);
    f.auth.reset();

    // The old token's check is answered 401, but only after a new login has finished. The
    // heartbeat asks the same route when it starts and again after the login, in either order
    // with the check, so every ask of the route in the window is held. The delay leaves a loaded
    // sanitizer build ample time for the login.
    QVERIFY(_double.setFault("/api/v1/users/{id}", "stall",
                             {{"status", 401}, {"delay_ms", 6000}, {"count", 6}}));
    // The store is made directly and not through start(), which would wait for the restore and so
    // leave no time for a login during the check.
    f.auth = std::make_unique<AuthService>(nullptr, &f.secrets, &f.heartbeat);
    QSignalSpy restored(f.auth.get(), &AuthService::restored);
    QCOMPARE(f.login("realonly", "real-pass", false), std::nullopt);
    const QString newToken = *f.auth->token();
    // Shows that the check of the old token is still open when the new login is done. If it had
    // ended earlier, the rest would prove nothing about the race.
    QVERIFY(!f.auth->isRestored());
    QVERIFY(restored.wait(30000));
    // The late 401 belongs to the old token, so it must not sign out the user who has logged in
    // since.
    QVERIFY(f.auth->isLoggedIn());
    QCOMPARE(f.auth->token(), std::optional<QString>(newToken));
    QCOMPARE(f.auth->userId(), std::optional<qint64>(1002));
    QVERIFY(readFile(f.appData.zolnFile("auth_debug.log"))
                .contains("_validateToken: token changed during request (race protected)"));
}

// One sequence in which each step starts from what the step before left. The saved logins go from
// D-1001 and R-1002 to R-1002 alone, back to both, then to D-1001 alone and at last to none.
void TestAuthService::switchLogoutAndRemove()
{
    Fixture f;
    AuthService &auth = f.start();
    QCOMPARE(f.login("trader", kTraderPassword, true), std::nullopt);
    QCOMPARE(f.login("realonly", "real-pass", false), std::nullopt);
    QCOMPARE(auth.sessions().size(), 2);

    // R-1002 was signed in last and is current, so this goes back to the earlier saved login and
    // has to bring its own user id and demo choice along.
    QVERIFY(finishes(auth.switchSession("D-1001")));
    QCOMPARE(auth.accountNumber(), std::optional<QString>("D-1001"));
    QCOMPARE(auth.userId(), std::optional<qint64>(1001));
    QVERIFY(auth.isDemo());
    QVERIFY(auth.isLoggedIn());
    QVERIFY(finishes(auth.switchSession("nope"))); // unknown: nothing changes
    QCOMPARE(auth.accountNumber(), std::optional<QString>("D-1001"));

    QVERIFY(finishes(auth.logout())); // drops D-1001, adopts the next saved login
    QCOMPARE(auth.accountNumber(), std::optional<QString>("R-1002"));
    QVERIFY(auth.isLoggedIn());
    QCOMPARE(auth.sessions().size(), 1);
    QCOMPARE(f.heartbeat.userId(), std::optional<qint64>(1002));

    QCOMPARE(f.login("trader", kTraderPassword, true), std::nullopt);
    QVERIFY(finishes(auth.removeSession("R-1002"))); // not current: only the saved login goes
    QCOMPARE(auth.accountNumber(), std::optional<QString>("D-1001"));
    QCOMPARE(auth.sessions().size(), 1);

    QVERIFY(finishes(auth.removeSession("D-1001"))); // current and last: signed out
    QVERIFY(!auth.isLoggedIn());
    QVERIFY(!auth.token());
    QVERIFY(!auth.password()); // the remembered password goes with the last login
    QVERIFY(auth.sessions().isEmpty());
    QVERIFY(!f.heartbeat.isRunning());
    QVERIFY(f.authJson()["password"].is_null());
    // The file is rewritten as an empty list, so a removed login cannot come back at the next
    // start.
    QCOMPARE(JsonText::parse(f.sessionsBytes()), Json::array());
}

void TestAuthService::switchToRejectedSessionRemovesIt()
{
    Fixture f;
    AuthService &auth = f.start();
    QCOMPARE(f.login("trader", kTraderPassword, true), std::nullopt);
    const QString rejected = *auth.token();
    QCOMPARE(f.login("realonly", "real-pass", false), std::nullopt);
    // The service drops the trader's token while the other account is current, so the store learns
    // of it only when it switches.
    QVERIFY(_double.control("POST", "/_double/auth/revoke", {{"token", JsonText::toStd(rejected)}})
                .value("success", false));

    QVERIFY(finishes(auth.switchSession("D-1001")));
    // The refused login is removed and the user is signed out. The store does not fall back to
    // R-1002, although that login is still saved.
    QVERIFY(!auth.isLoggedIn());
    QCOMPARE(auth.sessions().size(), 1);
    QCOMPARE(auth.sessions().first().accountNumber, "R-1002");
    QVERIFY(!f.heartbeat.isRunning());
}

// Both files break off in the middle of a value. The start must go through without a sign-in, and
// the damaged bytes must be kept next to the originals before a new login overwrites them.
void TestAuthService::damagedStoresAreKeptAside()
{
    Fixture f;
    writeFile(f.appData.zolnFile("auth.json"), "{\"token\":");
    writeFile(f.appData.zolnFile("sessions.json"), "[{");
    AuthService &auth = f.start();
    QVERIFY(!auth.isLoggedIn());
    QCOMPARE(readFile(f.appData.zolnFile("auth.json.bad")), QByteArray("{\"token\":"));
    QCOMPARE(readFile(f.appData.zolnFile("sessions.json.bad")), QByteArray("[{"));
    QCOMPARE(f.login("trader", kTraderPassword, true), std::nullopt); // and the stores start anew
    QCOMPARE(f.authJson()["accountNumber"], "D-1001");
}

// A is complete and is taken, B has no token and is passed over, C has its user id as text and
// ends the reading, so nothing after it is taken.
void TestAuthService::sessionsWithBadItems()
{
    Fixture f;
    const QByteArray stored =
        R"([{"userId":1,"token":"plain-a","accountNumber":"A"},{"userId":2,"accountNumber":"B"},)"
        R"({"userId":"3","token":"plain-c","accountNumber":"C"},{"userId":4,"token":"plain-d"}])";
    writeFile(f.appData.zolnFile("sessions.json"), stored);
    writeFile(f.appData.zolnFile("auth.json"), R"({"isDemo":false})");
    AuthService &auth = f.start();
    QCOMPARE(auth.sessions().size(),
             1); // the one before the bad item; the one without token skipped
    QCOMPARE(auth.sessions().first().accountNumber, "A");
    // The entry names no account type, and "simulated" is filled in.
    QCOMPARE(auth.sessions().first().accountType, "simulated");
    QVERIFY(!auth.isDemo());
    // The copy holds the whole file as it was, so the entries that were not taken can still be
    // found there once the list is saved again.
    QCOMPARE(readFile(f.appData.zolnFile("sessions.json.bad")), stored);
}

// No data directory is set up here, so the store has to fall back to file names in the current
// directory, which is a temporary one for this test. The fixture is not used because it would
// bring a data directory with it.
void TestAuthService::withoutAppDataUsesDotFiles()
{
    TempWorkingDir dir;
    SecretStore secrets(std::make_unique<FakeSecretBackend>());
    HeartbeatService heartbeat;
    AuthService auth(nullptr, &secrets, &heartbeat);
    QSignalSpy restored(&auth, &AuthService::restored);
    QVERIFY(auth.isRestored() || restored.wait(15000));
    const auto answer = waitWithin(auth.login("trader", kTraderPassword, true, true), 15000);
    QVERIFY(answer);
    // An empty error counts as success; a failure would show its text in the message of the
    // comparison.
    QCOMPARE(answer->value_or("success"), "success");
    QVERIFY(QFile::exists(dir.file(".pimo_auth.json")));
    QVERIFY(QFile::exists(dir.file(".pimo_sessions.json")));
    QVERIFY(QFile::exists(dir.file("auth_debug.log")));
    QVERIFY(
        !QFile::exists(dir.file("heartbeat_debug.log"))); // the heartbeat logs only with APPDATA
}

QTEST_GUILESS_MAIN(TestAuthService)
#include "tst_auth_service.moc"
