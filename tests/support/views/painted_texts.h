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

#include <algorithm>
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

// The runs painted with their centre between `top` and `bottom` (a row), left to right. Direction
// marks, which take no room and show nothing, are left out of the texts, and chunks that touch
// exactly (a text of mixed direction or fonts) read as one.
inline QList<PaintedText> runsInBand(const QList<PaintedText> &texts, qreal top, qreal bottom)
{
    QList<PaintedText> band;
    for (PaintedText run : texts) {
        run.text.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
        if (!run.text.trimmed().isEmpty() && run.box.center().y() >= top &&
            run.box.center().y() <= bottom)
            band << run;
    }
    std::sort(band.begin(), band.end(), [](const PaintedText &a, const PaintedText &b) {
        return a.box.left() < b.box.left();
    });
    QList<PaintedText> merged;
    for (const PaintedText &run : band) {
        if (!merged.isEmpty() && qAbs(merged.last().box.right() - run.box.left()) < 0.5) {
            merged.last().text += run.text;
            merged.last().box = merged.last().box.united(run.box);
        } else {
            merged << run;
        }
    }
    return merged;
}

// The texts `widget` paints itself (its children are left out), in its own coordinates.
inline QList<PaintedText> paintedTexts(QWidget *widget)
{
    TextRecordingDevice device(widget->size(), widget->layoutDirection());
    widget->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    return device.texts();
}
