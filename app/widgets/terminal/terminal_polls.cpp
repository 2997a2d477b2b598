// The panel's loads: orders, account, closed orders and funding records, and the CSV export.
#include "widgets/terminal/terminal_panel.h"

#include "services/account/timezone_utils.h"
#include "services/session/shell_session.h"
#include "services/trade/trade_api_service.h"
#include "ui/notice.h"
#include "widgets/terminal/records/history_format.h"
#include "widgets/terminal/save_dialogs.h"

#include <QDate>
#include <QSaveFile>

#include <exception>

namespace {

bool isTrue(const Json &envelope, const char *key)
{
    // A missing key counts as false. The value is compared with true, not converted, so a text or
    // a number there is simply not true.
    const auto it = envelope.find(key);
    return it != envelope.end() && *it == true;
}

// A missing key and a null both give an empty text, so callers need one isEmpty() test for
// "nothing said".
QString textOf(const Json &envelope, const char *key)
{
    const auto it = envelope.find(key);
    return it == envelope.end() || it->is_null() ? QString() : JsonText::textOf(*it);
}

QList<Json> listOf(const Json &maps)
{
    return QList<Json>(maps.begin(), maps.end());
}

} // namespace

// Asks for the open orders, then the pending ones, and redraws the trade tab only if the rows or
// the error state changed. The login is taken once at the start, and what comes back is compared
// with it, because the user may switch accounts during a wait.
QCoro::Task<> TerminalPanel::_fetchOrders()
{
    const LoginSnapshot login = _session.login();
    if (!login.userId || !login.isLoggedIn) {
        // Signed out with nothing left to clear: returning here keeps repeated calls from
        // redrawing an empty tab.
        if (_positions.isEmpty() && _pendingOrders.isEmpty() && _balance == 0 && !_ordersError)
            co_return;
        _positions.clear();
        _pendingOrders.clear();
        _balance = 0;
        _usedMargin = 0;
        _ordersError.reset();
        _showTrade();
        co_return;
    }
    // The panel can be destroyed while the coroutine waits. The pointer then turns null, so it has
    // to be tested after a wait before any member is touched.
    QPointer<TerminalPanel> self(this);
    const QString type = login.wireAccountType();
    const TradeApiService &api = TradeApiService::instance();
    Json open = co_await api.getOrders(*login.userId, type, login.token, QStringLiteral("open"));
    if (!self)
        co_return;
    Json pendingAnswer =
        co_await api.getOrders(*login.userId, type, login.token, QStringLiteral("pending"));
    // A poll of an account the user has left shows nothing of it.
    if (!self || !_sameLogin(login.userId, login.accountNumber))
        co_return;
    // What the poll lists stands for the account's orders before the next create.
    TradeApiService::noteListed(*login.userId, type, QStringLiteral("open"), open);
    TradeApiService::noteListed(*login.userId, type, QStringLiteral("pending"), pendingAnswer);

    // The trade client marks every 401 answer so.
    if (isTrue(open, "token_expired")) {
        _ordersError = textOf(open, "error");
        _positions.clear();
        _showTrade();
        _noteLog(_t(QStringLiteral("token_expired_msg")));
        co_return;
    }
    // The lists are kept while the error is shown, so the tab can return to them once a poll
    // succeeds.
    if (!TradeApiService::succeeded(open) && !textOf(open, "error").isEmpty()) {
        _ordersError = textOf(open, "error");
        _showTrade();
        co_return;
    }
    // Both answers are moved from and must not be read below. Reading the rows is another wait,
    // hence the repeated login test after it.
    OrderRows rows =
        co_await readOrderRows(std::move(open), std::move(pendingAnswer), _tzOffsetHours);
    if (!self || !_sameLogin(login.userId, login.accountNumber))
        co_return;
    QList<Position> positions = std::move(rows.positions);
    QList<Json> pending = std::move(rows.pending);

    // The first load only records what is there, so orders that existed before the panel opened
    // are not logged as new. Later loads log a line for what detectNew reports.
    if (_firstOrdersLoad) {
        _seen.record(positions, pending);
    } else {
        const Translate t = [this](const QString &key) { return _t(key); };
        for (const QString &line : _seen.detectNew(positions, pending, _accountNumber(), t))
            _noteLog(line, false);
    }
    _firstOrdersLoad = false;
    // The comparison needs both the old and the new lists, so the new ones are moved into the
    // members only after it.
    if (shownRowsChanged(_positions, _pendingOrders, positions, pending)) {
        _positions = std::move(positions);
        _pendingOrders = std::move(pending);
        _ordersError.reset();
        _showTrade();
    } else if (_ordersError) {
        // The rows are the same as before, but an error still covers them: without this branch the
        // message would stay until some row changed.
        _ordersError.reset();
        _showTrade();
    }
}

namespace {

// The separator keeps pairs apart: ids 1 and 23 give "1#23", while 12 and 3 give "12#3"; joined
// directly, both would be "123". As a set, the result does not depend on the order of the
// positions.
QSet<QString> idsOf(const QList<Position> &positions)
{
    QSet<QString> ids;
    for (const Position &p : positions)
        ids.insert(p.apiOrderId + QLatin1Char('#') + p.orderNo);
    return ids;
}

} // namespace

// Reads the account again only when a position has come or gone since the last read. A new price
// or another order of the same rows gives an equal set and asks nothing.
void TerminalPanel::_accountAfterPositions()
{
    if (idsOf(_positions) != _accountReadFor)
        _fetchAccount();
}

QCoro::Task<> TerminalPanel::_fetchAccount()
{
    // Noted before the wait, so _accountAfterPositions does not start a second read for the same
    // positions while this one is running.
    _accountReadFor = idsOf(_positions);
    const LoginSnapshot login = _session.login();
    if (!login.signedInUser())
        co_return;
    QPointer<TerminalPanel> self(this);
    const TradeApiService &api = TradeApiService::instance();
    const Json answer = co_await api.getAccounts(*login.userId, login.token);
    if (!self || !_sameLogin(login.userId, login.accountNumber))
        co_return;
    if (TradeApiService::outcomeOf(answer) == ServiceOutcome::refused)
        co_return;
    // A missing "data" is handed on as null. If no account is picked, the balance and margin shown
    // so far stay.
    const auto account = pickAccount(answer.value("data", Json()), login.isDemo);
    if (!account)
        co_return;
    using TerminalNumbers::Field;
    _balance = TerminalNumbers::read(*account, "balance", Field::Money);
    _usedMargin = TerminalNumbers::readFirst(*account, {"used_margin", "margin"}, Field::Margin);
    // Shown before the time zone is asked for, so the figures do not wait for the second request.
    _showSummary();

    if (login.token.isEmpty())
        co_return;
    const Json zone = co_await api.getTimezone(*login.userId, login.token);
    if (!self)
        co_return;
    const auto data = zone.find("data");
    if (data == zone.end() || !data->is_object())
        co_return;
    const QString name = textOf(*data, "timezone");
    // textOf may also give text for a value that is no string, so the type is tested too. at()
    // cannot miss here, as a non-empty name means that the key exists.
    if (name.isEmpty() || !data->at("timezone").is_string())
        co_return;
    if (const int hours = TimezoneUtils::offsetHours(name); hours != _tzOffsetHours) {
        _tzOffsetHours = hours;
        _refreshViews(); // every time shown moves
    }
}

QCoro::Task<> TerminalPanel::_fetchHistory()
{
    if (_historyLoading)
        co_return;
    const LoginSnapshot login = _session.login();
    if (!login.signedInUser()) {
        _historyLoading = false;
        _historyMessage = _t(QStringLiteral("login_to_view"));
        _showHistory();
        co_return;
    }
    // Only the first load shows the loading state. A later refresh leaves the flag down and the
    // old rows in view until the answer comes.
    if (!_historyLoaded) {
        _historyLoading = true;
        _showHistory();
    }
    QPointer<TerminalPanel> self(this);
    const Json answer = co_await TradeApiService::instance().getClosedOrders(
        *login.userId, login.wireAccountType(), login.token);
    if (!self)
        co_return;
    // The answer belongs to an account the user has left and is dropped. The flag must still be
    // lowered, or the test at the top would turn away later loads.
    if (!_sameLogin(login.userId, login.accountNumber)) {
        _historyLoading = false;
        _showHistory();
        co_return;
    }
    _historyLoading = false;
    _historyLoaded = true;
    // Reading an answer of unexpected shape can throw. It is caught here, so that it ends as a
    // message in the tab; a throw while the rows are read leaves the former rows in place.
    try {
        if (TradeApiService::succeeded(answer)) {
            _history = listOf(TradeApiService::extractOrders(answer));
            _historyMessage = _history.isEmpty()
                                  ? std::optional<QString>(_t(QStringLiteral("no_records")))
                                  : std::nullopt;
        } else {
            // The service's own message goes first, and the general text stands in when it sends
            // none. The rows are not touched.
            const QString message = textOf(answer, "message");
            _historyMessage = message.isEmpty() ? _t(QStringLiteral("load_failed")) : message;
        }
    } catch (const std::exception &error) {
        _historyMessage = _t(QStringLiteral("network_error")) + QStringLiteral(": ") +
                          QString::fromUtf8(error.what());
    }
    _showHistory();
}

QCoro::Task<> TerminalPanel::_fetchFunding()
{
    const LoginSnapshot login = _session.login();
    // Signed out, the account mark goes together with the records, so nothing of the former
    // account remains.
    if (!login.userId || !login.isLoggedIn) {
        _funding.clear();
        _fundingAccount.reset();
        _showJournal();
        co_return;
    }
    // Marked before the wait, so a login change meanwhile asks again instead of twice.
    _fundingAccount = login.accountNumber;
    QPointer<TerminalPanel> self(this);
    const Json records =
        co_await TradeApiService::instance().getFundingRecords(*login.userId, login.token);
    if (!self || !_sameLogin(login.userId, login.accountNumber))
        co_return;
    _funding = listOf(records);
    _showJournal();
}

// The rows are taken from _history after the dialog closes, so a refresh that arrives while the
// user picks a file is part of the export.
QCoro::Task<> TerminalPanel::_exportHistoryCsv()
{
    if (_history.isEmpty()) {
        showNotice(this, _t(QStringLiteral("no_records")), NoticeKind::Plain, 1);
        co_return;
    }
    QPointer<TerminalPanel> self(this);
    const std::optional<QString> path = co_await SaveDialogs::current().askSavePath(
        this, HistoryCsv::suggestedName(QDate::currentDate()), QStringLiteral("CSV"),
        QStringLiteral("csv"));
    if (!self || !path || path->isEmpty())
        co_return;
    const Translate t = [this](const QString &key) { return _t(key); };
    const QByteArray bytes = HistoryCsv::build(_history, _tzOffsetHours, t);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). A failed
    // export therefore leaves an existing file of that name as it was.
    QSaveFile file(*path);
    QString error;
    // commit() runs only after a complete write; a short write counts as a failure, and the
    // temporary file is then discarded.
    if (!file.open(QIODevice::WriteOnly))
        error = file.errorString();
    else if (file.write(bytes) != bytes.size() || !file.commit())
        error = file.errorString();
    if (error.isEmpty())
        showNotice(this, _t(QStringLiteral("export_ok")) + QStringLiteral(": ") + *path,
                   NoticeKind::Success, 3);
    else
        showNotice(this, _t(QStringLiteral("export_failed")) + QStringLiteral(": ") + error,
                   NoticeKind::Failure, 3);
}
