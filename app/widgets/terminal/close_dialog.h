// The close-position dialog: one open position and the lots to close. It checks the amount
// against the position's lots and hands the decision to one of two callbacks, after it has closed;
// it sends nothing itself.
#pragma once

#include "widgets/terminal/position_dialog.h"

#include <QPointer>

#include <functional>

class QLineEdit;

class CloseDialog : public PositionDialog {
    Q_OBJECT
public:
    using FullClose = std::function<void()>;
    using PartialClose = std::function<void(double lots)>;

    // `position` is a copy of the map of `Position::toMap`; polls do not change it.
    CloseDialog(QWidget *context, Json position, Translate t, FullClose onFull,
                PartialClose onPartial);

    QLineEdit *lotsField() const { return _lotsCtrl; }
    QPushButton *confirmButton() const { return _confirmButton; }

    // Checks the typed lots; refuses in a notice and stays open, or closes and calls back. Acts
    // once: a second press or Enter before the dialog has gone does nothing.
    void _confirm();

private:
    Json _position;
    QPointer<QWidget> _noticeContext; // the notices go to the window the dialog was opened over
    FullClose _onFull;
    PartialClose _onPartial;
    QLineEdit *_lotsCtrl;
    QPushButton *_confirmButton;
    bool _decided = false;
};

namespace close_dialog {

// Opens the dialog over `context`'s window and returns at once; at most one callback runs.
CloseDialog *showCloseDialog(QWidget *context, Json position, Translate t,
                             CloseDialog::FullClose onFull, CloseDialog::PartialClose onPartial);

} // namespace close_dialog
