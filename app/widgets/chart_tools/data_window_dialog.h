// The data window: the last 50 candles of one symbol and chart period, newest first, refreshed
// every 30 s while it is open.
#pragma once

#include "base/json.h"
#include "widgets/chart_tools/market_data_dialog.h"

#include <QTimer>

#include <qcoro/qcorotask.h>

#include <optional>

class DataWindowDialog : public MarketDataDialog {
    Q_OBJECT
public:
    DataWindowDialog(QWidget *context, QString symbol, QString period);

    const Json &candles() const { return _candles; } // newest first
    bool loading() const { return _loading; }
    std::optional<QString> errorText() const { return _error; }

private:
    QWidget *_build() override;
    QWidget *_table() const;
    QCoro::Task<> _load();
    void _refresh();
    QString _fmt(double value) const;

    QString _symbol;
    QString _period;
    int _digits;
    Json _candles = Json::array();
    bool _loading = true;
    QTimer _refreshTimer;
    std::optional<QString> _error;
};
