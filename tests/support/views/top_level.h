// Finding what a view opened on its own: a shown top-level widget (a dialog opened with open())
// by type and object name, a shown dialog of a type among a window's children, the shown
// confirmation question, and the shown child of a view that rebuilds its content.
#pragma once

#include "ui/modal_dialog.h"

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

template <typename Dialog> Dialog *shownDialog(QWidget *window)
{
    for (Dialog *dialog : window->findChildren<Dialog *>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

// The confirmation question (object name "confirmDialog") shown over `window`.
inline ModalDialog *shownConfirm(QWidget *window)
{
    for (auto *dialog : window->findChildren<ModalDialog *>(QStringLiteral("confirmDialog")))
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}
