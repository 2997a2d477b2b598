// The conditional page of the terminal panel: the signed-in account's conditional orders with
// their state and the actions reset, pause or resume, edit and delete, today's count of placed
// orders, and the editor for a new order. It is the engine's change listener while it lives,
// pulls the account's orders from the service when it is first shown, and follows a change of
// language at once.
#pragma once

#include "services/automation/conditional_order.h"
#include "widgets/automation/automation_parts.h"
#include "widgets/automation/conditional_order_form.h"

#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class ShellSession;
class TriggerEngine;

class ConditionalOrdersTab : public QWidget {
    Q_OBJECT
public:
    // `symbol` is the editor's default symbol for new orders.
    ConditionalOrdersTab(QString symbol, ShellSession &session, TriggerEngine *engine = nullptr,
                         QWidget *parent = nullptr);
    ~ConditionalOrdersTab() override;

    QString symbol() const { return _symbol; }
    // The panel's active symbol changed: the next new order starts on it.
    void setSymbol(const QString &symbol) { _symbol = symbol; }
    bool syncing() const { return _syncing; }
    int rebuildCount() const { return _rebuilds; }
    // The row of an order, or nullptr.
    QWidget *row(const QString &orderId) const;

    void rebuild();
    // The engine's change hook: at most one rebuild per 300 ms, the last change always shown.
    void _debouncedRefresh();
    QCoro::Task<> _pullFromCloud();
    QCoro::Task<> _add();
    QCoro::Task<> _edit(ConditionalOrder order);
    QCoro::Task<> _reset(ConditionalOrder order);
    QCoro::Task<> _togglePause(ConditionalOrder order);
    QCoro::Task<> _delete(ConditionalOrder order);

signals:
    void rebuilt();
    // A service call of an action ended (also when none was sent).
    void actionFinished();

private:
    struct Cloud {
        qint64 userId = 0;
        QString accountType;
    };
    // The login's service context; none while nobody is signed in.
    std::optional<Cloud> _cloud() const;
    QWidget *_rowOf(const ConditionalOrder &order);
    void _showRefusal(const std::optional<QString> &message);

    QString _symbol;
    ShellSession &_session;
    TriggerEngine &_engine;
    bool _syncing = false;
    RefreshPacer _pacer;
    QTimer _trailing; // the rebuild due at the end of a burst of changes
    int _rebuilds = 0;
    QLabel *_title = nullptr;
    QPushButton *_addButton = nullptr;
    QLabel *_count = nullptr;
    QLabel *_loginHint = nullptr;
    std::unique_ptr<AutomationParts::RowList> _list;
};
