// The candle history of one symbol: its last 50 candles for one of five intervals, fetched when
// the dialog opens and whenever an interval is chosen.
#pragma once

#include "base/json.h"
#include "widgets/chart_tools/market_data_dialog.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class TickHistoryDialog : public MarketDataDialog {
    Q_OBJECT
public:
    TickHistoryDialog(QWidget *context, QString symbol);

    // The intervals offered, sent to the gateway as they are written.
    static const QStringList &intervals();

    QString interval() const { return _interval; }
    const Json &candles() const { return _candles; }
    bool loading() const { return _loading; }
    std::optional<QString> errorText() const { return _error; }

private:
    QWidget *_build() override;
    QWidget *_intervalRow();
    QWidget *_list() const;
    QCoro::Task<> _load();

    QString _symbol;
    int _digits;
    Json _candles = Json::array();
    bool _loading = true;
    std::optional<QString> _error;
    QString _interval = QStringLiteral("1m");
};
