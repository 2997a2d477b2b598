// The small dialogs that the menu bar opens itself (their openers are in menu_actions.h): logout
// and exit confirmations, the language dialog, the account details, the about dialog, the
// history centre of closed orders and the global variables.
#pragma once

#include "base/json.h"
#include "services/trade/version_check.h"
#include "ui/modal_dialog.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>

class QVBoxLayout;

namespace MenuDialogs {

// The toolkit's request to close the application, sent by the exit confirmation; tests replace
// it. The window bounds are not saved on this road.
inline std::function<void()> closeApplication;

// A value of an order as the service sent it: text unchanged, a whole JSON number as written,
// any other number in its shortest decimal form with a digit after the point.
QString valueText(const Json &value, const QString &absent);

// The trade read of the history centre (empty: the trade client's); answers a response envelope.
inline std::function<QCoro::Task<Json>(qint64 userId, QString accountType, QString token)>
    fetchClosedOrders;

} // namespace MenuDialogs

class AboutDialog : public ModalDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *context);
    bool checking() const { return _checking; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _runCheck();
    void _rebuild();
    void _download();

    VersionCheckResult _result;
    bool _checking = true;
    bool _started = false;
    QWidget *_context;
    QWidget *_body = nullptr;
};

class HistoryCenterDialog : public ModalDialog {
    Q_OBJECT
public:
    HistoryCenterDialog(QWidget *context, qint64 userId, QString accountType, QString token);
    bool loading() const { return _loading; }

private:
    QCoro::Task<> _load();
    void _rebuild();

    qint64 _userId;
    QString _accountType;
    QString _token;
    bool _loading = true;
    Json _orders = Json::array();
    QString _error; // the failed request's text; never shown as an empty history
    QWidget *_area = nullptr;
};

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
