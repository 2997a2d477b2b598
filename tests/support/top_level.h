// Finding what a view opened on its own: a shown top-level widget (a dialog opened with open())
// by type and object name.
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

template <typename T> T *shownTopLevel(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(widget);
            found && found->objectName() == name && found->isVisible())
            return found;
    return nullptr;
}
