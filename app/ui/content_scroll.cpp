/*
 * Sizes a vertically scrolling area by its content, with the height measured at the area's current
 * width so that wrapped text counts in full.
 */
#include "ui/content_scroll.h"

ContentScroll::ContentScroll(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QSize ContentScroll::sizeHint() const
{
    const QWidget *content = widget();
    if (!content)
        return QScrollArea::sizeHint();
    content->ensurePolished(); // new content is measured with its style sheet, before it is shown
    const QSize hint = content->sizeHint();
    const int width = qMax(this->width(), content->minimumSizeHint().width());
    const int height =
        content->hasHeightForWidth() ? content->heightForWidth(width) : hint.height();
    const int frame = 2 * frameWidth();
    // A content that hints 300 px high but needs 420 at this width asks for 420.
    return QSize(hint.width() + frame, qMax(height, hint.height()) + frame);
}
