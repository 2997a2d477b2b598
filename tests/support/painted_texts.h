// The texts a custom-painted view draws and where: the view paints onto a device that keeps each
// run of text with its box instead of pixels. For checks of where a view puts its cells.
#pragma once

#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTextItem>
#include <QTransform>
#include <QWidget>

#include <memory>

struct PaintedText {
    QString text;
    QRectF box; // in the painted widget's coordinates
};

class TextRecordingEngine : public QPaintEngine {
public:
    explicit TextRecordingEngine(Qt::LayoutDirection direction)
        : QPaintEngine(QPaintEngine::AllFeatures), _direction(direction)
    {
    }
    QList<PaintedText> texts;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &state) override
    {
        // A painter on a widget's own surface takes the widget's direction, which turns its text
        // alignment; on this device it would not. The painter asks for its state before it lays
        // out a text.
        if (painter() && painter()->layoutDirection() != _direction)
            painter()->setLayoutDirection(_direction);
        if (state.state() & QPaintEngine::DirtyTransform)
            _transform = state.transform();
    }
    void drawTextItem(const QPointF &at, const QTextItem &item) override
    {
        const QRectF box(at.x(), at.y() - item.ascent(), item.width(),
                         item.ascent() + item.descent());
        texts.append({item.text(), _transform.mapRect(box)});
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &,
                   Qt::ImageConversionFlags) override
    {
    }
    Type type() const override { return QPaintEngine::User; }

private:
    Qt::LayoutDirection _direction;
    QTransform _transform;
};

class TextRecordingDevice : public QPaintDevice {
public:
    TextRecordingDevice(QSize size, Qt::LayoutDirection direction) : _size(size), _engine(direction)
    {
    }
    QPaintEngine *paintEngine() const override { return &_engine; }
    QList<PaintedText> texts() const { return _engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return _size.width();
        case PdmHeight:
            return _size.height();
        case PdmWidthMM:
            return _size.width() * 254 / 960;
        case PdmHeightMM:
            return _size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize _size;
    mutable TextRecordingEngine _engine;
};

// The texts `widget` paints itself (its children are left out), in its own coordinates.
inline QList<PaintedText> paintedTexts(QWidget *widget)
{
    TextRecordingDevice device(widget->size(), widget->layoutDirection());
    widget->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    return device.texts();
}
