/*
 * Shows the latest candles of one symbol and period as a table and replaces the whole content
 * whenever its state changes. _load awaits the market service, stores either the candles or an
 * error text, and then calls _rebuild. _build reads that state and picks exactly one body: the
 * busy view while _loading, the error view while _error is set, otherwise the table. The timer
 * reloads quietly behind the body on display, while the refresh button goes through _refresh and
 * brings the busy view back first.
 */
#include "widgets/chart_tools/data_window_dialog.h"

#include "services/account/timezone_utils.h"
#include "services/trade/market_api_service.h"
#include "services/trade/zoln_symbols.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"
#include "widgets/chart_tools/market_data_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int dataWindowBars = 50;
// tableRow indexes this by cell position, so a row may hold at most five cells. The widths add up
// to 442, plus 16 of row margins makes 458, which leaves 22 of the 480 wide body for the vertical
// scroll bar.
constexpr int kColumnWidths[] = {130, 78, 78, 78, 78};

// Header and candle rows share this function so that their columns line up. A cell without an
// entry in `colours` gets an invalid QColor from value(); the header passes an empty list.
QWidget *tableRow(const QStringList &cells, const QList<QColor> &colours, bool header)
{
    auto *row = new QWidget;
    row->setObjectName(header ? QStringLiteral("headerRow") : QStringLiteral("candleRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(0);
    for (int i = 0; i < cells.size(); ++i) {
        QLabel *cell = DialogParts::label(cells[i], 12, colours.value(i),
                                          header ? QFont::DemiBold : QFont::Normal);
        cell->setFixedWidth(kColumnWidths[i]);
        cell->setAlignment(i == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                  : Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(cell);
    }
    layout->addStretch(1);
    return row;
}

} // namespace

namespace data_window_dialog {
void showDataWindowDialog(QWidget *context, const QString &symbol, const QString &period)
{
    (new DataWindowDialog(context, symbol, period))->present();
}
} // namespace data_window_dialog

// _digits is computed from _symbol, not from the parameter, which has been moved from by then;
// this relies on _symbol being declared before _digits.
DataWindowDialog::DataWindowDialog(QWidget *context, QString symbol, QString period)
    : MarketDataDialog(context, QStringLiteral("dataWindowDialog")), _symbol(std::move(symbol)),
      _period(std::move(period)), _digits(int(ZolnSymbols::digits(_symbol)))
{
    _rebuild();
    _refreshTimer.setInterval(30000);
    // A tick leaves _loading alone, so the old table or error stays on display until the answer is
    // in.
    _refreshTimer.callOnTimeout(this, [this] {
        if (isVisible())
            _load();
    });
    _refreshTimer.start();
    // The timer first fires after 30 s, so the first load is started by hand.
    _load();
}

QString DataWindowDialog::_fmt(double value) const
{
    return MarketDataText::fixed(value, _digits);
}

void DataWindowDialog::_refresh()
{
    _loading = true;
    _error.reset();
    _rebuild();
    _load();
}

QCoro::Task<> DataWindowDialog::_load()
{
    // The dialog can be destroyed while the request is under way; after the co_await no member may
    // be touched before this pointer has been checked.
    QPointer<DataWindowDialog> self(this);
    const QString interval = MarketApiService::periodToInterval(_period);
    const Json answer =
        co_await MarketApiService::instance().getKline(_symbol, interval, dataWindowBars);
    if (!self)
        co_return;
    _loading = false;
    // An answer without elements counts as a failure. The earlier candles stay in _candles, but
    // the error view hides them until a load succeeds.
    if (answer.empty()) {
        _error = _t(QStringLiteral("kline_data_error"));
    } else {
        _candles = Json::array();
        // Walking backwards puts the last element first: c1, c2, c3 becomes c3, c2, c1.
        for (auto it = answer.rbegin(); it != answer.rend(); ++it)
            _candles.push_back(*it);
        _error.reset();
    }
    _rebuild();
}

QWidget *DataWindowDialog::_build()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString title = _t(QStringLiteral("data_window")) + QStringLiteral(" — ") + _symbol +
                          QLatin1Char(' ') + _period + QLatin1Char('(') + QString::number(_digits) +
                          _t(QStringLiteral("digits")) + QLatin1Char(')');
    QWidget *bar = DialogParts::titleBar(QStringLiteral("▦"), title);
    QPushButton *refresh = iconButton(QStringLiteral("⟳"), QStringLiteral("refreshButton"));
    refresh->setToolTip(_t(QStringLiteral("refresh")));
    connect(refresh, &QPushButton::clicked, this, &DataWindowDialog::_refresh);
    bar->layout()->addWidget(refresh);
    column->addWidget(bar);

    QWidget *body = nullptr;
    if (_loading)
        body = busyView(420);
    else if (_error)
        body = errorView(*_error, 420);
    else
        body = _table();
    // The same size for all three bodies keeps the dialog from jumping when one replaces another.
    body->setFixedSize(480, 420);
    column->addWidget(body);
    column->addWidget(closeRow(QStringLiteral("close_button")));
    return content;
}

QWidget *DataWindowDialog::_table() const
{
    auto *table = new QWidget;
    table->setObjectName(QStringLiteral("candleTable"));
    auto *column = new QVBoxLayout(table);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);
    QStringList headers;
    for (const char *key : {"time", "open", "high", "low", "close"})
        headers << _t(QString::fromLatin1(key));
    // The header and its divider sit outside the scroll area, so they stay in place while the
    // candles scroll.
    column->addWidget(tableRow(headers, {}, true));
    column->addWidget(DialogParts::divider());

    auto *rows = new QWidget;
    auto *list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    const int offset = TimezoneUtils::offsetHours();
    const QColor plain = DialogParts::mainText();
    for (const Json &candle : _candles) {
        const double open = MarketApiService::priceOf(candle, "open");
        const double close = MarketApiService::priceOf(candle, "close");
        // An unchanged candle counts as rising: open 1.1000 and close 1.1000 give the rising
        // colour.
        const QColor closeColour = close >= open ? Colors::rising() : Colors::falling();
        const Json *time = MarketDataText::present(candle, "time");
        list->addWidget(tableRow({MarketDataText::candleTimeOf(time, offset), _fmt(open),
                                  _fmt(MarketApiService::priceOf(candle, "high")),
                                  _fmt(MarketApiService::priceOf(candle, "low")), _fmt(close)},
                                 {plain, plain, plain, plain, closeColour}, false));
    }
    // Keeps a short list at the top instead of spreading its rows over the height.
    list->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(rows);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    rows->setStyleSheet(QStringLiteral("background: transparent;"));
    column->addWidget(scroll, 1);
    return table;
}
