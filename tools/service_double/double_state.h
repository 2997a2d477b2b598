// The double's shared state: the simulated market, the fault modes set by tests and the log of
// the requests it answered. Route areas read and change it; users and orders join it as their
// routes are added.
#pragma once

#include "auth_book.h"
#include "fault_table.h"
#include "quote_book.h"
#include "request_log.h"
#include "trading_state.h"

class DoubleState {
public:
    explicit DoubleState(quint32 seed)
        : market(seed),
          trading([this](const QString &symbol) { return TradingState::quoteFrom(market, symbol); })
    {
    }

    QuoteBook market;
    FaultTable faults;
    RequestLog requests;
    TradingState trading;
    AuthBook auth;
};
