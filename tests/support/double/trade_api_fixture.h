// The trade operations' test bench: a service double whose trading state, faults and request log
// are reset before each test, a login of the double's user "trader" (id 1001), and two trade
// clients pointed at it, with the account prefix on and off.
#pragma once

#include "services/trade/trade_api_service.h"

#include "async_wait.h"
#include "service_double.h"
#include "test_env.h"

#include <QTest>

#include <memory>

class TradeApiFixture {
public:
    bool start(); // in initTestCase
    bool reset(); // in init

    ServiceDouble &service() { return *_double; }
    // The token the double issued at start, and its user.
    const QString &token() const { return _token; }
    static constexpr qint64 userId = 1001;
    const TradeApiService &prefixed() const { return *_prefixed; }
    const TradeApiService &bare() const { return *_bare; }

    // The newest request the double answered, or null.
    Json lastRequest();
    // Fixes a symbol's bid and ask on the double until the next reset.
    bool setPrice(const QString &symbol, double bid, double ask);

private:
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<TradeApiService> _prefixed;
    std::unique_ptr<TradeApiService> _bare;
    QString _token;
};

// The operation's answer; a failure of the test when it did not end in time.
template <typename T> T awaited(QCoro::Task<T> task)
{
    auto answer = waitWithin(std::move(task));
    if (!answer) {
        QTest::qFail("the operation did not end in time", __FILE__, __LINE__);
        return T();
    }
    return std::move(*answer);
}

// The text form of a member, "" when absent.
QString textAt(const Json &object, const char *key);

// A market order of 0.1 lots of EURUSD, as the order dialog sends it; `accountType` none leaves the
// key out.
Json marketOrderBody(qint64 userId, std::optional<const char *> accountType);
