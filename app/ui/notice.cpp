/*
 * Shows a short message near the bottom of a window and removes it after some seconds. A new
 * notice first retires the one still showing, then is styled, filled and placed, and its timer
 * starts. Placement reads a property that keepClear() sets on widgets, and moves the notice above
 * those it would cover. The label is a child of the window and watches its resizes to place itself
 * again.
 */
#include "ui/notice.h"

#include "base/app_globals.h"
#include "base/line_text.h"
#include "ui/colors.h"
#include "ui/right_to_left.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

const char *const noticeName = "notice";
const char *const keepClearName = "noticeKeepsClear";

// The bottom edge, at most `bottom`, of a notice of `size` centred in `host` that covers none of
// the shown widgets that asked to be kept clear.
int clearBottom(QWidget *host, int bottom, QSize size)
{
    const int left = (host->width() - size.width()) / 2;
    for (QWidget *widget : host->findChildren<QWidget *>()) {
        if (!widget->property(keepClearName).toBool() || !widget->isVisibleTo(host))
            continue;
        const QRect area(widget->mapTo(host, QPoint(0, 0)), widget->size());
        // A notice 40 high with its bottom at 564 reaches up to 524; a widget in its way with its
        // top at 540 lifts the bottom to 532.
        if (area.intersects(QRect(QPoint(left, bottom - size.height()), size)))
            bottom = area.top() - 8;
    }
    return bottom;
}

// Keeps the notice centred at the bottom of its window when the window is resized.
class NoticeLabel : public QLabel {
public:
    explicit NoticeLabel(QWidget *host) : QLabel(host)
    {
        setObjectName(QLatin1String(noticeName));
        setTextFormat(Qt::PlainText); // a server's text must never be read as markup
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        host->installEventFilter(this);
    }

    void place()
    {
        QWidget *host = parentWidget();
        // A window 1000 wide gives 520, one of 400 gives 360, and one of 220 still gives 200.
        const int width = qMin(520, qMax(200, host->width() - 40));
        // The width is fixed first, because the wrapped text's height depends on it and
        // clearBottom() needs the final size.
        setFixedWidth(width);
        adjustSize();
        const int bottom = clearBottom(host, host->height() - 36, size());
        // A notice too tall for the room keeps its top inside the window.
        move((host->width() - width) / 2, qMax(0, bottom - height()));
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return QLabel::eventFilter(watched, event);
    }
};

QString styleFor(NoticeKind kind)
{
    QColor background = isDarkUi ? QColor(0x33, 0x33, 0x44) : QColor(0x32, 0x32, 0x32);
    if (kind == NoticeKind::Success)
        background = Colors::rising();
    if (kind == NoticeKind::Failure)
        background = Colors::falling();
    if (kind == NoticeKind::Accent)
        background = Colors::accent;
    if (kind == NoticeKind::Warning)
        background = Colors::warning;
    return QStringLiteral("QLabel#notice { background: %1; color: white; border-radius: 6px;"
                          " padding: 10px 16px; font-size: 13px; }")
        .arg(background.name());
}

} // namespace

QLabel *currentNotice(QWidget *context)
{
    if (!context)
        return nullptr;
    QWidget *host = context->window();
    for (auto *label :
         host->findChildren<QLabel *>(QLatin1String(noticeName), Qt::FindDirectChildrenOnly))
        if (!label->property("retired").toBool())
            return label;
    return nullptr;
}

QLabel *showNotice(QWidget *context, const QString &text, NoticeKind kind, int seconds)
{
    if (!context)
        return nullptr;
    QWidget *host = context->window();
    if (QLabel *previous = currentNotice(host)) {
        // deleteLater() leaves the label among the window's children for a while; the mark keeps
        // currentNotice() from returning it.
        previous->setProperty("retired", true);
        previous->hide();
        previous->deleteLater();
    }
    auto *label = new NoticeLabel(host);
    label->setStyleSheet(styleFor(kind));
    // Under a right-to-left language an order number keeps its "#" before it, a price its "@".
    const QString cut = LineText::cut(text);
    label->setText(host->isRightToLeft() ? RightToLeft::figuresLeftToRight(cut) : cut);
    label->setProperty("kind", static_cast<int>(kind));
    label->setProperty("seconds", seconds > 0 ? seconds : Notice::defaultSeconds);
    label->place();
    label->show();
    QPointer<QLabel> guard(label);
    // With the label as context, the call is dropped if the label is destroyed first, by a newer
    // notice or with its window.
    QTimer::singleShot((seconds > 0 ? seconds : Notice::defaultSeconds) * 1000, label, [guard] {
        if (!guard)
            return;
        guard->setProperty("retired", true);
        guard->hide();
        guard->deleteLater();
    });
    return label;
}

void Notice::keepClear(QWidget *widget)
{
    // Read at the next placement, so a notice already showing stays where it is until the window
    // is resized.
    widget->setProperty(keepClearName, true);
}
