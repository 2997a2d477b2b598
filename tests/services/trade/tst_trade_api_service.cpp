/*
 * Drives the trade service's common request path against a local service double and checks the
 * envelope that each reply, fault or failed connection is turned into. Most tests plant a fault on
 * /api/v1/echo, send one request through _send(), and compare the answer, the derived outcome and
 * the double's request log. Others call the static helpers directly with prepared input. The
 * double, the service and the temporary data folder live for the whole run, while faults, the log
 * and the expiry counter are reset before each row. Tests that need another base address or other
 * limits make their own service after setting them up.
 */
#include "services/desktop/user_agent.h"
#include "services/trade/trade_api_service.h"

#include "async_wait.h"
#include "json_compare.h"
#include "service_double.h"
#include "test_env.h"
#include "tls_files.h"

#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace {

// A set, so key order does not matter. Comparing two of these finds surplus keys as well as
// missing ones.
QSet<QString> keysOf(const Json &object)
{
    QSet<QString> keys;
    for (const auto &[key, value] : object.items())
        keys.insert(QString::fromStdString(key));
    return keys;
}

// A missing key and an empty text both compare equal to "", so a test that must tell them apart
// also asks contains().
QString textAt(const Json &object, const char *key)
{
    return object.contains(key) ? JsonText::textOf(object[key]) : QString();
}

// Turns the outcome into text so that data rows can state it and a failed comparison prints a
// word.
QString outcomeName(ServiceOutcome outcome)
{
    // There is no default branch, so compilers that check switches can point out a new outcome
    // that has no name here.
    switch (outcome) {
    case ServiceOutcome::done:
        return QStringLiteral("done");
    case ServiceOutcome::refused:
        return QStringLiteral("refused");
    case ServiceOutcome::unknown:
        return QStringLiteral("unknown");
    }
    return {};
}

// Time-outs kept small so that the fault rows end quickly. They must stay well below the delays
// those rows plant, and above what a healthy local reply takes.
HttpLimits shortLimits()
{
    HttpLimits limits;
    limits.connect = std::chrono::seconds(3);
    // The "stall" rows hold the headers back for 5000 or 6000 ms, so this runs out first.
    limits.headers = std::chrono::milliseconds(1500);
    // The "slow_body" rows take 3000 ms, ten times this.
    limits.body = std::chrono::milliseconds(300);
    return limits;
}

} // namespace

class TestTradeApiService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void envelope_data();
    void envelope();
    void requestsWithoutBodyGoOutOnce_data();
    void requestsWithoutBodyGoOutOnce();
    void bodiesPastTheirLimit_data();
    void bodiesPastTheirLimit();
    void longBodiesAreParsedAside_data();
    void longBodiesAreParsedAside();
    void refusedConnectionIsNetworkError();
    void untrustedCertificateIsRefused();
    void headers_data();
    void headers();
    void bodyAndQueryAreSentEncoded();
    void requestLogCarriesNoToken();
    void baseAndPrefix_data();
    void baseAndPrefix();
    void mapBackendError_data();
    void mapBackendError();
    void extractOrders_data();
    void extractOrders();

private:
    // Starts a request and blocks until its answer is there, so the tests can be written without
    // coroutines.
    Json _send(const TradeApiService &service, const QString &method, const QString &path,
               const QString &token = {}, std::optional<Json> body = std::nullopt,
               std::optional<TradeApiService::Query> query = std::nullopt);

    // Members are destroyed in reverse order: the service goes first, then the double it talks to,
    // then the folder that holds its log.
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<TradeApiService> _service;
    // Counts calls of the expiry hook since init(), so a row can expect exactly none or one.
    int _expiredCalls = 0;
};

// A service with no base set talks to the double, as baseAndPrefix() shows, so the double is
// started before the service is made. The data folder comes before both.
void TestTradeApiService::initTestCase()
{
    _appData = std::make_unique<TempAppData>();
    // Creates missing parents too. The request log is later read from this folder.
    QVERIFY(QDir().mkpath(_appData->zolnDir()));
    _double = std::make_unique<ServiceDouble>();
    QVERIFY(_double->start());
    _service = std::make_unique<TradeApiService>();
    _service->setLimits(shortLimits());
}

void TestTradeApiService::init()
{
    _expiredCalls = 0;
    // The hook is static and therefore shared by every service, including those made inside single
    // tests. It is set anew for each row because cleanup() removes it.
    TradeApiService::onAuthExpired = [this](const QString &) { ++_expiredCalls; };
    // A fault left on /echo would spoil the next row, and old log entries would break the checks
    // that exactly one request went out.
    QVERIFY(_double->clearFaults());
    QVERIFY(_double->clearRequests());
}

void TestTradeApiService::cleanup()
{
    // The hook holds a pointer to this test object, so it must not outlive the row it counts for.
    TradeApiService::onAuthExpired = nullptr;
}

Json TestTradeApiService::_send(const TradeApiService &service, const QString &method,
                                const QString &path, const QString &token, std::optional<Json> body,
                                std::optional<TradeApiService::Query> query)
{
    // 15 seconds is a backstop for a request that hangs, far above the short limits. It is not the
    // time-out under test.
    const auto answer = waitWithin(service._request(method, path, token, body, query), 15000);
    if (!answer)
        qWarning("request did not end");
    // A discarded value is not an object and has no keys, so it cannot pass for an answer in the
    // comparisons that follow.
    return answer.value_or(Json(Json::value_t::discarded));
}

// Each row plants one fault and lists the full envelope expected from it. The outcome column
// separates a request that certainly did not take effect from one that may have: "unknown" means
// the caller has to look it up before trying again.
void TestTradeApiService::envelope_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("fault");    // status, body, delay_ms as JSON
    QTest::addColumn<QByteArray>("expected"); // every key of the answer
    QTest::addColumn<int>("expiredCalls");
    QTest::addColumn<QString>("outcome"); // what the service did with the request, as far as known

    // The server's own keys stay as they are and `_http_status` is added to them.
    QTest::newRow("200 object passes the server's keys")
        << "status"
        << QByteArray(R"({"status":200,"body":{"success":true,"data":[1],"message":"ok"}})")
        << QByteArray(R"({"success":true,"data":[1],"message":"ok","_http_status":200})") << 0
        << "done";
    // The body claims success and carries data, yet none of it may reach the caller: on a 401 the
    // answer is built afresh.
    QTest::newRow("401 drops the server's keys and calls the hook once")
        << "status" << QByteArray(R"({"status":401,"body":{"success":true,"data":{"a":1}}})")
        << QByteArray(
               R"({"success":false,"error":"token_expired_msg","token_expired":true,"_http_status":401})")
        << 1 << "refused";
    // With no body to read, success follows from the status alone: true for 204 here, false for
    // the 404 with an empty body below.
    QTest::newRow("204 without body")
        << "status" << QByteArray(R"({"status":204})")
        << QByteArray(R"({"success":true,"_http_status":204})") << 0 << "done";
    QTest::newRow("blank 200 counts as empty")
        << "blank" << QByteArray("{}") << QByteArray(R"({"success":true,"_http_status":200})") << 0
        << "done";
    QTest::newRow("404 with empty body")
        << "status" << QByteArray(R"({"status":404,"body":""})")
        << QByteArray(R"({"success":false,"_http_status":404})") << 0 << "refused";
    // A good status is not enough: the body's success:false makes it a refusal.
    QTest::newRow("200 that says no")
        << "status" << QByteArray(R"({"status":200,"body":{"success":false,"error":"closed"}})")
        << QByteArray(R"({"success":false,"error":"closed","_http_status":200})") << 0 << "refused";
    // `_unanswered` marks a reply that could not be understood. The status is 200, but without a
    // readable answer nobody can say what was done, so the outcome is unknown.
    QTest::newRow("JSON list is no envelope")
        << "list" << QByteArray("{}")
        << QByteArray(
               R"({"success":false,"error":"api_response_error","_http_status":200,"_unanswered":true})")
        << 0 << "unknown";
    QTest::newRow("malformed JSON")
        << "malformed" << QByteArray(R"({"status":502})")
        << QByteArray(
               R"({"success":false,"error":"api_response_error","_http_status":502,"_unanswered":true})")
        << 0 << "unknown";
    // A readable error with a 500 is still unknown, since the server may have acted before it
    // failed. The 400 in the next row is a plain refusal.
    QTest::newRow("Chinese error is mapped to its key")
        << "status" << QByteArray(R"({"status":500,"body":{"success":false,"error":"订单不存在"}})")
        << QByteArray(R"({"success":false,"error":"order_not_found","_http_status":500})") << 0
        << "unknown";
    QTest::newRow("English error stays as sent")
        << "status"
        << QByteArray(R"({"status":400,"body":{"success":false,"error":"Lots too small"}})")
        << QByteArray(R"({"success":false,"error":"Lots too small","_http_status":400})") << 0
        << "refused";
    QTest::newRow("server's _http_status is overwritten")
        << "status" << QByteArray(R"({"status":500,"body":{"_http_status":200,"success":false}})")
        << QByteArray(R"({"_http_status":500,"success":false})") << 0 << "unknown";
    // The status outweighs the body: success:true is passed on, but the outcome of a 503 stays
    // unknown.
    QTest::newRow("server error that claims success")
        << "status" << QByteArray(R"({"status":503,"body":{"success":true}})")
        << QByteArray(R"({"success":true,"_http_status":503})") << 0 << "unknown";
    // No `_http_status` here: a reply whose body did not arrive in time is not reported as one
    // with a status.
    QTest::newRow("body slower than its limit")
        << "slow_body" << QByteArray(R"({"delay_ms":3000})")
        << QByteArray(R"({"success":false,"error":"timeout_error","_unanswered":true})") << 0
        << "unknown";
    // The status line already said 401, but the reply never became complete, so the user is not
    // logged out on the strength of it.
    QTest::newRow("slow 401 body does not call the hook")
        << "slow_body" << QByteArray(R"({"status":401,"delay_ms":3000})")
        << QByteArray(R"({"success":false,"error":"timeout_error","_unanswered":true})") << 0
        << "unknown";
    QTest::newRow("headers that never come")
        << "stall" << QByteArray(R"({"delay_ms":5000})")
        << QByteArray(R"({"success":false,"error":"timeout_error","_unanswered":true})") << 0
        << "unknown";
    // A body that breaks off is reported like one that is too slow, not as a network error.
    QTest::newRow("connection dropped in the body")
        << "drop_mid_body" << QByteArray("{}")
        << QByteArray(R"({"success":false,"error":"timeout_error","_unanswered":true})") << 0
        << "unknown";
    // 16 MB is 16,777,216 bytes, so 20,000,000 is past the limit. The status had arrived by then
    // and is kept.
    QTest::newRow("body past 16 MB is malformed")
        << "large_body" << QByteArray(R"({"bytes":20000000})")
        << QByteArray(
               R"({"success":false,"error":"api_response_error","_http_status":200,"_unanswered":true})")
        << 0 << "unknown";
    // The body is 100,000 times {"a": around the number 1, then as many closing braces. It is
    // well-formed, so depth alone makes it fail, and it must come back as an error instead of
    // exhausting the stack.
    QTest::newRow("nested past the parser's depth is malformed")
        << "status"
        << JsonText::dump(Json{{"status", 200},
                               {"body", QByteArray(R"({"a":)").repeated(100000).toStdString() +
                                            "1" + std::string(100000, '}')}})
        << QByteArray(
               R"({"success":false,"error":"api_response_error","_http_status":200,"_unanswered":true})")
        << 0 << "unknown";
    // The request had gone out, so `_unanswered` is set and the outcome is unknown. A connection
    // refused from the start has the same error without that mark.
    QTest::newRow("connection dropped before the reply")
        << "drop" << QByteArray("{}")
        << QByteArray(R"({"success":false,"error":"network_error","_unanswered":true})") << 0
        << "unknown";
}

// Plants the row's fault, sends one POST, then checks four things: the envelope, the number of
// hook calls, the derived outcome and that the double logged a single request.
void TestTradeApiService::envelope()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, fault);
    QFETCH(QByteArray, expected);
    QFETCH(int, expiredCalls);
    QFETCH(QString, outcome);

    // Faults are planted on the full path as the double sees it, while _send() takes the path
    // relative to the base.
    QVERIFY(_double->setFault(QStringLiteral("/api/v1/echo"), mode, JsonText::parse(fault)));
    // A request with a body: one whose connection closes before the reply must not be sent again.
    const Json answer = _send(*_service, QStringLiteral("POST"), QStringLiteral("/echo"), {},
                              Json{{"symbol", "EURUSD"}, {"lots", 0.1}});
    const Json wanted = JsonText::parse(expected);
    // The values are compared only for wanted keys, so a surplus key would go unnoticed without
    // this.
    QCOMPARE(keysOf(answer), keysOf(wanted));
    for (const auto &[key, value] : wanted.items())
        QCOMPARE(textAt(answer, key.c_str()), JsonText::textOf(value));
    QCOMPARE(_expiredCalls, expiredCalls);
    QCOMPARE(outcomeName(TradeApiService::outcomeOf(answer)), outcome);
    QCOMPARE(_double->requests().size(), size_t(1)); // never repeated
}

// Nine rows: three methods by three ways to lose the answer. Repeating a request here could act on
// an order twice.
void TestTradeApiService::requestsWithoutBodyGoOutOnce_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("fault");
    // A cancel or a whole close carries no body, and PUT counts as safe to send again.
    for (const char *method : {"PUT", "DELETE", "POST"}) {
        QTest::addRow("%s, dropped before the reply", method)
            << method << "drop" << QByteArray("{}");
        QTest::addRow("%s, dropped in the body", method)
            << method << "drop_mid_body" << QByteArray("{}");
        // 6000 ms is beyond the 1500 ms limit for headers, so the client gives up while the double
        // is still holding the reply.
        QTest::addRow("%s, answered past the time-out", method)
            << method << "stall" << QByteArray(R"({"delay_ms":6000})");
    }
}

// The answer is lost in each row, so the outcome must be unknown, and the log must still show the
// request once.
void TestTradeApiService::requestsWithoutBodyGoOutOnce()
{
    QFETCH(QString, method);
    QFETCH(QString, mode);
    QFETCH(QByteArray, fault);
    QVERIFY(_double->setFault(QStringLiteral("/api/v1/echo"), mode, JsonText::parse(fault)));
    const Json answer = _send(*_service, method, QStringLiteral("/echo"));
    QCOMPARE(outcomeName(TradeApiService::outcomeOf(answer)), QStringLiteral("unknown"));
    // Counts by method and path. A silent second attempt by the network layer would make this 2.
    QCOMPARE(_double->requestCount(method.toLatin1(), QStringLiteral("/api/v1/echo")), 1);
}

// Brackets the size limit from both sides, with and without a declared length, since a reply can
// be turned away by its header or only once too many bytes have come in.
void TestTradeApiService::bodiesPastTheirLimit_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("unsized"); // no Content-Length: only the bytes themselves tell
    QTest::addColumn<bool>("read");

    // 1,048,576 bytes. The limit itself is still allowed: exactly this many are read, one more is
    // not.
    const qint64 limit = 1 << 20;
    QTest::newRow("under the limit") << limit - 1 << false << true;
    QTest::newRow("at the limit without a length") << limit << true << true;
    QTest::newRow("one byte past it") << limit + 1 << false << false;
    QTest::newRow("past it without a length") << 2 * limit << true << false;
    // Read whole, this would take far longer than the test waits.
    QTest::newRow("endless without a length is cut off") << (qint64(1) << 40) << true << false;
}

void TestTradeApiService::bodiesPastTheirLimit()
{
    QFETCH(qint64, bytes);
    QFETCH(bool, unsized);
    QFETCH(bool, read);
    // Generous times, so that size and not time decides. The short limits could end a large body
    // early with timeout_error and hide what is tested.
    HttpLimits limits;
    limits.connect = std::chrono::seconds(5);
    limits.headers = std::chrono::seconds(5);
    limits.body = std::chrono::seconds(60);
    limits.bodyBytes = 1 << 20;
    TradeApiService service;
    service.setLimits(limits);
    QVERIFY(_double->setFault(QStringLiteral("/api/v1/echo"), QStringLiteral("large_body"),
                              {{"bytes", bytes}, {"unsized", unsized}}));
    const Json answer = _send(service, QStringLiteral("GET"), QStringLiteral("/echo"));
    if (read) {
        // The default is a null value, so a missing key shows up as a failed comparison.
        QCOMPARE(answer.value("success", Json()), Json(true));
        // The bytes count the whole document. The 34 are the compact wrapper
        // {"success":true,"data":{"pad":""}} around the padding, so a body of 1,048,575 bytes
        // carries 1,048,541 of padding.
        QCOMPARE(answer["data"]["pad"].get<std::string>().size(), size_t(bytes) - 34);
    } else {
        QCOMPARE(answer.value("error", Json()), Json("api_response_error"));
        // The status is kept although the body was given up, which sets this apart from a
        // time-out.
        QCOMPARE(answer.value("_http_status", Json()), Json(200));
    }
}

// Each body appears twice, short and behind 4 MB of blanks, with the same expected answer: where
// the parsing takes place must not change its result.
void TestTradeApiService::longBodiesAreParsedAside_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("expected");
    // Shared by three kinds of failure: text that is cut off, a document that is no object, and
    // nesting that is too deep.
    const QByteArray malformed(
        R"({"success":false,"error":"api_response_error","_http_status":200,"_unanswered":true})");
    // The 300 nested brackets are valid JSON and fail by depth alone. The byte 0xff cannot occur
    // in UTF-8, and that case ends as network_error without a status, not as a malformed answer.
    const struct {
        const char *name;
        QByteArray body;
        int status;
        QByteArray expected;
    } cases[] = {
        {"object", R"({"success":true,"data":{"orders":[{"id":1,"lots":0.5}]}})", 200,
         R"({"success":true,"data":{"orders":[{"id":1,"lots":0.5}]},"_http_status":200})"},
        {"Chinese error", R"({"success":false,"error":"订单不存在"})", 500,
         R"({"success":false,"error":"order_not_found","_http_status":500})"},
        {"cut off", R"({"success":true,"data":[{"id":1},)", 200, malformed},
        {"list", "[1,2]", 200, malformed},
        {"nested too deep", QByteArray("[").repeated(300) + QByteArray("]").repeated(300), 200,
         malformed},
        {"not UTF-8", "{\"a\":\"\xff\"}", 200,
         R"({"success":false,"error":"network_error","_unanswered":true})"},
    };
    for (const auto &c : cases) {
        // The body as it stands, a few hundred bytes at most, so it takes the direct way.
        QTest::addRow("%s", c.name) << c.body << c.status << c.expected;
        // Blanks before the document are part of it; several MB take the parser some time.
        QTest::addRow("%s, long", c.name)
            << QByteArray(4 << 20, ' ') + c.body << c.status << c.expected;
    }
}

// Skips the network: a reply is filled in by hand and passed to the function that turns replies
// into envelopes.
void TestTradeApiService::longBodiesAreParsedAside()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, expected);
    HttpReply reply;
    reply.status = status;
    reply.body = body;
    // The task starts running at the call, so its state can be read straight after. For a body
    // under parseAsideBytes it is already complete; for a longer one it is still waiting for the
    // parser.
    auto reading = TradeApiService::envelopeOf(reply, QStringLiteral("GET"),
                                               QStringLiteral("/orders"), QString());
    // The window goes on while a long answer is parsed; a short one is parsed at once.
    QCOMPARE(reading.isReady(), body.size() < TradeApiService::parseAsideBytes);
    // Waits with a running event loop, which the parsing that went aside needs to hand back its
    // result.
    QCOMPARE(QCoro::waitFor(reading), JsonText::parse(expected));
}

void TestTradeApiService::refusedConnectionIsNetworkError()
{
    // Borrows a port from the system and closes it again, which gives an address on this machine
    // where nothing listens.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    // Set before the service is made, and held until the end of the test so that the base stays in
    // force for the request.
    ScopedEnv base("ZOLN_API_BASE", QStringLiteral("http://127.0.0.1:%1/api/v1").arg(closedPort));
    TradeApiService service;
    const Json answer =
        _send(service, QStringLiteral("POST"), QStringLiteral("/echo"), {}, Json::object());
    // The exact text also shows what is absent: no `_http_status` and no `_unanswered`, since no
    // request reached a server.
    QCOMPARE(answer.dump(), std::string(R"({"success":false,"error":"network_error"})"));
    QCOMPARE(_expiredCalls, 0);
    // It never went out: nothing to look up.
    QCOMPARE(outcomeName(TradeApiService::outcomeOf(answer)), QStringLiteral("refused"));
}

// Sends the same request twice to a TLS server with a test certificate, first unknown and then
// trusted, and expects only the second to succeed.
void TestTradeApiService::untrustedCertificateIsRefused()
{
    const TlsFiles tls;
    // The certificate is made with the openssl tool; without it there is nothing to test, which is
    // no failure.
    if (!tls.ok())
        QSKIP("openssl is not available to make a test certificate");
    ServiceDouble secure({tls.doubleArguments(), false});
    QVERIFY(secure.start());
    ScopedEnv base("ZOLN_API_BASE", secure.baseUrl() + QStringLiteral("/api/v1"));
    TradeApiService service;
    service.setLimits(shortLimits());

    const Json refused = _send(service, QStringLiteral("GET"), QStringLiteral("/echo"));
    // A failed handshake reads like a refused connection: the request was not sent, so there is no
    // `_unanswered`.
    QCOMPARE(refused.dump(), std::string(R"({"success":false,"error":"network_error"})"));

    // The same server is reached once its certificate is trusted: the refusal was the check.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    // A changed copy. The default configuration belongs to the whole process, so the original is
    // kept aside.
    QSslConfiguration trusting = original;
    trusting.addCaCertificate(tls.certificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
    const Json accepted = _send(service, QStringLiteral("GET"), QStringLiteral("/echo"));
    // Restored before the check below, because a failed QCOMPARE returns at once and would leave
    // the test certificate trusted in later tests.
    QSslConfiguration::setDefaultConfiguration(original);
    QCOMPARE(accepted.value("success", false), true);
}

void TestTradeApiService::headers_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("authorization"); // empty: no header
    QTest::newRow("token") << "tok-123"
                           << "Bearer tok-123";
    QTest::newRow("no token") << ""
                              << "";
}

// The echo route answers with the headers it received, so they are read from the answer instead of
// the log.
void TestTradeApiService::headers()
{
    QFETCH(QString, token);
    QFETCH(QString, authorization);
    const Json answer = _send(*_service, QStringLiteral("GET"), QStringLiteral("/echo"), token);
    QVERIFY(answer.value("success", false));
    const Json &data = answer["data"];
    QCOMPARE(textAt(data, "authorization"), authorization);
    // textAt() gives "" for a missing header as well as an empty one. This line demands that
    // without a token the header is not sent at all.
    QCOMPARE(data.contains("authorization"), !authorization.isEmpty());
    QCOMPARE(textAt(data, "user_agent"), ZolnUserAgent::value());
    // Pins the version in the text, so a new version number has to be entered here too.
    QVERIFY(ZolnUserAgent::value().startsWith(QStringLiteral("PIMO-ZOLN/0.19.76 (")));
    QCOMPARE(textAt(data, "accept"), QStringLiteral("application/json"));
    // Sent on this GET too, although it has no body.
    QCOMPARE(textAt(data, "content_type"), QStringLiteral("application/json; charset=utf-8"));
}

void TestTradeApiService::bodyAndQueryAreSentEncoded()
{
    // Each of & = + ? # has a meaning of its own in a URL. Unencoded, "&" would split the value,
    // "#" would end the query and "+" could be read as a blank.
    const TradeApiService::Query query{{QStringLiteral("symbol"), QStringLiteral("A&B=C+D?#")},
                                       {QStringLiteral("note"), QStringLiteral("买入 1/2")}};
    const Json body{{"lots", 0.5}, {"comment", "止损"}};
    const Json answer =
        _send(*_service, QStringLiteral("POST"), QStringLiteral("/echo"), {}, body, query);
    QVERIFY(answer.value("success", false));
    QCOMPARE(answer["data"]["method"].get<std::string>(), std::string("POST"));
    // Compared as text, so the number must come back as 0.5 and the Chinese comment unchanged.
    QCOMPARE(answer["data"]["body"].dump(), body.dump());
    QCOMPARE(answer["data"]["query"].dump(),
             std::string(R"({"symbol":"A&B=C+D?#","note":"买入 1/2"})"));

    // An id holding "/" or "?" stays one segment of the path.
    _send(*_service, QStringLiteral("DELETE"),
          QStringLiteral("/orders/") + TradeApiService::segment(QStringLiteral("a/b?c&d")));
    const Json seen = _double->requests();
    // back() on an empty list is undefined, so this has to stop the test first.
    QVERIFY(!seen.empty());
    // "a/b?c&d" arrives as "a%2Fb%3Fc%26d": three separators encoded, no new segment and no query.
    QCOMPARE(seen.back()["target"].get<std::string>(), std::string("/api/v1/orders/a%2Fb%3Fc%26d"));
}

// Provokes a 401, the case that writes an extra log line, and looks for traces of the token in the
// file.
void TestTradeApiService::requestLogCarriesNoToken()
{
    const QString log = _appData->zolnFile(QStringLiteral("trade_debug.log"));
    // Earlier tests log as well; removing the file leaves only the lines of this request.
    QFile::remove(log);
    // The reply repeats the token in its body, so logging either the request header or the reply
    // text would be caught.
    QVERIFY(_double->setFault(QStringLiteral("/api/v1/echo"), QStringLiteral("status"),
                              Json{{"status", 401}, {"body", "secret-token-abc"}}));
    _send(*_service, QStringLiteral("GET"), QStringLiteral("/echo"),
          QStringLiteral("secret-token-abc"));
    const QString text = QString::fromUtf8(readFile(log));
    // The path is logged relative to the base, followed by the status.
    QVERIFY2(text.contains(QStringLiteral("] GET /echo -> 401\n")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("] 401 TRIGGERED on GET /echo\n")));
    QVERIFY(!text.contains(QStringLiteral("secret")));
    QVERIFY(!text.contains(QStringLiteral("Bearer")));
}

// An empty text and an unset variable are separate inputs here, hence the "-" as a marker.
void TestTradeApiService::baseAndPrefix_data()
{
    QTest::addColumn<QString>("base");         // ZOLN_API_BASE; "-": unset
    QTest::addColumn<QString>("prefix");       // ZOLN_API_PREFIX; "-": unset
    QTest::addColumn<QString>("expectedBase"); // "" stands for the API host + "/api/v1"
    QTest::addColumn<bool>("prefixed");

    QTest::newRow("defaults") << "-"
                              << "-"
                              << "" << true;
    QTest::newRow("base replaced") << "https://other:9/v2"
                                   << "-"
                                   << "https://other:9/v2" << true;
    // Plain http is accepted for this machine, as the refused connection test uses it, but for
    // another host the setting is ignored and the default stays.
    QTest::newRow("plain http base elsewhere is refused") << "http://other:9/v2"
                                                          << "-"
                                                          << "" << true;
    QTest::newRow("empty base counts as unset") << ""
                                                << "-"
                                                << "" << true;
    // Only the exact text "0" turns the prefix off. The rows below show that "false", an empty
    // value and "00" leave it on.
    QTest::newRow("prefix 0 drops it") << "-"
                                       << "0"
                                       << "" << false;
    QTest::newRow("prefix false keeps it") << "-"
                                           << "false"
                                           << "" << true;
    QTest::newRow("empty prefix keeps it") << "-"
                                           << ""
                                           << "" << true;
    QTest::newRow("prefix 00 keeps it") << "-"
                                        << "00"
                                        << "" << true;
}

void TestTradeApiService::baseAndPrefix()
{
    QFETCH(QString, base);
    QFETCH(QString, prefix);
    QFETCH(QString, expectedBase);
    QFETCH(bool, prefixed);
    // The guard starts from a null value; anything but "-" is then written directly, so that an
    // empty text really is set as one. The guard is returned because it must live as long as the
    // setting is needed.
    const auto setOrUnset = [](const char *name, const QString &value) {
        auto scope = std::make_unique<ScopedEnv>(name, QString());
        if (value != QLatin1String("-"))
            qputenv(name, value.toUtf8());
        return scope;
    };
    const auto baseEnv = setOrUnset("ZOLN_API_BASE", base);
    const auto prefixEnv = setOrUnset("ZOLN_API_PREFIX", prefix);

    // Made after both variables are in place, so that it sees them.
    const TradeApiService service;
    // The address of the double is known only at run time, so the row leaves it empty and it is
    // filled in here.
    if (expectedBase.isEmpty())
        expectedBase = _double->baseUrl() + QStringLiteral("/api/v1");
    QCOMPARE(service.apiBaseUrl(), expectedBase);
    QCOMPARE(service._prefix(QStringLiteral("real")),
             prefixed ? QStringLiteral("/real") : QString());
    QCOMPARE(service._prefix(QStringLiteral("demo")),
             prefixed ? QStringLiteral("/demo") : QString());
    // An account type that is neither real nor demo falls back to demo, so an unknown value does
    // not reach the real account.
    QCOMPARE(service._prefix(QStringLiteral("other")),
             prefixed ? QStringLiteral("/demo") : QString());
}

// The rules look for words inside the message and are tried in order, so the rows cover single
// hits, near misses and a message that fits two rules.
void TestTradeApiService::mapBackendError_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("login expired") << "登录已过期"
                                   << "token_expired_msg";
    QTest::newRow("login invalid") << "登录状态失效"
                                   << "token_expired_msg";
    // Speaks of not being logged in but not of an expiry, so it asks for a login instead of
    // reporting an expired session.
    QTest::newRow("not logged in, no expiry") << "未登录"
                                              << "please_login_first";
    QTest::newRow("order missing") << "订单不存在"
                                   << "order_not_found";
    QTest::newRow("parameters") << "请检查输入"
                                << "invalid_parameters";
    QTest::newRow("market closed") << "非交易时段"
                                   << "market_closed_error";
    QTest::newRow("price format") << "价格格式错误"
                                  << "invalid_price";
    // The word for price alone is not enough. The row above also names the format, and only that
    // gives invalid_price.
    QTest::newRow("price alone") << "价格"
                                 << "operation_failed";
    QTest::newRow("wrong password") << "密码错误"
                                    << "wrong_credentials";
    // Other words stand between "password" and "wrong" here, so the rule cannot depend on the
    // exact phrase of the row above.
    QTest::newRow("account and password wrong") << "账号或密码有错误"
                                                << "wrong_credentials";
    QTest::newRow("rate limit") << "请稍后再试"
                                << "rate_limit_error";
    // Holds both an expired login and a missing order; the login rule comes first and decides.
    QTest::newRow("first rule wins") << "登录过期，订单不存在"
                                     << "token_expired_msg";
    // A message no rule knows still gets a key, so the caller is not handed the raw Chinese text.
    QTest::newRow("no rule") << "系统繁忙"
                             << "operation_failed";
}

void TestTradeApiService::mapBackendError()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(TradeApiService::_mapBackendError(text), key);
}

// The list may sit directly in data or under one of several keys inside it. Whatever the shape,
// the result is a list, empty when nothing fits.
void TestTradeApiService::extractOrders_data()
{
    QTest::addColumn<QByteArray>("envelope");
    QTest::addColumn<QByteArray>("orders");
    // Entries that are not objects are dropped and the rest keep their order: of four entries, ids
    // 1 and 3 remain.
    QTest::newRow("data list, non-maps dropped")
        << QByteArray(R"({"data":[{"id":1},2,"x",{"id":3}]})")
        << QByteArray(R"([{"id":1},{"id":3}])");
    QTest::newRow("data.list") << QByteArray(R"({"data":{"list":[{"id":1}]}})")
                               << QByteArray(R"([{"id":1}])");
    // The first key that is present and not null decides. orders is an object here, so the result
    // is empty although list holds an order.
    QTest::newRow("data.orders not a list stops there")
        << QByteArray(R"({"data":{"orders":{},"list":[{"id":1}]}})") << QByteArray("[]");
    // A null counts as absent, so the search goes on to items.
    QTest::newRow("null orders falls through to items")
        << QByteArray(R"({"data":{"orders":null,"items":[{"id":2}]}})")
        << QByteArray(R"([{"id":2}])");
    QTest::newRow("data text") << QByteArray(R"({"data":"none"})") << QByteArray("[]");
    QTest::newRow("no data") << QByteArray(R"({"success":true})") << QByteArray("[]");
}

void TestTradeApiService::extractOrders()
{
    QFETCH(QByteArray, envelope);
    QFETCH(QByteArray, orders);
    // Comparing the texts covers the order of the entries and of their keys.
    QCOMPARE(TradeApiService::extractOrders(JsonText::parse(envelope)).dump(),
             JsonText::parse(orders).dump());
}

// No display is needed, only an event loop for network replies and time-outs.
QTEST_GUILESS_MAIN(TestTradeApiService)
#include "tst_trade_api_service.moc"
