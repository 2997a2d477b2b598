/*
 * Builds the frame shared by the chart's rows: a fixed-height scroll area without visible bars,
 * holding a strip whose layout the caller fills. As no bar can be dragged, an event filter on the
 * viewport turns wheel movement into sideways scrolling. The text colours follow the dark or light
 * setting at the time of the call.
 */
#include "widgets/chart/chart_row_frame.h"

#include "base/app_globals.h"
#include "ui/style_sheet.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace {

// The rows have nothing to scroll up or down: an ordinary wheel turn moves them sideways.
class SidewaysWheel : public QObject {
public:
    // Being a child of the area, the filter is deleted with it and needs no other owner.
    SidewaysWheel(QScrollArea *area) : QObject(area), _area(area) {}

protected:
    // True consumes the event; false leaves it to its usual handling, as for a row that fits and
    // has no scroll range.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        const QPoint delta = static_cast<QWheelEvent *>(event)->angleDelta();
        // A real sideways movement, as from a touchpad, wins over the vertical one.
        const int steps = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar *bar = _area->horizontalScrollBar();
        if (steps == 0 || bar->maximum() == 0)
            return false;
        // One notch of 120 moves the strip by 40 px, towards its end when turned down.
        bar->setValue(bar->value() - steps / 3);
        return true;
    }

private:
    QScrollArea *_area;
};

} // namespace

namespace ChartRowFrame {

// `row` must not have a layout yet, since the outer one is installed on it here.
QHBoxLayout *install(QWidget *row, int height)
{
    row->setFixedHeight(height);
    auto *outer = new QHBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(row);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip fills the viewport while its content fits, and scrolls once its minimum width is
    // larger.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                                         " { background: transparent; }"));
    // On the viewport rather than the area, because that is where a scroll area receives its wheel
    // events.
    scroll->viewport()->installEventFilter(new SidewaysWheel(scroll));
    outer->addWidget(scroll);
    auto *strip = new QWidget(scroll);
    scroll->setWidget(strip);
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(6);
    return layout;
}

QString textColour()
{
    return isDarkUi ? QStringLiteral("#E0E0E8") : QStringLiteral("#1E2230");
}

QString secondaryColour()
{
    return isDarkUi ? QStringLiteral("#888888") : QStringLiteral("#8A90A0");
}

// The leading :: is needed: without it this function would call itself without end.
void restyle(QWidget *widget, const QString &sheet)
{
    ::restyle(widget, sheet);
}

} // namespace ChartRowFrame
