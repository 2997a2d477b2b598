// The "my follow trades" segment of the signals tab: the trades the service opened for the user by
// following signals, a statistics line over them, and the close of an open one. Loaded on demand
// and on the stream's follow and signal events; emptied on sign-out, so that no login sees or
// closes another login's trades.
#pragma once

#include "services/session/shell_session.h"
#include "widgets/terminal/lists/list_parts.h"
#include "widgets/terminal/records/terminal_records.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class CoalescedLoad;
class QLabel;

class FollowTab : public QWidget {
    Q_OBJECT
public:
    FollowTab(Translate t, ShellSession &session, QWidget *parent = nullptr);

    // State, for the signals tab and tests
    const Json &trades() const { return _followTrades; }
    bool isLoading() const { return _followLoading; }
    // A load runs, or one waits for its turn after a burst of events.
    bool hasLoadUnderWay() const;
    std::optional<QString> message() const
    {
        return _followMessage ? std::optional(_followMessage->text(_t)) : std::nullopt;
    }
    const Json &stats() const { return _followStats; }

    // Loads the trades and their statistics; asked for during a load, once more after it.
    QCoro::Task<> _fetchFollowTrades();
    QCoro::Task<> _confirmCloseFollowTrade(Json trade);
    // One of the stream's "auto_follow_open", "auto_follow_close", "signal_fired" or
    // "signal_blocked" events.
    void onStreamEvent(const QString &type, const Json &data);
    // Sign-out: the trades and their statistics go.
    void clearTrades();
    void retranslate() { _show(); }
    // The account's zone, hours east of UTC, in which the times are shown.
    void setTzOffsetHours(int hours);

    RowList *list() const { return _list; }
    QLabel *statsLabel() const { return _stats; }

signals:
    // A line for the panel's journal (repeats allowed): of the user's own action here...
    void journalLine(const QString &text);
    // ...or of an event of the stream, which every panel's tab hears.
    void streamJournalLine(const QString &text);
    void stateChanged();

private:
    QCoro::Task<> _loadFollowTrades();
    void _show();
    QWidget *_row(const Json &trade);
    bool _sameLogin(const LoginSnapshot &login) const;

    Translate _t;
    ShellSession &_session;
    QPointer<ShellSession> _sessionAlive;
    Json _followTrades = Json::array();
    bool _followLoading = false;
    std::optional<ListNotice> _followMessage;
    Json _followStats = Json::object();
    int _tzOffsetHours = 8;
    quint64 _generation = 0; // a sign-out makes answers of loads under way stale
    CoalescedLoad *_loads;

    QLabel *_stats;
    StateBody *_body;
    RowList *_list;
};
