// What the terminal's position dialogs share: the frame, label-and-value rows, number fields,
// the two buttons at the bottom, and a hold that keeps the dialog up while it waits for the
// service, so that its answer is never lost to a tap beside it.
#pragma once

#include "ui/modal_dialog.h"
#include "widgets/terminal/records/terminal_records.h"

#include <QColor>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class PositionDialog : public ModalDialog {
    Q_OBJECT
public:
    PositionDialog(QWidget *context, Outside outside, Translate t, int width);

    // While held, neither a tap beside the dialog, Esc nor cancel closes it.
    void setHeld(bool held) { _held = held; }
    bool isHeld() const { return _held; }
    void reject() override;
    QPushButton *cancelButton() const { return _cancel; }

protected:
    QString _t(const QString &key) const { return _translate(key); }
    // The content below the title bar.
    QVBoxLayout *body() const { return _body; }

    // The title bar: a glyph in `glyphColour` and the title.
    void addTitle(const QString &glyph, QColor glyphColour, const QString &title);
    // A label on the left in the secondary text colour, the value on the right; answers the
    // value's label (named `name`).
    QLabel *addRow(const QString &label, const QString &value, const QString &name,
                   QColor valueColour = {}, bool bold = false);
    void addDivider();
    // A one-line field for decimal numbers.
    QLineEdit *numberField(const QString &name, const QString &hint, const QString &text);
    // Cancel (outlined, secondary text) closes the dialog; the filled confirm button in `colour`
    // is the one Enter presses, and the only one.
    QPushButton *addButtons(const QString &cancelText, const QString &confirmText, QColor colour);

private:
    Translate _translate;
    QVBoxLayout *_column;
    QVBoxLayout *_body;
    QPushButton *_cancel = nullptr;
    bool _held = false;
};

// The colours of the position dialogs.
namespace PositionDialogLook {
QColor secondary();
QString filledStyle(QColor colour);
} // namespace PositionDialogLook
