/*
 * Collects price batches and hands them to named receivers. A timer tick runs pollWatched(), which
 * gathers the receivers' symbols, awaits the price request, cuts the answer down with
 * watchedBatch() and calls dispatch(); a batch from elsewhere goes to dispatch() directly. Owners
 * and list pollers are held as guarded pointers, so a destroyed one stops counting without a call
 * and its stale entry is cleared later. Nothing here is locked, so calls belong on one thread.
 */
#include "services/session/quote_hub.h"

#include "base/diagnostics.h"
#include "services/trade/market_api_service.h"

#include <algorithm>
#include <exception>

QuoteHub &QuoteHub::instance()
{
    // Never destroyed: the engines it feeds live as long as the process.
    static auto *hub = new QuoteHub;
    return *hub;
}

QuoteHub::QuoteHub(QObject *parent) : QObject(parent)
{
    _watchTimer.setInterval(kQuotePollMs);
    // The task is dropped on purpose: a QCoro task starts at once and runs on without being
    // awaited. A request slower than the interval therefore meets later ticks, which _watchPolling
    // turns away.
    _watchTimer.callOnTimeout(this, [this] { pollWatched(); });
}

// ---- Receivers ----

QuoteHub::Entry *QuoteHub::_find(const QString &name)
{
    // The result points into the vector, so it is valid only until an entry is added or erased.
    for (Entry &entry : _receivers)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

bool QuoteHub::_live(const Entry &entry)
{
    if (!entry.owned)
        return true;
    return std::any_of(entry.owners.begin(), entry.owners.end(),
                       [](const QPointer<QObject> &owner) { return !owner.isNull(); });
}

void QuoteHub::join(const QString &name, Receiver receiver, Watch watch)
{
    if (Entry *entry = _find(name)) {
        // Overwriting in place keeps the receiver's turn in the call order. A name that owners
        // held becomes permanent here, because its owners are forgotten.
        entry->receiver = std::move(receiver);
        entry->watch = std::move(watch);
        entry->owned = false;
        entry->owners.clear();
        return;
    }
    _receivers.push_back(Entry{name, std::move(receiver), std::move(watch), false, {}});
}

void QuoteHub::join(const QString &name, QObject *owner, Receiver receiver)
{
    Entry *entry = _find(name);
    if (!entry) {
        _receivers.push_back(Entry{name, {}, {}, true, {}});
        entry = &_receivers.back();
    }
    entry->receiver = std::move(receiver);
    // Removing this owner before adding it again keeps it in the list once, so a single leave() is
    // enough however often it joined.
    std::erase_if(entry->owners, [owner](const QPointer<QObject> &held) {
        return held.isNull() || held.data() == owner;
    });
    entry->owners.emplace_back(owner);
}

void QuoteHub::leave(const QString &name, const QObject *owner)
{
    Entry *entry = _find(name);
    if (!entry)
        return;
    // With owners A and B, A's call leaves the entry standing and B's removes it. A name joined
    // for good has no owners to count, so it goes at once even when an owner is given.
    if (owner && entry->owned) {
        std::erase_if(entry->owners, [owner](const QPointer<QObject> &held) {
            return held.isNull() || held.data() == owner;
        });
        if (!entry->owners.empty())
            return;
    }
    std::erase_if(_receivers, [&name](const Entry &held) { return held.name == name; });
}

QStringList QuoteHub::names() const
{
    QStringList list;
    for (const Entry &entry : _receivers)
        if (_live(entry))
            list << entry.name;
    return list;
}

void QuoteHub::dispatch(const PriceMap &bids, const PriceMap &asks) const
{
    // A copy: a receiver that joins or leaves while the batch runs changes the next batch only.
    const std::vector<Entry> receivers = _receivers;
    for (const Entry &entry : receivers) {
        // Owners are checked just before the call, so one destroyed by an earlier receiver of this
        // same batch is noticed.
        if (!_live(entry) || !entry.receiver)
            continue;
        try {
            entry.receiver(bids, asks);
        } catch (const std::exception &error) {
            Diagnostics::debugLine(QStringLiteral("QuoteHub"), entry.name +
                                                                   QStringLiteral(" failed: ") +
                                                                   QString::fromUtf8(error.what()));
        } catch (...) {
            Diagnostics::debugLine(QStringLiteral("QuoteHub"),
                                   entry.name + QStringLiteral(" failed"));
        }
    }
}

// ---- Where the batches come from ----

void QuoteHub::setListPolling(QObject *poller, bool running)
{
    // The poller is taken out first in both cases, so reporting a start twice still counts it once
    // and one stop ends it.
    std::erase_if(_listPollers, [poller](const QPointer<QObject> &held) {
        return held.isNull() || held.data() == poller;
    });
    if (running)
        _listPollers.emplace_back(poller);
}

bool QuoteHub::listPolling() const
{
    return std::any_of(_listPollers.begin(), _listPollers.end(),
                       [](const QPointer<QObject> &poller) { return !poller.isNull(); });
}

QStringList QuoteHub::watchedSymbols() const
{
    QStringList symbols;
    for (const Entry &entry : _receivers)
        if (_live(entry) && entry.watch)
            for (const QString &symbol : entry.watch())
                if (!symbol.isEmpty())
                    symbols << symbol.toUpper();
    // Works only because the names are already in upper case: "eurusd" and "EURUSD" merge into
    // one.
    symbols.removeDuplicates();
    symbols.sort();
    return symbols;
}

void QuoteHub::startWatchPoll(PriceRequest request)
{
    _request = std::move(request);
    // The first poll comes one full interval later, and starting again while the timer runs begins
    // the interval anew.
    _watchTimer.start();
}

void QuoteHub::stopWatchPoll()
{
    // A request already under way is not cancelled: pollWatched() holds its own copy, and its
    // batch still goes out.
    _watchTimer.stop();
    _request = {};
}

QCoro::Task<> QuoteHub::pollWatched()
{
    if (_watchPolling || listPolling() || !_request)
        co_return;
    // Fixed before the wait, so a symbol that becomes watched while the request runs is first
    // served by the next poll.
    const QStringList symbols = watchedSymbols();
    if (symbols.isEmpty())
        co_return;
    _watchPolling = true;
    const PriceRequest request = _request; // kept alive until the answer has come
    QPointer<QuoteHub> self(this);
    const std::optional<Json> prices = co_await request();
    // The hub may have been destroyed during the wait, so no member may be touched before this
    // test.
    if (!self)
        co_return;
    _watchPolling = false;
    if (prices) {
        const auto [bids, asks] = watchedBatch(*prices, symbols);
        // Bids decide: an answer with asks alone sends no batch, though the poll still reports its
        // end.
        if (!bids.isEmpty())
            dispatch(bids, asks);
    }
    emit watchPollFinished();
}

std::pair<PriceMap, PriceMap> watchedBatch(const Json &prices, const QStringList &symbols)
{
    PriceMap bids, asks;
    if (!prices.is_object())
        return {bids, asks};
    for (const QString &symbol : symbols) {
        const auto quote = prices.find(JsonText::toStd(symbol));
        if (quote == prices.end() || !quote->is_object())
            continue;
        // Each side is judged alone: a bid of 1.085 with an ask of 0 puts the symbol into the bids
        // only, so receivers cannot count on both maps having the same keys.
        if (const double bid = MarketApiService::priceOf(*quote, "bid"); bid > 0)
            bids.insert(symbol, bid);
        if (const double ask = MarketApiService::priceOf(*quote, "ask"); ask > 0)
            asks.insert(symbol, ask);
    }
    return {bids, asks};
}
