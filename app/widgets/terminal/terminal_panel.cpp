/*
 * Runs the tabbed terminal panel: it keeps positions, orders, history, funding records and journal
 * lines, and pushes them into the tab pages and the summary bar. The constructor builds the views
 * first and only then starts the subscriptions and timers, because their callbacks use the tabs.
 * Timers, login changes and user actions start fetches or change the kept state; the _show methods
 * then hand that state to the widgets. A detached window holds a second panel with its own lists
 * and timers, which has the first as its host and shows the host's journal. _stop, run by the
 * destructor, undoes the registrations made by _start.
 */
#include "widgets/terminal/terminal_panel.h"

#include "services/account/alert_checker.h"
#include "services/account/terminal_log_bridge.h"
#include "services/desktop/language_service.h"
#include "services/desktop/theme_service.h"
#include "services/session/quote_hub.h"
#include "services/session/shell_session.h"
#include "ui/colors.h"
#include "ui/first_paint.h"
#include "ui/modal_dialog.h"
#include "widgets/automation/automation_tab_page.h"
#include "widgets/automation/conditional_orders_tab.h"
#include "widgets/automation/grid_orders_tab.h"
#include "widgets/terminal/history_tab.h"
#include "widgets/terminal/lists/alert_tab.h"
#include "widgets/terminal/lists/follow_tab.h"
#include "widgets/terminal/lists/news_tab.h"
#include "widgets/terminal/lists/signal_tab.h"
#include "widgets/terminal/records/terminal_look.h"
#include "widgets/terminal/terminal_parts.h"
#include "widgets/terminal/trade_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Event names _start subscribes to; each arrives again as streamEventReceived with its name, and
// _build connects that signal to the follow tab.
const char *const streamEvents[] = {"auto_follow_open", "auto_follow_close", "signal_fired",
                                    "signal_blocked"};

// The parent owns the divider. Its object name ties it to the terminalDivider rule in panelStyle,
// so renaming one needs the other renamed too.
QWidget *line(QWidget *parent)
{
    auto *divider = new QWidget(parent);
    divider->setObjectName(QStringLiteral("terminalDivider"));
    divider->setFixedHeight(1);
    return divider;
}

// The look of the panel and of everything in it that paints in the terminal's colours; the rows
// paint in them, so the lists below them must lie on its background.
QString panelStyle()
{
    // One sheet set on the panel also reaches its descendants, so pages made later take it without
    // a call of their own. qt_scrollarea_viewport is the name Qt itself gives to a scroll area's
    // viewport.
    return QStringLiteral("TerminalPanel, QListView, QStackedWidget, QWidget#rowsHost,"
                          " QScrollArea > QWidget#qt_scrollarea_viewport { background: %1; }"
                          " QLabel, QListView#journalList { color: %2; }"
                          " QWidget#terminalDivider { background: %3; }")
        .arg(TerminalLook::background().name(), TerminalLook::tone(Tone::Text).name(),
             TerminalLook::divider().name());
}

} // namespace

// A panel made this way has no host: it keeps the journal itself and is the one that hears the log
// bridge.
TerminalPanel::TerminalPanel(QString activeSymbol, ShellSession &session, LanguageService &language,
                             QWidget *parent)
    : TerminalPanel(std::move(activeSymbol), session, language, nullptr, parent)
{
}

// With a host, the panel is a detached copy. The session is held twice: as a reference for normal
// use, and as _sessionAlive so that _stop can tell whether it still exists.
TerminalPanel::TerminalPanel(QString activeSymbol, ShellSession &session, LanguageService &language,
                             TerminalPanel *host, QWidget *parent)
    : QWidget(parent), _activeSymbol(std::move(activeSymbol)), _session(session),
      _sessionAlive(&session), _language(language), _host(host)
{
    setObjectName(QStringLiteral("terminalPanel"));
    setStyleSheet(panelStyle());
    _build();
    ThemeService::followApplication(this, [this] { _restyle(); });
    _start();
}

void TerminalPanel::_restyle()
{
    setStyleSheet(panelStyle());
    // The tabs colour their rows as they make them: made again in the new look.
    _retranslate();
    // _retranslate does not reach the conditional and grid pages. The shown one is switched off
    // and on again so that its content is made anew; a hidden one has no content to recolour.
    for (int page = 0; page < _content->count(); ++page)
        if (auto *automation = qobject_cast<AutomationTabPage *>(_content->widget(page));
            automation && page == _selectedTab) {
            automation->setActive(false);
            automation->setActive(true);
        }
}

// Registrations are withdrawn while the members they use still exist.
TerminalPanel::~TerminalPanel()
{
    _stop();
}

QString TerminalPanel::_t(const QString &key) const
{
    return _language.t(key);
}

// For display only: "-" stands for a missing number. Comparisons of accounts, as in
// _handleAuthChanged, read the number from the login itself.
QString TerminalPanel::_accountNumber() const
{
    const QString number = _session.login().accountNumber;
    return number.isEmpty() ? QStringLiteral("-") : number;
}

// ---- Start and stop ----

void TerminalPanel::_start()
{
    // Notes whose lists the panel is about to load. If the first login notice then names the same
    // account, _handleAuthChanged keeps the rows already there instead of clearing them.
    if (const LoginSnapshot login = _session.login(); login.isLoggedIn)
        _listsAccount = login.accountNumber;
    // The callbacks below are held by objects that do not belong to the panel, so they check this
    // guarded pointer before touching it.
    QPointer<TerminalPanel> self(this);
    if (!_host) // a copy shows the host's journal, which hears the bridge
        TerminalLogBridge::addSink(this, [self](const QString &text, bool allowDuplicate) {
            if (self)
                self->_addLog(text, allowDuplicate);
        });
    // The newest panel takes over the close shortcut. A call that arrives after the panel is gone
    // is answered with Offline.
    terminalCloseHook().set(this,
                            [self](const QString &symbol) -> QCoro::Task<CloseShortcutAnswer> {
                                if (!self)
                                    co_return CloseShortcutAnswer::Offline;
                                co_return co_await self->_closeSymbolByShortcut(symbol);
                            });
    connect(&_session, &ShellSession::loginChanged, this, &TerminalPanel::_handleAuthChanged);
    for (const char *event : streamEvents) {
        const QString type = QString::fromLatin1(event);
        // The event name is captured by value, since the loop variable is gone when the event
        // comes. The returned cancel callback is kept for _stop.
        _wsUnsubscribers.push_back(_session.onStreamEvent(type, [self, type](const Json &data) {
            if (self)
                emit self->streamEventReceived(type, data);
        }));
    }
    // After the first frame: the panel is on screen before its first requests go out.
    afterFirstPaint(this, [this] {
        // History is not among the first requests: it is loaded when its tab is selected while
        // empty, by the poll timer, or on a login notice.
        _fetchOrders();
        _fetchAccount();
        _signalTab->_fetchSignals();
        _newsTab->fetch();
        _alertTab->_fetchAlerts();
        _announcementTab->fetch();
        _fetchFunding();
    });
    _refreshTimer.setInterval(pollInterval);
    connect(&_refreshTimer, &QTimer::timeout, this, [this] {
        _fetchOrders();
        _fetchAccount();
        _alertTab->_fetchAlerts();
        _fetchHistory();
    });
    _refreshTimer.start();
    // News, announcements and signals are asked for once a minute (60000 ms), apart from the
    // account data on the poll timer above.
    _feedTimer.setInterval(60000);
    connect(&_feedTimer, &QTimer::timeout, this, &TerminalPanel::_onFeedTick);
    _feedTimer.start();
    // The alerts hear the quotes while a panel exists; the engines hear them whatever is shown.
    QuoteHub::instance().join(
        QStringLiteral("alerts"), this,
        [](const PriceMap &bids, const PriceMap &) { AlertChecker::instance().onQuotes(bids); });
}

void TerminalPanel::_stop()
{
    // The cancel callbacks reach into the stream of the login store: gone with it, they are void.
    if (_sessionAlive)
        for (const auto &unsubscribe : _wsUnsubscribers)
            if (unsubscribe)
                unsubscribe();
    // Emptied so that a second call cancels nothing twice.
    _wsUnsubscribers.clear();
    // The alerts stay joined while another panel (the main one under a detached copy) lives, and
    // the close shortcut goes back to the previous owner.
    QuoteHub::instance().leave(QStringLiteral("alerts"), this);
    TerminalLogBridge::removeSink(this);
    terminalCloseHook().clear(this);
    // Removes every connection from the session to this panel, so no loginChanged reaches it while
    // it is being torn down.
    if (_sessionAlive)
        disconnect(_sessionAlive.data(), nullptr, this, nullptr);
    _refreshTimer.stop();
    _feedTimer.stop();
}

void TerminalPanel::setActiveSymbol(const QString &symbol)
{
    // Stored first: a conditional or grid tab that does not exist yet gives a null cast below and
    // is later made from this value by its factory in _build.
    _activeSymbol = symbol;
    // The shown tab keeps its rows and whatever it has open; the next editor opens on the symbol.
    if (auto *conditional = qobject_cast<ConditionalOrdersTab *>(_conditionalPage->content()))
        conditional->setSymbol(symbol);
    if (auto *grid = qobject_cast<GridOrdersTab *>(_gridPage->content()))
        grid->setSymbol(symbol);
    if (TerminalPanel *copy = _detachedCopy())
        copy->setActiveSymbol(symbol);
}

// A detached copy keeps its own order lists, so both panels must ask.
void TerminalPanel::fetchOrdersNow()
{
    _fetchOrders();
    if (TerminalPanel *copy = _detachedCopy())
        copy->_fetchOrders();
}

// The copy is a child of the detached dialog and is found there by type. Null when no window is
// open, so callers test the result.
TerminalPanel *TerminalPanel::_detachedCopy() const
{
    return _detached ? _detached->findChild<TerminalPanel *>() : nullptr;
}

// ---- Views ----

void TerminalPanel::_build()
{
    const Translate t = [this](const QString &key) { return _t(key); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _tabBar = new TerminalTabBar(t, this);
    column->addWidget(_tabBar);
    column->addWidget(line(this));

    _content = new QStackedWidget(this);
    _tradeTab = new TradeTab(t, _content);
    _historyTab = new HistoryTab(t, _content);
    _journalTab = new JournalTab(t, _content);
    _alertTab = new AlertTab(t, _session, _content);
    _signalTab = new SignalTab(t, _session, _language, _content);
    _newsTab = new NewsTab(NewsTab::Kind::News, t, _language, _content);
    _announcementTab = new NewsTab(NewsTab::Kind::Announcements, t, _language, _content);
    // The factories read _activeSymbol when they run, not here, so a tab opens on the symbol of
    // that moment.
    _conditionalPage = new AutomationTabPage(
        [this](QWidget *page) {
            return new ConditionalOrdersTab(_activeSymbol, _session, nullptr, page);
        },
        _content);
    _gridPage = new AutomationTabPage(
        [this](QWidget *page) { return new GridOrdersTab(_activeSymbol, nullptr, page); },
        _content);
    // In the order of the tab bar's keys.
    const QList<QWidget *> pages{_tradeTab,        _historyTab,      _alertTab,
                                 _conditionalPage, _gridPage,        _signalTab,
                                 _newsTab,         _announcementTab, _journalTab};
    for (QWidget *page : pages)
        _content->addWidget(page);
    // The tab bar and the stack share one index, so a new tab needs both a key and a page at the
    // same position. _selectTab also counts on history being index 1. The check is absent from
    // builds without assertions.
    Q_ASSERT(_content->count() == int(terminalTabKeys().size()));
    column->addWidget(_content, 1);
    column->addWidget(line(this));
    _summaryBar = new AccountSummaryBar(t, this);
    column->addWidget(_summaryBar);

    connect(_tabBar, &TerminalTabBar::tabTapped, this, &TerminalPanel::_selectTab);
    connect(_tabBar, &TerminalTabBar::detachRequested, this, &TerminalPanel::_openDetachedWindow);
    connect(_tradeTab, &TradeTab::expandToggled, this, [this](const QString &symbol) {
        // A toggle: remove() answers false when the symbol was not in the set, and only then is it
        // inserted. The first tap on a row expands it, the second folds it.
        if (!_expandedSymbols.remove(symbol))
            _expandedSymbols.insert(symbol);
        _showTrade();
    });
    // The selection lives in the panel, not in the tab, so it is handed back with each new state
    // of the rows.
    connect(_tradeTab, &TradeTab::positionSelected, this, [this](const QString &id) {
        _selectedOrderId = id;
        _showTrade();
    });
    connect(_tradeTab, &TradeTab::actionRequested, this, &TerminalPanel::_onTradeAction);
    connect(_tradeTab, &TradeTab::closeAllRequested, this, [this] { _closeAll(); });
    connect(_tradeTab, &TradeTab::modifySelectedRequested, this, [this] { _modifySelected(); });
    connect(_historyTab, &HistoryTab::exportRequested, this, [this] { _exportHistoryCsv(); });
    connect(this, &TerminalPanel::streamEventReceived, _signalTab->followTab(),
            &FollowTab::onStreamEvent);
    // Lines of the follow tab's own actions go through _addLog, so one written in a detached copy
    // still reaches the host's journal.
    connect(_signalTab->followTab(), &FollowTab::journalLine, this,
            [this](const QString &text) { _addLog(text, true); });
    // Stream events arrive at the host and at the copy alike. _noteLog lets only the host write
    // them, or each would stand in the journal twice.
    connect(_signalTab->followTab(), &FollowTab::streamJournalLine, this,
            [this](const QString &text) { _noteLog(text, true); });
    connect(&_language, &LanguageService::changed, this, &TerminalPanel::_retranslate);
    _retranslate();
}

// Ends with a full refresh because rows hold translated words too. Funding lines are composed
// again in the new language; journal lines were stored as finished text and stay in the language
// they were written in.
void TerminalPanel::_retranslate()
{
    _tabBar->retranslate();
    _tradeTab->retranslate();
    _historyTab->retranslate();
    _journalTab->retranslate();
    _alertTab->retranslate();
    _signalTab->retranslate();
    _newsTab->retranslate();
    _announcementTab->retranslate();
    _summaryBar->retranslate();
    _refreshViews();
}

// The time zone offset is set before the lists are shown, and it goes to the tabs that fetch for
// themselves as well as into the states built here.
void TerminalPanel::_refreshViews()
{
    _tabBar->setSelected(_selectedTab);
    _content->setCurrentIndex(_selectedTab);
    _alertTab->setTzOffsetHours(_tzOffsetHours);
    _signalTab->setTzOffsetHours(_tzOffsetHours);
    _newsTab->setTzOffsetHours(_tzOffsetHours);
    _announcementTab->setTzOffsetHours(_tzOffsetHours);
    _showTrade(); // with the summary
    _showHistory();
    _showJournal();
}

// The light counterpart of _refreshViews: a change of tab moves the selection without handing the
// pages new rows.
void TerminalPanel::_showTab()
{
    _tabBar->setSelected(_selectedTab);
    _content->setCurrentIndex(_selectedTab);
    emit stateChanged();
}

void TerminalPanel::_showTrade()
{
    // Expanded symbols and the selected order travel with the rows, so a poll that replaces the
    // positions does not fold or deselect anything by itself.
    _tradeTab->showState(TradeTabState{_positions, _pendingOrders, _ordersError, _expandedSymbols,
                                       _selectedOrderId, _tzOffsetHours});
    _showSummary(); // its floating profit is the positions'
    _accountAfterPositions();
}

void TerminalPanel::_showHistory()
{
    _historyTab->showState(HistoryTabState{_history, _historyLoading, _historyMessage,
                                           _tzOffsetHours, _accountNumber()});
    emit stateChanged();
}

void TerminalPanel::_showJournal()
{
    // A copy of the kept lines: the funding lines appended below never enter the journal and do
    // not count towards its limit. With 200 kept lines and 3 funding records, 203 are shown.
    QStringList lines = _sharedJournal().lines();
    const Translate t = [this](const QString &key) { return _t(key); };
    for (const Json &record : _funding)
        lines << fundingLine(record, _tzOffsetHours, t);
    _journalTab->showLines(lines);
    emit stateChanged();
    // The copy shows the same journal but appends its own funding records, so it must compose its
    // list itself.
    if (TerminalPanel *copy = _detachedCopy())
        copy->_showJournal();
}

void TerminalPanel::_showSummary()
{
    _summaryBar->showSummary(AccountSummary::of(_balance, _usedMargin, _positions));
    emit stateChanged();
}

void TerminalPanel::_onFeedTick()
{
    _newsTab->fetch();
    _announcementTab->fetch();
    _signalTab->_fetchSignals();
}

void TerminalPanel::_selectTab(int index)
{
    // Set before the pages are switched, so whatever runs during the switch already sees the new
    // selection.
    _selectedTab = index;
    // The conditional and grid tabs exist only while they are the selected one.
    for (int page = 0; page < _content->count(); ++page)
        if (auto *automation = qobject_cast<AutomationTabPage *>(_content->widget(page)))
            automation->setActive(page == index);
    _showTab();
    // Index 1 is the history page. It is asked for only when empty and not already loading; an
    // account without any history is therefore asked again at each selection.
    if (index == 1 && _history.isEmpty() && !_historyLoading)
        _fetchHistory();
}

// ---- Journal ----

void TerminalPanel::_addLog(const QString &message, bool allowDuplicate)
{
    // A copy hands the text to its host; a copy opened from a copy passes it up the chain until a
    // panel without a host keeps it. A message refused as a duplicate redraws nothing.
    if (_host)
        _host->_addLog(message, allowDuplicate);
    else if (_journal.add(message, allowDuplicate))
        _showJournal();
}

// For notices that each panel receives on its own, such as login changes: the copy stays silent
// because its host writes the same line.
void TerminalPanel::_noteLog(const QString &message, bool allowDuplicate)
{
    if (!_host)
        _addLog(message, allowDuplicate);
}

// ---- Login changes ----

void TerminalPanel::_clearAccountLists()
{
    _positions.clear();
    _pendingOrders.clear();
    _history.clear();
    // With no account noted, the next login counts as different and starts from empty lists.
    _listsAccount.reset();
    // Another login's deposits are never shown: the records are loaded again for the new one.
    _funding.clear();
    // Unset, this differs from any account number, which makes _handleAuthChanged load the funding
    // records again.
    _fundingAccount.reset();
}

void TerminalPanel::_handleAuthChanged()
{
    const LoginSnapshot login = _session.login();
    if (!login.isLoggedIn) {
        // Forgetting the account makes the next login count as a first one, with its "logged in"
        // line, even when it is the same account.
        _lastAccountNumber.reset();
        _clearAccountLists();
        _balance = 0;
        _usedMargin = 0;
        _ordersError.reset();
        if (!_host) {
            // Cleared before the line is added, so the logout line is the only one left. A copy
            // leaves this to its host, which owns the journal.
            _journal.clear();
            _journal.add(_t(QStringLiteral("logged_out")));
        }
        // No alert of the previous login stays armed, and no one sees its follow trades.
        _alertTab->clearAlerts();
        _alertTab->_fetchAlerts();
        _signalTab->followTab()->clearTrades();
        _refreshViews();
        return;
    }
    // With no account remembered, A is a first login; A after A is neither, just a repeated
    // notice; B after A is a switch. Lists are fetched again in all three cases, follow trades
    // only for a first login or a switch.
    const bool first = !_lastAccountNumber.has_value();
    const bool switched = !first && *_lastAccountNumber != login.accountNumber;
    if (first)
        _noteLog(_t(QStringLiteral("logged_in")) + QStringLiteral(": ") + _accountNumber());
    // The lists of another account go at once, not only when this account's answers arrive;
    // also for a switch seen as the panel's first notice.
    if (_listsAccount != login.accountNumber) {
        _clearAccountLists();
        _refreshViews();
    }
    // Noted before the requests go out, so a repeated notice for this account does not clear the
    // lists again.
    _listsAccount = login.accountNumber;
    _fetchOrders();
    _fetchAccount();
    _signalTab->_fetchSignals();
    _alertTab->_fetchAlerts();
    _fetchHistory();
    if (first || switched) {
        _signalTab->followTab()->clearTrades();
        _signalTab->followTab()->_fetchFollowTrades();
    }
    // A repeated notice for the same account skips this when its funding is already noted; after
    // _clearAccountLists the note is unset and the records are fetched.
    if (_fundingAccount != login.accountNumber)
        _fetchFunding();
    if (switched)
        _noteLog(_t(QStringLiteral("switched_to")) + QStringLiteral(": ") + _accountNumber());
    // Updated only after the comparisons above, which need the previous number.
    _lastAccountNumber = login.accountNumber;
    // A fresh login makes old expiry notices untrue. The removal runs only on a first login in the
    // panel that owns the journal, and the views are refreshed only if a line went.
    if (first && !_host && _journal.removeTokenExpiryLines(_t(QStringLiteral("token_expired_msg"))))
        _refreshViews();
}

// False once logged out, whatever is passed. User and account must both match, so a switch between
// two accounts of one user also counts as another login.
bool TerminalPanel::_sameLogin(std::optional<qint64> userId, const QString &accountNumber) const
{
    const LoginSnapshot login = _session.login();
    return login.isLoggedIn && login.userId == userId && login.accountNumber == accountNumber;
}

// ---- Detached copy ----

void TerminalPanel::_openDetachedWindow()
{
    auto *dialog = new ModalDialog(this, ModalDialog::Outside::Stays);
    dialog->setObjectName(QStringLiteral("detachedTerminal"));
    if (QWidget *main = window())
        dialog->setFixedSize(main->size());
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(dialog);
    header->setFixedHeight(32);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 8, 0);
    auto *icon = new QLabel(header);
    icon->setPixmap(style()->standardIcon(QStyle::SP_TitleBarMaxButton).pixmap(14, 14));
    auto *title = new QLabel(_t(QStringLiteral("terminal")), header);
    title->setStyleSheet(
        QStringLiteral("font-weight: 600; color: %1;").arg(TerminalLook::tone(Tone::Text).name()));
    auto *close = new QPushButton(_t(QStringLiteral("close")), header);
    close->setObjectName(QStringLiteral("detachedClose"));
    close->setToolTip(_t(QStringLiteral("close")) + QStringLiteral(" (Esc)"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::falling().name()));
    row->addWidget(icon);
    row->addWidget(title);
    row->addStretch();
    row->addWidget(close);
    column->addWidget(header);
    QWidget *divider = line(dialog);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(TerminalLook::divider().name()));
    column->addWidget(divider);
    // Passing this as host makes the new panel a copy. It starts its own timers and requests, and
    // the dialog owns it, so its destructor gives the shortcut back when the dialog is destroyed.
    auto *copy = new TerminalPanel(_activeSymbol, _session, _language, this, dialog);
    copy->setObjectName(QStringLiteral("detachedTerminalPanel"));
    column->addWidget(copy, 1);
    // reject is also what Esc triggers in a QDialog, so button and key close the window the same
    // way.
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    // From here on _detachedCopy finds the copy, and symbol changes, order refreshes and journal
    // lines are passed on to it.
    _detached = dialog;
    dialog->present();
}
