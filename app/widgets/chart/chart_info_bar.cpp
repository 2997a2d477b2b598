#include "widgets/chart/chart_info_bar.h"

#include "services/trade/zoln_symbols.h"
#include "widgets/chart/chart_area_model.h"
#include "widgets/chart/chart_row_frame.h"
#include "widgets/chart/chart_rows.h"

#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace {

const QStringList periodCodes = {"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1"};
constexpr auto accent = "#7B68EE";

QString periodStyle(bool active)
{
    if (active)
        return QStringLiteral("QToolButton { color: %1; font-weight: 700; border: 1px solid %1;"
                              " border-radius: 3px; background: rgba(123,104,238,40);"
                              " padding: 1px 5px; }")
            .arg(QLatin1String(accent));
    return QStringLiteral("QToolButton { color: %1; border: 1px solid transparent;"
                          " border-radius: 3px; background: transparent; padding: 1px 5px; }"
                          " QToolButton:hover { color: %2; }")
        .arg(ChartRowFrame::secondaryColour(), ChartRowFrame::textColour());
}

// The last bar's prices: where the row is short of room it gives way first, and shows as many of
// its fields as fit whole, so that no figure is ever cut part-way and the change after it stays
// whole.
class PriceFields : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override
    {
        const QMargins m = contentsMargins();
        const QString first = text().section(separator(), 0, 0);
        return {fontMetrics().horizontalAdvance(first) + m.left() + m.right(),
                QLabel::minimumSizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QRect area = contentsRect();
        QString shown;
        for (const QString &field : text().split(separator())) {
            const QString longer = shown.isEmpty() ? field : shown + separator() + field;
            if (fontMetrics().horizontalAdvance(longer) > area.width())
                break;
            shown = longer;
        }
        // Next to the change, whichever way the row runs: the room left over goes before them.
        const bool mirroredRow = parentWidget() && parentWidget()->isRightToLeft();
        QPainter p(this);
        style()->drawItemText(&p, area,
                              Qt::AlignAbsolute | Qt::AlignVCenter |
                                  (mirroredRow ? Qt::AlignLeft : Qt::AlignRight),
                              palette(), isEnabled(), shown, foregroundRole());
    }

private:
    static QString separator() { return QStringLiteral("  "); }
};

} // namespace

ChartInfoBar::ChartInfoBar(ChartAreaModel &model, QWidget *parent) : QWidget(parent), _model(model)
{
    setObjectName(QStringLiteral("chartInfoBar"));
    QHBoxLayout *row = ChartRowFrame::install(this, 30);
    _symbol = new QLabel(this);
    _symbol->setObjectName(QStringLiteral("chartInfoSymbol"));
    row->addWidget(_symbol);
    _periodChip = new QLabel(this);
    _periodChip->setObjectName(QStringLiteral("chartInfoPeriod"));
    row->addWidget(_periodChip);
    for (const QString &code : periodCodes) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("chartPeriod_") + code);
        button->setText(code);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QToolButton::clicked, this, [this, code] { _model.switchPeriod(code); });
        row->addWidget(button);
        _periods.append(button);
    }
    _indicators = new QLabel(this);
    _indicators->setObjectName(QStringLiteral("chartInfoIndicators"));
    row->addSpacing(6);
    row->addWidget(_indicators);
    _prices = new PriceFields(this);
    _prices->setObjectName(QStringLiteral("chartInfoPrices"));
    row->addSpacing(6);
    row->addWidget(_prices);
    _change = new QLabel(this);
    _change->setObjectName(QStringLiteral("chartInfoChange"));
    row->addWidget(_change);
    row->addStretch(1);
    for (QLabel *label : {_symbol, _periodChip, _indicators, _prices, _change})
        label->setTextFormat(Qt::PlainText);
    // Figures read left to right in a mirrored row too: a minus stays in front of its number.
    for (QLabel *label : {_prices, _change})
        label->setLayoutDirection(Qt::LeftToRight);
    refresh();
}

void ChartInfoBar::refresh()
{
    const QString period = _model.activePeriod();
    const int digits = int(ZolnSymbols::digits(_model.activeSymbol()));
    _symbol->setText(_model.activeSymbol());
    ChartRowFrame::restyle(
        _symbol, QStringLiteral("color: %1; font-weight: 700;").arg(ChartRowFrame::textColour()));
    _periodChip->setText(period);
    ChartRowFrame::restyle(_periodChip,
                           QStringLiteral("color: %1; background: rgba(123,104,238,40);"
                                          " border-radius: 3px; padding: 1px 5px;"
                                          " font-size: 11px;")
                               .arg(QLatin1String(accent)));
    for (QToolButton *button : _periods)
        ChartRowFrame::restyle(button, periodStyle(button->text() == period));
    const QString labels = ChartRows::indicatorLabel(_model.indicators());
    _indicators->setText(labels);
    _indicators->setVisible(!labels.isEmpty());
    ChartRowFrame::restyle(_indicators, QStringLiteral("color: %1;").arg(QLatin1String(accent)));
    const ChartRows::Change change = ChartRows::change(_model.candles());
    _prices->setText(ChartRows::pricesText(change.last, digits));
    ChartRowFrame::restyle(_prices, QStringLiteral("color: %1;").arg(ChartRowFrame::textColour()));
    _change->setText(ChartRows::changeText(change, digits));
    // Always green for a rise and red for a fall, whatever the rising-colour setting says.
    ChartRowFrame::restyle(
        _change, QStringLiteral("color: %1;")
                     .arg(change.rising ? QStringLiteral("#00C853") : QStringLiteral("#FF1744")));
}
