// The panel's position and pending-order actions: close (whole, part, all, by symbol and by the
// shortcut), stop loss and take profit, the trailing stop, and cancelling or editing a pending
// order. Every request goes through the trade client; each outcome is a notice, most also a
// journal line and a fresh load of the lists.
#include "widgets/terminal/terminal_panel.h"

#include "services/desktop/language_service.h"
#include "services/session/order_doubts.h"
#include "services/session/shell_session.h"
#include "services/trade/lots_text.h"
#include "services/trade/trade_api_service.h"
#include "services/trade/zoln_symbols.h"
#include "ui/confirm_dialog.h"
#include "ui/notice.h"
#include "widgets/terminal/close_dialog.h"
#include "widgets/terminal/in_flight_orders.h"
#include "widgets/terminal/modify_dialog.h"
#include "widgets/terminal/pending_edit_dialog.h"
#include "widgets/terminal/trailing_stop_dialog.h"

#include <algorithm>

using namespace ActionAnswers;

namespace {

using TerminalNumbers::plain;

// How long `requests` requests may take before their own time-outs end them: a mark lapses then.
std::chrono::milliseconds requestTime(qsizetype requests = 1)
{
    // The three phases of a request are added up, then multiplied: limits of 5, 10 and 15 seconds
    // would give two requests 60 seconds.
    const HttpLimits limits = TradeApiService::instance().limits();
    return (limits.connect + limits.headers + limits.body) * requests;
}

InFlightOrders &marks()
{
    return InFlightOrders::shared();
}

// The marks of a run over several orders, held until the run ends; an order whose own action is
// under way is left out of `ids`, and so out of the run.
RunMarks markEach(const QString &account, QStringList &ids)
{
    RunMarks held;
    QStringList free;
    // `ids` is read here and replaced below by the ids whose mark was free. Each mark gets the
    // time of all the requests and one more, for the load of the lists after the run: three orders
    // get the time of four requests.
    for (const QString &id : std::as_const(ids))
        if (auto mark = marks().takeOrder(account, id, requestTime(ids.size() + 1))) {
            held.emplace(id, std::move(mark));
            free << id;
        }
    ids = free;
    return held;
}

// "<ok>/<other>", the counts of a run over several positions.
QString counts(int ok, int other)
{
    return QString::number(ok) + QLatin1Char('/') + QString::number(other);
}

ServiceOutcome outcomeOf(const Json &answer)
{
    return TradeApiService::outcomeOf(answer);
}

} // namespace

QString TerminalPanel::_accountLabel() const
{
    const QString number = _session.login().accountNumber;
    return number.isEmpty() ? _t(QStringLiteral("account")) : number;
}

// The function holds a guarded pointer to the language service and not the panel, so a dialog can
// keep it. Once the service is gone, keys come back as they are.
Translate TerminalPanel::_translator() const
{
    QPointer<LanguageService> language(&_language);
    return [language](const QString &key) { return language ? language->t(key) : key; };
}

// Takes the action ids that rowActions hands out. A group's action needs the symbol alone and the
// pending actions work from the row itself; the remaining ones need a Position, which is looked up
// below.
void TerminalPanel::_onTradeAction(const QString &action, const Json &row)
{
    if (action == QLatin1String("close_symbol")) {
        _closeAllSymbol(PositionMap::get(row, "symbol", QString()));
        return;
    }
    if (action == QLatin1String("delete_pending")) {
        _cancelPending(row);
        return;
    }
    if (action == QLatin1String("modify_pending")) {
        _modifyPending(row);
        return;
    }
    const QString orderNo = PositionMap::get(row, "orderNo", QString());
    const QString apiOrderId = PositionMap::get(row, "apiOrderId", QString());
    // The row may come from an earlier poll, so the position is taken from the current list,
    // matched on both ids. When it is no longer there, nothing happens.
    for (const Position &position : _positions) {
        if (position.orderNo != orderNo || position.apiOrderId != apiOrderId)
            continue;
        if (action == QLatin1String("close"))
            _openCloseDialog(position);
        else if (action == QLatin1String("modify"))
            _modifyPosition(position);
        else if (action == QLatin1String("trailing"))
            _trailingStop(position);
        return;
    }
}

void TerminalPanel::_failureNotice(const QString &key, const QString &reason, int seconds)
{
    showNotice(this, _t(key) + QStringLiteral(": ") + reason, NoticeKind::Failure, seconds);
}

// ---- Closing ----

void TerminalPanel::_reportClosed(const QString &symbol, double lots)
{
    const QString closed = symbol + QLatin1Char(' ') + Lots::text(lots);
    _addLog(_accountLabel() + QLatin1Char(' ') + closed + QLatin1Char(' ') +
                _t(QStringLiteral("close_success")),
            false);
    // The load is started without waiting for it, so the notice appears at once.
    _fetchHistory();
    showNotice(this, _t(QStringLiteral("close_success")) + QStringLiteral(": ") + closed,
               NoticeKind::Plain, 1);
}

// Waits until the shared look-up has an answer on an order whose request came back unclear. The
// arguments are taken by value because they must outlive the caller's own across the wait. The
// panel may be gone afterwards, so each caller checks its own guarded pointer before touching a
// member.
QCoro::Task<OrderCheck> TerminalPanel::_checkUntilKnown(OrderAsk ask, LoginSnapshot login,
                                                        QString what)
{
    QPointer<TerminalPanel> self(this);
    showNotice(this, _t(QStringLiteral("outcome_checking")), NoticeKind::Plain);
    OrderDoubt doubt = OrderDoubt::of(std::move(ask), login, std::move(what));
    // Named before the wait: a lambda temporary of a co_await's full-expression is destroyed
    // twice by GCC 12.
    std::function<void()> unread = [self] {
        // The look-up may call this after the panel is gone, hence the guarded pointer.
        if (self)
            showNotice(self, self->_t(QStringLiteral("outcome_unchecked")), NoticeKind::Plain);
    };
    const OrderCheck check =
        co_await OrderDoubts::shared().lookUp(std::move(doubt), std::move(unread));
    co_return check;
}

// Turns an answer into a definite outcome. A clear answer is returned at once; an unclear one is
// looked up, so a close whose answer was lost but which is found carried out counts as done.
// Nothing is returned when the look-up ends without knowledge or the panel is gone, and callers
// then leave without a result notice or a change to their rows.
QCoro::Task<std::optional<ServiceOutcome>>
TerminalPanel::_settled(Json answer, OrderAsk ask, LoginSnapshot login, QString what)
{
    const ServiceOutcome outcome = outcomeOf(answer);
    if (outcome != ServiceOutcome::unknown)
        co_return outcome;
    QPointer<TerminalPanel> self(this);
    const OrderCheck check = co_await _checkUntilKnown(std::move(ask), login, std::move(what));
    if (!self || check.found == OrderCheck::Found::notKnown)
        co_return std::nullopt;
    // Past the test above the result is known, so whatever is not done is a refusal.
    co_return check.found == OrderCheck::Found::done ? ServiceOutcome::done
                                                     : ServiceOutcome::refused;
}

// Names the close for its look-up. The lots are passed apart from the position because a partial
// close names its own part.
QString TerminalPanel::_closeText(const Position &position, double lots) const
{
    return _t(QStringLiteral("close_position")) + QLatin1Char(' ') + position.symbol +
           QLatin1Char(' ') + Lots::text(lots);
}

QString TerminalPanel::_cancelText(const QString &orderNo) const
{
    return _t(QStringLiteral("delete")) + QLatin1Char(' ') + _t(QStringLiteral("pending_order")) +
           QLatin1Char(' ') + orderNo;
}

// A look that takes no mark: the answer can be outdated once a dialog has been open. An action
// that sends a request therefore still has to take the mark itself. An empty id is not busy, as it
// has no order at the service to protect.
bool TerminalPanel::_orderBusy(const QString &apiOrderId) const
{
    return !apiOrderId.isEmpty() && marks().orderBusy(_session.login().accountNumber, apiOrderId);
}

void TerminalPanel::_openCloseDialog(const Position &position)
{
    if (_orderBusy(position.apiOrderId))
        return; // its close or another action is under way
    QPointer<TerminalPanel> self(this);
    // The dialog is not waited for, so both callbacks keep their own copy of the position and a
    // guarded pointer. A poll may replace the list, or the panel may go, while the dialog is open.
    close_dialog::showCloseDialog(
        this, position.toMap(), _translator(),
        [self, position] {
            if (self)
                self->_closePosition(position);
        },
        [self, position](double lots) {
            if (self)
                self->_closePositionLots(position, lots);
        });
}

QCoro::Task<CloseShortcutAnswer> TerminalPanel::_closeSymbolByShortcut(QString symbol)
{
    if (!isVisible())
        co_return CloseShortcutAnswer::Offline;
    // Upper case on both sides, so "eurusd" finds "EURUSD", unlike the grouping of the rows, which
    // compares the exact case.
    const QString wanted = symbol.toUpper();
    for (const Position &position : _positions) {
        if (position.symbol.toUpper() != wanted)
            continue;
        // Only the first position of the symbol is offered.
        _openCloseDialog(position);
        co_return CloseShortcutAnswer::Shown;
    }
    co_return CloseShortcutAnswer::None;
}

// Closes a whole position: take the mark, send the close, settle the outcome, then drop the row
// and report. The mark lives in this coroutine, so every way out gives it back.
QCoro::Task<> TerminalPanel::_closePosition(Position position)
{
    // The reference is to this coroutine's own parameter and stays valid across the waits. `this`
    // is not guarded here, so after a wait the call has to follow a check of `self`.
    const auto removeRow = [this, &position] {
        _positions.removeIf([&](const Position &p) { return p.orderNo == position.orderNo; });
        _refreshViews();
    };
    // A row without a service id has nothing to close at the service and is simply taken off the
    // list.
    if (position.apiOrderId.isEmpty()) {
        removeRow();
        co_return;
    }
    const LoginSnapshot login = _session.login();
    auto mark = marks().takeOrder(login.accountNumber, position.apiOrderId, requestTime());
    // Another action holds this order. Leaving here keeps a second click from sending a second
    // close.
    if (!mark)
        co_return;
    QPointer<TerminalPanel> self(this);
    const Json answer = co_await TradeApiService::instance().closeOrder(
        position.apiOrderId, login.wireAccountType(), login.token);
    if (!self)
        co_return;
    mark.renew({}); // an answer that did not come whole holds the row until it is looked up
    // No lots in the question means the whole position, in contrast to a partial close, which
    // names its part.
    OrderAsk ask = OrderAsk::close(position.apiOrderId, position.lots, std::nullopt);
    const std::optional<ServiceOutcome> outcome =
        co_await _settled(answer, std::move(ask), login, _closeText(position, position.lots));
    // Without a known outcome the row stays, since the position may still be open.
    if (!self || !outcome)
        co_return;
    if (*outcome != ServiceOutcome::done) {
        _failureNotice(QStringLiteral("close_failed"), reasonOf(answer, _translator()), 2);
        co_return;
    }
    // The row goes at once instead of with the next poll.
    removeRow();
    _reportClosed(position.symbol, position.lots);
}

QCoro::Task<> TerminalPanel::_closePositionLots(Position position, double lots)
{
    // Unlike in a whole close, a row without a service id is left alone: there is no order to
    // reduce.
    if (position.apiOrderId.isEmpty())
        co_return;
    const LoginSnapshot login = _session.login();
    // Held until the lists show the lots that are left.
    auto mark = marks().takeOrder(login.accountNumber, position.apiOrderId, requestTime(2));
    if (!mark)
        co_return;
    QPointer<TerminalPanel> self(this);
    const Json answer = co_await TradeApiService::instance().closeOrder(
        position.apiOrderId, login.wireAccountType(), login.token, lots);
    if (!self)
        co_return;
    mark.renew({});
    OrderAsk ask = OrderAsk::close(position.apiOrderId, position.lots, lots);
    const std::optional<ServiceOutcome> outcome =
        co_await _settled(answer, std::move(ask), login, _closeText(position, lots));
    if (!self || !outcome)
        co_return;
    // The wait for the outcome had no time limit. With the outcome known the mark gets one again,
    // long enough for the one load that follows.
    mark.renew(requestTime());
    if (*outcome != ServiceOutcome::done) {
        _failureNotice(QStringLiteral("close_failed"), reasonOf(answer, _translator()), 2);
        co_return;
    }
    // The row is not removed, because lots may be left. The lists are read again before the
    // report, and the mark covers that load too.
    co_await _fetchOrders();
    if (!self)
        co_return;
    _reportClosed(position.symbol, lots);
}

// Sends the closes one after another and counts their outcomes. Nothing is returned when every
// order was busy or the panel went away during the run; otherwise the run carries its marks with
// it, so they last as long as the caller keeps it.
QCoro::Task<std::optional<TerminalPanel::CloseRun>>
TerminalPanel::_closeEach(QList<Position> positions, LoginSnapshot login,
                          InFlightOrders::Mark runMark)
{
    QStringList ids;
    for (const Position &position : positions)
        if (!position.apiOrderId.isEmpty())
            ids << position.apiOrderId;
    const qsizetype wanted = ids.size();
    CloseRun run;
    run.held = markEach(login.accountNumber, ids);
    run.runMark = std::move(runMark);
    // Every order has another action under way, so no run took place and there is nothing to
    // report. With three orders of which one is busy, the other two are closed and the third is
    // not counted.
    if (wanted > 0 && ids.isEmpty())
        co_return std::nullopt;
    const QString type = login.wireAccountType();
    QPointer<TerminalPanel> self(this);
    for (const Position &position : positions) {
        // Skips the busy orders and also the positions without a service id, whose empty id was
        // not put on the list.
        if (!ids.contains(position.apiOrderId))
            continue;
        const Json answer =
            co_await TradeApiService::instance().closeOrder(position.apiOrderId, type, login.token);
        if (!self)
            co_return std::nullopt;
        switch (outcomeOf(answer)) {
        case ServiceOutcome::done:
            ++run.ok;
            break;
        case ServiceOutcome::refused:
            ++run.failed;
            break;
        // Neither a success nor a failure yet: the position is kept for the look-up and shown as a
        // count of its own.
        case ServiceOutcome::unknown:
            run.unknown.append(position);
            break;
        }
    }
    // One load for the whole run, not one per close.
    co_await _fetchOrders();
    if (!self)
        co_return std::nullopt;
    // After the load, so that the orders stay marked until the lists have been read again.
    _holdWhileChecking(run);
    co_return run;
}

QString TerminalPanel::_checkingCount(const CloseRun &run) const
{
    if (run.unknown.isEmpty())
        return {};
    return QStringLiteral(" · ") + _t(QStringLiteral("outcome_checking")) + QStringLiteral(": ") +
           QString::number(run.unknown.size());
}

// Looks up the unclear closes of a run one by one. The run is taken by value: its marks stay with
// this coroutine and are given back when it ends. A look-up that ends without knowledge ends the
// rest too.
QCoro::Task<> TerminalPanel::_settleCloses(CloseRun run, LoginSnapshot login)
{
    QPointer<TerminalPanel> self(this);
    for (const Position &position : std::as_const(run.unknown)) {
        OrderAsk ask = OrderAsk::close(position.apiOrderId, position.lots, std::nullopt);
        const OrderCheck check =
            co_await _checkUntilKnown(std::move(ask), login, _closeText(position, position.lots));
        if (!self || check.found == OrderCheck::Found::notKnown)
            co_return;
        if (check.found == OrderCheck::Found::done)
            _reportClosed(position.symbol, position.lots);
        else
            _failureNotice(QStringLiteral("close_failed"),
                           position.symbol + QLatin1Char(' ') + Lots::text(position.lots), 2);
    }
    // The look-ups may have changed what is known since the run's own load. A run without unclear
    // closes needs no second load.
    if (!run.unknown.isEmpty())
        co_await _fetchOrders();
}

QCoro::Task<> TerminalPanel::_closeAll()
{
    if (_positions.isEmpty())
        co_return;
    const LoginSnapshot login = _session.login();
    // One run at a time: a press while a run is under way does nothing.
    auto runMark = marks().takeCloseAll(login.accountNumber, requestTime(_positions.size() + 1));
    if (!runMark)
        co_return;
    // With no service id in the whole list there is nothing to send, and the rows are cleared
    // here. A single id is enough to take the normal way, where rows without one are skipped.
    if (std::none_of(_positions.cbegin(), _positions.cend(),
                     [](const Position &p) { return !p.apiOrderId.isEmpty(); })) {
        _positions.clear();
        _refreshViews();
        co_return;
    }
    QPointer<TerminalPanel> self(this);
    // The list is passed as a copy, so a poll that replaces it during the run does not disturb the
    // loop.
    std::optional<CloseRun> closed = co_await _closeEach(_positions, login, std::move(runMark));
    if (!self || !closed)
        co_return;
    // Three done, one refused and one unclear read "3/1", followed by the checking text with a
    // count of 1.
    const QString text = _t(QStringLiteral("close_complete")) + QStringLiteral(": ") +
                         counts(closed->ok, closed->failed) + _checkingCount(*closed);
    _addLog(text, false);
    showNotice(this, text, NoticeKind::Plain, 2);
    // The run is moved away here, so its counts have to be read into the text before this line.
    co_await _settleCloses(std::move(*closed), login);
}

QCoro::Task<> TerminalPanel::_closeAllSymbol(QString symbol)
{
    QList<Position> matching;
    // The comparison is by exact case, as in the grouping, so the question covers the group whose
    // action was pressed. The positions are collected before the question: one opened while it is
    // on screen is not closed.
    for (const Position &position : _positions)
        if (position.symbol == symbol)
            matching << position;
    if (matching.isEmpty())
        co_return;
    const int n = int(matching.size());
    ConfirmRequest request;
    request.title = _t(QStringLiteral("close_all_symbol"));
    request.message = symbol + QStringLiteral(": ") + QString::number(n) + QLatin1Char(' ') +
                      _t(QStringLiteral("position_count"));
    request.yesText = _t(QStringLiteral("confirm_close_position"));
    request.noText = _t(QStringLiteral("cancel"));
    request.leaving = true; // destructive: the falling colour
    QPointer<TerminalPanel> self(this);
    const bool yes = co_await confirm(this, request);
    if (!self || !yes)
        co_return;
    const LoginSnapshot login = _session.login();
    std::optional<CloseRun> closed = co_await _closeEach(matching, login, {});
    if (!self || !closed)
        co_return;
    const QString title = _t(QStringLiteral("close_all_symbol")) + QStringLiteral(": ");
    _addLog(title + symbol + QLatin1Char(' ') + counts(closed->ok, closed->failed) +
                _checkingCount(*closed),
            false);
    // The notice sets the successes against all positions asked about, the journal line against
    // the refusals: of three positions with two done and one refused, the notice says "2/3" and
    // the journal "2/1".
    showNotice(this, title + counts(closed->ok, n) + _checkingCount(*closed), NoticeKind::Plain, 2);
    co_await _settleCloses(std::move(*closed), login);
}

// The marks of the positions whose close is looked up, and the run's own, stay until the look-up
// ends; the others are given back now.
void TerminalPanel::_holdWhileChecking(CloseRun &run)
{
    QSet<QString> checked;
    for (const Position &position : std::as_const(run.unknown))
        checked.insert(position.apiOrderId);
    // Erasing a mark gives its order back, and erase() returns the next entry, so the step forward
    // is taken only for entries that stay.
    for (auto it = run.held.begin(); it != run.held.end();) {
        if (!checked.contains(it->first)) {
            it = run.held.erase(it);
            continue;
        }
        // A look-up may outlast the time set for the run's requests, so the limit is lifted.
        // Otherwise the mark could lapse and let a second close of the same order out.
        it->second.renew({});
        ++it;
    }
    // Kept without a limit too, so that no new run over all positions starts while a close of this
    // one is unclear.
    if (!checked.isEmpty())
        run.runMark.renew({});
}

// ---- Stop loss, take profit and the trailing stop ----

QCoro::Task<> TerminalPanel::_modifyPosition(Position position)
{
    // The dialog sends the change itself and stays up until its answer is in: the mark is held
    // for as long as it is open.
    InFlightOrders::Mark mark;
    // No time limit is given, as nobody knows how long the dialog stays open. A position without a
    // service id opens the dialog without a mark.
    if (!position.apiOrderId.isEmpty()) {
        mark = marks().takeOrder(_session.login().accountNumber, position.apiOrderId);
        if (!mark)
            co_return;
    }
    QPointer<TerminalPanel> self(this);
    const bool changed = co_await modify_dialog::showModifyDialog(
        this, position.toMap(), _translator(), loginSourceOf(_session));
    // The dialog has already sent the change, so what is left is the journal line and the load.
    // The mark is held through that load.
    if (!self || !changed)
        co_return;
    _addLog(_t(QStringLiteral("modify_order")) + QStringLiteral(": ") + position.symbol +
                QStringLiteral(" SL/TP"),
            false);
    co_await _fetchOrders();
}

QCoro::Task<> TerminalPanel::_modifySelected()
{
    if (_positions.isEmpty()) {
        showNotice(this, _t(QStringLiteral("select_position_to_modify")), NoticeKind::Plain, 1);
        co_return;
    }
    for (const Position &position : _positions) {
        // The selection may hold either of the two ids, so both are compared.
        if (_selectedOrderId &&
            (position.apiOrderId == *_selectedOrderId || position.orderNo == *_selectedOrderId)) {
            // The position is copied into the call before any wait, and the loop is left right
            // after. A poll that replaces the list meanwhile therefore cannot leave the loop on
            // dead entries.
            co_await _modifyPosition(position);
            co_return;
        }
    }
    showNotice(this, _t(QStringLiteral("select_position_to_modify")), NoticeKind::Plain, 2);
}

// Asks for the distance first and takes the mark afterwards, so an open dialog does not block the
// order. The busy test here merely avoids a dialog for an order that is already in use.
QCoro::Task<> TerminalPanel::_trailingStop(Position position)
{
    if (_orderBusy(position.apiOrderId))
        co_return;
    QPointer<TerminalPanel> self(this);
    const std::optional<int> points = co_await trailing_stop_dialog::showTrailingStopDialog(
        this, position.toMap(), _translator());
    // Zero or negative points are treated like a cancelled dialog.
    if (!self || !points || *points <= 0)
        co_return;
    const LoginSnapshot login = _session.login();
    // Tested after the dialog, because the user may have been signed out while it was open.
    if (!login.isLoggedIn || login.token.isEmpty())
        co_return;
    // Time for two requests, the change and the load after it.
    const auto mark = marks().takeOrder(login.accountNumber, position.apiOrderId, requestTime(2));
    if (!mark)
        co_return;
    const int digits = int(ZolnSymbols::digits(position.symbol));
    // Computed once, because the same number is sent, shown in the notice and compared with the
    // position read back below.
    const double stopLoss = trailingStopLoss(position.type, position.currentPrice, *points, digits);
    const Json answer = co_await TradeApiService::instance().modifyOrder(
        position.apiOrderId, login.wireAccountType(), stopLoss, login.token);
    if (!self)
        co_return;
    const QString moved = _t(QStringLiteral("trailing_stop")) + QLatin1Char(' ') +
                          _t(QStringLiteral("order_success")) + QStringLiteral(": ") +
                          TerminalNumbers::fixed(stopLoss, digits);
    const ServiceOutcome outcome = outcomeOf(answer);
    if (outcome == ServiceOutcome::done)
        showNotice(this, moved, NoticeKind::Accent, 2);
    else if (outcome == ServiceOutcome::refused)
        _failureNotice(QStringLiteral("modify_failed"), errorTextOf(answer), 2);
    else
        showNotice(this, _t(QStringLiteral("outcome_checking")), NoticeKind::Plain);
    // The lists are loaded after each kind of outcome, but only the unclear one goes on to compare
    // them.
    co_await _fetchOrders();
    if (!self || outcome != ServiceOutcome::unknown)
        co_return;
    // The lists read after the change tell whether the stop loss moved.
    const auto held = std::find_if(_positions.begin(), _positions.end(), [&](const Position &p) {
        return p.apiOrderId == position.apiOrderId;
    });
    // The order of the tests matters. A matching stop loss proves the change; failing that, a load
    // error means the list proves nothing, and the outcome stays open. Only a list that was read
    // without the new stop loss, or without the position, counts as a failure.
    if (held != _positions.end() && held->sl == stopLoss)
        showNotice(this, moved, NoticeKind::Accent, 2);
    else if (_ordersError)
        showNotice(this, _t(QStringLiteral("outcome_unchecked")), NoticeKind::Plain);
    else
        _failureNotice(QStringLiteral("modify_failed"), errorTextOf(answer), 2);
}

// ---- Pending orders ----

QCoro::Task<> TerminalPanel::_cancelPending(Json row)
{
    const QString orderNo = PositionMap::get(row, "orderNo", QString());
    const QString apiOrderId = PositionMap::get(row, "apiOrderId", QString());
    // Works like the one in _closePosition: it refers to a local of this coroutine and may run
    // after a wait only once the panel is known to exist.
    const auto removeRow = [this, &orderNo] {
        _pendingOrders.removeIf(
            [&](const Json &r) { return PositionMap::get(r, "orderNo", QString()) == orderNo; });
        _refreshViews();
    };
    // A row that has no service id is removed without a request.
    if (apiOrderId.isEmpty()) {
        removeRow();
        co_return;
    }
    const LoginSnapshot login = _session.login();
    auto mark = marks().takeOrder(login.accountNumber, apiOrderId, requestTime());
    // The order is already being cancelled or edited, so no second request goes out.
    if (!mark)
        co_return;
    QPointer<TerminalPanel> self(this);
    const Json answer = co_await TradeApiService::instance().cancelOrder(
        apiOrderId, login.wireAccountType(), login.token);
    if (!self)
        co_return;
    // The limit is lifted while an unclear cancel is looked up, so the order cannot be edited or
    // cancelled again in the meantime.
    mark.renew({});
    OrderAsk ask = OrderAsk::cancel(apiOrderId);
    const std::optional<ServiceOutcome> outcome =
        co_await _settled(answer, std::move(ask), login, _cancelText(orderNo));
    // The order may still be pending, so its row stays.
    if (!self || !outcome)
        co_return;
    // A refused cancel leaves the row too; the reason is shown to the user.
    if (*outcome != ServiceOutcome::done) {
        _failureNotice(QStringLiteral("cancel_failed"), reasonOf(answer, _translator()), 2);
        co_return;
    }
    removeRow();
    const QString cancelled = orderNo + QLatin1Char(' ') + _t(QStringLiteral("cancelled"));
    _addLog(_accountLabel() + QLatin1Char(' ') + cancelled, false);
    showNotice(this, _t(QStringLiteral("pending_order")) + QLatin1Char(' ') + cancelled,
               NoticeKind::Plain, 1);
}

// An edit is a cancel followed by a new order. All that can fail without harm comes before the
// cancel: the dialog, the reading of its texts, the mark and the reading of the account's orders.
// Once the cancel is confirmed, _placeEditedOrder takes over.
QCoro::Task<> TerminalPanel::_modifyPending(Json row)
{
    const PendingEdit edit = PendingEdit::fromRow(row);
    if (edit.apiOrderId.isEmpty() || _orderBusy(edit.apiOrderId))
        co_return;
    QPointer<TerminalPanel> self(this);
    const std::optional<PendingEditTexts> texts =
        co_await pending_edit_dialog::showPendingEditDialog(this, edit, PendingEditTexts::of(edit),
                                                            QStringLiteral("modify_pending_note"),
                                                            _translator());
    // The texts are read before anything is sent, so values that cannot be parsed do not cost the
    // user the old order.
    if (!self || !texts || !readPendingEdit(*texts))
        co_return;
    const LoginSnapshot login = _session.login();
    auto mark = marks().takeOrder(login.accountNumber, edit.apiOrderId, requestTime());
    if (!mark)
        co_return;
    // The new order needs the account's orders read before it goes out: unreadable, the old one
    // is left as it is rather than cancelled with nothing to replace it.
    const std::optional<QSet<QString>> known = co_await TradeApiService::instance().knownOrderIds(
        login.userId.value_or(0), login.wireAccountType(), login.token);
    if (!self)
        co_return;
    // The ids serve here as a test that the orders can be read. They are read afresh just before
    // the new order goes out.
    if (!known) {
        _failureNotice(QStringLiteral("order_failed"), _t(QStringLiteral("orders_unread_not_sent")),
                       3);
        co_return;
    }
    const Json cancelled = co_await TradeApiService::instance().cancelOrder(
        edit.apiOrderId, login.wireAccountType(), login.token);
    if (!self)
        co_return;
    mark.renew({});
    OrderAsk ask = OrderAsk::cancel(edit.apiOrderId);
    const std::optional<ServiceOutcome> outcome =
        co_await _settled(cancelled, std::move(ask), login, _cancelText(edit.orderNo));
    // With the cancel unclear the old order may still stand, and placing the new one could leave
    // the account with both.
    if (!self || !outcome)
        co_return;
    if (*outcome != ServiceOutcome::done) {
        _failureNotice(QStringLiteral("cancel_failed"), errorTextOf(cancelled), 0);
        co_return;
    }
    // The mark moves along, so the edit holds the old order's id without a gap until the placement
    // is settled.
    co_await _placeEditedOrder(edit, *texts, std::move(mark));
}

QCoro::Task<> TerminalPanel::_placeEditedOrder(PendingEdit edit, PendingEditTexts texts,
                                               InFlightOrders::Mark mark)
{
    QPointer<TerminalPanel> self(this);
    // The old order is gone: each failed placement offers the same values again, for a placement
    // alone, until one succeeds or the user lets it go.
    for (;;) {
        const std::optional<PendingEditValues> values = readPendingEdit(texts);
        if (!values)
            co_return;
        const LoginSnapshot login = _session.login();
        // The mark had no limit during the cancel or the last dialog. Each round starts a new one.
        mark.renew(requestTime());
        // The same body is sent and handed to the look-up, so the look-up searches for exactly
        // what was asked. The login is taken anew in each round, as a dialog may have been open in
        // between.
        const Json body = pendingOrderBody(edit, *values, login.userId, login.wireAccountType());
        // Ids listed before the new order goes out are never its own.
        std::optional<QSet<QString>> known = co_await TradeApiService::instance().knownOrderIds(
            login.userId.value_or(0), login.wireAccountType(), login.token);
        if (!self)
            co_return;
        // Without them a lost answer could not be told from another login's order: not sent.
        Json answer{{"success", false},
                    {"error", JsonText::toStd(_t(QStringLiteral("orders_unread_not_sent")))}};
        // When the ids could not be read, the prepared failure stands in for the service's answer
        // and runs through the same steps as a real one.
        if (known)
            answer = co_await TradeApiService::instance().createOrder(body, login.token);
        if (!self)
            co_return;
        // EURUSD at 1.0845 gives "EURUSD @1.0845".
        const QString at = edit.symbol + QStringLiteral(" @") + plain(values->price);
        mark.renew({}); // the new order is looked up before it can go out again
        OrderAsk ask = OrderAsk::create(body, std::move(known));
        // The ids read above go into the question, which lets the look-up leave out the orders
        // that were there before.
        const std::optional<ServiceOutcome> outcome =
            co_await _settled(answer, std::move(ask), login,
                              _t(QStringLiteral("modify_order")) + QLatin1Char(' ') + at);
        // An unclear placement ends the edit without another offer: the order may have been
        // placed, and a second try could double it.
        if (!self || !outcome)
            co_return;
        if (*outcome == ServiceOutcome::done) {
            _addLog(edit.orderNo + QLatin1Char(' ') + _t(QStringLiteral("modify_order")) +
                        QLatin1Char(' ') + at + QStringLiteral(" TP:") +
                        (values->takeProfit > 0 ? plain(values->takeProfit) : QStringLiteral("-")),
                    false);
            showNotice(this, _t(QStringLiteral("order_success")) + QStringLiteral(": ") + at,
                       NoticeKind::Plain, 2);
            // Not waited for, since nothing after it depends on the lists.
            _fetchOrders();
            co_return;
        }
        // The reason is followed by a second line, because the user has to know that the old order
        // is already gone.
        _failureNotice(QStringLiteral("order_failed"),
                       errorTextOf(answer) + QLatin1Char('\n') +
                           _t(QStringLiteral("pending_cancelled_not_placed")),
                       3);
        _addLog(_accountLabel() + QLatin1Char(' ') + cancelledNotReplacedText(edit, _translator()),
                false);
        // While the user decides, the edit is still under way.
        const std::optional<PendingEditTexts> again =
            co_await pending_edit_dialog::showPendingEditDialog(
                this, edit, texts, QStringLiteral("pending_retry_note"), _translator());
        if (!self || !again)
            co_return;
        // The next round, and the next dialog if that fails too, start from what the user entered
        // last.
        texts = *again;
    }
}
