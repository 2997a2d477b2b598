// The short-interval chart: the last 60 candles of one symbol for M1, M5, M15 or H1, with the
// last price and its change over the shown candles, refreshed every 15 s.
#pragma once

#include "base/json.h"
#include "widgets/chart_tools/market_data_dialog.h"

#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

class TickChartDialog : public MarketDataDialog {
    Q_OBJECT
public:
    TickChartDialog(QWidget *context, QString symbol);

    static const QStringList &periods();

    QString period() const { return _period; }
    const Json &candles() const { return _candles; }
    bool loading() const { return _loading; }

    // The header's texts for a candle list: the last close with the period's decimals ("--"
    // without candles) and its change from the first open.
    static QString lastPriceText(const QString &period, const Json &candles);
    static double changeOf(const Json &candles);

private:
    QWidget *_build() override;
    QWidget *_header();
    QWidget *_periodRow();
    QCoro::Task<> _load();

    QString _symbol;
    QString _period = QStringLiteral("M1");
    Json _candles = Json::array();
    bool _loading = true;
    QTimer _refreshTimer;
};
