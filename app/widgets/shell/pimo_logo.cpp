/*
 * Paints the brand square with its four bars, either pulsing or still. Both widgets share
 * brandGradient() and paintBars() and differ in the scales they pass. In the animated one an
 * endless animation asks for a repaint at each new value, and paintEvent() turns the current value
 * into one scale per bar. The fixed size comes from sizeHint(), whose allowances have to match
 * what paintEvent() draws.
 */
#include "widgets/shell/pimo_logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <array>

namespace {

const QColor gradientStart = QColor::fromRgba(0xFF667EEA);
const QColor gradientEnd = QColor::fromRgba(0xFF764BA2);
// Heights as parts of half the square's side. The last must remain the largest, because
// paintBars() takes index 3 as the tallest when it centres the group.
constexpr std::array<qreal, 4> barHeights = {0.4, 0.7, 0.5, 0.85};

QLinearGradient brandGradient(const QRectF &area)
{
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, gradientStart);
    gradient.setColorAt(1, gradientEnd);
    return gradient;
}

// Four bars standing on one base line, centred in `square`; each scaled about its centre.
void paintBars(QPainter &p, const QRectF &square, qreal radius, const std::array<qreal, 4> &scales)
{
    // For a side of 100 the bars are 10 wide with gaps of 4, 52 in all, so the first starts at 24.
    // The tallest is 42.5 high, which puts the base line at 50 + 21.25 = 71.25.
    const qreal s = square.width();
    const qreal barWidth = 0.1 * s;
    const qreal gap = 0.04 * s;
    const qreal total = 4 * barWidth + 3 * gap;
    const qreal tallest = 0.5 * s * barHeights[3];
    const qreal base = square.center().y() + tallest / 2;
    qreal left = square.center().x() - total / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int i = 0; i < 4; ++i) {
        const qreal height = 0.5 * s * barHeights[i];
        QRectF bar(left, base - height, barWidth, height);
        const QPointF centre = bar.center();
        // Scaling about the centre lifts a shrunken bar off the base line: at 0.8 the 42.5 bar
        // becomes 34 and ends 4.25 short both above and below.
        QRectF scaled(0, 0, bar.width() * scales[i], bar.height() * scales[i]);
        scaled.moveCenter(centre);
        p.drawRoundedRect(scaled, radius, radius);
        left += barWidth + gap;
    }
}

} // namespace

PimoLogo::PimoLogo(qreal size, bool showText, qreal textSize, QWidget *parent)
    : QWidget(parent), _size(size), _showText(showText), _textSize(textSize)
{
    setObjectName(QStringLiteral("pimoLogo"));
    _ctrl.setStartValue(0.0);
    _ctrl.setEndValue(1.0);
    _ctrl.setDuration(1500);
    _ctrl.setLoopCount(-1);
    // The empty qOverload picks the update() without arguments; the animation's value is dropped
    // here and read again when painting.
    connect(&_ctrl, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    _ctrl.start();
    setFixedSize(sizeHint());
}

// Gives 0.6 to 1.0: for bar 0, v = 0.25 yields 1.0 and v = 0.75 yields 0.6. Values 0 and 1 give
// the same scale, so the loop restarts without a jump.
qreal PimoLogo::barScale(qreal v, int bar)
{
    const qreal phase = v + 0.1333 * bar;
    return 0.8 + 0.2 * qSin(2 * M_PI * (phase - qFloor(phase)));
}

// With size 80 and text size 16 the text needs 12 + 25.6, rounded up to 38, so the hint is 96 by
// 134.
QSize PimoLogo::sizeHint() const
{
    const int shadow = 16;
    const int text = _showText ? qCeil(0.15 * _size + _textSize * 1.6) : 0;
    return QSize(qCeil(qMax(_size + shadow, _showText ? _textSize * 5 : 0.0)),
                 qCeil(_size + shadow + text));
}

void PimoLogo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The widest shadow layer reaches from 2 px below the widget's top to 14 px past the logo's
    // size, which stays inside the 16 px that sizeHint() adds.
    const QRectF square((width() - _size) / 2, 4, _size, _size);
    const qreal radius = 0.2 * _size;

    // A soft shadow: a few widening rounded rectangles 4 px down, fading out.
    for (int i = 6; i >= 1; --i) {
        QColor shade = gradientStart;
        // Each layer has an alpha of 0.05; they overlap near the square, so the shadow is densest
        // there and thins outwards.
        shade.setAlphaF(0.3 / 6);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(square.translated(0, 4).adjusted(-i, -i, i, i), radius + i, radius + i);
    }
    p.setBrush(brandGradient(square));
    p.drawRoundedRect(square, radius, radius);

    const qreal v = _ctrl.currentValue().toReal();
    paintBars(p, square, 2, {barScale(v, 0), barScale(v, 1), barScale(v, 2), barScale(v, 3)});

    if (_showText) {
        QFont font = p.font();
        font.setPixelSize(qRound(_textSize));
        font.setWeight(QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
        QPainterPath path;
        const QString brand = QStringLiteral("PIMO");
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(brand);
        // addText() expects the base line, so the ascent is added to the gap under the square.
        const qreal top = square.bottom() + 0.15 * _size + QFontMetricsF(font).ascent();
        path.addText((width() - textWidth) / 2, top, font, brand);
        p.setPen(Qt::NoPen);
        p.setBrush(brandGradient(path.boundingRect()));
        p.drawPath(path);
    }
}

PimoLogoSmall::PimoLogoSmall(qreal size, QWidget *parent) : QWidget(parent), _size(size)
{
    setFixedSize(sizeHint());
}

QSize PimoLogoSmall::sizeHint() const
{
    return QSize(qCeil(_size), qCeil(_size));
}

void PimoLogoSmall::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, _size, _size);
    p.setPen(Qt::NoPen);
    p.setBrush(brandGradient(square));
    p.drawRoundedRect(square, 0.22 * _size, 0.22 * _size);
    paintBars(p, square, 1.5, {1, 1, 1, 1});
}
