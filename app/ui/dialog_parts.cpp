/*
 * Builds small dialog widgets and paints two of its own. The factory functions write the look's
 * colours into style sheets when called, so a widget made before isDarkUi changes keeps its
 * colours until it is built again; the switch and the busy arc read theirs at each paint. Text
 * goes through label(), on which the elided, title and selectable texts build. Factories return
 * widgets without a parent, which the caller owns until a layout or parent takes them. The flow
 * layout measures and places with one routine, so both agree on where rows break.
 */
#include "ui/dialog_parts.h"

#include "base/app_globals.h"
#include "services/desktop/desktop_theme.h"
#include "ui/colors.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace DialogParts {

QColor mainText()
{
    return isDarkUi ? DesktopTheme::darkTheme().mainText : DesktopTheme::lightTheme().mainText;
}

QColor greyText()
{
    return isDarkUi ? QColor::fromRgba(0xFF888888) : QColor::fromRgba(0xFF8A90A0);
}

QColor fieldBackground()
{
    return isDarkUi ? QColor(Qt::black) : QColor::fromRgba(0xFFEEEEF2);
}

QColor border()
{
    return isDarkUi ? QColor::fromRgba(0xFF3A3A55) : QColor::fromRgba(0xFFC8C8D8);
}

QLabel *label(const QString &text, int pixelSize, QColor color, int weight)
{
    auto *result = new QLabel(text);
    result->setTextFormat(Qt::PlainText);
    QFont font = result->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    result->setFont(font);
    // An invalid colour, the default argument, stands for the main text colour. A colour's alpha
    // is lost here, as name() writes only #RRGGBB.
    const QColor shown = color.isValid() ? color : mainText();
    result->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(shown.name()));
    return result;
}

QLabel *elidedLabel(const QString &text, int pixelSize, int width)
{
    QLabel *result = label(text, pixelSize);
    // The cut is measured with the font that label() has just set, so the pixel size must be
    // applied before this.
    result->setText(QFontMetrics(result->font()).elidedText(text, Qt::ElideRight, width));
    result->setToolTip(text);
    result->setFixedWidth(width);
    return result;
}

QWidget *titleBar(QWidget *icon, const QString &title)
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    // The selector names the bar alone: a bare declaration would also put the border on the icon
    // and the title inside it.
    bar->setStyleSheet(
        QStringLiteral("#titleBar { border-bottom: 1px solid %1; }").arg(border().name()));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 10);
    row->setSpacing(8);
    row->addWidget(icon);
    QLabel *text = label(title, 14, mainText(), QFont::DemiBold);
    text->setObjectName(QStringLiteral("title"));
    // The stretch gives the title all the width that the icon leaves.
    row->addWidget(text, 1);
    return bar;
}

QWidget *titleBar(const QString &glyph, const QString &title)
{
    QLabel *icon = label(glyph, 16, Colors::accent, QFont::Bold);
    return titleBar(icon, title);
}

QPushButton *accentButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                       " border-radius: 4px; font-weight: 600; padding: 6px 14px; }")
            .arg(Colors::accent.name()));
    return button;
}

QPushButton *outlinedButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    // One arg() fills both places marked %1, so text and outline share the colour.
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1;"
                                         " border: 1px solid %1; border-radius: 4px;"
                                         " padding: 4px 10px; }")
                              .arg(Colors::accent.name()));
    return button;
}

QPushButton *textButton(const QString &text, QColor color)
{
    auto *button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    const QColor shown = color.isValid() ? color : mainText();
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1;"
                                         " border: none; padding: 6px 12px; }")
                              .arg(shown.name()));
    return button;
}

QWidget *divider()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(border().name()));
    return line;
}

QLabel *selectableText(const QString &text, const QString &name)
{
    QLabel *notes = label(text, 12);
    notes->setObjectName(name);
    notes->setWordWrap(true);
    notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return notes;
}

QString languageName(const QString &code)
{
    static const QHash<QString, QString> names = {
        {"zh_CN", "简体中文"}, {"zh_TW", "繁體中文"},      {"en", "English"},
        {"ja", "日本語"},      {"ko", "한국어"},           {"ar", "العربية"},
        {"pt", "Português"},   {"es", "Español"},          {"th", "ไทย"},
        {"vi", "Tiếng Việt"},  {"id", "Bahasa Indonesia"}, {"ms", "Bahasa Melayu"},
    };
    // An unknown code comes back unchanged: "fr" gives "fr". The match is exact, so "zh" alone
    // finds neither Chinese entry.
    return names.value(code, code);
}

} // namespace DialogParts

SwitchButton::SwitchButton(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus in the field that has it; in turn, the switch cannot be
    // reached with Tab.
    setFocusPolicy(Qt::NoFocus);
}

QSize SwitchButton::sizeHint() const
{
    return {36, 20};
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the hinted 36 x 20 the track is 34 x 14 with a radius of 7. The knob is 16 across, so it
    // stands out 1 px above and below, and its left edge is at 2 when off and at 36 - 16 - 2 = 18
    // when on.
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? Colors::accent : DialogParts::greyText());
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = height() - 4;
    const qreal x = isChecked() ? width() - d - 2 : 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, 2, d, d));
}

BusyIndicator::BusyIndicator(int diameter, QWidget *parent) : QWidget(parent), _diameter(diameter)
{
    setObjectName(QStringLiteral("busyIndicator"));
    setFixedSize(diameter, diameter);
}

QSize BusyIndicator::sizeHint() const
{
    return {_diameter, _diameter};
}

// It turns only while it can be seen: the loading states of hidden lists keep theirs.
void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_timer)
        _timer = startTimer(50);
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (_timer)
        killTimer(_timer);
    // Zero means that no timer runs. showEvent() starts one only then, so a repeated show adds no
    // second timer and a hidden arc turns again when shown.
    _timer = 0;
}

void BusyIndicator::timerEvent(QTimerEvent *)
{
    // Twelve steps of 50 ms make a full turn in about 0.6 s.
    _angle = (_angle + 30) % 360;
    update();
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A diameter of 24 gives a 3 px stroke; small arcs keep at least 2 px.
    QPen pen(Colors::accent, qMax(2, _diameter / 8));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const int inset = pen.width();
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated angle
    // turns the arc clockwise. It spans 270 degrees and leaves a quarter open.
    p.drawArc(rect().adjusted(inset, inset, -inset, -inset), -_angle * 16, 270 * 16);
}

FlowLayout::FlowLayout(int gap, QWidget *parent) : QLayout(parent), _gap(gap)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items and the base class does not delete them. takeAt() returns null
    // once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    _items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= _items.size())
        return nullptr;
    return _items.takeAt(index);
}

QSize FlowLayout::minimumSize() const
{
    // Width and height are taken separately: items of 80 x 20 and 50 x 30 give 80 x 30, enough for
    // the widest item in a row of its own. The height of several rows comes from heightForWidth().
    QSize size;
    for (const QLayoutItem *item : _items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    _arrange(rect, true);
}

// Returns the height the rows take, and moves the items only when `place` is set. With a gap of 8
// and a width of 100, items 40, 40 and 30 wide and 20 high start at x 0, 48 and 96; the third
// would end at 126, so it goes to a second row at y 28, and the result is 48.
int FlowLayout::_arrange(const QRect &rect, bool place) const
{
    int x = rect.x();
    int y = rect.y();
    int rowHeight = 0;
    for (QLayoutItem *item : _items) {
        const QSize hint = item->sizeHint();
        // The first item of a row never wraps, so one wider than the area gets a row to itself.
        // QRect::right() is the last pixel inside, hence the + 1.
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            x = rect.x();
            y += rowHeight + _gap;
            rowHeight = 0;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + _gap;
        rowHeight = qMax(rowHeight, hint.height());
    }
    return y + rowHeight - rect.y();
}
