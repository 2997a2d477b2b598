/*
 * Shows the active symbol, period, indicators, prices and change in one row, with a button for
 * each period. refresh() rereads all of it from the model and then shares out the width; a resize
 * only shares out the width again. The two WholeFields labels keep their full text and show as
 * many whole fields as fit the maximum width that _shareRoom() gives them. A period button only
 * tells the model; the row itself changes at the next refresh().
 */
#include "widgets/chart/chart_info_bar.h"

#include "services/trade/zoln_symbols.h"
#include "widgets/chart/chart_area_model.h"
#include "widgets/chart/chart_row_frame.h"
#include "widgets/chart/chart_rows.h"

#include <QLabel>
#include <QLayout>
#include <QToolButton>

#include <algorithm>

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
    // The transparent border takes the same 1 pixel as the active one, so marking a period adds no
    // frame to the button's size.
    return QStringLiteral("QToolButton { color: %1; border: 1px solid transparent;"
                          " border-radius: 3px; background: transparent; padding: 1px 5px; }"
                          " QToolButton:hover { color: %2; }")
        .arg(ChartRowFrame::secondaryColour(), ChartRowFrame::textColour());
}

} // namespace

WholeFields::WholeFields(bool leansToEnd, bool keepsFirst, QWidget *parent)
    : QLabel(parent), _leansToEnd(leansToEnd), _keepsFirst(keepsFirst)
{
}

// `_all` keeps the full text while text() holds only what fits. _fit() runs here as well because
// new text in an unchanged width brings no resize event.
void WholeFields::setFields(const QString &all)
{
    _all = all;
    updateGeometry();
    _fit();
}

// Measured from the full text, not the shown one: a label once cut would otherwise ask only for
// its cut width and never grow back.
QSize WholeFields::sizeHint() const
{
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(_all) + m.left() + m.right(),
            QLabel::sizeHint().height()};
}

// A width of 0 lets the label give way entirely; with `_keepsFirst` it always asks for room for
// its first field.
QSize WholeFields::minimumSizeHint() const
{
    if (!_keepsFirst)
        return {0, QLabel::minimumSizeHint().height()};
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(_all.section(separator(), 0, 0)) + m.left() + m.right(),
            QLabel::minimumSizeHint().height()};
}

void WholeFields::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    _fit();
}

void WholeFields::moveEvent(QMoveEvent *event)
{
    QLabel::moveEvent(event); // a mirrored row moves the label: its alignment turns
    _fit();
}

// Adds fields while the joined text fits and stops at the first that does not, so a shorter later
// field never takes the place of a missing one. If "A" is 40 wide, "A B" 90 and "A B C" 140, a
// room of 100 shows the first two. When not even the first fits, the label is empty.
void WholeFields::_fit()
{
    QString shown;
    for (const QString &field : _all.split(separator())) {
        const QString longer = shown.isEmpty() ? field : shown + separator() + field;
        if (fontMetrics().horizontalAdvance(longer) > contentsRect().width())
            break;
        shown = longer;
    }
    // Against what follows or what comes before, whichever way the row runs.
    const bool mirroredRow = parentWidget() && parentWidget()->isRightToLeft();
    // The label leaning to the end sits right in a normal row (false != true) and left in a
    // mirrored one (true != true). AlignAbsolute stops Qt from swapping the sides once more for
    // the label's own direction.
    setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                 (mirroredRow != _leansToEnd ? Qt::AlignRight : Qt::AlignLeft));
    if (text() != shown)
        setText(shown);
}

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
        // `code` is captured by value, since the loop's reference is gone by the time of a click.
        connect(button, &QToolButton::clicked, this, [this, code] { _model.switchPeriod(code); });
        row->addWidget(button);
        _periods.append(button);
    }
    _indicators = new WholeFields(false, false, this); // gives its room to the figures
    _indicators->setObjectName(QStringLiteral("chartInfoIndicators"));
    row->addSpacing(6);
    row->addWidget(_indicators);
    _prices = new WholeFields(true, true, this); // next to the change
    _prices->setObjectName(QStringLiteral("chartInfoPrices"));
    row->addSpacing(6);
    row->addWidget(_prices);
    _change = new QLabel(this);
    _change->setObjectName(QStringLiteral("chartInfoChange"));
    row->addWidget(_change);
    row->addStretch(1);
    // Plain text, so that a label's content is never taken for rich text.
    for (QLabel *label :
         std::initializer_list<QLabel *>{_symbol, _periodChip, _indicators, _prices, _change})
        label->setTextFormat(Qt::PlainText);
    // Figures read left to right in a mirrored row too: a minus stays in front of its number.
    for (QLabel *label : std::initializer_list<QLabel *>{_prices, _change})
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
    // The button's text is its period code, so it also tells which one is active; a period without
    // a button marks none.
    for (QToolButton *button : _periods)
        ChartRowFrame::restyle(button, periodStyle(button->text() == period));
    const QString labels = ChartRows::indicatorLabel(_model.indicators());
    _indicators->setFields(labels);
    // Hidden when empty, so that it counts as 0 in _shareRoom().
    _indicators->setVisible(!labels.isEmpty());
    ChartRowFrame::restyle(_indicators, QStringLiteral("color: %1;").arg(QLatin1String(accent)));
    const ChartRows::Change change = ChartRows::change(_model.candles());
    _prices->setFields(ChartRows::pricesText(change.last, digits));
    ChartRowFrame::restyle(_prices, QStringLiteral("color: %1;").arg(ChartRowFrame::textColour()));
    _change->setText(ChartRows::changeText(change, digits));
    // Always green for a rise and red for a fall, whatever the rising-colour setting says.
    ChartRowFrame::restyle(
        _change, QStringLiteral("color: %1;")
                     .arg(change.rising ? QStringLiteral("#00C853") : QStringLiteral("#FF1744")));
    // Last, because the texts, styles and visibility set above change the size hints it works
    // from.
    _shareRoom();
}

void ChartInfoBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _shareRoom();
}

// Say the other parts take 500, the prices want 250 and at least 60, and the labels want 120. A
// bar of 800 leaves 300: prices 180, labels 120. A bar of 600 leaves 100: the prices stop at 60
// and the labels get 40.
void ChartInfoBar::_shareRoom()
{
    // The chips and the change stay whole; the prices give way first, down to their first field,
    // then the indicator labels, all of them if need be. Past that the row scrolls sideways.
    QLayout *row = _prices->parentWidget()->layout();
    // What a field adds to the row's size hint now, cut at the maximum set last time. Taking
    // exactly this off leaves the fixed parts, so an earlier share does not distort the new one.
    // isVisibleTo() also answers rightly before the window is shown.
    const auto laidOut = [](const QWidget *w) {
        return w->isVisibleTo(w->parentWidget())
                   ? std::min(w->sizeHint().width(), w->maximumWidth())
                   : 0;
    };
    // The width the field would like, whatever its present maximum.
    const auto whole = [](const QWidget *w) {
        return w->isVisibleTo(w->parentWidget()) ? w->sizeHint().width() : 0;
    };
    const int room = width() - (row->sizeHint().width() - laidOut(_prices) - laidOut(_indicators));
    // The upper bound is raised to at least the lower one because std::clamp is undefined when
    // they cross.
    const int prices =
        std::clamp(room - whole(_indicators), _prices->minimumSizeHint().width(),
                   std::max(_prices->sizeHint().width(), _prices->minimumSizeHint().width()));
    _prices->setMaximumWidth(prices);
    _indicators->setMaximumWidth(std::max(room - prices, _indicators->minimumSizeHint().width()));
    row->activate(); // at once, so that the fields never show a share of the room they had before
}
