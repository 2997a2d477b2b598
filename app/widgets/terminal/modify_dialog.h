// The stop-loss and take-profit dialog of one open position. Unlike the close dialog it sends the
// change itself and answers whether the service accepted it; while it waits for that answer it
// stays up, so the caller always learns the outcome.
#pragma once

#include "widgets/terminal/position_dialog.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

class QLineEdit;

// The account type ("simulated" or "real") and token a request goes out with, read when it is sent.
struct TradeLogin {
    QString accountType;
    QString token;
};
using TradeLoginSource = std::function<TradeLogin()>;

class ModifyDialog : public PositionDialog {
    Q_OBJECT
public:
    ModifyDialog(QWidget *context, Json position, Translate t, TradeLoginSource login);

    QLineEdit *stopLossField() const { return _slCtrl; }
    QLineEdit *takeProfitField() const { return _tpCtrl; }
    QPushButton *confirmButton() const { return _confirmButton; }
    bool isSubmitting() const { return _submitting; }

    // Validates both fields and sends the change; a press while a change is under way does nothing.
    QCoro::Task<> _submitModify();

private:
    void _setSubmitting(bool submitting);

    Json _position;
    QPointer<QWidget> _noticeContext;
    TradeLoginSource _login;
    QLineEdit *_slCtrl;
    QLineEdit *_tpCtrl;
    QPushButton *_confirmButton;
    bool _submitting = false;
};

namespace modify_dialog {

// Completes with true when the service accepted a change; false when the dialog was cancelled,
// closed by a tap beside it, or closed without a request (a position without an API id).
QCoro::Task<bool> showModifyDialog(QWidget *context, Json position, Translate t,
                                   TradeLoginSource login);

} // namespace modify_dialog
