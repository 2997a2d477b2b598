/*
 * Fans each quote batch out to a list of named receivers, with the price-alert checker joined
 * while the shared hub is being built. join and leave edit the list, and dispatch walks a copy of
 * it with a try block around each call. The list has no lock, so calls from several threads must
 * not overlap.
 */
#include "widgets/terminal/quote_hub.h"

#include "base/diagnostics.h"
#include "services/account/alert_checker.h"

#include <QStringList>

#include <exception>

QuoteHub &QuoteHub::instance()
{
    // The lambda runs once, at the first call, so the alert checker is in place before an engine
    // can join.
    static QuoteHub hub = [] {
        QuoteHub made;
        made.join(QStringLiteral("alerts"), [](const PriceMap &bids, const PriceMap &) {
            AlertChecker::instance().onQuotes(bids);
        });
        return made;
    }();
    return hub;
}

void QuoteHub::join(const QString &name, Receiver receiver)
{
    // Overwriting a known name here keeps names unique, so leave removes at most one entry.
    for (Entry &entry : _receivers)
        if (entry.name == name) {
            entry.receiver = std::move(receiver);
            return;
        }
    _receivers.push_back(Entry{name, std::move(receiver)});
}

void QuoteHub::leave(const QString &name)
{
    std::erase_if(_receivers, [&name](const Entry &entry) { return entry.name == name; });
}

void QuoteHub::dispatch(const PriceMap &bids, const PriceMap &asks) const
{
    // A copy: a receiver that joins or leaves while the batch runs changes the next batch only.
    const std::vector<Entry> receivers = _receivers;
    for (const Entry &entry : receivers) {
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

QStringList QuoteHub::names() const
{
    QStringList list;
    for (const Entry &entry : _receivers)
        list << entry.name;
    return list;
}
