#pragma once

#include <QPointer>
#include <QTest>
#include <QWidget>

// A real double click: press, release, the second press (which Qt reports as a double click)
// and its release. The test library's own double click sends the second press alone.
inline void doubleClick(QWidget *widget)
{
    QPointer<QWidget> alive(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
    if (!alive)
        return;
    QTest::mouseDClick(widget, Qt::LeftButton);
    if (alive)
        QTest::mouseRelease(widget, Qt::LeftButton);
}
