// The quote list's category bar: a row of tabs that scrolls sideways. The wheel only scrolls it;
// only a tap chooses a tab, so the highlight never leaves the tab whose rows are shown.
#pragma once

#include <QPoint>
#include <QTabBar>

class CategoryBar : public QTabBar {
    Q_OBJECT
public:
    explicit CategoryBar(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    QPoint _pendingDelta; // wheel turns short of one step
};
