// Shorter waits for the tests of unknown outcomes, as long as it lives: an answer past these
// limits is one the terminal stopped waiting for, and a look-up that could not read the account
// tries again soon.
#pragma once

#include "services/session/order_doubts.h"
#include "services/trade/trade_api_service.h"

#include <chrono>

class ShortWaits {
public:
    ShortWaits() : _limits(TradeApiService::instance().limits()), _retry(OrderDoubts::retryInterval)
    {
        using namespace std::chrono_literals;
        HttpLimits shorter = _limits;
        shorter.connect = 1000ms;
        shorter.headers = 1500ms;
        TradeApiService::instance().setLimits(shorter);
        OrderDoubts::retryInterval = 100ms;
    }
    ~ShortWaits()
    {
        TradeApiService::instance().setLimits(_limits);
        OrderDoubts::retryInterval = _retry;
    }
    ShortWaits(const ShortWaits &) = delete;
    ShortWaits &operator=(const ShortWaits &) = delete;

private:
    HttpLimits _limits;
    std::chrono::milliseconds _retry;
};
