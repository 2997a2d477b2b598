// Decides when a price alert is reached: holds the alert list the terminal hands over after each
// fetch and checks every quote batch against it. Never talks to the service.
#pragma once

#include "base/json.h"
#include "services/account/terminal_hooks.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class AlertChecker {
public:
    // An alert sync entry: {"id", "symbol" (upper case), "target" (double), "direction"}.
    using Entry = Json;
    using Bids = PriceMap;

    static AlertChecker &instance();

    // `playSound` defaults to the system alert sound.
    explicit AlertChecker(std::function<void()> playSound = {});

    // The alerts of one fetch. std::nullopt means the fetch failed: the list and the states stay
    // as they were, so a passing failure does not make met alerts fire again. An empty list means
    // the user has no alerts.
    void syncAlerts(const std::optional<std::vector<Entry>> &entries);

    // One quote batch: symbols (upper case) to bids. Hook failures are written to the debug
    // output and never leave here, so the quote hub's other receivers always get the batch.
    void onQuotes(const Bids &bids) noexcept;

    // "<id or symbol>_<target>": alerts with the same id and target share one state.
    static QString alertKey(const Entry &entry);

    const std::vector<Entry> &alerts() const { return _alerts; }

    // Hooks, set once by the main window. No sound hook counts as "play".
    std::function<bool()> soundEnabled;
    std::function<void(const Entry &entry, double price)> onTriggered;

private:
    void _fire(const Entry &entry, double price);

    std::function<void()> _playSound;
    std::vector<Entry> _alerts;
    QHash<QString, bool> _met; // per alert key: condition met at the last check with a price
};
