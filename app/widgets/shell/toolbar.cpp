/*
 * Builds a row of flat icon buttons that trigger the QAction found for their command id, so a
 * click takes the same way as the menu item. The icons are painted in code, and setFlags repaints
 * the three panel buttons to show which panels are open. The tooltip key ties the parts together:
 * it picks the icon, forms the object name that button() searches for and is stored on the button
 * for _retranslate. The commands have to be added before the toolbar is built, because each action
 * is looked up once, in _btn.
 */
#include "widgets/shell/toolbar.h"

#include "services/desktop/language_service.h"
#include "ui/colors.h"
#include "widgets/shell/shell_commands.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

const QColor grey(0x90, 0x90, 0x9C);

// Simple line icons, 16 px, in one colour.
QIcon lineIcon(const QString &name, const QColor &colour)
{
    // 32 device pixels at ratio 2 make a 16 by 16 drawing area, so the coordinates below run from
    // 0 to 16 and the lines stay sharp on dense screens.
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap has undefined content, so it is cleared first. A name that matches no branch
    // below leaves the icon blank.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (name == "new_chart") {
        p.drawPolyline(QPolygonF({{2, 12}, {5, 8}, {8, 10}, {11, 5}}));
        p.drawLine(QPointF(12, 10), QPointF(12, 15));
        p.drawLine(QPointF(9.5, 12.5), QPointF(14.5, 12.5));
    } else if (name == "open_deleted") {
        p.drawPolygon(
            QPolygonF({{1.5, 4}, {6, 4}, {7.5, 5.5}, {14.5, 5.5}, {14.5, 13}, {1.5, 13}}));
    } else if (name == "save") {
        p.drawRect(QRectF(2, 2, 12, 12));
        p.drawRect(QRectF(5, 2, 6, 4));
        p.drawRect(QRectF(4.5, 9, 7, 5));
    } else if (name == "print") {
        p.drawRect(QRectF(4, 2, 8, 4));
        p.drawRect(QRectF(1.5, 6, 13, 6));
        p.drawRect(QRectF(4, 10, 8, 4.5));
    } else if (name == "market_watch") {
        for (qreal y : {4.0, 8.0, 12.0}) {
            // The round pen cap makes a single point show as a dot, the bullet of a list row.
            p.drawPoint(QPointF(2.5, y));
            p.drawLine(QPointF(5, y), QPointF(14, y));
        }
    } else if (name == "data_window") {
        // Angles count in sixteenths of a degree, anticlockwise from three o'clock. Starting at 90
        // and sweeping 270 ends at three o'clock and leaves the upper right quarter open.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 90 * 16, 270 * 16);
        p.drawArc(QRectF(5, 5, 6, 6), 0, 360 * 16);
    } else if (name == "navigator") {
        p.drawRect(QRectF(1.5, 1.5, 4, 4));
        p.drawRect(QRectF(9.5, 6, 4, 4));
        p.drawRect(QRectF(9.5, 11, 4, 4));
        p.drawPolyline(QPolygonF({{3.5, 5.5}, {3.5, 13}, {9.5, 13}}));
        p.drawLine(QPointF(3.5, 8), QPointF(9.5, 8));
    } else if (name == "terminal") {
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.drawPolyline(QPolygonF({{4, 6}, {6.5, 8}, {4, 10}}));
        p.drawLine(QPointF(8, 10.5), QPointF(12, 10.5));
    } else if (name == "new_order") {
        p.drawPolygon(QPolygonF({{3, 1.5}, {10, 1.5}, {13, 4.5}, {13, 14.5}, {3, 14.5}}));
        p.drawLine(QPointF(8, 6.5), QPointF(8, 11.5));
        p.drawLine(QPointF(5.5, 9), QPointF(10.5, 9));
    } else if (name == "settings") {
        p.drawEllipse(QPointF(8, 8), 2.2, 2.2);
        // Eight teeth, 45 degrees apart, reach from radius 4.5 to 6.5. Saving and restoring keeps
        // the shift and the turn of one tooth from adding to the next.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(8, 8);
            p.rotate(45 * i);
            p.drawLine(QPointF(0, -4.5), QPointF(0, -6.5));
            p.restore();
        }
        p.drawEllipse(QPointF(8, 8), 4.5, 4.5);
    }
    return QIcon(pixmap);
}

} // namespace

ZolnToolbar::ZolnToolbar(ShellCommands &commands, LanguageService &language, QWidget *parent)
    : QWidget(parent), _commands(commands), _language(language)
{
    setObjectName(QStringLiteral("toolbar"));
    setFixedHeight(32);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(2);
    row->addWidget(_btn("new_chart", "new_chart"));
    row->addWidget(_divider());
    row->addWidget(_btn("open_deleted", "open_deleted"));
    row->addWidget(_btn("save", "save"));
    row->addWidget(_btn("print", "print"));
    row->addWidget(_divider());
    row->addWidget(_btn("market_watch", "market_watch"));
    row->addWidget(_btn("data_window", "data_window"));
    row->addWidget(_btn("navigator", "navigator"));
    row->addWidget(_btn("terminal", "terminal"));
    row->addWidget(_divider());
    row->addWidget(_btn("new_order", "new_order"));
    // Here the two names differ: the icon and tooltip come from "settings", the command run is
    // "options".
    row->addWidget(_btn("settings", "options"));
    row->addStretch();
    connect(&_language, &LanguageService::changed, this, &ZolnToolbar::_retranslate);
    // This must follow the creation of the buttons, since setFlags uses the three panel buttons
    // without testing for null. The default flags draw them all in the accent colour.
    setFlags(_flags);
}

// The icon and the tooltip key share one name.
QToolButton *ZolnToolbar::_btn(const QString &tooltipKey, const QString &command)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("tool_") + tooltipKey);
    button->setProperty("icon", tooltipKey);
    // _retranslate reads this key back, so the toolbar needs no separate list of buttons and their
    // texts.
    button->setProperty("tooltipKey", tooltipKey);
    button->setToolTip(_language.t(tooltipKey));
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    button->setMinimumSize(28, 28);
    button->setIcon(lineIcon(tooltipKey, grey));
    QAction *action = _commands.action(command);
    // The pointer is taken when the button is built. An id without a command gives null, and a
    // click then does nothing.
    connect(button, &QToolButton::clicked, this, [action] {
        if (action)
            action->trigger();
    });
    return button;
}

QWidget *ZolnToolbar::_divider()
{
    auto *holder = new QWidget(this);
    holder->setFixedSize(9, 18);
    auto *line = new QWidget(holder);
    // The line is 1 px wide at x 4 of 9, which leaves 4 px of space on either side.
    line->setGeometry(4, 0, 1, 18);
    line->setStyleSheet(QStringLiteral("background: #55556A;"));
    return holder;
}

void ZolnToolbar::setFlags(const Flags &flags)
{
    _flags = flags;
    const std::pair<const char *, bool> panels[] = {{"market_watch", flags.marketWatchVisible},
                                                    {"navigator", flags.navigatorVisible},
                                                    {"terminal", flags.terminalVisible}};
    for (const auto &[key, on] : panels) {
        QToolButton *b = button(QLatin1String(key));
        // The colour is painted into the pixmap, so a change of state needs a new icon.
        b->setIcon(lineIcon(QLatin1String(key), on ? Colors::accent : grey));
        b->setProperty("highlighted", on);
    }
}

QToolButton *ZolnToolbar::button(const QString &tooltipKey) const
{
    // Gives null for a key that has no button.
    return findChild<QToolButton *>(QStringLiteral("tool_") + tooltipKey);
}

void ZolnToolbar::_retranslate()
{
    // The dividers are plain widgets and are not matched by this search.
    for (auto *b : findChildren<QToolButton *>())
        b->setToolTip(_language.t(b->property("tooltipKey").toString()));
}
