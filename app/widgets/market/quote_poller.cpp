/*
 * Drives the quote rows through one coroutine, poll(), which the repeating timer starts and which
 * leads through the merge to _apply() and from there to _publish(). A flag lets one poll run at a
 * time, and the rows are replaced in _apply() alone. Flashes end together when the single-shot
 * timer fires, while the last directions stay.
 */
#include "widgets/market/quote_poller.h"

#include "base/app_globals.h"
#include "base/diagnostics.h"
#include "services/session/quote_hub.h"

#include <QPointer>

QuotePoller::QuotePoller(Requests requests, QObject *parent)
    : QObject(parent), _requests(std::move(requests))
{
    _pollTimer.setInterval(kQuotePollMs);
    _pollTimer.callOnTimeout(this, [this] { poll(); });
    _flashTimer.setSingleShot(true);
    _flashTimer.setInterval(1200);
    _flashTimer.callOnTimeout(this, [this] {
        _bidFlash.clear();
        _askFlash.clear();
        emit changed();
    });
}

void QuotePoller::start()
{
    QuoteHub::instance().setListPolling(this, true);
    poll();
    _pollTimer.start();
}

void QuotePoller::stop()
{
    _pollTimer.stop();
    QuoteHub::instance().setListPolling(this, false);
}

void QuotePoller::setIntervalsForTests(int pollMs, int flashMs)
{
    _pollTimer.setInterval(pollMs);
    _flashTimer.setInterval(flashMs);
}

QCoro::Task<> QuotePoller::poll()
{
    if (_polling)
        co_return;
    _polling = true;
    QPointer<QuotePoller> self(this);
    // (No co_await inside a conditional expression: GCC 12 miscompiles that.)
    Json products = Json::array();
    if (_requests.products)
        products = co_await _requests.products();
    // The poller may have been destroyed during the wait, so no member is touched before this
    // check; the same holds after the price request.
    if (!self)
        co_return;
    std::optional<Json> prices;
    if (_requests.prices)
        prices = co_await _requests.prices();
    if (!self)
        co_return;
    // Cleared once both answers are in, so a timer tick during either wait returns at the top.
    _polling = false;

    // The merge runs on what arrived; a failed price map leaves every row's prices as they were.
    const QuoteMerge merge = mergeQuotes(_rows, products, prices.value_or(Json::object()));
    _logSkipped(merge.skipped);
    const bool failed = !prices.has_value();
    priceFetchFailed = failed;
    if (!failed)
        lastPriceUpdate = QDateTime::currentDateTime();
    if (merge.changed)
        _apply(merge);
    emit pollFinished(failed);
}

void QuotePoller::_apply(const QuoteMerge &merge)
{
    _rows = merge.rows;
    // The flash map is emptied when the flash ends, while the direction map keeps the last move
    // for later reads.
    for (auto it = merge.bidMoves.begin(); it != merge.bidMoves.end(); ++it) {
        _bidFlash.insert(it.key(), it.value());
        _bidDirection.insert(it.key(), it.value());
    }
    for (auto it = merge.askMoves.begin(); it != merge.askMoves.end(); ++it) {
        _askFlash.insert(it.key(), it.value());
        _askDirection.insert(it.key(), it.value());
    }
    // Starting a running timer begins its period anew, so a flash still showing lasts until the
    // newest one ends.
    if (merge.moved && (!_bidFlash.isEmpty() || !_askFlash.isEmpty()))
        _flashTimer.start();
    emit changed();
    _publish();
}

void QuotePoller::_publish() const
{
    const auto [bids, asks] = quoteBatch(_rows);
    if (!bids.isEmpty())
        QuoteHub::instance().dispatch(bids, asks); // its receivers' failures stay their own
}

void QuotePoller::_logSkipped(const QStringList &skipped)
{
    for (const QString &entry : skipped) {
        if (_loggedSkips.contains(entry))
            continue;
        _loggedSkips.insert(entry);
        Diagnostics::debugLine(QStringLiteral("MarketWatch"), QStringLiteral("skipped ") + entry);
    }
}
