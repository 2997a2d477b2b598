/*
 * Builds the small widgets the automation views have in common and keeps a list that can be
 * refilled while one of its rows is still handling a click. The list's layout ends in a stretch at
 * all times: rows go in before it and clearing stops at it. Neither clear() nor append() switches
 * between the text and the list; showEmpty() is a separate step.
 */
#include "widgets/automation/automation_parts.h"

#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "ui/right_to_left.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace AutomationParts {

QString asWritten(const QWidget *on, const QString &text)
{
    return on->isRightToLeft() ? RightToLeft::figuresLeftToRight(text) : text;
}

QLabel *smallText(const QString &text, QColor color)
{
    QLabel *label = DialogParts::label(text, 12, color);
    label->setWordWrap(true);
    return label;
}

QPushButton *choiceChip(const QString &text, const QString &name, bool selected)
{
    auto *chip = new QPushButton(text);
    chip->setObjectName(name);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    styleChip(chip, selected);
    return chip;
}

void styleChip(QPushButton *chip, bool selected)
{
    // A click toggles a checkable button by itself, so the state is set outright here along with
    // the look.
    chip->setChecked(selected);
    chip->setStyleSheet(
        selected ? QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                  " border-radius: 12px; padding: 4px 12px; }"
                                  " QPushButton:disabled { background: %2; }")
                       .arg(Colors::accent.name(), DialogParts::greyText().name())
                 : QStringLiteral("QPushButton { background: transparent; color: %1;"
                                  " border: 1px solid %2; border-radius: 12px;"
                                  " padding: 4px 12px; }"
                                  " QPushButton:disabled { color: %3; }")
                       .arg(DialogParts::mainText().name(), DialogParts::border().name(),
                            DialogParts::greyText().name()));
}

RowList::RowList(QVBoxLayout *column, QWidget *owner, const QString &emptyText,
                 const QString &emptyName, const QString &listName)
{
    _empty = DialogParts::label(emptyText, 13, DialogParts::greyText());
    _empty->setObjectName(emptyName);
    _empty->setAlignment(Qt::AlignCenter);
    column->addWidget(_empty, 1);
    _scroll = new QScrollArea(owner);
    _scroll->setObjectName(listName);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _rows = new QWidget(_scroll);
    _list = new QVBoxLayout(_rows);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(6);
    _list->addStretch();
    _scroll->setWidget(_rows);
    column->addWidget(_scroll, 1);
}

void RowList::clear()
{
    // The one item left is the stretch. takeAt() hands over the layout item but not its widget, so
    // the two are disposed of separately. The old row stays a child of _rows until the event loop
    // deletes it, hence the mark.
    while (_list->count() > 1) {
        QLayoutItem *item = _list->takeAt(0);
        if (QWidget *old = item->widget()) {
            old->setProperty("retired", true);
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
}

void RowList::append(QWidget *row)
{
    row->setParent(_rows);
    // With three rows the count is 4, so the new row goes in at 3, before the stretch.
    _list->insertWidget(_list->count() - 1, row);
}

void RowList::showEmpty(bool empty)
{
    _empty->setVisible(empty);
    _scroll->setVisible(!empty);
}

void RowList::setEmptyText(const QString &text)
{
    _empty->setText(text);
}

bool RowList::retired(const QWidget *row)
{
    // A row that was not marked has no such property, which reads as false.
    return row->property("retired").toBool();
}

} // namespace AutomationParts
