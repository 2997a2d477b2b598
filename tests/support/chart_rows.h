// Candle rows as the gateway answers them, for chart tests: `count` bars `step` seconds apart,
// oldest first, the newest in the bucket of `nowMs`, each bar spread around the close
// `closeOf(index)` gives.
#pragma once

#include "base/json.h"

#include <QtGlobal>

template <class CloseOf> Json barRows(qint64 nowMs, int count, qint64 step, CloseOf closeOf)
{
    const qint64 newest = nowMs / 1000 / step * step;
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        const double close = closeOf(i);
        list.push_back(Json{{"time", newest - (count - 1 - i) * step},
                            {"open", close - 0.0002},
                            {"high", close + 0.0004},
                            {"low", close - 0.0005},
                            {"close", close}});
    }
    return list;
}

// M15 bars.
template <class CloseOf> Json m15Rows(qint64 nowMs, int count, CloseOf closeOf)
{
    return barRows(nowMs, count, 900, closeOf);
}
