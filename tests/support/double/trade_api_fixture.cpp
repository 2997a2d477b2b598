/*
 * Creates the double, two clients and a login once, then brings the double back to a known state
 * between tests through its control routes. start() must come first, as the other methods
 * dereference the double it creates.
 */
#include "trade_api_fixture.h"

#include "double_session.h"

bool TradeApiFixture::start()
{
    _appData = std::make_unique<TempAppData>();
    _double = std::make_unique<ServiceDouble>();
    if (!_double->start())
        return false;
    // Built under the outer environment; noPrefix then holds ZOLN_API_PREFIX at 0 until start()
    // returns, so the next client sees 0. The last line checks that the two really differ.
    _prefixed = std::make_unique<TradeApiService>();
    ScopedEnv noPrefix("ZOLN_API_PREFIX", QStringLiteral("0"));
    _bare = std::make_unique<TradeApiService>();
    _token = doubleToken(*_double);
    return !_token.isEmpty() && _prefixed->accountPrefixEnabled() && !_bare->accountPrefixEnabled();
}

bool TradeApiFixture::reset()
{
    // The first step that fails ends the chain and leaves the later ones undone.
    return _double->clearFaults() &&
           !_double->control("POST", QStringLiteral("/_double/trading/reset")).is_discarded() &&
           _double->clearRequests();
}

Json TradeApiFixture::lastRequest()
{
    const Json log = _double->requests();
    // back() needs an element, so an empty or discarded log answers null.
    return log.is_array() && !log.empty() ? log.back() : Json();
}

bool TradeApiFixture::setPrice(const QString &symbol, double bid, double ask)
{
    const Json answer =
        _double->control("POST", QStringLiteral("/_double/trading/price"),
                         Json{{"symbol", JsonText::toStd(symbol)}, {"bid", bid}, {"ask", ask}});
    return answer.is_object() && answer.value("success", false);
}

QString textAt(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) ? JsonText::textOf(object.at(key))
                                                      : QString();
}

Json marketOrderBody(qint64 userId, std::optional<const char *> accountType)
{
    Json body{{"user_id", userId}, {"symbol", "EURUSD"}, {"side", "buy"},  {"order_type", "market"},
              {"lots", 0.1},       {"price", 1.085},     {"leverage", 100}};
    if (accountType)
        body["account_type"] = *accountType;
    return body;
}
