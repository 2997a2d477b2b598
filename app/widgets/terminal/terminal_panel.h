// The bottom panel of the main window: a strip of nine tabs, the selected tab's content and the
// account summary. It polls the signed-in account's orders, account and closed orders every 5 s,
// keeps the journal (a sink of the journal bridge), joins the price alerts to the quote hub and is
// the handler of the close-position shortcut while it lives, and can open a full-screen copy of
// itself.
#pragma once

#include "services/account/terminal_hooks.h"
#include "services/session/shell_session.h"
#include "services/trade/order_lookup.h"
#include "services/trade/service_outcome.h"
#include "widgets/terminal/in_flight_orders.h"
#include "widgets/terminal/order_poll.h"
#include "widgets/terminal/position_actions.h"
#include "widgets/terminal/terminal_journal.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class AccountSummaryBar;
class AlertTab;
class AutomationTabPage;
class HistoryTab;
class JournalTab;
class LanguageService;
class NewsTab;
class QStackedWidget;
class ShellSession;
class SignalTab;
class TerminalTabBar;
class TradeTab;

// The marks a run over several orders holds, by order id.
using RunMarks = std::map<QString, InFlightOrders::Mark>;

class TerminalPanel : public QWidget {
    Q_OBJECT
public:
    // Starts at once: hooks, listeners, stream subscriptions, the first loads and the timers.
    TerminalPanel(QString activeSymbol, ShellSession &session, LanguageService &language,
                  QWidget *parent = nullptr);
    // Stops: every hook and listener of this panel is removed.
    ~TerminalPanel() override;

    QString activeSymbol() const { return _activeSymbol; }
    // Follows the main window's active symbol; the conditional and grid tabs open their editors
    // on it, and nothing else of the panel changes.
    void setActiveSymbol(const QString &symbol);

    // An order that went out elsewhere (the new-order dialog): the orders are fetched at once, as
    // after the panel's own actions, not only at the next poll; the detached copy's too.
    void fetchOrdersNow();
    // The period of the orders, account, alerts and history poll.
    static inline std::chrono::milliseconds pollInterval{5000};

    // State, for the views and tests
    int selectedTab() const { return _selectedTab; }
    const QList<Position> &positions() const { return _positions; }
    const QList<Json> &pendingOrders() const { return _pendingOrders; }
    std::optional<QString> ordersError() const { return _ordersError; }
    // The one journal: a detached copy shows and writes its host's.
    const QStringList &logs() const { return _sharedJournal().lines(); }
    const QList<Json> &funding() const { return _funding; }
    const QList<Json> &history() const { return _history; }
    std::optional<QString> historyMessage() const { return _historyMessage; }
    double balance() const { return _balance; }
    double usedMargin() const { return _usedMargin; }
    int tzOffsetHours() const { return _tzOffsetHours; }
    std::optional<QString> lastAccountNumber() const { return _lastAccountNumber; }
    const QSet<QString> &expandedSymbols() const { return _expandedSymbols; }
    std::optional<QString> selectedOrderId() const { return _selectedOrderId; }
    int streamSubscriptionCount() const { return int(_wsUnsubscribers.size()); }

    TradeTab *tradeTab() const { return _tradeTab; }
    HistoryTab *historyTab() const { return _historyTab; }
    JournalTab *journalTab() const { return _journalTab; }
    AlertTab *alertTab() const { return _alertTab; }
    SignalTab *signalTab() const { return _signalTab; }
    NewsTab *newsTab() const { return _newsTab; }
    NewsTab *announcementTab() const { return _announcementTab; }
    TerminalTabBar *tabBar() const { return _tabBar; }
    AccountSummaryBar *summaryBar() const { return _summaryBar; }
    QWidget *detachedDialog() const { return _detached; }

    // Loads (each guards the panel across its waits)
    QCoro::Task<> _fetchOrders();
    QCoro::Task<> _fetchAccount();
    // Reads the account again when a position came or went since its last read: its margin is
    // the positions'.
    void _accountAfterPositions();
    QCoro::Task<> _fetchHistory();
    QCoro::Task<> _fetchFunding();
    QCoro::Task<> _exportHistoryCsv();

    // The journal adder, also the main panel's sink of the journal bridge; a detached copy adds to
    // its host's journal, and both show the line.
    void _addLog(const QString &message, bool allowDuplicate = true);
    // A line of what every panel notices for itself (its polls, the login, the stream): written
    // once, by the main panel; a detached copy shows it from there.
    void _noteLog(const QString &message, bool allowDuplicate = true);
    // The close-position shortcut's handler, installed in `terminalCloseHook`: opens the close
    // dialog for the first position of the symbol (any case) and answers at once.
    QCoro::Task<CloseShortcutAnswer> _closeSymbolByShortcut(QString symbol);

    // Position and pending-order actions (terminal_actions.cpp); each ends without a trace
    // when the panel goes away while it waits. An order with an action under way refuses
    // another (InFlightOrders), and "close all" runs once at a time.
    void _openCloseDialog(const Position &position);
    QCoro::Task<> _closePosition(Position position);
    QCoro::Task<> _closePositionLots(Position position, double lots);
    QCoro::Task<> _closeAll();
    QCoro::Task<> _closeAllSymbol(QString symbol);
    QCoro::Task<> _modifyPosition(Position position);
    QCoro::Task<> _modifySelected();
    QCoro::Task<> _trailingStop(Position position);
    QCoro::Task<> _cancelPending(Json row);
    QCoro::Task<> _modifyPending(Json row);
    void _selectTab(int index);
    // One tick of the 60 s timer: news, announcements (each only while empty) and signals.
    void _onFeedTick();
    void _openDetachedWindow();
    // The current login's account number, "-" without one.
    QString _accountNumber() const;

signals:
    // An event of the signal stream that this panel subscribed to ("auto_follow_open",
    // "auto_follow_close", "signal_fired", "signal_blocked").
    void streamEventReceived(const QString &type, const Json &data);
    // After every change of what the panel shows.
    void stateChanged();

private:
    // A detached copy of `host`: its journal is the host's.
    TerminalPanel(QString activeSymbol, ShellSession &session, LanguageService &language,
                  TerminalPanel *host, QWidget *parent);
    const TerminalJournal &_sharedJournal() const { return _host ? _host->_journal : _journal; }
    TerminalPanel *_detachedCopy() const;
    void _start();
    void _stop();
    void _build();
    void _retranslate();
    void _restyle(); // after a change of theme
    // Every view from the state (a change of language, zone or login); each change of one list
    // shows only what it touches, so the other views keep their scroll, selection and focus.
    void _refreshViews();
    void _showTab();
    void _showTrade();
    void _showHistory();
    void _showJournal();
    void _showSummary();
    void _handleAuthChanged();
    void _clearAccountLists();
    QString _t(const QString &key) const;
    // The login a load was started for is still the current one.
    bool _sameLogin(std::optional<qint64> userId, const QString &accountNumber) const;
    // A row action of the trade tab: "modify", "trailing", "close", "close_symbol",
    // "modify_pending", "delete_pending".
    void _onTradeAction(const QString &action, const Json &row);
    QCoro::Task<> _placeEditedOrder(PendingEdit edit, PendingEditTexts texts,
                                    InFlightOrders::Mark mark);
    // Looks up an action whose answer did not come whole (`OrderDoubts`), with the panel's
    // notices while it is there; not known only when the login it went out with has ended.
    QCoro::Task<OrderCheck> _checkUntilKnown(OrderAsk ask, LoginSnapshot login, QString what);
    // What an order request came to: its answer's outcome, else what the look-up of `ask`
    // found (not done counts as refused); none when the panel went away before it was known.
    QCoro::Task<std::optional<ServiceOutcome>> _settled(Json answer, OrderAsk ask,
                                                        LoginSnapshot login, QString what);
    QString _closeText(const Position &position, double lots) const; // "Close EURUSD 0.2"
    QString _cancelText(const QString &orderNo) const;               // "Delete Pending order ZD12"
    // A run of closes one after another: the confirmed, the refused and those to look up, with
    // the marks that stay until those are looked up.
    struct CloseRun {
        int ok = 0;
        int failed = 0;
        QList<Position> unknown; // the closes to look up
        RunMarks held;
        InFlightOrders::Mark runMark;
    };
    // Closes each of `positions` that no other action holds, then loads the lists again. None
    // when every one of them was being closed already, or the panel went away.
    QCoro::Task<std::optional<CloseRun>> _closeEach(QList<Position> positions, LoginSnapshot login,
                                                    InFlightOrders::Mark runMark);
    // " · checking what the service did: n" when a close of the run is to be looked up.
    QString _checkingCount(const CloseRun &run) const;
    void _holdWhileChecking(CloseRun &run);
    // Looks up each close of the run whose answer did not come whole and reports it.
    QCoro::Task<> _settleCloses(CloseRun run, LoginSnapshot login);
    // An action on the order with this API id is under way (false without an id).
    bool _orderBusy(const QString &apiOrderId) const;
    // t(key) + ": " + reason on the falling colour, for `seconds` (0: the default length).
    void _failureNotice(const QString &key, const QString &reason, int seconds);
    // The journal line, the history load and the notice of a close that went through.
    void _reportClosed(const QString &symbol, double lots);
    // The journal's account label: the account number, t("account") without one.
    QString _accountLabel() const;
    // A lookup that stays valid in a dialog that outlives the panel.
    Translate _translator() const;

    QString _activeSymbol;
    ShellSession &_session;
    QPointer<ShellSession> _sessionAlive; // a panel deleted later may outlive the login store
    LanguageService &_language;

    int _selectedTab = 0;
    QTimer _refreshTimer;
    QTimer _feedTimer;
    std::vector<std::function<void()>> _wsUnsubscribers;
    std::optional<QString> _lastAccountNumber; // "" for a login without a number

    QList<Position> _positions;
    QList<Json> _pendingOrders;
    std::optional<QString> _ordersError;
    SeenOrders _seen;
    bool _firstOrdersLoad = true;
    double _balance = 0;
    double _usedMargin = 0;
    QSet<QString> _accountReadFor; // the positions' ids when the account was last asked for
    int _tzOffsetHours = 8;

    TerminalJournal _journal;
    QList<Json> _funding;
    std::optional<QString> _fundingAccount; // whose records `_funding` holds
    std::optional<QString> _listsAccount;   // whose orders and history the lists hold

    QList<Json> _history;
    bool _historyLoading = false;
    bool _historyLoaded = false;
    std::optional<QString> _historyMessage;

    QSet<QString> _expandedSymbols;
    std::optional<QString> _selectedOrderId;

    TerminalTabBar *_tabBar = nullptr;
    QStackedWidget *_content = nullptr;
    TradeTab *_tradeTab = nullptr;
    HistoryTab *_historyTab = nullptr;
    JournalTab *_journalTab = nullptr;
    AlertTab *_alertTab = nullptr;
    SignalTab *_signalTab = nullptr;
    NewsTab *_newsTab = nullptr;
    NewsTab *_announcementTab = nullptr;
    AccountSummaryBar *_summaryBar = nullptr;
    QPointer<QWidget> _detached;
    QPointer<TerminalPanel> _host; // of a detached copy: the main panel
    AutomationTabPage *_conditionalPage = nullptr;
    AutomationTabPage *_gridPage = nullptr;
};
