// Finding what a view opened on its own: a shown top-level widget (a dialog opened with open())
// by type and object name; the shown child of a view that rebuilds its content.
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

// The live widget of that name: rebuilt content leaves the old widgets behind, hidden, until they
// are deleted.
template <typename T> T *shownChild(QWidget *root, const QString &name)
{
    for (T *child : root->findChildren<T *>(name))
        if (child->isVisible())
            return child;
    return nullptr;
}
