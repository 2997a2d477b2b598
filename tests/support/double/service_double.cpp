/*
 * Runs the service double as a child process and talks to it over HTTP. Starting it yields the
 * port, from which every later address is built, so nothing else works before that. The fault and
 * log helpers all go through one blocking request, which keeps the event loop running while it
 * waits.
 */
#include "service_double.h"

#include "async_wait.h"
#include "services/trade/http_client.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {
// The object check comes first because reading a key with a default throws on any other kind of
// JSON value, such as the discarded one of a failed request.
bool succeeded(const Json &answer)
{
    return answer.is_object() && answer.value("success", false);
}
} // namespace

ServiceDouble::ServiceDouble() : ServiceDouble(Options{}) {}

ServiceDouble::ServiceDouble(Options options) : _options(std::move(options)) {}

ServiceDouble::~ServiceDouble()
{
    if (_process.state() != QProcess::NotRunning) {
        // Waiting after the kill lets the process end before its QProcess is destroyed.
        _process.kill();
        _process.waitForFinished(3000);
    }
}

bool ServiceDouble::start()
{
    QStringList arguments{QStringLiteral("0")};
    arguments += _options.arguments;
    // Only the error output is passed on; the standard output stays readable here, as the port is
    // announced there.
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // A test that aborts must not leave its double behind: the double shares the test's error
    // output, and CTest waits for that pipe to close, so an orphan would hang the whole run.
    _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    _process.start(QStringLiteral(ZOLN_SERVICE_DOUBLE_PATH), arguments);
    if (!_process.waitForStarted(5000))
        return false;
    static const QRegularExpression portLine(
        QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)"));
    const QDeadlineTimer deadline(10000);
    // Output may arrive in pieces, so this waits for a whole line, with one deadline of 10 seconds
    // over all the waits.
    while (!_process.canReadLine() && !deadline.hasExpired())
        _process.waitForReadyRead(int(deadline.remainingTime()));
    const auto match = portLine.match(QString::fromUtf8(_process.readLine()));
    if (!match.hasMatch())
        return false;
    _port = match.captured(1).toUShort();
    if (_options.pointClients) {
        // Set only now because the address needs the port; held as members, the variables last as
        // long as this object.
        _apiHost = std::make_unique<ScopedEnv>("ZOLN_API_HOST", baseUrl());
        _marketHost = std::make_unique<ScopedEnv>("ZOLN_MARKET_HOST", baseUrl());
    }
    return true;
}

QString ServiceDouble::baseUrl() const
{
    const bool tls = _options.arguments.contains(QStringLiteral("--tls-cert"));
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls ? "https" : "http").arg(_port);
}

Json ServiceDouble::control(const QByteArray &method, const QString &path, const Json &body,
                            const QString &token)
{
    HttpRequest request;
    request.method = method;
    request.url = QUrl(baseUrl() + path);
    if (!token.isEmpty())
        request.headers.append(
            std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + token.toUtf8()));
    if (!body.is_null()) {
        request.headers.append(
            std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
        request.body = JsonText::dump(body);
    }
    HttpLimits limits;
    // Three phases of 5 seconds could add up to 15, so the wait below caps the whole request at
    // 10.
    limits.connect = limits.headers = limits.body = std::chrono::seconds(5);
    const auto reply = waitWithin(HttpClient(limits).send(request), 10000);
    // No answer gives a discarded value, which is not an object. The HTTP status is not looked at:
    // the body of an error answer is parsed like any other.
    if (!reply || !reply->received())
        return Json(Json::value_t::discarded);
    return JsonText::parse(reply->body);
}

bool ServiceDouble::setFault(const QString &route, const QString &mode, const Json &options)
{
    Json fault = options.is_object() ? options : Json::object();
    // Written after the options are copied, so the arguments win over keys of the same name.
    fault["route"] = JsonText::toStd(route);
    fault["mode"] = JsonText::toStd(mode);
    return succeeded(control("POST", QStringLiteral("/_double/fault"), fault));
}

bool ServiceDouble::clearFaults()
{
    return succeeded(control("DELETE", QStringLiteral("/_double/fault")));
}

Json ServiceDouble::requests()
{
    const Json answer = control("GET", QStringLiteral("/_double/requests"));
    return answer.is_object() ? answer.value("data", Json::array()) : Json::array();
}

int ServiceDouble::requestCount(const QByteArray &method, const QString &pathPrefix)
{
    const Json answer = control("GET", QStringLiteral("/_double/requests/counts"));
    // With -1 a failed query stays distinct from a count of zero.
    if (!answer.is_object() || !answer.value("data", Json()).is_object())
        return -1;
    // The keys are read as "METHOD path" and compared from their start, so "POST
    // /api/v1/real/orders" also counts a key such as "POST /api/v1/real/orders/5".
    const std::string prefix = method.toStdString() + ' ' + JsonText::toStd(pathPrefix);
    int count = 0;
    for (const auto &[key, value] : answer["data"].items())
        if (key.rfind(prefix, 0) == 0)
            count += value.get<int>();
    return count;
}

bool ServiceDouble::clearRequests()
{
    return succeeded(control("DELETE", QStringLiteral("/_double/requests")));
}
