/*
 * Lays two adjoining buttons over the window and shows them at once from the constructor. The row
 * ends by a tap or by its timer, whichever comes first, and both go through close(), which also
 * deletes the object. A caller must therefore not keep a plain pointer to it beyond that.
 */
#include "widgets/chart/overlays/one_click_pads.h"

#include "base/app_globals.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int padWidth = 64;
constexpr int padHeight = 50;

QString padStyle(QColor colour, bool left)
{
    const QString corners = left ? QStringLiteral("border-top-left-radius: 8px;"
                                                  " border-bottom-left-radius: 8px;")
                                 : QStringLiteral("border-top-right-radius: 8px;"
                                                  " border-bottom-right-radius: 8px;");
    // The colour is given twice, plain and darkened for the pressed state; only the outer corners
    // are rounded, so the pads meet in a straight edge.
    return QStringLiteral("QPushButton { background: %1; color: white; font-weight: 700;"
                          " border: none; %2 } QPushButton:pressed { background: %3; }")
        .arg(colour.name(), corners, colour.darker(120).name());
}

} // namespace

OneClickPads::OneClickPads(QWidget *window, QPoint at, std::function<QString(const QString &)> t,
                           std::function<void(const QString &)> open)
    : QWidget(window)
{
    setObjectName(QStringLiteral("oneClickPads"));
    // Deletion is deferred to the event loop, which lets the click handler below go on after
    // close().
    setAttribute(Qt::WA_DeleteOnClose);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Buy takes the rising colour and sell the falling one, so the upIsRed setting swaps the two
    // pads' colours.
    const QColor rising = QColor::fromRgba(upIsRed ? 0xFFFF1744 : 0xFF00C853);
    const QColor falling = QColor::fromRgba(upIsRed ? 0xFF00C853 : 0xFFFF1744);
    const struct {
        const char *side;
        QColor colour;
    } pads[] = {{"buy", rising}, {"sell", falling}};
    for (const auto &pad : pads) {
        const QString side = QLatin1String(pad.side);
        auto *button = new QPushButton(t(side), this);
        button->setObjectName(QStringLiteral("oneClick_") + side);
        button->setFixedSize(padWidth, padHeight);
        button->setCursor(Qt::PointingHandCursor);
        // The row is mirrored under a right-to-left language: its outer corners stay round.
        const bool first = side == QLatin1String("buy");
        // Left to right, buy gives true and rounds the left corners. Right to left, buy sits on
        // the right, true != true gives false, and the right corners are rounded.
        button->setStyleSheet(padStyle(pad.colour, first != isRightToLeft()));
        connect(button, &QPushButton::clicked, this, [this, open, side] {
            close(); // removed before the dialog opens
            if (open)
                open(side);
        });
        row->addWidget(button);
    }
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 90));
    setGraphicsEffect(shadow);
    // Around the pointer, moved inside the window where the pointer is near its edge, so that
    // both pads are whole.
    const QSize room = window ? window->size() : QSize(2 * padWidth, padHeight);
    // The row is 128 wide: in a window of 1000, a pointer at 980 asks for 910 and gets 872. The
    // inner max keeps the bounds valid for std::clamp in a window smaller than the row, which then
    // starts at 0. Without a window the room equals the row, so it lands at the origin.
    setGeometry(std::clamp(at.x() - 70, 0, std::max(0, room.width() - 2 * padWidth)),
                std::clamp(at.y() - 25, 0, std::max(0, room.height() - padHeight)), 2 * padWidth,
                padHeight);
    // Being a child, the timer goes with the row, so a tap before it runs out leaves no late
    // close() behind.
    _life = new QTimer(this);
    _life->setObjectName(QStringLiteral("padLife"));
    _life->setSingleShot(true);
    _life->setInterval(lifeMs);
    _life->callOnTimeout(this, &QWidget::close);
    _life->start();
    // A child added to a window already on screen stays hidden until shown, and raising it puts it
    // above its siblings.
    show();
    raise();
}
