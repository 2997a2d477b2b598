// Four small candle charts of one symbol (M1, M5, M15, H1) with their last close; tapping one
// hands its period to the opener and closes the dialog. Fetched once, one period after another.
#pragma once

#include "base/json.h"
#include "widgets/chart_tools/market_data_dialog.h"

#include <QMap>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class MultiTimeframeDialog : public MarketDataDialog {
    Q_OBJECT
public:
    MultiTimeframeDialog(QWidget *context, QString symbol,
                         std::function<void(const QString &period)> onPeriod);

    static const QStringList &periods();

    bool loading() const { return _loading; }
    const QMap<QString, Json> &candlesByPeriod() const { return _candlesByPeriod; }

private:
    QWidget *_build() override;
    QWidget *_card(const QString &period);
    QCoro::Task<> _loadAll();

    QString _symbol;
    std::function<void(const QString &)> _onPeriod;
    QMap<QString, Json> _candlesByPeriod;
    bool _loading = true;
};
