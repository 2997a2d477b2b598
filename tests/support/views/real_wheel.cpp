/*
 * Sends wheel events through a widget's native window and reports what they did. The check over a
 * form scrolls each field into view, reads its value, turns the wheel down and up, and compares
 * the value after each turn.
 */
#include "real_wheel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

namespace {

QScrollArea *scrollHolding(QWidget *widget)
{
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(up))
            return scroll;
    return nullptr;
}

QString valueOf(QWidget *field)
{
    // The index is part of the value, so a move between two entries with the same text still
    // shows.
    if (auto *box = qobject_cast<QComboBox *>(field))
        return QString::number(box->currentIndex()) + QLatin1Char('|') + box->currentText();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(field))
        return spin->text();
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return edit->text();
    return {};
}

} // namespace

void realWheel(QWidget *widget, int steps)
{
    QWidget *window = widget->window();
    QWindow *handle = window->windowHandle();
    // A window that has not been created natively has no handle, and the call then does nothing.
    if (!handle)
        return;
    const QPoint centre = widget->rect().center();
    const QPointF at = widget->mapTo(window, centre);
    // Qt counts 120 units to a wheel notch, so -1 step is sent as -120.
    QWheelEvent event(at, widget->mapToGlobal(QPointF(centre)), QPoint(), QPoint(0, 120 * steps),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(handle, &event);
}

QStringList changedByWheel(QWidget *form)
{
    QList<QWidget *> fields;
    for (QWidget *field : form->findChildren<QWidget *>()) {
        // A spin box holds a line edit of its own, which would otherwise be tested as a second
        // field.
        const bool partOfSpin = qobject_cast<QAbstractSpinBox *>(field->parentWidget());
        if (field->isVisible() && !partOfSpin &&
            (qobject_cast<QComboBox *>(field) || qobject_cast<QAbstractSpinBox *>(field) ||
             qobject_cast<QLineEdit *>(field)))
            fields << field;
    }
    QStringList changed;
    for (QWidget *field : fields) {
        if (QScrollArea *scroll = scrollHolding(field))
            scroll->ensureWidgetVisible(field);
        const QString before = valueOf(field);
        realWheel(field, -1);
        const QString down = valueOf(field);
        realWheel(field, 1);
        // Both readings are needed. At index 0 of three, down gives 1 and up returns to 0, so the
        // first differs; at index 2, down stays and up gives 1, so the second does.
        if (down != before || valueOf(field) != before)
            changed << field->objectName();
    }
    return changed;
}

int scrollOf(QWidget *widget)
{
    QScrollArea *scroll = scrollHolding(widget);
    return scroll ? scroll->verticalScrollBar()->value() : -1;
}
