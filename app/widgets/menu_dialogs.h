// The small dialogs that the menu bar opens itself (their openers are in menu_actions.h): logout
// and exit confirmations, the language dialog, the account details, the about dialog, the
// history centre of closed orders and the global variables.
#pragma once

#include "services/json.h"
#include "ui/modal_dialog.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

class QVBoxLayout;

namespace MenuDialogs {

// The toolkit's request to close the application, sent by the exit confirmation; tests replace
// it. The window bounds are not saved on this road.
inline std::function<void()> closeApplication;

// "$" + amount + " " + currency, the amount in its shortest form with a digit after the point.
QString amountText(double amount, const QString &currency);
// A value of an order as the service sent it: text unchanged, a whole JSON number as written,
// any other number in its shortest decimal form with a digit after the point.
QString valueText(const Json &value, const QString &absent);

} // namespace MenuDialogs

class LanguageDialog : public ModalDialog {
    Q_OBJECT
public:
    explicit LanguageDialog(QWidget *context);
};

class GlobalVarsDialog : public ModalDialog {
    Q_OBJECT
public:
    explicit GlobalVarsDialog(QWidget *context);
    QList<std::pair<QString, QString>> globalVars() const { return _globalVars; }

private:
    // Live only while the dialog is open; nothing reads or stores them.
    QList<std::pair<QString, QString>> _globalVars = {
        {QStringLiteral("TakeProfit"), QStringLiteral("0")},
        {QStringLiteral("StopLoss"), QStringLiteral("0")},
        {QStringLiteral("Lots"), QStringLiteral("0.01")},
        {QStringLiteral("Slippage"), QStringLiteral("3")},
    };
};
