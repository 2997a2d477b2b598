// The trade tab against the service double: a terminal panel shown once its first poll of the
// orders reached the double, an order placed on the double, and a click on a row's action.
#pragma once

#include "services/session/shell_session.h"
#include "widgets/terminal/terminal_panel.h"

#include "service_double.h"

#include <memory>

class LanguageService;

// Null when the panel did not show or its first poll did not reach the double (the double's
// request log is cleared first).
std::unique_ptr<TerminalPanel> shownTerminalPanel(ServiceDouble &service, ShellSession &session,
                                                  LanguageService &language);
// The order's API id on the double, empty when it was not placed; on the demo account of the
// double's trader, under `token`.
QString placeOnDouble(const QString &token, const char *symbol, double lots = 0.1,
                      const char *type = "market", double price = 0,
                      const char *timeInForce = nullptr);
// Clicks the `action` of the trade tab's `row`.
void clickTradeAction(TerminalPanel &panel, int row, const QString &action);
