// Where the chart area's bars, quotes and stored workspace come from, and how often it asks: the
// market-data gateway and the chart state store in the program, stand-ins in tests.
#pragma once

#include "base/json.h"
#include "services/trade/market_api_service.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

struct ChartFeed {
    // A candle page ending at `endTime` (none: the newest bars). Each answer carries its own
    // empty/failed status.
    std::function<QCoro::Task<KlinePage>(QString symbol, std::optional<qint64> endTime,
                                         QString interval, int count)>
        klinePage;
    // The quote map of one symbol, or none when the poll failed.
    std::function<QCoro::Task<std::optional<Json>>(QString symbol)> quote;

    // The gateway through the one market-data client.
    static ChartFeed gateway();
};

// The chart state file. Until `load` has answered, whatever its outcome, no save is written, so
// that the defaults never overwrite the user's saved tabs and drawings.
struct ChartAutoStore {
    // The stored state map; none when there is none or it could not be read.
    std::function<QCoro::Task<std::optional<Json>>()> load;
    // Asks for the state to be written; saves asked for in a burst may become one write.
    std::function<void(Json state)> save;
    // Writes a save still waiting, at once: the chart area is going away.
    std::function<void()> flush;

    // chart_state.json in the ZOLN folder (`path` empty), or the file at `path`.
    static ChartAutoStore stateFile(const QString &path = {});
};

struct ChartTimings {
    std::chrono::milliseconds quotePoll{5000};    // the quote poll of the active tab
    std::chrono::milliseconds refetchDelay{2000}; // an automatic re-fetch waits this long
    std::function<qint64()> nowMs;                // epoch milliseconds; the system clock when empty
};
