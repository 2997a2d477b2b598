/*
 * Turns pointer and wheel input into changes of the model. A press picks one action, moves carry
 * it on and the release ends it. What is under way is remembered in `_panning` or by the drawing
 * layer, and move() and release() go by that state, not by the button. pressAction() and
 * releaseAction() choose from plain flags alone; the other methods gather those flags and carry
 * out the choice.
 */
#include "widgets/chart/chart_gestures.h"

#include "widgets/chart/chart_area_model.h"
#include "widgets/chart/painter/chart_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int primary = 1;
constexpr int secondary = 2;
// Bars per wheel event with Shift; the size of the scroll does not count, only its direction.
constexpr int wheelPanBars = 10;

} // namespace

ChartGestures::Press ChartGestures::pressAction(int buttons, bool toolChosen, bool pointHit)
{
    if (buttons == secondary)
        return Press::ContextMenu;
    if (buttons != primary)
        return Press::Nothing;
    // A chosen tool wins over a point under the pointer, so a drawing can begin on top of an
    // existing object.
    if (toolChosen)
        return Press::StartDrawing;
    return pointHit ? Press::DragPoint : Press::Pan;
}

ChartGestures::Release ChartGestures::releaseAction(bool panning, bool pointDragging, bool drawing,
                                                    bool oneClick, bool toolChosen)
{
    if (panning)
        return Release::EndPan;
    if (pointDragging)
        return Release::EndPointDrag;
    if (drawing)
        return Release::FinishDrawing;
    if (oneClick && !toolChosen)
        return Release::OneClickPads;
    return Release::Nothing;
}

ChartGestures::ChartGestures(ChartAreaModel &model, std::function<double()> canvasWidth)
    : _model(model), _canvasWidth(std::move(canvasWidth))
{
}

bool ChartGestures::_toolChosen() const
{
    return _model.drawTool() != QLatin1String("none");
}

bool ChartGestures::press(int buttons, QPointF canvasPos, QPoint windowPos)
{
    const bool tool = _toolChosen();
    // The hit test runs only where its answer decides.
    const bool hit = buttons == primary && !tool && _drawing && _drawing->startPointDrag(canvasPos);
    switch (pressAction(buttons, tool, hit)) {
    case Press::ContextMenu:
        if (_menu)
            _menu(windowPos);
        return false;
    case Press::StartDrawing:
        if (_drawing)
            _drawing->startDrawing(canvasPos);
        return true;
    // startPointDrag() has already begun the drag during the hit test, so only the repaint is left
    // to ask for.
    case Press::DragPoint:
        return true;
    case Press::Pan:
        _panning = true;
        // Position and offset are those of the press, and move() always reckons from them, so the
        // rounding to whole bars does not add up over many small moves.
        _panStartX = canvasPos.x();
        _panStartOffset = _model.barOffset();
        return false;
    case Press::Nothing:
        break;
    }
    return false;
}

bool ChartGestures::move(QPointF canvasPos)
{
    if (_drawingNow()) {
        _drawing->moveDrawing(canvasPos);
        _hoverPos = canvasPos;
        return true;
    }
    if (_panning) {
        const double w = _estimatedBarWidth();
        if (w > 0) { // older history is paged on release, not during the drag
            // With bars 8 pixels wide, a drag from x 100 to 140 is 5 bars, so a start offset of 20
            // becomes 25. The clamp keeps the rounded value within an int when the bars are
            // extremely narrow.
            const double bars = std::clamp((canvasPos.x() - _panStartX) / w, -1e9, 1e9);
            _model.setBarOffset(_panStartOffset + int(std::lround(bars)));
        }
        _hoverPos = canvasPos;
        return true;
    }
    if (_drawing && _drawing->dragging()) {
        _drawing->movePointDrag(canvasPos);
        _hoverPos = canvasPos;
        return true;
    }
    return false;
}

bool ChartGestures::release(QPointF canvasPos, QPoint windowPos)
{
    const bool dragging = _drawing && _drawing->dragging();
    switch (releaseAction(_panning, dragging, _drawingNow(), _model.oneClick(), _toolChosen())) {
    case Release::EndPan:
        _panning = false;
        _model._maybeLoadOlderHistory();
        return true;
    case Release::EndPointDrag:
        _drawing->endPointDrag();
        return true;
    case Release::FinishDrawing:
        _drawing->finishDrawing(canvasPos);
        return true;
    case Release::OneClickPads:
        if (_pads)
            _pads(windowPos);
        return false;
    case Release::Nothing:
        break;
    }
    return false;
}

// The position is stored in either case; false tells the canvas that repainting the crosshair's
// rectangles is enough.
bool ChartGestures::hover(QPointF canvasPos)
{
    _hoverPos = canvasPos;
    if (!_drawingNow())
        return false;
    _drawing->moveDrawing(canvasPos); // the painter shows the preview
    return true;
}

bool ChartGestures::exit()
{
    _hoverPos.reset();
    return true;
}

void ChartGestures::wheel(double dy, bool shift)
{
    // A scroll that is not a number counts as scrolling down.
    const bool down = !(dy < 0);
    if (shift)
        _panBy(down ? wheelPanBars : -wheelPanBars);
    else if (down)
        _model.zoomOut();
    else
        _model.zoomIn();
}

// Each wheel step is complete in itself, with no release to follow, so older history is asked for
// at once.
void ChartGestures::_panBy(int bars)
{
    _model.setBarOffset(_model.barOffset() + bars);
    _model._maybeLoadOlderHistory();
}

double ChartGestures::_estimatedBarWidth() const
{
    const double width = _canvasWidth ? _canvasWidth() : 0;
    // Written as a negation so that a width that is not a number also gives 0. The test of the bar
    // count keeps the division below from a zero divisor. With 700 pixels beside the axis and 100
    // visible bars, a bar is 7 wide.
    if (!(width > ChartGeometry::priceAxisWidth) || _model.visibleBars() < 1)
        return 0;
    return (width - ChartGeometry::priceAxisWidth) / _model.visibleBars();
}
