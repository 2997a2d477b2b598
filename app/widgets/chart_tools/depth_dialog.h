// The depth view of one symbol: five bid and five ask levels built one point apart from the
// current quote, the spread in points and the time of the last answer, refreshed every 5 s. It is
// built once; an answer changes its texts in place, so the user's focus stays where it was.
#pragma once

#include "widgets/chart_tools/market_data_dialog.h"
#include "widgets/chart_tools/market_data_text.h"

#include <QTimer>

#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <optional>

class QStackedWidget;

class DepthDialog : public MarketDataDialog {
    Q_OBJECT
public:
    DepthDialog(QWidget *context, QString symbol);

    bool loading() const { return _loading; }
    std::optional<QString> errorText() const;
    const DepthBook::Quote &quote() const { return _quote; }
    QString updateTime() const { return _updateTime; }

    // The period of the refresh.
    static inline std::chrono::milliseconds refreshInterval{5000};

private:
    // One level: its price and volume.
    struct LevelLabels {
        QLabel *price = nullptr;
        QLabel *volume = nullptr;
    };

    QWidget *_build() override;
    void _retranslate() override;
    QWidget *_levels();
    // The texts of the state, in the widgets made once.
    void _show();
    QCoro::Task<> _load();

    QString _symbol;
    int _digits;
    DepthBook::Quote _quote;
    bool _loading = true;
    std::optional<QString> _errorKey; // "depth_data_error" or "depth_incomplete"
    QTimer _refreshTimer;
    QString _updateTime;

    QLabel *_title = nullptr;
    QStackedWidget *_body = nullptr;
    QWidget *_busy = nullptr;
    QWidget *_errorPage = nullptr;
    QLabel *_error = nullptr;
    QWidget *_levelsPage = nullptr;
    QLabel *_bidsTitle = nullptr;
    QLabel *_asksTitle = nullptr;
    std::array<QLabel *, 2> _priceLots{};
    std::array<LevelLabels, DepthBook::kLevels> _bids{};
    std::array<LevelLabels, DepthBook::kLevels> _asks{};
    QLabel *_spreadTitle = nullptr;
    QLabel *_spread = nullptr;
    QLabel *_updated = nullptr;
    QPushButton *_close = nullptr;
};
