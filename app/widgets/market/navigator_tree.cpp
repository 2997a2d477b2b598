/*
 * Turns the navigator's tree records into clickable row widgets and paints their icons. nodeRow
 * and leafRow copy a record into a TreeRow, which paints from those copies and runs the record's
 * callbacks when a mouse button is released over it. Neither function adds rows for children: the
 * caller walks the tree and passes the depth, which becomes the indent. Icons come from icon(),
 * which looks in Qt's pixmap cache first and has drawIcon paint what is missing. A tap does not
 * change the row's own fields, so a new state is shown by building new rows.
 */
#include "widgets/market/navigator_tree.h"

#include "ui/colors.h"
#include "ui/dialog_parts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QStyle>
#include <QWidget>

namespace NavigatorTree {

namespace {

using Colors::withAlpha;

constexpr int rowHeight = 26;
constexpr int twoLineHeight = 38;
constexpr int indentStep = 16;
constexpr int chevronWidth = 14;

// One row as the records describe it; painted from its copy of the record, so that a rebuild of
// the tree during its own tap (which replaces every row) finds it intact.
class TreeRow : public QWidget {
public:
    TreeRow(int depth, QWidget *parent) : QWidget(parent), _depth(depth)
    {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        setContextMenuPolicy(Qt::PreventContextMenu); // right clicks come as mouse events
        setCursor(Qt::PointingHandCursor);
    }

    // What the row shows
    bool expandable = false;
    bool expanded = false;
    bool selected = false;
    bool active = false;
    Icon shownIcon = Icon::Folder;
    QString label;
    QString sublabel;
    std::function<void()> onTap;
    std::function<void(const QPoint &)> onRightClick;

    // The width is only a hint, while nodeRow and leafRow fix the height with the same two
    // constants. A change to the height rule here must be made there too.
    QSize sizeHint() const override
    {
        return {200, sublabel.isEmpty() ? rowHeight : twoLineHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One background at most, in this order: active, selected, hovered. An active row that is
        // also selected therefore keeps the rising tint and shows its selection through the text
        // colour alone.
        if (active)
            p.fillRect(rect(), withAlpha(Colors::rising(), 30));
        else if (selected)
            p.fillRect(rect(), withAlpha(Colors::accent, 40));
        else if (underMouse())
            p.fillRect(rect(), withAlpha(DialogParts::mainText(), 14));

        // Laid out left to right, then mirrored for a right-to-left language.
        const auto visual = [this](const QRect &r) {
            // Mirrors a rectangle inside the row when the layout runs right to left. In a row 200
            // px wide, the 12 px chevron at x = 6 lands at 200 - 6 - 12 = 182. Whatever is drawn
            // at x has to pass through here, or it stays on the wrong side.
            return QStyle::visualRect(layoutDirection(), rect(), r);
        };
        const bool mirrored = layoutDirection() == Qt::RightToLeft;
        // x is the running left edge in unmirrored coordinates. A leaf at depth 1 starts at 6 + 16
        // = 22 and its text at 44; a node at depth 0 has its chevron at 6, its icon at 20 and its
        // text at 42.
        int x = 6 + _depth * indentStep;
        const int mid = height() / 2;
        if (expandable) {
            QPixmap chevron = icon(Icon::Chevron, DialogParts::greyText(), 12, expanded);
            // The closed chevron points right and has to be flipped to point at the text's side.
            // The open one points down and is symmetric, so it needs no flip.
            if (mirrored && !expanded)
                chevron = chevron.transformed(QTransform::fromScale(-1, 1));
            p.drawPixmap(visual(QRect(x, mid - 6, 12, 12)).topLeft(), chevron);
            x += chevronWidth;
        }
        QColor iconColour = expandable ? QColor::fromRgba(0xFFE0A33A) : DialogParts::greyText();
        // These two icons get a lightened accent even on an expandable row, replacing the folder
        // colour chosen above. The active and selected colours below override both.
        if (shownIcon == Icon::Category || shownIcon == Icon::LineChart)
            iconColour = Colors::accent.lighter(125);
        if (active)
            iconColour = Colors::rising();
        else if (selected)
            iconColour = Colors::accent;
        p.drawPixmap(visual(QRect(x, mid - 8, 16, 16)).topLeft(), icon(shownIcon, iconColour, 16));
        x += 22;

        const Qt::Alignment start = Qt::AlignVCenter | (mirrored ? Qt::AlignRight : Qt::AlignLeft);
        // What is left after the indent and icon, less a 6 px margin: 200 - 44 - 6 = 150 px for a
        // leaf at depth 1. Longer text is elided to this width, and the tooltip carries it in
        // full.
        const int textWidth = width() - x - 6;
        QFont font = this->font();
        font.setPixelSize(12);
        if (expandable && _depth == 0)
            font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(selected ? Colors::accent : DialogParts::mainText());
        const QFontMetrics metrics(font);
        const QString shown = metrics.elidedText(label, Qt::ElideRight, textWidth);
        if (sublabel.isEmpty()) {
            p.drawText(visual(QRect(x, 0, textWidth, height())), start, shown);
            return;
        }
        // Two lines share the 38 px: the label takes y 3 to 21 and the sublabel y 20 to 34. The
        // boxes overlap by one pixel, but each text is centred vertically in its own box.
        p.drawText(visual(QRect(x, 3, textWidth, 18)), start, shown);
        QFont small = font;
        small.setPixelSize(10);
        p.setFont(small);
        p.setPen(DialogParts::greyText());
        p.drawText(visual(QRect(x, 20, textWidth, 14)), start,
                   QFontMetrics(small).elidedText(sublabel, Qt::ElideRight, textWidth));
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The widget that took the press also gets the release, wherever the pointer is by then.
        // Dragging off the row before letting go thus cancels the click.
        if (!rect().contains(event->position().toPoint()))
            return;
        // Copies: the action may rebuild the tree, which deletes this row later.
        if (event->button() == Qt::LeftButton && onTap) {
            const auto tap = onTap;
            tap();
        } else if (event->button() == Qt::RightButton && onRightClick) {
            const auto rightClick = onRightClick;
            rightClick(event->globalPosition().toPoint());
        }
    }

    // The hover tint depends on underMouse(), so entering and leaving each have to ask for a
    // repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    int _depth;
};

TreeRow *row(const QString &key, int depth, QWidget *parent)
{
    auto *made = new TreeRow(depth, parent);
    made->setObjectName(QStringLiteral("row_") + key);
    return made;
}

} // namespace

// The children in `node.nodes` and `node.leaves` are not read here; placing them below the row
// while it is open is up to the caller. `node.expanded` picks the icon, turns the chevron and is
// published as a property.
QWidget *nodeRow(const Node &node, int depth, QWidget *parent)
{
    TreeRow *made = row(node.key, depth, parent);
    made->expandable = true;
    made->expanded = node.expanded;
    made->shownIcon = node.expanded ? node.openIcon : node.closedIcon;
    made->label = node.label;
    made->onTap = node.onTap;
    made->onRightClick = node.onRightClick;
    made->setFixedHeight(rowHeight);
    made->setToolTip(node.label);
    made->setAccessibleName(node.label);
    // TreeRow is local to this source file, so other code cannot read its fields. The dynamic
    // property makes the state readable through a plain QWidget pointer.
    made->setProperty("expanded", node.expanded);
    return made;
}

// An empty sublabel decides three things together: the one-line height, the single-line painting
// and a tooltip without a second line.
QWidget *leafRow(const Leaf &leaf, int depth, QWidget *parent)
{
    TreeRow *made = row(leaf.key, depth, parent);
    made->selected = leaf.selected;
    made->active = leaf.active;
    made->shownIcon = leaf.icon;
    made->label = leaf.label;
    made->sublabel = leaf.sublabel;
    made->onTap = leaf.onTap;
    made->onRightClick = leaf.onRightClick;
    made->setFixedHeight(leaf.sublabel.isEmpty() ? rowHeight : twoLineHeight);
    made->setToolTip(leaf.sublabel.isEmpty() ? leaf.label
                                             : leaf.label + QLatin1Char('\n') + leaf.sublabel);
    made->setAccessibleName(leaf.label);
    made->setAccessibleDescription(leaf.sublabel);
    made->setProperty("selected", leaf.selected);
    made->setProperty("active", leaf.active);
    return made;
}

namespace {

QPixmap drawIcon(Icon which, const QColor &colour, int size, bool pointsDown)
{
    // Twice the logical size in physical pixels, with a device pixel ratio of 2 to match. A 12 px
    // chevron is a 24 x 24 pixmap that is still laid out as 12 x 12, and its lines stay sharp on
    // dense screens.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale also applies to the pen: at size 12 the factor is 0.75, so the 1.4 wide line
    // becomes about 1.05 logical pixels.
    p.scale(size / 16.0, size / 16.0); // drawn on a 16 x 16 grid
    p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (which) {
    case Icon::AccountTree:
        p.drawRect(QRectF(1.5, 1.5, 5, 4));
        p.drawRect(QRectF(9.5, 6, 5, 4));
        p.drawRect(QRectF(9.5, 11, 5, 4));
        p.drawPolyline(QPolygonF({{4, 5.5}, {4, 13}, {9.5, 13}}));
        p.drawLine(QPointF(4, 8), QPointF(9.5, 8));
        break;
    case Icon::Chevron:
        if (pointsDown)
            p.drawPolyline(QPolygonF({{4, 6}, {8, 10}, {12, 6}}));
        else
            p.drawPolyline(QPolygonF({{6, 4}, {10, 8}, {6, 12}}));
        break;
    case Icon::Folder:
        p.drawPolygon(
            QPolygonF({{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {14.5, 5}, {14.5, 13}, {1.5, 13}}));
        break;
    case Icon::FolderOpen:
        p.drawPolyline(QPolygonF({{1.5, 13}, {1.5, 3.5}, {6, 3.5}, {7.5, 5}, {13, 5}, {13, 7}}));
        p.drawPolygon(QPolygonF({{1.5, 13}, {4, 7}, {15, 7}, {12.5, 13}}));
        break;
    case Icon::Category:
        p.drawEllipse(QRectF(9.5, 9.5, 5, 5));
        p.drawRect(QRectF(1.5, 9.5, 5, 5));
        p.drawPolygon(QPolygonF({{8, 1.5}, {11.5, 7}, {4.5, 7}}));
        break;
    case Icon::CheckCircle:
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawPolyline(QPolygonF({{5, 8.2}, {7.2, 10.4}, {11.2, 6}}));
        break;
    case Icon::Coin:
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
        break;
    case Icon::AccountCircle:
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawEllipse(QRectF(5.8, 4, 4.4, 4.4));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at 30 and spanning 120 degrees, this arc is centred on the top and forms the
        // shoulders.
        p.drawArc(QRectF(3.8, 9, 8.4, 7), 30 * 16, 120 * 16);
        break;
    case Icon::LineChart:
        p.drawPolyline(QPolygonF({{1.5, 12}, {5, 7.5}, {8, 10}, {14.5, 3.5}}));
        p.drawLine(QPointF(1.5, 14.5), QPointF(14.5, 14.5));
        break;
    case Icon::PersonAdd:
        p.drawEllipse(QRectF(3, 2, 5, 5));
        p.drawArc(QRectF(0.5, 8.5, 10, 9), 0, 180 * 16);
        p.drawLine(QPointF(12.5, 5), QPointF(12.5, 10));
        p.drawLine(QPointF(10, 7.5), QPointF(15, 7.5));
        break;
    case Icon::Logout:
        p.drawPolyline(QPolygonF({{7, 2}, {2, 2}, {2, 14}, {7, 14}}));
        p.drawLine(QPointF(6, 8), QPointF(14.5, 8));
        p.drawPolyline(QPolygonF({{11.5, 5}, {14.5, 8}, {11.5, 11}}));
        break;
    }
    return pixmap;
}

} // namespace

// Rows repaint on every hover: each icon is drawn once and kept.
QPixmap icon(Icon which, const QColor &colour, int size, bool pointsDown)
{
    // The key holds each input that drawIcon uses; a new parameter has to be added here, or
    // different icons would share one entry. A changed theme colour gives a new key and so a fresh
    // drawing.
    const QString key = QStringLiteral("navigator-icon:%1:%2:%3:%4")
                            .arg(int(which))
                            .arg(colour.rgba())
                            .arg(size)
                            .arg(pointsDown);
    QPixmap pixmap;
    // The cache may drop entries when it is full. A miss is therefore normal at any time and
    // simply draws the icon again.
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = drawIcon(which, colour, size, pointsDown);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

} // namespace NavigatorTree
