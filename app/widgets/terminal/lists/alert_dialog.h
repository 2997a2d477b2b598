// The add and edit dialogs of a price alert: symbol, target price and direction, sent to the
// service by the dialog itself; it closes only when the service accepted the alert.
#pragma once

#include "services/session/shell_session.h"
#include "ui/modal_dialog.h"
#include "widgets/terminal/records/terminal_records.h"

#include <QPointer>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

struct AlertDialogValues {
    QString symbol = QStringLiteral("EURUSD");
    QString direction = QStringLiteral("above");
    QString priceText;
    std::optional<qint64> alertId; // none adds a new alert
    std::optional<qint64> userId;  // the edit sends for the login of its opening
};

class AlertDialog : public ModalDialog {
    Q_OBJECT
public:
    AlertDialog(QWidget *context, Translate t, ShellSession &session, AlertDialogValues values);

    QComboBox *symbolBox() const { return _symbol; }
    QLineEdit *priceField() const { return _price; }
    QComboBox *directionBox() const { return _direction; }
    QPushButton *submitButton() const { return _submit; }
    QPushButton *cancelButton() const { return _cancel; }

    QCoro::Task<> submit();

signals:
    // The service accepted the alert; the dialog is closing.
    void saved();

private:
    Translate _t;
    ShellSession &_session;
    QPointer<ShellSession> _sessionAlive;
    AlertDialogValues _values;
    bool _sending = false;
    QComboBox *_symbol;
    QLineEdit *_price;
    QComboBox *_direction;
    QPushButton *_cancel;
    QPushButton *_submit;
};
