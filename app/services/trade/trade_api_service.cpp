/*
 * Sends the trade requests over HTTP and turns each reply, failures included, into a Json object
 * called an envelope. _request builds the address, headers and body, envelopeOf parses large
 * bodies on another thread, and _envelopeOf settles the result. It leaves marks in the envelope,
 * _http_status and _unanswered, which outcomeOf later weighs together with `success` to decide
 * between done, refused and unknown. The operations share one instance, whose base address and
 * prefix switch are set in its constructor.
 */
#include "services/trade/trade_api_service.h"

#include "base/diagnostics.h"
#include "base/service_addresses.h"
#include "base/storage_paths.h"
#include "services/desktop/language_service.h"
#include "services/desktop/user_agent.h"

#include <QDir>
#include <QUrl>
#include <QUtf8StringView>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <memory>

namespace {

// Checks UTF-16 units against 0x4E00 to 0x9FFF, so one such character anywhere is enough.
// Characters stored as surrogate pairs fall outside the range.
bool hasCjk(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

// A member added to a full object would make it copy every value it holds, a whole order list
// included (its keys are const, so they cannot be moved): the members move to a larger one first.
void withRoomForOneMore(Json &object)
{
    auto &members = object.get_ref<Json::object_t &>();
    // With a spare slot the next insertion moves nothing, so there is no work to do.
    if (members.size() < members.capacity())
        return;
    Json::object_t larger;
    // Leaves room for exactly one new member, which _envelopeOf uses for _http_status. The members
    // keep their order.
    larger.reserve(members.size() + 1);
    for (auto &[key, value] : members)
        larger.emplace_back(key, std::move(value));
    members.swap(larger);
}

QByteArray encodedQuery(const TradeApiService::Query &query)
{
    QByteArray text;
    for (const auto &[name, value] : query) {
        if (!text.isEmpty())
            text += '&';
        // Encoding both sides keeps a "&" or "=" inside a value from splitting the query: "a&b"
        // becomes a%26b.
        text += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return text;
}

} // namespace

TradeApiService &TradeApiService::instance()
{
    // Built on the first call; the language guarantees a single construction even when threads
    // race for it.
    static TradeApiService service;
    return service;
}

TradeApiService::TradeApiService()
{
    _apiBaseUrl = ServiceAddresses::apiBase();
    // Only the exact value "0" switches prefixes off; an unset variable leaves them on.
    _accountPrefixEnabled = qEnvironmentVariable("ZOLN_API_PREFIX") != QLatin1String("0");
}

QString TradeApiService::_prefix(const QString &accountType) const
{
    if (!_accountPrefixEnabled)
        return {};
    // Only the exact text "real" selects the real route. Anything else, "Real" or an empty string
    // included, goes to /demo.
    return accountType == QLatin1String("real") ? QStringLiteral("/real") : QStringLiteral("/demo");
}

QString TradeApiService::segment(const QString &value)
{
    // Encodes "/" as %2F but leaves dots as they are, which is why _path has to refuse "." and
    // ".." itself.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

HttpClient TradeApiService::_httpClient() const
{
    return HttpClient(_limits, QStringLiteral("response read timeout"));
}

QCoro::Task<Json> TradeApiService::_request(QString method, QString path, QString token,
                                            std::optional<Json> body,
                                            std::optional<Query> query) const
{
    // Strict mode rejects a malformed address instead of repairing it, so the path must arrive
    // already encoded. The failure has neither a status nor _unanswered, so outcomeOf reads it as
    // refused: nothing was sent.
    QUrl url(_apiBaseUrl + path, QUrl::StrictMode);
    if (!url.isValid()) {
        Diagnostics::debugLine(QStringLiteral("TradeApi"),
                               QStringLiteral("%1 %2 error: invalid address").arg(method, path));
        co_return _failure(QStringLiteral("network_error"));
    }
    if (query && !query->isEmpty())
        url.setQuery(QString::fromLatin1(encodedQuery(*query)), QUrl::StrictMode);

    HttpRequest request;
    request.method = method.toLatin1();
    request.url = url;
    request.headers = {
        {"Content-Type", "application/json; charset=utf-8"},
        {"Accept", "application/json"},
        {"User-Agent", ZolnUserAgent::value().toUtf8()},
    };
    if (!token.isEmpty())
        request.headers.append(
            std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + token.toUtf8()));
    if (body)
        request.body = JsonText::dump(*body);

    // The temporary client lives until this whole expression ends, so it outlasts the awaited
    // send. The method, path and token remain available for the envelope because the request got
    // its own copies.
    HttpReply reply = co_await _httpClient().send(std::move(request));
    co_return co_await envelopeOf(std::move(reply), method, path, token);
}

// Bodies of at least parseAsideBytes are parsed on a worker thread, so that a long order list does
// not hold up the caller's thread; smaller ones are left for _envelopeOf to parse. The parameters
// are taken by value because they must survive the suspension.
QCoro::Task<Json> TradeApiService::envelopeOf(HttpReply reply, QString method, QString path,
                                              QString token)
{
    std::optional<Json> parsed;
    if (reply.received() && reply.body.size() >= parseAsideBytes) {
        // Shared, so that the document is handed over rather than copied out of the future.
        const auto document = co_await QtConcurrent::run(
            [](const QByteArray &body) { return std::make_shared<Json>(JsonText::parse(body)); },
            reply.body);
        parsed = std::move(*document);
    }
    co_return _envelopeOf(reply, method, path, token, std::move(parsed));
}

// The order of the checks matters: transport failures first, then the encoding, a 401, an empty
// body and at last the JSON. A 401 is thus recognised even when its body is empty or not JSON.
Json TradeApiService::_envelopeOf(const HttpReply &reply, const QString &method,
                                  const QString &path, const QString &token,
                                  std::optional<Json> parsed)
{
    // reply.sent decides on _unanswered: once the request has gone out, the service may have acted
    // on it although no usable reply came back.
    switch (reply.failure) {
    case HttpFailure::None:
        break;
    case HttpFailure::Socket:
    case HttpFailure::Tls:
        return _unanswered(_failure(QStringLiteral("network_error")), reply.sent);
    case HttpFailure::Protocol:
        return _unanswered(_failure(QStringLiteral("timeout_error")), reply.sent);
    case HttpFailure::Other:
        Diagnostics::debugLine(QStringLiteral("TradeApi"),
                               QStringLiteral("%1 %2 error: %3").arg(method, path, reply.error));
        return _unanswered(_failure(QStringLiteral("network_error")), reply.sent);
    case HttpFailure::TooLarge: {
        Diagnostics::debugLine(QStringLiteral("TradeApi"),
                               QStringLiteral("%1 %2 error: %3").arg(method, path, reply.error));
        Json answer = _failure(QStringLiteral("api_response_error"));
        // The status did arrive, so it is kept: outcomeOf still reads a 404 as refused, but a 200
        // as unknown.
        answer["_http_status"] = reply.status;
        return _unanswered(std::move(answer), true);
    }
    }
    if (!QUtf8StringView(reply.body).isValidUtf8()) {
        Diagnostics::debugLine(QStringLiteral("TradeApi"),
                               QStringLiteral("%1 %2 error: reply is not UTF-8").arg(method, path));
        return _unanswered(_failure(QStringLiteral("network_error")), true);
    }

    const int status = reply.status;
    _diagLog(QStringLiteral("%1 %2 -> %3").arg(method, path).arg(status));
    if (status == 401) {
        _expired(method, path, token);
        Json answer = _failure(QStringLiteral("token_expired_msg"));
        answer["token_expired"] = true;
        answer["_http_status"] = 401;
        return answer;
    }
    // With no body to read, success follows from the status alone: 204 gives true, an empty 500
    // gives false.
    if (status == 204 || reply.body.trimmed().isEmpty())
        return Json{{"success", status >= 200 && status <= 299}, {"_http_status", status}};

    Json decoded = parsed ? std::move(*parsed) : JsonText::parse(reply.body);
    // A list or a bare value at the top level is refused too, since the readers expect a map.
    if (decoded.is_discarded() || !decoded.is_object()) {
        Json answer = _failure(QStringLiteral("api_response_error"));
        answer["_http_status"] = status;
        return _unanswered(std::move(answer), true);
    }
    withRoomForOneMore(decoded);
    // Overwrites a member of that name sent in the body, so the status is the one HTTP reported.
    decoded["_http_status"] = status;
    // Looked up only after the status is in, because an insertion may move the members and
    // invalidate iterators.
    const auto error = decoded.find("error");
    if (error != decoded.end() && error->is_string()) {
        const QString text = JsonText::fromStd(error->get<std::string>());
        // Only texts with such characters are replaced by a translated message; other error texts
        // pass through unchanged.
        if (hasCjk(text))
            *error = JsonText::toStd(LanguageService::tt(_mapBackendError(text)));
    }
    return decoded;
}

void TradeApiService::_expired(const QString &method, const QString &path, const QString &token)
{
    _diagLog(QStringLiteral("401 TRIGGERED on %1 %2").arg(method, path));
    if (!onAuthExpired)
        return;
    try {
        // The handler gets the token this request carried. Whatever it throws is logged and
        // dropped, so the caller still receives the 401 envelope.
        onAuthExpired(token);
    } catch (const std::exception &e) {
        _diagLog(QStringLiteral("onAuthExpired err: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        _diagLog(QStringLiteral("onAuthExpired err: unknown error"));
    }
}

// Has no status, so outcomeOf takes it as refused unless the caller adds a status or _unanswered.
Json TradeApiService::_failure(const QString &key)
{
    return Json{{"success", false}, {"error", JsonText::toStd(LanguageService::tt(key))}};
}

Json TradeApiService::_unanswered(Json envelope, bool sent)
{
    if (sent)
        envelope["_unanswered"] = true;
    return envelope;
}

// The first rule that fits wins. A 404 marked _unanswered is refused, a 502 is unknown even with
// success false, and a 200 without a boolean success is unknown. Unknown means that the action may
// have happened, so it must not be treated as a refusal.
ServiceOutcome TradeApiService::outcomeOf(const Json &envelope)
{
    if (!envelope.is_object())
        return ServiceOutcome::unknown;
    // A value that is not a boolean counts as absent, so the text "true" does not pass for
    // success.
    const auto flag = [&envelope](const char *key) {
        const auto it = envelope.find(key);
        return it != envelope.end() && it->is_boolean() ? std::optional(it->get<bool>())
                                                        : std::nullopt;
    };
    const auto status = envelope.find("_http_status");
    const int code =
        status != envelope.end() && status->is_number_integer() ? status->get<int>() : 0;
    if (code >= 400 && code <= 499)
        return ServiceOutcome::refused; // the service's own word, whatever its body
    if (flag("_unanswered") == true)
        return ServiceOutcome::unknown;
    if (code != 0 && (code < 200 || code > 299))
        return ServiceOutcome::unknown; // a server error after it may have acted, a redirect
    const std::optional<bool> success = flag("success");
    if (success == true)
        return ServiceOutcome::done;
    if (code == 0)
        return ServiceOutcome::refused; // built here: the request never went out
    return success == false ? ServiceOutcome::refused : ServiceOutcome::unknown;
}

// The first match wins, so narrow cases stand before broad ones: "登录已过期，请先登录" fits both login
// rules and must give token_expired_msg, not please_login_first. Text that fits no rule becomes
// operation_failed.
QString TradeApiService::_mapBackendError(const QString &text)
{
    const auto has = [&text](const char *part) { return text.contains(QString::fromUtf8(part)); };
    if (has("登录") && (has("过期") || has("失效")))
        return QStringLiteral("token_expired_msg");
    if (has("订单不存在"))
        return QStringLiteral("order_not_found");
    if (has("参数错误") || has("请检查输入"))
        return QStringLiteral("invalid_parameters");
    if (has("未授权") || has("未登录") || has("请先登录"))
        return QStringLiteral("please_login_first");
    if (has("休市") || has("市场关闭") || has("非交易时段"))
        return QStringLiteral("market_closed_error");
    // "价格" alone is not enough; a second word must say that the price is malformed or invalid.
    if (has("价格") && (has("格式") || has("无效") || has("非法")))
        return QStringLiteral("invalid_price");
    if (has("密码错误") || (has("账号") && has("密码") && has("错误")))
        return QStringLiteral("wrong_credentials");
    if (has("过于频繁") || has("频率过高") || has("稍后再试"))
        return QStringLiteral("rate_limit_error");
    return QStringLiteral("operation_failed");
}

// Does not look at success or status, so a failed envelope can look like an empty list. noteListed
// and checkOrder test outcomeOf first for that reason.
Json TradeApiService::extractOrders(const Json &envelope)
{
    const auto mapsOf = [](const Json &list) {
        Json orders = Json::array();
        for (const Json &element : list)
            if (element.is_object())
                orders.push_back(element);
        return orders;
    };
    if (!envelope.is_object())
        return Json::array();
    const auto data = envelope.find("data");
    if (data == envelope.end())
        return Json::array();
    if (data->is_array())
        return mapsOf(*data);
    if (!data->is_object())
        return Json::array();
    // The first key with a non-null value decides, even when it holds no list and the result is
    // empty.
    for (const char *key : {"orders", "list", "items"}) {
        const auto value = data->find(key);
        if (value == data->end() || value->is_null())
            continue;
        return value->is_array() ? mapsOf(*value) : Json::array();
    }
    return Json::array();
}

void TradeApiService::_diagLog(const QString &text)
{
    const QString folder = StoragePaths::appDataZoln();
    // Without an existing folder the line is dropped; the folder is not created here.
    if (folder.isEmpty() || !QDir(folder).exists())
        return;
    Diagnostics::appendLog(folder + QStringLiteral("/trade_debug.log"),
                           Diagnostics::Stamp::Milliseconds, text);
}
