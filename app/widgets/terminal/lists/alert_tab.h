// The alerts tab: the signed-in user's price alerts as the service holds them, with add, edit and
// delete; after every load it hands them to the alert checker. A failed load keeps the list and the
// checker's state (a passing failure must not make met alerts fire again) and says so.
#pragma once

#include "services/session/shell_session.h"
#include "widgets/terminal/records/terminal_records.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AlertDialog;
class QPushButton;
class RowList;
class StateBody;
class QLabel;

class AlertTab : public QWidget {
    Q_OBJECT
public:
    AlertTab(Translate t, ShellSession &session, QWidget *parent = nullptr);

    // State, for the panel and tests
    const Json &alerts() const { return _alerts; }
    bool isLoading() const { return _alertsLoading; }
    std::optional<QString> message() const
    {
        return _alertsMessageKey ? std::optional(_t(*_alertsMessageKey)) : std::nullopt;
    }

    QCoro::Task<> _fetchAlerts();
    // Sign-out: no alert of the previous login stays listed or armed.
    void clearAlerts();
    AlertDialog *_showAddAlertDialog();
    AlertDialog *_showEditAlertDialog(int index);
    QCoro::Task<> _deleteAlert(int index);
    void retranslate();
    // The account's zone, hours east of UTC, in which the creation times are shown.
    void setTzOffsetHours(int hours);

    QPushButton *addButton() const { return _add; }
    RowList *list() const { return _list; }
    QLabel *failureBanner() const { return _banner; }

signals:
    void stateChanged();

private:
    void _show();
    void _apply(Json alerts, std::optional<qint64> userId);
    QWidget *_row(int index, const Json &alert);
    QString _t(const QString &key) const { return _tr(key); }

    Translate _tr;
    ShellSession &_session;
    QPointer<ShellSession> _sessionAlive;
    Json _alerts = Json::array();
    std::optional<qint64> _alertsUser; // whose alerts `_alerts` holds
    int _tzOffsetHours = 8;
    bool _alertsLoading = true;
    std::optional<QString> _alertsMessageKey; // kept as a key: it reads in the current language
    bool _loadFailed = false;
    QByteArray _shown; // what the rows show, to skip refills that change nothing

    StateBody *_body;
    QLabel *_banner;
    RowList *_list;
    QPushButton *_add;
};
