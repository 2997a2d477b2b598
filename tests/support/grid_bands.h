// A buy grid on EURUSD for the grid tests: four layers of 0.1 lots from `lower` to `upper`,
// `step` apart, and the stop line.
#pragma once

#include "services/automation/grid_session.h"

inline GridSession fourBuyLayers(double lower, double upper, double step, double stopLine)
{
    GridSession session;
    session.symbol = QStringLiteral("EURUSD");
    session.mode = GridMode::buy;
    session.lower = lower;
    session.upper = upper;
    session.step = step;
    session.layers = 4;
    session.lots = 0.1;
    session.stopLoss = stopLine;
    return session;
}
