// The depth view of one symbol: five bid and five ask levels built one point apart from the
// current quote, the spread in points and the time of the last answer, refreshed every 5 s.
#pragma once

#include "widgets/chart_tools/market_data_dialog.h"
#include "widgets/chart_tools/market_data_text.h"

#include <QTimer>

#include <qcoro/qcorotask.h>

#include <optional>

class DepthDialog : public MarketDataDialog {
    Q_OBJECT
public:
    DepthDialog(QWidget *context, QString symbol);

    bool loading() const { return _loading; }
    std::optional<QString> errorText() const { return _error; }
    const DepthBook::Quote &quote() const { return _quote; }
    QString updateTime() const { return _updateTime; }

private:
    QWidget *_build() override;
    QWidget *_levels() const;
    QCoro::Task<> _load();

    QString _symbol;
    int _digits;
    DepthBook::Quote _quote;
    bool _loading = true;
    std::optional<QString> _error;
    QTimer _refreshTimer;
    QString _updateTime;
};
