// What the pointer and the wheel do on the chart canvas, without a widget: pan by drag, zoom and
// pan by wheel, the crosshair position, and the hand-over of drawing gestures, the context menu
// and the one-click pads. The canvas feeds it its mouse events and repaints when told.
#pragma once

#include <QPoint>
#include <QPointF>

#include <functional>
#include <optional>

class ChartAreaModel;

// The drawing-object layer's part of the gestures; without one, drawing gestures do nothing.
class ChartDrawingGestures {
public:
    virtual ~ChartDrawingGestures() = default;
    virtual bool drawing() const = 0; // a first point is set and a tool is chosen
    virtual void startDrawing(QPointF canvasPos) = 0;
    virtual void moveDrawing(QPointF canvasPos) = 0;
    virtual void finishDrawing(QPointF canvasPos) = 0;
    virtual bool startPointDrag(QPointF canvasPos) = 0; // true when a point was hit
    virtual bool dragging() const = 0;
    virtual void movePointDrag(QPointF canvasPos) = 0;
    virtual void endPointDrag() = 0; // and saves
};

class ChartGestures {
public:
    enum class Press { ContextMenu, StartDrawing, DragPoint, Pan, Nothing };
    enum class Release { EndPan, EndPointDrag, FinishDrawing, OneClickPads, Nothing };

    // The first rule that matches decides. `buttons` is the pressed-buttons value (1 primary,
    // 2 secondary, 4 middle).
    static Press pressAction(int buttons, bool toolChosen, bool pointHit);
    static Release releaseAction(bool panning, bool pointDragging, bool drawing, bool oneClick,
                                 bool toolChosen);

    // `canvasWidth` answers the canvas's current width in logical pixels.
    ChartGestures(ChartAreaModel &model, std::function<double()> canvasWidth);

    void setDrawing(ChartDrawingGestures *drawing) { _drawing = drawing; }
    void setContextMenu(std::function<void(QPoint windowPos)> open) { _menu = std::move(open); }
    void setOneClickPads(std::function<void(QPoint windowPos)> show) { _pads = std::move(show); }

    // Each answers whether the canvas must repaint.
    bool press(int buttons, QPointF canvasPos, QPoint windowPos);
    bool move(QPointF canvasPos); // a button held
    bool release(QPointF canvasPos, QPoint windowPos);
    // No button held. The crosshair follows; true when more than the crosshair changes (the
    // preview of a drawing follows the pointer too).
    bool hover(QPointF canvasPos);
    bool exit();
    // `dy` is the vertical scroll amount, positive when scrolling down (towards the user).
    void wheel(double dy, bool shift);

    // Pan: `_panSetOffset` clamps to 0 … `_maxBarOffset`; `_panBy` pages older history after.
    void _panBy(int bars);
    double _estimatedBarWidth() const; // 0 while the canvas is not wider than the price axis

    const std::optional<QPointF> &hoverPos() const { return _hoverPos; }
    bool panning() const { return _panning; }

private:
    bool _toolChosen() const;
    bool _drawingNow() const { return _drawing && _toolChosen() && _drawing->drawing(); }

    ChartAreaModel &_model;
    std::function<double()> _canvasWidth;
    ChartDrawingGestures *_drawing = nullptr;
    std::function<void(QPoint)> _menu;
    std::function<void(QPoint)> _pads;
    std::optional<QPointF> _hoverPos;
    bool _panning = false;
    double _panStartX = 0.0;
    int _panStartOffset = 0;
};
