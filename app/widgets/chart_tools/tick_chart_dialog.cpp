/*
 * Draws one symbol's short-interval chart and keeps it current. The constructor, the repeating
 * timer and the period chips all end in _load(), which waits for the gateway, stores the candles
 * and has the content built anew. _build() chooses the body from _loading and _candles, while the
 * header derives its price and change from the same candles, so the members have to be set before
 * each _rebuild().
 */
#include "widgets/chart_tools/tick_chart_dialog.h"

#include "services/trade/market_api_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "widgets/chart_tools/candle_sketch.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"
#include "widgets/chart_tools/market_data_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int tickChartBars = 60;
} // namespace

namespace tick_chart_dialog {
void showTickChartDialog(QWidget *context, const QString &symbol)
{
    (new TickChartDialog(context, symbol))->present();
}
} // namespace tick_chart_dialog

const QStringList &TickChartDialog::periods()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // These are display names; _load() maps them to gateway intervals.
    static const QStringList list{QStringLiteral("M1"), QStringLiteral("M5"), QStringLiteral("M15"),
                                  QStringLiteral("H1")};
    return list;
}

QString TickChartDialog::lastPriceText(const QString &period, const Json &candles)
{
    // back() needs an element, so an answer that is no array, or an empty one, ends here.
    if (!candles.is_array() || candles.empty())
        return QStringLiteral("--");
    return MarketDataText::periodPrice(period, MarketApiService::priceOf(candles.back(), "close"));
}

double TickChartDialog::changeOf(const Json &candles)
{
    if (!candles.is_array() || candles.empty())
        return 0;
    // The change spans the whole list, not the last candle: a first open of 1.1000 and a last
    // close of 1.1025 give 0.0025.
    return MarketApiService::priceOf(candles.back(), "close") -
           MarketApiService::priceOf(candles.front(), "open");
}

TickChartDialog::TickChartDialog(QWidget *context, QString symbol)
    : MarketDataDialog(context, QStringLiteral("tickChartDialog")), _symbol(std::move(symbol))
{
    // _loading starts true, so this shows the busy view until the first answer arrives.
    _rebuild();
    _refreshTimer.setInterval(15000);
    // A timed refresh leaves _loading alone, so the chart on show stays up until the new candles
    // replace it.
    _refreshTimer.callOnTimeout(this, [this] { _load(); });
    _refreshTimer.start();
    _load();
}

QCoro::Task<> TickChartDialog::_load()
{
    QPointer<TickChartDialog> self(this);
    // The answer belongs to the period it was asked for: once another one is selected it is
    // dropped, so that candles of one period never show under another's button.
    const QString period = _period;
    const Json answer = co_await MarketApiService::instance().getKline(
        _symbol, MarketApiService::periodToInterval(period), tickChartBars);
    // The dialog may be destroyed during the wait, so `self` is tested before any member is read.
    // Two requests for the same period both pass; the answer that arrives last stays.
    if (!self || period != _period)
        co_return;
    _candles = answer;
    _loading = false;
    _rebuild();
}

QWidget *TickChartDialog::_build()
{
    auto *content = new QWidget;
    content->setFixedSize(760, 440);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    column->addWidget(_header());
    column->addWidget(_periodRow());
    QWidget *body = nullptr;
    if (_loading) {
        // A single candle gets the note too, though the header still shows its price.
        body = busyView(300);
    } else if (_candles.size() >= 2) {
        body = new CandleSketchView(CandleSketches::tick, _candles);
        body->setObjectName(QStringLiteral("tickChart"));
    } else {
        body = centredNote(_t(QStringLiteral("no_data")), QStringLiteral("noData"));
    }
    body->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QHBoxLayout;
    frame->setContentsMargins(16, 8, 8, 0);
    frame->addWidget(body);
    column->addLayout(frame, 1);
    return content;
}

QWidget *TickChartDialog::_header()
{
    auto *header = new QWidget;
    QHBoxLayout *row =
        titleRow(header, _symbol + QStringLiteral("  ") + _t(QStringLiteral("tick_chart")));
    row->addStretch(1);
    const double change = changeOf(_candles);
    // No change counts as rising, so the "--" of an empty list is green as well.
    const QColor colour = change >= 0 ? Colors::green : Colors::red;
    QLabel *last = DialogParts::label(lastPriceText(_period, _candles), 15, colour, QFont::Bold);
    last->setObjectName(QStringLiteral("lastPrice"));
    row->addWidget(last);
    QLabel *delta = DialogParts::label(MarketDataText::signedChange(change), 13, colour);
    delta->setObjectName(QStringLiteral("change"));
    row->addWidget(delta);
    QPushButton *close = iconButton(QStringLiteral("✕"), QStringLiteral("closeIcon"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    return header;
}

QWidget *TickChartDialog::_periodRow()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(6);
    for (const QString &period : periods()) {
        QPushButton *button = chip(period, period == _period);
        button->setObjectName(QStringLiteral("period_") + period);
        connect(button, &QPushButton::clicked, this, [this, period] {
            // Also the period already selected: it fetches again. The timer keeps its rhythm.
            _period = period;
            // Set here rather than in _load(), which the timer shares, and before _rebuild(), so
            // that a tap brings up the busy view at once.
            _loading = true;
            _rebuild();
            _load();
        });
        row->addWidget(button);
    }
    row->addStretch(1);
    return bar;
}
