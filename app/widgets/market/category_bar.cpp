#include "widgets/market/category_bar.h"

#include <QToolButton>
#include <QWheelEvent>

CategoryBar::CategoryBar(QWidget *parent) : QTabBar(parent)
{
    setUsesScrollButtons(true);
    setExpanding(false);
    setDrawBase(false);
    // The arrow keys of a focused bar would move the highlight without choosing, like the wheel.
    setFocusPolicy(Qt::NoFocus);
}

void CategoryBar::wheelEvent(QWheelEvent *event)
{
    // The bar's own scroll buttons move it one tab a step, within its ends.
    auto *back = findChild<QToolButton *>(QStringLiteral("ScrollLeftButton"));
    auto *forward = findChild<QToolButton *>(QStringLiteral("ScrollRightButton"));
    _pendingDelta += event->angleDelta();
    const int delta = std::abs(_pendingDelta.y()) >= std::abs(_pendingDelta.x())
                          ? _pendingDelta.y()
                          : _pendingDelta.x();
    const int steps = delta / QWheelEvent::DefaultDeltasPerStep;
    if (steps != 0)
        _pendingDelta = {};
    QToolButton *button = steps > 0 ? back : forward;
    for (int i = 0; i < std::abs(steps) && button && button->isVisible() && button->isEnabled();
         ++i)
        button->click();
    event->accept();
}
