// The grid engine's tests on the service double: before each test the double is reset with
// EURUSD at 1.1000 / 1.1002, and a fresh engine is wired to the trade client, signed in as the
// double's trader on the real account "R-1001". The look-ups read what the service holds.
#pragma once

#include "services/account/login_snapshot.h"
#include "services/automation/grid_engine.h"

#include "test_env.h"
#include "trade_api_fixture.h"

#include <QObject>
#include <QStringList>

#include <memory>

class GridOnDoubleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
    static constexpr qint64 userId = 1001;

    LoginSnapshot loginOf(const char *accountNumber, bool demo) const;
    QString startedId();
    Json serviceOrders(const char *type);
    GridLayer layerOf(int index) { return _engine->byId(_id)->gridLayers.at(index); }
    int creates() { return _fixture.service().requestCount("POST", "/api/v1/real/orders"); }
    int pendingAt(double price);

    TradeApiFixture _fixture;
    QString _token;
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<GridEngine> _engine;
    LoginSnapshot _login;
    QStringList _cloudErrors;
    QString _id;
};
