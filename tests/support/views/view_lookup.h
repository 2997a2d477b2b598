// What a view shows, for tests that look at it: a child by type and object name, and the text of
// the notice shown over it.
#pragma once

#include "ui/notice.h"

#include <QLabel>
#include <QString>
#include <QWidget>

template <typename T> T *child(QWidget *view, const char *name)
{
    return view->findChild<T *>(QString::fromLatin1(name));
}

// Empty when no notice is shown.
inline QString noticeText(QWidget *context)
{
    QLabel *notice = currentNotice(context);
    return notice ? notice->text() : QString();
}
