// The grid page of the terminal panel: the signed-in account's grid sessions as cards with their
// state, profit and controls, and the new-grid dialog whose session it starts. While it lives it
// shows the engine's hosting failures, and it rebuilds on every grid event, every change of the
// sessions the engine stores, zone change and change of language. The service trades a hosted
// session without telling the engine: while the tab shows one that is not stopped, it reads the
// service's list after each hosting and every few seconds, and its cards show the layers as the
// service has them.
#pragma once

#include "widgets/automation/automation_parts.h"
#include "widgets/automation/grid_labels.h"
#include "widgets/automation/grid_order_dialog.h"

#include <QHash>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <memory>

#include <qcoro/qcorotask.h>

class GridEngine;
class GridSessionCard;
class QLabel;
class QPushButton;
class QToolButton;

class GridOrdersTab : public QWidget {
    Q_OBJECT
public:
    // `symbol` is the panel's active symbol, the dialog's first one.
    explicit GridOrdersTab(QString symbol, GridEngine *engine = nullptr, QWidget *parent = nullptr);
    ~GridOrdersTab() override;

    QString symbol() const { return _symbol; }
    // The panel's active symbol changed: the next new-grid dialog opens on it.
    void setSymbol(const QString &symbol) { _symbol = symbol; }
    // The card of a session, or nullptr.
    GridSessionCard *card(const QString &sessionId) const;
    int rebuildCount() const { return _rebuilds; }

    void rebuild();
    QCoro::Task<> _create();
    QCoro::Task<> _act(QString sessionId, GridCard::Action action);

signals:
    void rebuilt();

private:
    QCoro::Task<> _loadZone();
    QCoro::Task<> _readHosted();
    void _notice(const QString &key);

    QString _symbol;
    GridEngine &_engine;
    QLabel *_title;
    QPushButton *_new;
    QToolButton *_sync;
    QSet<QString> _expanded; // sessions whose layers are shown
    std::unique_ptr<AutomationParts::RowList> _list;
    int _rebuilds = 0;
    QTimer _pendingRebuild;
    QTimer _hostedRead;
    QHash<QString, Json> _traded; // the service's record of each hosted session, by its id there
};
