/*
 * Shows the bid, ask and spread of the model's active symbol as three coloured boxes. The
 * constructor builds the boxes once; refresh() then reads the model anew and sets texts and
 * colours, so it has to be called after a change of symbol, quote, candles or colour setting. The
 * arithmetic and number formats come from ChartRows, the scrolling strip and the restyling from
 * ChartRowFrame.
 */
#include "widgets/chart/chart_quote_row.h"

#include "base/app_globals.h"
#include "services/trade/zoln_symbols.h"
#include "widgets/chart/chart_area_model.h"
#include "widgets/chart/chart_row_frame.h"
#include "widgets/chart/chart_rows.h"

#include <QLabel>
#include <QToolButton>

namespace {

// One colour serves the text and, at alpha 36 of 255, the background. The selector must name the
// widget's class, or the sheet would not apply: `tappable` stands for a QToolButton, otherwise a
// QLabel.
QString boxStyle(QColor colour, bool tappable)
{
    return QStringLiteral("%1 { color: %2; background: rgba(%3,%4,%5,36); border-radius: 3px;"
                          " padding: 1px 8px; font-weight: 600; }")
        .arg(tappable ? QStringLiteral("QToolButton") : QStringLiteral("QLabel"), colour.name())
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue());
}

// `upIsRed` swaps this colour with that of falling(); it is read at each call, so a changed
// setting shows at the next refresh.
QColor rising()
{
    return QColor::fromRgba(upIsRed ? 0xFFFF1744 : 0xFF00C853);
}

QColor falling()
{
    return QColor::fromRgba(upIsRed ? 0xFF00C853 : 0xFFFF1744);
}

} // namespace

// The model is held by reference and must outlive the row. `t` must be callable already here,
// because the closing refresh() uses it.
ChartQuoteRow::ChartQuoteRow(ChartAreaModel &model, std::function<QString(const QString &)> t,
                             QWidget *parent)
    : QWidget(parent), _model(model), _t(std::move(t))
{
    setObjectName(QStringLiteral("chartQuoteRow"));
    QHBoxLayout *row = ChartRowFrame::install(this, 26);
    _bid = new QToolButton(this);
    _bid->setObjectName(QStringLiteral("chartBid"));
    _ask = new QToolButton(this);
    _ask->setObjectName(QStringLiteral("chartAsk"));
    for (QToolButton *box : {_bid, _ask}) {
        box->setCursor(Qt::PointingHandCursor);
        // Both boxes raise the same signal, so the receiver cannot tell which was clicked.
        connect(box, &QToolButton::clicked, this, &ChartQuoteRow::orderDialogRequested);
        row->addWidget(box);
    }
    _spread = new QLabel(this);
    _spread->setObjectName(QStringLiteral("chartSpread"));
    // Keeps a translated text from being read as markup.
    _spread->setTextFormat(Qt::PlainText);
    row->addWidget(_spread);
    row->addStretch(1);
    refresh();
}

void ChartQuoteRow::refresh()
{
    const QString symbol = _model.activeSymbol();
    const int digits = int(ZolnSymbols::digits(symbol));
    // A quote of the symbol shown before the switch is not this symbol's.
    const bool own = _model.quoteSymbol() == symbol;
    // Passing 0 for a foreign quote makes ChartRows::quote fall back to the last close. That close
    // is read in either case, so the model must hold at least one candle.
    const ChartRows::Quote q = ChartRows::quote(own ? _model.bid() : 0, own ? _model.ask() : 0,
                                                _model.candles().last().close, digits);
    _bid->setText(_t(QStringLiteral("bid")) + QLatin1Char(' ') + ChartRows::price(q.bid, digits));
    _ask->setText(_t(QStringLiteral("ask")) + QLatin1Char(' ') + ChartRows::price(q.ask, digits));
    _spread->setText(_t(QStringLiteral("spread")) + QLatin1Char(' ') +
                     ChartRows::price(q.spread(), digits));
    // The bid takes the falling colour and the ask the rising one, whichever way the price last
    // moved.
    ChartRowFrame::restyle(_bid, boxStyle(falling(), true));
    ChartRowFrame::restyle(_ask, boxStyle(rising(), true));
    ChartRowFrame::restyle(_spread, boxStyle(QColor::fromRgba(0xFF7B68EE), false));
}
