// The quote hub: hands each quote batch of the quote list to the price-alert checker and to every
// order engine that joined it. Each receiver is called on its own, so an error in one never keeps
// the batch from the others.
#pragma once

#include "services/account/terminal_hooks.h"

#include <QString>

#include <functional>
#include <vector>

class QuoteHub {
public:
    using Receiver = std::function<void(const PriceMap &bids, const PriceMap &asks)>;

    // The process-wide hub; the price-alert checker is its first receiver.
    static QuoteHub &instance();

    // Appends a receiver (an order engine); `name` appears in the debug line of its failures.
    // Adding a name again replaces that receiver in place.
    void join(const QString &name, Receiver receiver);
    void leave(const QString &name);

    // Calls every receiver in order with the batch; what one throws is written to the debug
    // output and the next one still runs.
    void dispatch(const PriceMap &bids, const PriceMap &asks) const;

    QStringList names() const;

private:
    struct Entry {
        QString name;
        Receiver receiver;
    };
    std::vector<Entry> _receivers;
};
