/*
 * Filters wheel events on form fields so that scrolling past one does not change its value.
 * protect() finds the fields and puts one shared filter on each; the filter lets a focused field
 * have the wheel and otherwise hands a copy of the event to the nearest enclosing scroll area.
 */
#include "ui/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QWheelEvent>
#include <QWidget>

namespace {

class Guard : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        // The cast holds because protectField() puts this filter on widgets only.
        auto *field = static_cast<QWidget *>(watched);
        if (field->hasFocus())
            return false;
        if (QAbstractScrollArea *scroll = scrollHolding(field)) {
            const auto *wheel = static_cast<QWheelEvent *>(event);
            QWidget *viewport = scroll->viewport();
            // The event's own position is relative to the field, so the copy needs one in viewport
            // coordinates.
            const QPointF at = viewport->mapFromGlobal(wheel->globalPosition());
            QWheelEvent passed(at, wheel->globalPosition(), wheel->pixelDelta(),
                               wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                               wheel->phase(), wheel->inverted(), wheel->source(),
                               wheel->pointingDevice());
            QCoreApplication::sendEvent(viewport, &passed);
        }
        return true; // taken: the field and the parents between it and the scroll keep still
    }

private:
    static QAbstractScrollArea *scrollHolding(QWidget *field)
    {
        for (QWidget *up = field->parentWidget(); up; up = up->parentWidget())
            if (auto *scroll = qobject_cast<QAbstractScrollArea *>(up))
                return scroll;
        return nullptr;
    }
};

Guard &guard()
{
    // Built on first use and shared: the filter keeps no state per field.
    static Guard instance;
    return instance;
}

void protectField(QWidget *field)
{
    // Focused by a click or the tab key, never by the wheel itself.
    field->setFocusPolicy(Qt::StrongFocus);
    // Installing the same filter again does not double it, so protect() may run twice over a form.
    field->installEventFilter(&guard());
}

} // namespace

namespace WheelGuard {

void protect(QWidget *form)
{
    if (!form)
        return;
    for (QComboBox *box : form->findChildren<QComboBox *>())
        protectField(box);
    for (QAbstractSpinBox *box : form->findChildren<QAbstractSpinBox *>())
        protectField(box);
}

} // namespace WheelGuard
