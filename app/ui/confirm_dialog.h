// A yes-or-no question in a modal dialog, awaited from a coroutine.
#pragma once

#include "ui/modal_dialog.h"

#include <QString>
#include <qcoro/qcorotask.h>

struct ConfirmRequest {
    QString title;
    QString message;
    QString yesText;
    QString noText;
    // A leaving action (exit, logout): its button takes the falling colour.
    bool leaving = false;
    ModalDialog::Outside outside = ModalDialog::Outside::Closes;
};

// Answers true only when the user chose the yes button; a click beside the dialog, Esc, the no
// button or the window going away answer false.
QCoro::Task<bool> confirm(QWidget *context, ConfirmRequest request);

// The dialog itself, for callers that need to reach its buttons (tests, chained dialogs).
ModalDialog *openConfirmDialog(QWidget *context, const ConfirmRequest &request);
