/*
 * Lists a symbol's recent candles as rows of time, open, high, low and close. Opening the dialog
 * and tapping a chip both run _load(), which shows the busy view, waits for the gateway and then
 * leaves either candles or an error text behind. _build() turns that state into one of three
 * bodies: busy view, note or list. _interval is both the chosen chip and the mark by which a late
 * answer is recognised.
 */
#include "widgets/chart_tools/tick_history_dialog.h"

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

constexpr int tickHistoryBars = 50;

// One price under its small grey caption. `rising` only picks the colour, and the caption also
// ends the value label's object name, as in "priceO".
QWidget *priceCell(const QString &label, int digits, bool rising, double value)
{
    auto *cell = new QWidget;
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(DialogParts::label(label, 9, DialogParts::greyText()));
    QLabel *text = DialogParts::label(MarketDataText::fixed(value, digits), 12,
                                      rising ? Colors::rising() : Colors::falling());
    text->setObjectName(QStringLiteral("price") + label);
    column->addWidget(text);
    return cell;
}

} // namespace

namespace tick_history_dialog {
void showTickHistoryDialog(QWidget *context, const QString &symbol)
{
    (new TickHistoryDialog(context, symbol))->present();
}
} // namespace tick_history_dialog

const QStringList &TickHistoryDialog::intervals()
{
    static const QStringList list{QStringLiteral("1m"), QStringLiteral("5m"), QStringLiteral("15m"),
                                  QStringLiteral("1h"), QStringLiteral("1d")};
    return list;
}

// _digits reads the member _symbol because the parameter has been moved from by then. This relies
// on _symbol being declared before _digits in the class, since members are initialised in
// declaration order.
TickHistoryDialog::TickHistoryDialog(QWidget *context, QString symbol)
    : MarketDataDialog(context, QStringLiteral("tickHistoryDialog")), _symbol(std::move(symbol)),
      _digits(int(ZolnSymbols::digits(_symbol)))
{
    _rebuild();
    _load();
}

QCoro::Task<> TickHistoryDialog::_load()
{
    QPointer<TickHistoryDialog> self(this);
    // Everything up to the co_await runs before the caller gets control back, so the busy view
    // replaces the old list or note at once. Clearing _error keeps an earlier failure from
    // outliving a successful fetch.
    _loading = true;
    _error.reset();
    _rebuild();
    // The answer belongs to the interval it was asked for: once another one is chosen it is
    // dropped, so that candles of one interval never show under another's chip.
    const QString interval = _interval;
    // Only the request uses upper case; the title shows the symbol as it was passed in.
    const Json answer = co_await MarketApiService::instance().getKline(_symbol.toUpper(), interval,
                                                                       tickHistoryBars);
    // `self` turns null if the dialog is destroyed during the wait, so it is tested before
    // _interval is touched. A dropped answer changes nothing, and _loading stays true for the
    // newer request to clear.
    if (!self || interval != _interval)
        co_return;
    _loading = false;
    _candles = answer;
    // Without this text an empty answer would reach _list() and show a blank area instead of the
    // note.
    if (answer.empty())
        _error = _t(QStringLiteral("no_data"));
    _rebuild();
}

QWidget *TickHistoryDialog::_build()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new QWidget;
    titleRow(title, _t(QStringLiteral("tick_history")) + QStringLiteral(" - ") + _symbol);
    column->addWidget(title);
    column->addWidget(_intervalRow());
    QWidget *body = nullptr;
    // _loading is tested first, so candles kept from the previous interval are not listed during a
    // fetch.
    if (_loading)
        body = busyView(300);
    else if (_error)
        body = centredNote(*_error, QStringLiteral("noData"));
    else
        body = _list();
    // All three bodies get the same size, so the dialog does not jump when the answer arrives.
    body->setFixedSize(520, 340);
    column->addWidget(body);
    column->addWidget(closeRow(QStringLiteral("close_button")));
    return content;
}

QWidget *TickHistoryDialog::_intervalRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 8);
    layout->setSpacing(6);
    layout->addWidget(DialogParts::label(_t(QStringLiteral("period")) + QStringLiteral(": "), 12,
                                         DialogParts::greyText()));
    for (const QString &interval : intervals()) {
        QPushButton *button = chip(interval, interval == _interval);
        button->setObjectName(QStringLiteral("chip_") + interval);
        connect(button, &QPushButton::clicked, this, [this, interval] {
            // Also the chip already chosen: it fetches again.
            _interval = interval;
            _load();
        });
        layout->addWidget(button);
    }
    layout->addStretch(1);
    return row;
}

QWidget *TickHistoryDialog::_list() const
{
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("candleList"));
    auto *list = new QVBoxLayout(rows);
    list->setContentsMargins(8, 0, 8, 0);
    list->setSpacing(0);
    // Read once per build, so all rows share one offset; a later change shows at the next rebuild.
    const int offset = TimezoneUtils::offsetHours();
    QColor tint = DialogParts::mainText();
    tint.setAlphaF(0.04);
    for (size_t i = 0; i < _candles.size(); ++i) {
        const Json &candle = _candles[i];
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("candleRow"));
        // Every second row is tinted, starting with the second. The selector names the row itself,
        // so the tint is not applied again to the labels inside it.
        if (i % 2 == 1) {
            row->setAttribute(Qt::WA_StyledBackground);
            row->setStyleSheet(
                QStringLiteral("#candleRow { background: %1; }").arg(tint.name(QColor::HexArgb)));
        }
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 3, 8, 3);
        QLabel *time = DialogParts::label(
            MarketDataText::candleTimeOf(MarketDataText::present(candle, "time"), offset), 12);
        time->setObjectName(QStringLiteral("time"));
        time->setFixedWidth(100);
        layout->addWidget(time);
        const double open = MarketApiService::priceOf(candle, "open");
        const double close = MarketApiService::priceOf(candle, "close");
        // An unchanged candle counts as rising. Open and close share this colour, while the high
        // is always in the rising colour and the low in the falling one.
        const bool up = close >= open;
        layout->addWidget(priceCell(QStringLiteral("O"), _digits, up, open), 1);
        layout->addWidget(priceCell(QStringLiteral("H"), _digits, true,
                                    MarketApiService::priceOf(candle, "high")),
                          1);
        layout->addWidget(priceCell(QStringLiteral("L"), _digits, false,
                                    MarketApiService::priceOf(candle, "low")),
                          1);
        layout->addWidget(priceCell(QStringLiteral("C"), _digits, up, close), 1);
        list->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    list->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows follow the viewport's width, which matters because there is no horizontal bar to
    // reach anything beyond it.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    rows->setStyleSheet(QStringLiteral("#candleList { background: transparent; }"));
    scroll->setWidget(rows);
    return scroll;
}
