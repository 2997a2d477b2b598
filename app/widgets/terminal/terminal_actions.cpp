// The panel's position and pending-order actions: close (whole, part, all, by symbol and by the
// shortcut), stop loss and take profit, the trailing stop, and cancelling or editing a pending
// order. Every request goes through the trade client; each outcome is a notice, most also a
// journal line and a fresh load of the lists.
#include "widgets/terminal/terminal_panel.h"

#include "services/desktop/language_service.h"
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

using namespace ActionAnswers;

namespace {

QString loginAccountType(const LoginSnapshot &login)
{
    return login.isDemo ? QStringLiteral("simulated") : QStringLiteral("real");
}

using TerminalNumbers::plain;

// How long `requests` requests may take before their own time-outs end them: a mark lapses then.
std::chrono::milliseconds requestTime(qsizetype requests = 1)
{
    const HttpLimits limits = TradeApiService::instance().limits();
    return (limits.connect + limits.headers + limits.body) * requests;
}

InFlightOrders &marks()
{
    return InFlightOrders::shared();
}

// The marks of a run over several orders, held until the run ends; an order whose own action is
// under way is left out of `ids`, and so out of the run.
std::vector<InFlightOrders::Mark> markEach(const QString &account, QStringList &ids)
{
    std::vector<InFlightOrders::Mark> held;
    QStringList free;
    for (const QString &id : std::as_const(ids))
        if (auto mark = marks().takeOrder(account, id, requestTime(ids.size() + 1))) {
            held.push_back(std::move(mark));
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

} // namespace

QString TerminalPanel::_accountLabel() const
{
    const QString number = _session.login().accountNumber;
    return number.isEmpty() ? _t(QStringLiteral("account")) : number;
}

Translate TerminalPanel::_translator() const
{
    QPointer<LanguageService> language(&_language);
    return [language](const QString &key) { return language ? language->t(key) : key; };
}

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
    _fetchHistory();
    showNotice(this, _t(QStringLiteral("close_success")) + QStringLiteral(": ") + closed,
               NoticeKind::Plain, 1);
}

bool TerminalPanel::_orderBusy(const QString &apiOrderId) const
{
    return !apiOrderId.isEmpty() && marks().orderBusy(_session.login().accountNumber, apiOrderId);
}

void TerminalPanel::_openCloseDialog(const Position &position)
{
    if (_orderBusy(position.apiOrderId))
        return; // its close or another action is under way
    QPointer<TerminalPanel> self(this);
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

QCoro::Task<> TerminalPanel::_closePosition(Position position)
{
    const auto removeRow = [this, &position] {
        _positions.removeIf([&](const Position &p) { return p.orderNo == position.orderNo; });
        _refreshViews();
    };
    if (position.apiOrderId.isEmpty()) {
        removeRow();
        co_return;
    }
    const LoginSnapshot login = _session.login();
    const auto mark = marks().takeOrder(login.accountNumber, position.apiOrderId, requestTime());
    if (!mark)
        co_return;
    QPointer<TerminalPanel> self(this);
    const Json answer = co_await TradeApiService::instance().closeOrder(
        position.apiOrderId, loginAccountType(login), login.token);
    if (!self)
        co_return;
    if (!succeeded(answer)) {
        _failureNotice(QStringLiteral("close_failed"), reasonOf(answer, _translator()), 2);
        co_return;
    }
    removeRow();
    _reportClosed(position.symbol, position.lots);
}

QCoro::Task<> TerminalPanel::_closePositionLots(Position position, double lots)
{
    if (position.apiOrderId.isEmpty())
        co_return;
    const LoginSnapshot login = _session.login();
    // Held until the lists show the lots that are left.
    const auto mark = marks().takeOrder(login.accountNumber, position.apiOrderId, requestTime(2));
    if (!mark)
        co_return;
    QPointer<TerminalPanel> self(this);
    const Json answer = co_await TradeApiService::instance().closeOrder(
        position.apiOrderId, loginAccountType(login), login.token, lots);
    if (!self)
        co_return;
    if (!succeeded(answer)) {
        _failureNotice(QStringLiteral("close_failed"), reasonOf(answer, _translator()), 2);
        co_return;
    }
    co_await _fetchOrders();
    if (!self)
        co_return;
    _reportClosed(position.symbol, lots);
}

QCoro::Task<> TerminalPanel::_closeAll()
{
    if (_positions.isEmpty())
        co_return;
    const LoginSnapshot login = _session.login();
    // One run at a time: a press while a run is under way does nothing.
    const auto run = marks().takeCloseAll(login.accountNumber, requestTime(_positions.size() + 1));
    if (!run)
        co_return;
    QStringList ids;
    for (const Position &position : _positions)
        if (!position.apiOrderId.isEmpty())
            ids << position.apiOrderId;
    if (ids.isEmpty()) {
        _positions.clear();
        _refreshViews();
        co_return;
    }
    const std::vector<InFlightOrders::Mark> held = markEach(login.accountNumber, ids);
    if (ids.isEmpty())
        co_return; // every one of them is being closed already
    const QString type = loginAccountType(login);
    QPointer<TerminalPanel> self(this);
    int ok = 0;
    int failed = 0;
    for (const QString &id : ids) {
        const Json answer = co_await TradeApiService::instance().closeOrder(id, type, login.token);
        if (!self)
            co_return;
        ++(succeeded(answer) ? ok : failed);
    }
    co_await _fetchOrders();
    if (!self)
        co_return;
    const QString text =
        _t(QStringLiteral("close_complete")) + QStringLiteral(": ") + counts(ok, failed);
    _addLog(text, false);
    showNotice(this, text, NoticeKind::Plain, 2);
}

QCoro::Task<> TerminalPanel::_closeAllSymbol(QString symbol)
{
    QList<Position> matching;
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
    QStringList ids;
    for (const Position &position : matching)
        if (!position.apiOrderId.isEmpty())
            ids << position.apiOrderId;
    const qsizetype wanted = ids.size();
    const std::vector<InFlightOrders::Mark> held = markEach(login.accountNumber, ids);
    if (wanted > 0 && ids.isEmpty())
        co_return; // every one of them is being closed already
    const QString type = loginAccountType(login);
    int ok = 0;
    int failed = 0;
    for (const QString &id : ids) {
        const Json answer = co_await TradeApiService::instance().closeOrder(id, type, login.token);
        if (!self)
            co_return;
        ++(succeeded(answer) ? ok : failed);
    }
    co_await _fetchOrders();
    if (!self)
        co_return;
    const QString title = _t(QStringLiteral("close_all_symbol")) + QStringLiteral(": ");
    _addLog(title + symbol + QLatin1Char(' ') + counts(ok, failed), false);
    showNotice(this, title + counts(ok, n), NoticeKind::Plain, 2);
}

// ---- Stop loss, take profit and the trailing stop ----

QCoro::Task<> TerminalPanel::_modifyPosition(Position position)
{
    // The dialog sends the change itself and stays up until its answer is in: the mark is held
    // for as long as it is open.
    InFlightOrders::Mark mark;
    if (!position.apiOrderId.isEmpty()) {
        mark = marks().takeOrder(_session.login().accountNumber, position.apiOrderId);
        if (!mark)
            co_return;
    }
    QPointer<ShellSession> session = _sessionAlive;
    const TradeLoginSource login = [session]() -> TradeLogin {
        if (!session)
            return {};
        const LoginSnapshot now = session->login();
        return {loginAccountType(now), now.token};
    };
    QPointer<TerminalPanel> self(this);
    const bool changed =
        co_await modify_dialog::showModifyDialog(this, position.toMap(), _translator(), login);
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
        if (_selectedOrderId &&
            (position.apiOrderId == *_selectedOrderId || position.orderNo == *_selectedOrderId)) {
            co_await _modifyPosition(position);
            co_return;
        }
    }
    showNotice(this, _t(QStringLiteral("select_position_to_modify")), NoticeKind::Plain, 2);
}

QCoro::Task<> TerminalPanel::_trailingStop(Position position)
{
    if (_orderBusy(position.apiOrderId))
        co_return;
    QPointer<TerminalPanel> self(this);
    const std::optional<int> points = co_await trailing_stop_dialog::showTrailingStopDialog(
        this, position.toMap(), _translator());
    if (!self || !points || *points <= 0)
        co_return;
    const LoginSnapshot login = _session.login();
    if (!login.isLoggedIn || login.token.isEmpty())
        co_return;
    const auto mark = marks().takeOrder(login.accountNumber, position.apiOrderId, requestTime(2));
    if (!mark)
        co_return;
    const int digits = int(ZolnSymbols::digits(position.symbol));
    const double stopLoss = trailingStopLoss(position.type, position.currentPrice, *points, digits);
    const Json answer = co_await TradeApiService::instance().modifyOrder(
        position.apiOrderId, loginAccountType(login), stopLoss, login.token);
    if (!self)
        co_return;
    if (succeeded(answer))
        showNotice(this,
                   _t(QStringLiteral("trailing_stop")) + QLatin1Char(' ') +
                       _t(QStringLiteral("order_success")) + QStringLiteral(": ") +
                       TerminalNumbers::fixed(stopLoss, digits),
                   NoticeKind::Accent, 2);
    else
        _failureNotice(QStringLiteral("modify_failed"), errorTextOf(answer), 2);
    co_await _fetchOrders();
}

// ---- Pending orders ----

QCoro::Task<> TerminalPanel::_cancelPending(Json row)
{
    const QString orderNo = PositionMap::get(row, "orderNo", QString());
    const QString apiOrderId = PositionMap::get(row, "apiOrderId", QString());
    const auto removeRow = [this, &orderNo] {
        _pendingOrders.removeIf(
            [&](const Json &r) { return PositionMap::get(r, "orderNo", QString()) == orderNo; });
        _refreshViews();
    };
    if (apiOrderId.isEmpty()) {
        removeRow();
        co_return;
    }
    const LoginSnapshot login = _session.login();
    const auto mark = marks().takeOrder(login.accountNumber, apiOrderId, requestTime());
    if (!mark)
        co_return;
    QPointer<TerminalPanel> self(this);
    const Json answer = co_await TradeApiService::instance().cancelOrder(
        apiOrderId, loginAccountType(login), login.token);
    if (!self)
        co_return;
    if (!succeeded(answer)) {
        _failureNotice(QStringLiteral("cancel_failed"), reasonOf(answer, _translator()), 2);
        co_return;
    }
    removeRow();
    const QString cancelled = orderNo + QLatin1Char(' ') + _t(QStringLiteral("cancelled"));
    _addLog(_accountLabel() + QLatin1Char(' ') + cancelled, false);
    showNotice(this, _t(QStringLiteral("pending_order")) + QLatin1Char(' ') + cancelled,
               NoticeKind::Plain, 1);
}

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
    if (!self || !texts || !readPendingEdit(*texts))
        co_return;
    const LoginSnapshot login = _session.login();
    auto mark = marks().takeOrder(login.accountNumber, edit.apiOrderId, requestTime());
    if (!mark)
        co_return;
    const Json cancelled = co_await TradeApiService::instance().cancelOrder(
        edit.apiOrderId, loginAccountType(login), login.token);
    if (!self)
        co_return;
    if (!succeeded(cancelled)) {
        _failureNotice(QStringLiteral("cancel_failed"), errorTextOf(cancelled), 0);
        co_return;
    }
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
        mark.renew(requestTime());
        const Json answer = co_await TradeApiService::instance().createOrder(
            pendingOrderBody(edit, *values, login.userId, loginAccountType(login)), login.token);
        if (!self)
            co_return;
        if (succeeded(answer)) {
            const QString at = edit.symbol + QStringLiteral(" @") + plain(values->price);
            _addLog(edit.orderNo + QLatin1Char(' ') + _t(QStringLiteral("modify_order")) +
                        QLatin1Char(' ') + at + QStringLiteral(" TP:") +
                        (values->takeProfit > 0 ? plain(values->takeProfit) : QStringLiteral("-")),
                    false);
            showNotice(this, _t(QStringLiteral("order_success")) + QStringLiteral(": ") + at,
                       NoticeKind::Plain, 2);
            _fetchOrders();
            co_return;
        }
        _failureNotice(QStringLiteral("order_failed"),
                       errorTextOf(answer) + QLatin1Char('\n') +
                           _t(QStringLiteral("pending_cancelled_not_placed")),
                       3);
        mark.renew({}); // while the user decides, the edit is still under way
        const std::optional<PendingEditTexts> again =
            co_await pending_edit_dialog::showPendingEditDialog(
                this, edit, texts, QStringLiteral("pending_retry_note"), _translator());
        if (!self || !again)
            co_return;
        texts = *again;
    }
}
