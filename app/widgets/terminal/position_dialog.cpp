/*
 * Gives dialogs a common frame: a fixed-width column with a title bar above a padded body, and
 * builders for the parts inside. Rows, dividers and buttons are appended to the body, so a
 * subclass calls them in the order they should appear. The field builder only makes the input and
 * leaves placing it to the caller. While the held flag is set, reject() does nothing.
 */
#include "widgets/terminal/position_dialog.h"

#include "ui/dialog_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace PositionDialogLook {

QColor secondary()
{
    return DialogParts::greyText();
}

// QColor::name() gives "#rrggbb", so any transparency in the colour is lost. The disabled state
// uses the same colour made 40% brighter.
QString filledStyle(QColor colour)
{
    return QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                          " border-radius: 4px; font-weight: 600; padding: 7px 16px; }"
                          " QPushButton:disabled { background: %2; }")
        .arg(colour.name(), colour.lighter(140).name());
}

} // namespace PositionDialogLook

PositionDialog::PositionDialog(QWidget *context, Outside outside, Translate t, int width)
    : ModalDialog(context, outside), _translate(std::move(t))
{
    setFixedWidth(width);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(1, 1, 1, 1);
    // No spacing here, so the title bar and the body meet; the padding belongs to the body alone.
    _column->setSpacing(0);
    _body = new QVBoxLayout;
    _body->setContentsMargins(18, 12, 18, 14);
    _body->setSpacing(8);
    _column->addLayout(_body);
}

void PositionDialog::reject()
{
    // Qt sends the Escape key to reject() and the cancel button is connected to it too, so this
    // one test stops both.
    if (_held)
        return;
    ModalDialog::reject();
}

void PositionDialog::addTitle(const QString &glyph, QColor glyphColour, const QString &title)
{
    QLabel *icon = DialogParts::label(glyph, 16, glyphColour, QFont::Bold);
    QWidget *bar = DialogParts::titleBar(icon, title);
    // Index 0 puts the bar above the body, even when the body has been filled already.
    _column->insertWidget(0, bar);
}

// The stretch between the two labels pushes the value to the right edge. The value label is
// returned so that the caller can update it later.
QLabel *PositionDialog::addRow(const QString &label, const QString &value, const QString &name,
                               QColor valueColour, bool bold)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(DialogParts::label(label, 13, PositionDialogLook::secondary()));
    row->addStretch();
    QLabel *shown = DialogParts::label(value, 13, valueColour, bold ? QFont::Bold : QFont::Normal);
    shown->setObjectName(name);
    row->addWidget(shown);
    _body->addLayout(row);
    return shown;
}

void PositionDialog::addDivider()
{
    _body->addSpacing(2);
    _body->addWidget(DialogParts::divider());
    _body->addSpacing(2);
}

QLineEdit *PositionDialog::numberField(const QString &name, const QString &hint,
                                       const QString &text)
{
    auto *field = new QLineEdit(text, this);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    // The hint only picks a suitable on-screen keyboard. Letters can still be typed or pasted, so
    // whoever reads the field must check the text.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2;"
                                        " border: 1px solid %3; border-radius: 4px;"
                                        " padding: 5px 8px; }")
                             .arg(DialogParts::fieldBackground().name(),
                                  DialogParts::mainText().name(), DialogParts::border().name()));
    return field;
}

QPushButton *PositionDialog::addButtons(const QString &cancelText, const QString &confirmText,
                                        QColor colour)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    _cancel = new QPushButton(cancelText, this);
    _cancel->setObjectName(QStringLiteral("dialogCancel"));
    _cancel->setCursor(Qt::PointingHandCursor);
    // Push buttons in a dialog are auto-default in Qt, so without this a focused cancel button
    // would take Enter away from confirm.
    _cancel->setAutoDefault(false);
    _cancel->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1;"
                                          " border: 1px solid %1; border-radius: 4px;"
                                          " padding: 6px 16px; }")
                               .arg(PositionDialogLook::secondary().name()));
    auto *confirm = new QPushButton(confirmText, this);
    confirm->setObjectName(QStringLiteral("dialogConfirm"));
    confirm->setCursor(Qt::PointingHandCursor);
    // Enter pressed in an input field triggers this button.
    confirm->setDefault(true);
    confirm->setStyleSheet(PositionDialogLook::filledStyle(colour));
    // Equal stretch factors share the row's width evenly between the two buttons.
    row->addWidget(_cancel, 1);
    row->addWidget(confirm, 1);
    _body->addSpacing(6);
    _body->addLayout(row);
    // Goes through the override above, so cancel is ignored while the dialog is held. The confirm
    // button is returned unconnected, and the caller must connect it.
    connect(_cancel, &QPushButton::clicked, this, &PositionDialog::reject);
    return confirm;
}
