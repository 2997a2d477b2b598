/*
 * Keeps the state behind simulated signal trading: signals built once from fixed seeds, and per
 * user the followed signals, subscriptions and follow trades. Signals are stored without prices,
 * and a read prices a copy through the market lookup. Saving or updating a subscription checks the
 * preferences on a copy, stores it, and may then place a market order in the trading book and
 * record it as a follow trade. From then on the book's position leads, so opening, listing,
 * counting and closing follow trades first copy the positions' state back into the trades.
 */
#include "signal_desk.h"

#include "trading_book.h"

#include <cmath>

namespace {

// The two distances never reach the signal's JSON: signalRow() leaves them out, and the
// constructor files them in _levels under the signal's id.
struct SignalSeed {
    qint64 id;
    qint64 providerId;
    const char *name;
    const char *symbol;
    const char *side;
    const char *publishedAt;
    // How far from the entry the provider sets its levels, towards the profit and against it; 0
    // for none. The entry is the market's price when the signal is read.
    double takeProfitAway;
    double stopLossAway;
    double strength;
    const char *reason;   // Chinese, the unsuffixed field
    const char *reasonEn; // "--" where the service has no English text yet
};

// Builds the stored form of a signal, without prices, which _atMarket() adds to a copy. What the
// seed doesn't give is fixed or derived from the id: seed 503 is named "Harbour Macro #503" and
// has 120 + 503 % 7 = 126 followers.
Json signalRow(const SignalSeed &seed)
{
    return Json{{"id", seed.id},
                {"provider_id", seed.providerId},
                {"provider_name", seed.name},
                {"name", std::string(seed.name) + " #" + std::to_string(seed.id)},
                {"symbol", seed.symbol},
                {"side", seed.side},
                {"strength", seed.strength},
                {"status", "active"},
                {"reason", seed.reason},
                {"reason_en", seed.reasonEn},
                {"analysis_note", "H4 trend; risk 1% per trade"},
                {"win_rate", 61.5},
                {"followers", 120 + seed.id % 7},
                {"published_at", seed.publishedAt}};
}

// A subscription before the user changed any preference.
Json newSubscription(const Json &providerId)
{
    // auto_trade starts off, so a subscription that follow() creates opens no trade until a
    // preference change turns it on.
    return Json{{"provider_id", providerId}, {"is_following", true},
                {"auto_trade", false},       {"default_lot", 0.01},
                {"max_amount", nullptr},     {"max_daily_trades", nullptr},
                {"use_signal_sl_tp", true},  {"follow_account_type", "simulated"}};
}

// The user's entry, created on first use. operator[] inserts a null value for a new user, and
// `empty` replaces it, so that callers always find the array or object they search, append to or
// erase from. The reference stays valid while other users are added, because a std::map doesn't
// move its elements.
Json &entryFor(std::map<qint64, Json> &map, qint64 userId, Json empty)
{
    Json &entry = map[userId];
    if (entry.is_null())
        entry = std::move(empty);
    return entry;
}

} // namespace

SignalDesk::SignalDesk(TradingBook &book, MarketLookup market)
    : _book(book), _market(std::move(market))
{
    // The order here is the order published() lists, so a new seed belongs at its place by date,
    // newest first. Ids must be unique, since _levels is keyed by them.
    const SignalSeed seeds[] = {
        {503, 13, "Harbour Macro", "XAUUSD", "buy", "2026-12-15T09:30:00Z", 34.5, 20.5, 4,
         "美元走弱，金价突破前高", "Dollar weakness, gold breaks its high"},
        {502, 12, "Northwind FX", "GBPUSD", "sell", "2026-12-14T14:00:00Z", 0.0075, 0.0055, 3,
         "英镑在阻力位受压", "--"},
        {501, 11, "Steady Trend", "EURUSD", "buy", "2026-12-13T08:15:00Z", 0, 0, 2.5,
         "欧元日线趋势向上", "Euro daily trend up"},
    };
    _signals = Json::array();
    for (const SignalSeed &seed : seeds) {
        _signals.push_back(signalRow(seed));
        // Filled together with _signals, so _atMarket() finds distances for every stored signal
        // and its at() doesn't throw.
        _levels[seed.id] = {seed.takeProfitAway, seed.stopLossAway};
    }
}

void SignalDesk::reset()
{
    _followed.clear();
    _subscriptions.clear();
    _trades.clear();
    // The id is incremented before use, so the first trade after a reset is 7001, as on a new
    // desk. Signals and their distances stay, being the same for every run.
    _lastTradeId = 7000;
}

// Finds the first signal whose `field` reads as `key`. Both sides are compared as text, because
// the ids are numbers in the signals but text in the callers' keys. With "provider_id" the first
// match is that provider's newest signal. The pointer stays valid, as _signals changes only in the
// constructor.
const Json *SignalDesk::_signal(const QString &key, const char *field) const
{
    for (const Json &signal : _signals)
        if (JsonText::textOf(signal.at(field)) == key)
            return &signal;
    return nullptr;
}

Json SignalDesk::_atMarket(const Json &signal) const
{
    Json priced = signal;
    const auto quote = _market(JsonText::textOf(signal.at("symbol")));
    // Without a quote the copy goes back with no price keys at all. Callers test for "entry_price"
    // to tell this from a priced signal.
    if (!quote)
        return priced;
    const auto [takeProfitAway, stopLossAway] = _levels.at(signal.at("id").get<qint64>());
    const double entry = quote->rounded(quote->mid());
    // The profit lies above the entry for a buy and below it for a sell. Signal 502 sells GBPUSD
    // with distances 0.0075 and 0.0055: at an entry of 1.25000 its take profit is 1.24250 and its
    // stop loss 1.25550.
    const double towardsProfit = signal.at("side") == "buy" ? 1 : -1;
    const auto level = [&](double away, double direction) {
        // A distance of 0 gives the level 0.0, meaning no level, rather than one equal to the
        // entry. Signal 501 has neither level.
        return away > 0 ? quote->rounded(entry + direction * away) : 0.0;
    };
    priced["entry_price"] = entry;
    priced["take_profit"] = level(takeProfitAway, towardsProfit);
    priced["stop_loss"] = level(stopLossAway, -towardsProfit);
    return priced;
}

Json SignalDesk::firedData(const Json &data) const
{
    const auto id = TradeJson::integer(data, "signal_id");
    // A missing id, one sent as text, or one that names no published signal leaves the event as it
    // came.
    const Json *signal = id ? _signal(QString::number(*id), "id") : nullptr;
    if (!signal)
        return data;
    Json completed = data;
    const Json priced = _atMarket(*signal);
    // Only absent keys are filled: a value the push carries wins, even a null. When the symbol has
    // no quote, the price keys are missing from `priced` too and stay out.
    for (const char *key : {"symbol", "side", "entry_price", "take_profit", "stop_loss"})
        if (!completed.contains(key) && priced.contains(key))
            completed[key] = priced.at(key);
    return completed;
}

TradeAnswer SignalDesk::published(int page, int pageSize, qint64 userId) const
{
    // Pages count from 1, and anything lower reads as page 1. With three signals, page 2 of size 2
    // starts at index 2 and holds one signal, while "total" stays 3. A page past the end gives an
    // empty list.
    page = std::max(page, 1);
    pageSize = std::clamp(pageSize, 1, 100);
    // Looked up with find() instead of entryFor(), so that reading the list creates no entries for
    // the user.
    const auto followed = _followed.find(userId);
    const auto subscriptions = _subscriptions.find(userId);
    Json list = Json::array();
    for (size_t i = size_t(page - 1) * pageSize;
         i < _signals.size() && list.size() < size_t(pageSize); ++i) {
        Json signal = _atMarket(_signals.at(i));
        // What the signal is to the asking user.
        signal["followed"] = followed != _followed.end() &&
                             std::find(followed->second.begin(), followed->second.end(),
                                       signal.at("id")) != followed->second.end();
        signal["subscribed"] = subscriptions != _subscriptions.end() &&
                               subscriptions->second.contains(
                                   JsonText::toStd(JsonText::textOf(signal.at("provider_id"))));
        list.push_back(std::move(signal));
    }
    return TradeAnswer::ok(Json{{"signals", list}, {"total", _signals.size()}, {"page", page}});
}

TradeAnswer SignalDesk::follow(qint64 userId, const QString &signalId)
{
    const Json *signal = _signal(signalId, "id");
    if (!signal)
        return TradeAnswer::fail(404, QStringLiteral("signal not found"));
    Json &followed = entryFor(_followed, userId, Json::array());
    const qint64 id = signal->at("id").get<qint64>();
    // Following twice adds no second id, and a subscription that already exists keeps its
    // preferences.
    if (std::find(followed.begin(), followed.end(), Json(id)) == followed.end())
        followed.push_back(id);
    Json &subscriptions = entryFor(_subscriptions, userId, Json::object());
    const std::string provider = JsonText::toStd(JsonText::textOf(signal->at("provider_id")));
    if (!subscriptions.contains(provider))
        subscriptions[provider] = newSubscription(signal->at("provider_id"));
    return TradeAnswer::ok(Json{{"signal_id", id}, {"is_following", true}}, 200,
                           QStringLiteral("following"));
}

// Undoes follow() in both places: the signal's id and the subscription to its provider. The
// preferences go with the subscription, so following again starts from the defaults. Follow trades
// already open are not touched.
TradeAnswer SignalDesk::unfollow(qint64 userId, const QString &signalId)
{
    const Json *signal = _signal(signalId, "id");
    if (!signal)
        return TradeAnswer::fail(404, QStringLiteral("signal not found"));
    Json &followed = entryFor(_followed, userId, Json::array());
    const auto it = std::find(followed.begin(), followed.end(), signal->at("id"));
    if (it == followed.end())
        return TradeAnswer::fail(400, QStringLiteral("not following this signal"));
    followed.erase(it);
    entryFor(_subscriptions, userId, Json::object())
        .erase(JsonText::toStd(JsonText::textOf(signal->at("provider_id"))));
    return TradeAnswer::ok(Json{{"signal_id", signal->at("id")}, {"is_following", false}});
}

TradeAnswer SignalDesk::subscriptions(qint64 userId) const
{
    Json list = Json::array();
    if (const auto it = _subscriptions.find(userId); it != _subscriptions.end())
        for (const auto &[provider, subscription] : it->second.items())
            list.push_back(subscription);
    return TradeAnswer::ok(list);
}

// Reads only the preference keys, each optional, and stops at the first bad one. Earlier keys may
// already be written by then, so callers pass a copy and store it only on success. Each failing
// path sets `error`.
bool SignalDesk::_applyPrefs(const Json &body, Json &subscription, QString *error)
{
    for (const char *flag : {"is_following", "auto_trade", "use_signal_sl_tp"}) {
        if (!body.contains(flag))
            continue;
        if (!body.at(flag).is_boolean()) {
            *error = QStringLiteral("%1 must be true or false").arg(QLatin1String(flag));
            return false;
        }
        subscription[flag] = body.at(flag);
    }
    if (body.contains("default_lot")) {
        const auto lot = TradeJson::number(body, "default_lot");
        // Accepts lots above 0 and up to 100, as a number or as text: "0.5" is stored as the
        // number 0.5.
        if (!lot || !(*lot > 0) || *lot > 100) {
            *error = QStringLiteral("invalid default_lot");
            return false;
        }
        subscription["default_lot"] = *lot;
    }
    if (body.contains("max_amount")) {
        const auto amount = TradeJson::number(body, "max_amount");
        // number() gives nothing both for null and for unusable input, so null is checked apart:
        // it clears the limit, while a text such as "abc" is refused. max_daily_trades follows the
        // same pattern, with whole numbers from 1 to 500.
        if (!body.at("max_amount").is_null() && (!amount || !(*amount > 0))) {
            *error = QStringLiteral("invalid max_amount");
            return false;
        }
        subscription["max_amount"] = amount ? Json(*amount) : Json(nullptr);
    }
    if (body.contains("max_daily_trades")) {
        const auto daily = TradeJson::integer(body, "max_daily_trades");
        if (!body.at("max_daily_trades").is_null() && (!daily || *daily < 1 || *daily > 500)) {
            *error = QStringLiteral("invalid max_daily_trades");
            return false;
        }
        subscription["max_daily_trades"] = daily ? Json(*daily) : Json(nullptr);
    }
    // Any text is stored as sent; _openFollowTrade() later treats everything but "real" as
    // simulated.
    if (const auto account = TradeJson::text(body, "follow_account_type"))
        subscription["follow_account_type"] = JsonText::toStd(*account);
    return true;
}

TradeAnswer SignalDesk::saveSubscription(qint64 userId, const Json &body)
{
    if (!body.is_object() || !body.contains("provider_id"))
        return TradeAnswer::fail(400, QStringLiteral("provider_id is required"));
    const QString provider = JsonText::textOf(body.at("provider_id"));
    const Json *signal = _signal(provider, "provider_id");
    if (!signal)
        return TradeAnswer::fail(404, QStringLiteral("provider not found"));
    Json &subscriptions = entryFor(_subscriptions, userId, Json::object());
    // Starts from the stored subscription if there is one, so preferences the body leaves out keep
    // their values.
    Json subscription =
        subscriptions.value(JsonText::toStd(provider), newSubscription(signal->at("provider_id")));
    QString error;
    if (!_applyPrefs(body, subscription, &error))
        return TradeAnswer::fail(400, error);
    // Stored before the trade is tried, so the preferences are kept even when no order can be
    // placed.
    subscriptions[JsonText::toStd(provider)] = subscription;
    _openFollowTrade(userId, subscription);
    return TradeAnswer::ok(subscription, 200, QStringLiteral("subscribed"));
}

TradeAnswer SignalDesk::updateAutoTrade(qint64 userId, const QString &providerId, const Json &body)
{
    Json &subscriptions = entryFor(_subscriptions, userId, Json::object());
    const std::string key = JsonText::toStd(providerId);
    if (!subscriptions.contains(key))
        return TradeAnswer::fail(404, QStringLiteral("no subscription for this provider"));
    Json subscription = subscriptions.at(key);
    QString error;
    // `error` is still empty only when the body is not an object, because _applyPrefs() names a
    // reason whenever it fails.
    if (!body.is_object() || !_applyPrefs(body, subscription, &error))
        return TradeAnswer::fail(400, error.isEmpty() ? QStringLiteral("invalid body") : error);
    subscriptions[key] = subscription;
    _openFollowTrade(userId, subscription);
    return TradeAnswer::ok(subscription, 200, QStringLiteral("preferences saved"));
}

TradeAnswer SignalDesk::unsubscribe(qint64 userId, const QString &providerId)
{
    Json &subscriptions = entryFor(_subscriptions, userId, Json::object());
    // erase() returns how many keys it removed, so 0 means there was no such subscription. The
    // followed signals and the follow trades remain.
    if (subscriptions.erase(JsonText::toStd(providerId)) == 0)
        return TradeAnswer::fail(404, QStringLiteral("no subscription for this provider"));
    return TradeAnswer::ok(nullptr, 200, QStringLiteral("unsubscribed"));
}

// Follow trades say "simulated" where the book says "demo"; this maps a trade to the account its
// order was placed on.
QString SignalDesk::_bookAccount(const Json &trade)
{
    return trade.value("account_type", "") == "real" ? QStringLiteral("real")
                                                     : QStringLiteral("demo");
}

// Opens at most one trade per provider at a time. It returns without telling the caller why when
// the subscription doesn't trade, a trade is already open, the symbol has no price or the book
// refuses.
void SignalDesk::_openFollowTrade(qint64 userId, const Json &subscription)
{
    if (!subscription.value("auto_trade", false) || !subscription.value("is_following", true))
        return;
    // Must come before the search for an open trade: one whose position has since closed in the
    // book would still read "open" here and block the new one.
    _followPositions(userId);
    const QString provider = JsonText::textOf(subscription.at("provider_id"));
    Json &trades = entryFor(_trades, userId, Json::array());
    for (const Json &trade : trades)
        if (JsonText::textOf(trade.at("provider_id")) == provider && trade.at("status") == "open")
            return;
    // Not checked for null, since subscriptions are created only for the provider of a published
    // signal and signals are never removed.
    const Json *signal = _signal(provider, "provider_id");
    const Json priced = _atMarket(*signal);
    if (!priced.contains("entry_price"))
        return;
    const std::string accountType =
        subscription.value("follow_account_type", "") == "real" ? "real" : "simulated";
    Json order{{"user_id", userId},
               {"account_type", accountType},
               {"symbol", signal->at("symbol")},
               {"side", signal->at("side")},
               {"order_type", "market"},
               {"lots", subscription.value("default_lot", 0.01)},
               {"price", priced.at("entry_price")},
               {"leverage", 100}};
    if (subscription.value("use_signal_sl_tp", false))
        for (const char *level : {"stop_loss", "take_profit"})
            if (priced.value(level, 0.0) > 0)
                order[level] = priced.at(level);
    const TradeAnswer placed = _book.createOrder(
        accountType == "real" ? QStringLiteral("real") : QStringLiteral("demo"), order);
    // A refused order (too little free margin) opens no follow trade.
    if (!placed.body.value("success", false))
        return;
    const Json &position = placed.body.at("data");
    const double entry = priced.at("entry_price").get<double>();
    const double filled = position.at("open_price").get<double>();
    const std::string now = JsonText::toStd(TradeJson::nowText());
    trades.push_back(Json{{"id", ++_lastTradeId},
                          {"order_id", position.at("id")},
                          {"provider_id", signal->at("provider_id")},
                          {"signal_id", signal->at("id")},
                          {"provider_name", signal->at("provider_name")},
                          {"symbol", signal->at("symbol")},
                          {"side", signal->at("side")},
                          {"lot", position.at("lots")},
                          {"entry_price", entry},
                          {"filled_price", filled},
                          {"slippage", std::round((filled - entry) * 1e5) / 1e5},
                          {"stop_loss", position.at("stop_loss")},
                          {"take_profit", position.at("take_profit")},
                          {"account_type", accountType},
                          {"status", "open"},
                          {"created_at", now},
                          {"fired_at", now}});
}

void SignalDesk::_followPositions(qint64 userId)
{
    const auto it = _trades.find(userId);
    if (it == _trades.end())
        return;
    // Settled before the positions are read, so that the copies below show the book after
    // settlement.
    _book.settle();
    for (Json &trade : it->second) {
        if (trade.at("status") != "open")
            continue;
        const auto position =
            _book.order(userId, _bookAccount(trade), JsonText::textOf(trade.at("order_id")));
        // A position the book doesn't return leaves the trade as it was last seen.
        if (!position)
            continue;
        for (const char *key : {"stop_loss", "take_profit", "profit"})
            trade[key] = position->at(key);
        if (position->at("status") == "open") {
            trade["lot"] = position->at("lots");
            trade["current_price"] = position->at("current_price");
        } else if (position->at("status") == "closed") {
            // Final, because later passes skip trades that aren't open. The lot keeps its last
            // value from while the position was open, and close_price takes the place of
            // current_price.
            trade["status"] = "closed";
            trade["close_price"] = position->at("close_price");
            trade["closed_at"] = position->at("closed_at");
            trade.erase("current_price");
        }
    }
}

TradeAnswer SignalDesk::followTrades(qint64 userId)
{
    _followPositions(userId);
    Json list = Json::array();
    // Trades are appended as they open, so walking backwards lists the newest first.
    if (const auto it = _trades.find(userId); it != _trades.end())
        for (auto trade = it->second.rbegin(); trade != it->second.rend(); ++trade)
            list.push_back(*trade);
    return TradeAnswer::ok(Json{{"trades", list}, {"total", list.size()}});
}

TradeAnswer SignalDesk::followStats(qint64 userId)
{
    _followPositions(userId);
    int open = 0, closed = 0, wins = 0;
    double profit = 0;
    if (const auto it = _trades.find(userId); it != _trades.end())
        for (const Json &trade : it->second) {
            // Open trades count towards the total profit too, but not towards the win rate.
            const double p = trade.value("profit", 0.0);
            profit += p;
            if (trade.at("status") == "open") {
                ++open;
            } else {
                ++closed;
                wins += p > 0 ? 1 : 0;
            }
        }
    return TradeAnswer::ok(
        Json{{"total", open + closed},
             {"open", open},
             {"closed", closed},
             {"total_profit", std::round(profit * 100) / 100},
             {"win_rate", closed > 0 ? std::round(wins * 1000.0 / closed) / 10 : 0.0}});
}

TradeAnswer SignalDesk::closeFollowTrade(qint64 userId, const QString &tradeId)
{
    // Synchronized first, so that a trade whose position already closed in the book is answered as
    // closed and not sent to it again.
    _followPositions(userId);
    Json &trades = entryFor(_trades, userId, Json::array());
    for (Json &trade : trades) {
        if (JsonText::textOf(trade.at("id")) != tradeId)
            continue;
        if (trade.at("status") != "open")
            return TradeAnswer::fail(400, QStringLiteral("the trade is already closed"));
        const TradeAnswer closed = _book.closeOrder(userId, _bookAccount(trade),
                                                    JsonText::textOf(trade.at("order_id")),
                                                    Json::object());
        if (!closed.body.value("success", false))
            return closed;
        // Copies the close price, time and profit into `trade`. The reference stays good because
        // _followPositions() changes trades in place and never adds or removes one.
        _followPositions(userId);
        return TradeAnswer::ok(trade, 200, QStringLiteral("trade closed"));
    }
    return TradeAnswer::fail(404, QStringLiteral("trade not found"));
}
