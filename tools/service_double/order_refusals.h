// Refusals a test arranges for the order routes: the service says no and changes nothing (a fault
// mode only replaces the answer of a change that was made).
#pragma once

#include "trade_answer.h"

#include <QString>

#include <optional>
#include <vector>

class OrderRefusals {
public:
    // `action` is "create", "close", "modify" or "cancel"; an empty `orderId` refuses that action
    // for any order. `count` requests are refused (0 or less: every one until cleared).
    void add(const QString &action, const QString &orderId, int status, const QString &error,
             int count);
    // The refusal of this request, used up by one; none when the book should act.
    std::optional<TradeAnswer> take(const QString &action, const QString &orderId);
    void clear() { _entries.clear(); }

private:
    struct Entry {
        QString action;
        QString orderId;
        int status;
        QString error;
        int left; // 0: without end
    };
    std::vector<Entry> _entries;
};
