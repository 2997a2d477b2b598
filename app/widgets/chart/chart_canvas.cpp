/*
 * Joins the chart model to the screen. Each paint builds a fresh ChartPaintInput from the model
 * and hands it to the painter, through the frame cache for the window and directly for picture().
 * Mouse and wheel events are put into the terms of the gesture object, whose answer decides
 * between a full repaint and one of the crosshair's rectangles alone. The state of the cover, the
 * banner's text and the cursor are set in refresh() only, so it has to run after a change of the
 * model.
 */
#include "widgets/chart/chart_canvas.h"

#include "base/app_globals.h"
#include "services/desktop/language_service.h"
#include "services/trade/zoln_symbols.h"
#include "widgets/chart/chart_area_model.h"
#include "widgets/chart/overlays/chart_canvas_covers.h"
#include "widgets/chart/painter/chart_drawing_painter.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {

// The pressed-buttons value: 1 primary, 2 secondary, 4 middle, as a bit each.
int buttonsValue(Qt::MouseButtons buttons)
{
    // Left and right held together give 1 | 2 = 3, which equals neither single-button value in
    // ChartGestures::pressAction, so such a press starts nothing.
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
           (buttons & Qt::MiddleButton ? 4 : 0);
}

QColor background(const ChartAreaModel &model)
{
    return QColor::fromRgba(model.chartProperties().shownBackground(isDarkUi));
}

} // namespace

// The gestures take the width as a function and so read the current one after any resize. Both
// covers must exist before refresh(), which uses them without a check.
ChartCanvas::ChartCanvas(ChartAreaModel &model, std::function<QString(const QString &)> t,
                         QWidget *parent)
    : QWidget(parent), _model(model), _t(std::move(t)),
      _gestures(model, [this] { return double(width()); })
{
    setObjectName(QStringLiteral("chartCanvas"));
    // Qt no longer clears the widget before paintEvent, so each paint has to cover its whole
    // region itself or old pixels stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends move events only while a button is held, and the crosshair would
    // not follow a free pointer.
    setMouseTracking(true);
    setMinimumSize(120, 80);
    _cover = new ChartLoadingCover(this);
    _banner = new ChartStaleBanner(this);
    _painter.setObjectHook(&ChartDrawingPainter::paintObject);
    // The model is itself the drawing layer. Only its address is kept, so it must outlive the
    // canvas.
    _gestures.setDrawing(&_model);
    _gestures.setContextMenu([this](QPoint at) { emit contextMenuRequested(at); });
    _gestures.setOneClickPads([this](QPoint at) { emit oneClickRequested(at); });
    refresh();
}

ChartPaintInput ChartCanvas::paintInput(const ChartAreaModel &model,
                                        std::optional<QPointF> crosshairPos)
{
    ChartPaintInput in;
    if (model.tabLoaded())
        in.candles = model.candles(); // placeholder bars are never painted
    in.crosshairPos = crosshairPos;
    in.showGrid = model.showGrid();
    in.showVolume = model.showVolume();
    in.showCrosshair = model.showCrosshair();
    in.visibleCount = model.visibleBars();
    in.barOffset = model.barOffset();
    in.chartShift = model.chartShift();
    in.period = model.activePeriod();
    in.symbol = model.activeSymbol();
    in.drawObjects = Json::array();
    const std::string symbol = in.symbol.toStdString(), period = in.period.toStdString();
    // The model's list mixes objects of different symbols and periods; only those matching the
    // active pair on both pass, so a line drawn on H1 does not appear on M5. A record without one
    // of the fields yields null, which equals no string, and is left out.
    for (const Json &object : model.drawObjects())
        if (object.is_object() && object.value("symbol", Json()) == symbol &&
            object.value("period", Json()) == period)
            in.drawObjects.push_back(object);
    in.drawTool = model.drawTool();
    in.drawStart = model.drawStart();
    in.drawEnd = model.drawEnd();
    in.highlightedObject = model.highlightedObject();
    in.digits = int(ZolnSymbols::digits(in.symbol));
    in.indicators = model.indicators();
    in.tzOffsetSeconds = model.tzOffsetSec();
    in.noVolumeText = LanguageService::tt(QStringLiteral("no_volume_data"));
    in.properties = model.chartProperties();
    in.darkUi = in.properties.darkCanvas(isDarkUi);
    in.upIsRed = upIsRed;
    in.background = background(model);
    return in;
}

// "No data" is tested before "failed", so a tab with both flags shows the former. All three
// branches pass the same first argument, that the tab is not loaded; they differ in look and text.
void ChartCanvas::refresh()
{
    using Look = ChartLoadingCover::Look;
    const QColor ground = background(_model);
    if (_model.tabNoData())
        _cover->setState(!_model.tabLoaded(), Look::NoData, _t(QStringLiteral("kline_no_data")),
                         ground);
    else if (_model.tabLoadFailed())
        _cover->setState(!_model.tabLoaded(), Look::Failed, _t(QStringLiteral("load_failed")),
                         ground);
    else
        _cover->setState(!_model.tabLoaded(), Look::Loading, _t(QStringLiteral("kline_loading")),
                         ground);
    _banner->setText(_t(QStringLiteral("data_stale_warning")));
    // Five failures still leave the banner hidden; the sixth shows it.
    _banner->setVisible(_model.failCount() > 5);
    setCursor(_model.drawTool() != QLatin1String("none") ? Qt::PointingHandCursor
                                                         : Qt::ArrowCursor);
    // A new banner text can have another width, so the banner is centred again here and not only
    // on a resize.
    _layoutCovers();
    update();
}

void ChartCanvas::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    _frames.paint(p, size(), devicePixelRatioF(), paintInput(_model, _gestures.hoverPos()),
                  _painter, event->region());
}

// The path without the frame cache, used by picture(): ground first, then the whole chart in
// logical coordinates.
void ChartCanvas::_paintChart(QPainter &p, std::optional<QPointF> crosshairPos)
{
    p.fillRect(rect(), background(_model));
    _painter.paint(p, size(), paintInput(_model, crosshairPos));
}

QImage ChartCanvas::picture(qreal pixelRatio)
{
    // An 800 × 400 canvas at ratio 2 gives 1600 × 800 pixels. The ratio set on the image below
    // lets the painting go on in logical coordinates.
    QImage image(size() * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    // An empty size or a failed allocation leaves a null image, which the caller has to expect.
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(pixelRatio);
    QPainter p(&image);
    _paintChart(p, std::nullopt);
    // The cover comes before the banner, as they are stacked on screen. DrawChildren without
    // DrawWindowBackground keeps render() from filling a window background over the chart.
    // isVisible() is also false while the canvas itself is hidden; the picture then holds the
    // chart alone.
    for (QWidget *cover : {static_cast<QWidget *>(_cover), static_cast<QWidget *>(_banner)})
        if (cover->isVisible())
            cover->render(&p, cover->pos(), QRegion(), QWidget::DrawChildren);
    return image;
}

void ChartCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _layoutCovers();
}

void ChartCanvas::_layoutCovers()
{
    _cover->setGeometry(rect());
    _banner->adjustSize();
    // A 200 pixel banner on an 800 pixel canvas starts at 300. raise() then keeps it above the
    // cover, which fills the whole canvas.
    _banner->move((width() - _banner->width()) / 2, 6);
    _banner->raise();
}

QPoint ChartCanvas::_windowPos(QPointF pos) const
{
    return mapTo(window(), pos.toPoint());
}

void ChartCanvas::mousePressEvent(QMouseEvent *event)
{
    // buttons() is the set of all buttons now down, the new one included, so a second button
    // pressed during a pan does not start another action.
    if (_gestures.press(buttonsValue(event->buttons()), event->position(),
                        _windowPos(event->position())))
        update();
}

void ChartCanvas::mouseMoveEvent(QMouseEvent *event)
{
    // While a button is held the hover path is skipped: the position moves only if a drag takes
    // the event, and then the whole canvas repaints.
    if (event->buttons() != Qt::NoButton) {
        if (_gestures.move(event->position()))
            update();
        return;
    }
    if (_gestures.hover(event->position()))
        update();
    else // the crosshair alone: only where it was and where it is now
        _update(_frames.moveCrosshair(size(), paintInput(_model, _gestures.hoverPos()), _painter));
}

void ChartCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (_gestures.release(event->position(), _windowPos(event->position())))
        update();
}

void ChartCanvas::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // exit() has already dropped the hover position, so later paints agree with the empty
    // crosshair passed here.
    if (_gestures.exit())
        _update(_frames.moveCrosshair(size(), paintInput(_model, std::nullopt), _painter));
}

void ChartCanvas::_update(const QList<QRect> &parts)
{
    for (const QRect &r : parts)
        update(r);
}

void ChartCanvas::wheelEvent(QWheelEvent *event)
{
    // The toolkit counts a turn away from the user as positive; the chart counts scrolling down.
    const QPoint delta = event->angleDelta().isNull() ? event->pixelDelta() : event->angleDelta();
    // One wheel notch away from the user, +120, arrives as -120 and zooms in.
    _gestures.wheel(-double(delta.y()), event->modifiers() & Qt::ShiftModifier);
    event->accept();
}
