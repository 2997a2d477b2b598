// The stop-loss and take-profit dialog of one open position. Unlike the close dialog it sends the
// change itself and answers whether the service accepted it; while it waits for that answer it
// stays up, so the caller always learns the outcome. An answer that did not come whole is looked
// up in the position's levels before the change can be sent again.
#pragma once

#include "services/account/login_snapshot.h"
#include "services/trade/order_lookup.h"
#include "widgets/terminal/position_dialog.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

class QLineEdit;

class ModifyDialog : public PositionDialog {
    Q_OBJECT
public:
    ModifyDialog(QWidget *context, Json position, Translate t, LoginSource login);

    QLineEdit *stopLossField() const { return _slCtrl; }
    QLineEdit *takeProfitField() const { return _tpCtrl; }
    QPushButton *confirmButton() const { return _confirmButton; }
    bool isSubmitting() const { return _submitting; }
    bool isChecking() const { return _checking; }

    // Validates both fields and sends the change; a press while a change is under way, or while
    // the outcome of one is looked up, does nothing.
    QCoro::Task<> _submitModify();

private:
    void _setSubmitting(bool submitting);
    void _setChecking(bool checking);
    void _refuse(const Json &answer);
    QString _levelsText() const; // "EURUSD SL/TP", as the journal names the change
    // Looks until the position's levels tell whether `ask` was done (`OrderDoubts`).
    QCoro::Task<OrderCheck> _lookUp(OrderAsk ask, LoginSnapshot sentWith);

    Json _position;
    QPointer<QWidget> _noticeContext;
    LoginSource _login; // read when the change is sent
    QLineEdit *_slCtrl;
    QLineEdit *_tpCtrl;
    QPushButton *_confirmButton;
    bool _submitting = false;
    bool _checking = false;
};

namespace modify_dialog {

// Completes with true when the service accepted a change; false when the dialog was cancelled,
// closed by a tap beside it, or closed without a request (a position without an API id).
QCoro::Task<bool> showModifyDialog(QWidget *context, Json position, Translate t, LoginSource login);

} // namespace modify_dialog
