/*
 * Lists follow trades under a statistics line and lets an open one be closed after a question.
 * Loads are asked for through `_fetchFollowTrades()`, where CoalescedLoad merges the asks, and
 * `_loadFollowTrades()` does the work. It fills the trades, the statistics and the message, from
 * which `_show()` draws the tab. `_generation` grows when the trades are cleared; a load compares
 * it and the login after its waits, so a late answer cannot refill a cleared list.
 */
#include "widgets/terminal/lists/follow_tab.h"

#include "services/trade/trade_api_service.h"
#include "ui/colors.h"
#include "ui/confirm_dialog.h"
#include "widgets/terminal/lists/coalesced_load.h"
#include "widgets/terminal/lists/envelope_text.h"
#include "widgets/terminal/lists/follow_records.h"
#include "widgets/terminal/lists/list_parts.h"
#include "widgets/terminal/records/terminal_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using ListParts::plainLabel;

// The load object is a child of the tab and goes with it. Its callback runs only when a load is
// asked for, so it is no matter that the widgets do not exist yet at this point.
FollowTab::FollowTab(Translate t, ShellSession &session, QWidget *parent)
    : QWidget(parent), _t(std::move(t)), _session(session), _sessionAlive(&session),
      _loads(new CoalescedLoad([this] { return _loadFollowTrades(); }, this))
{
    setObjectName(QStringLiteral("followTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *content = new QWidget(this);
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    _stats = plainLabel(
        {}, content,
        QStringLiteral("color: %1; padding: 3px 8px;").arg(TerminalLook::toneCss(Tone::Secondary)));
    _stats->setObjectName(QStringLiteral("followStats"));
    _stats->setWordWrap(true);
    // Room for two wrapped lines and the padding: with a line spacing of 14 px the limit is 14 * 2
    // + 8 = 36 px.
    _stats->setMaximumHeight(_stats->fontMetrics().lineSpacing() * 2 + 8);
    _list = new RowList(content);
    _list->setObjectName(QStringLiteral("followList"));
    inner->addWidget(_stats);
    inner->addWidget(_list, 1);
    _body = new StateBody(content, this);
    column->addWidget(_body);
    // Needs the statistics label, the list and the body, so it comes after all of them.
    _show();
}

bool FollowTab::_sameLogin(const LoginSnapshot &login) const
{
    // Tested first, because `_session` must not be read once the session is destroyed.
    if (!_sessionAlive)
        return false;
    const LoginSnapshot now = _session.login();
    return now.userId == login.userId && now.token == login.token;
}

void FollowTab::clearTrades()
{
    // A load under way holds the old number, say 4; with 5 here it drops its answers, even when
    // the login is still the same.
    ++_generation;
    _followTrades = Json::array();
    _followStats = Json::object();
    _followMessage.reset();
    if (!_sessionAlive || !_session.login().isLoggedIn)
        _followMessage = ListNotice::ours(QStringLiteral("login_to_view"));
    // Ends the spinner now, without waiting for a load that may still be under way.
    _followLoading = false;
    _show();
}

bool FollowTab::hasLoadUnderWay() const
{
    return _loads->isRunning();
}

QCoro::Task<> FollowTab::_fetchFollowTrades()
{
    // Calling the load directly would pass by the rule of one load at a time and the window
    // between starts.
    return _loads->request();
}

QCoro::Task<> FollowTab::_loadFollowTrades()
{
    const LoginSnapshot login = _session.login();
    if (!login.isLoggedIn || login.token.isEmpty()) {
        // Nothing is asked without a login, nor with a restored token the service has not
        // confirmed yet.
        _followLoading = false;
        _followMessage = ListNotice::ours(QStringLiteral("login_to_view"));
        _show();
        co_return;
    }
    // Taken before the first wait, so that a `clearTrades()` during either request is noticed.
    const quint64 generation = _generation;
    _followLoading = true;
    _show();
    QPointer<FollowTab> self(this);
    const TradeApiService &api = TradeApiService::instance();
    // The requests run one after the other, and the tab may be gone after each of them, hence the
    // test after both waits.
    const Json trades = co_await api.listSignalFollowTrades(login.token);
    if (!self)
        co_return;
    const Json stats = co_await api.signalFollowStats(login.token);
    if (!self)
        co_return;
    if (generation != _generation || !_sameLogin(login)) {
        // The flag is reset even though the answers are dropped; otherwise the spinner would stay.
        // What is drawn is the state as it stands now.
        _followLoading = false;
        _show();
        co_return; // the answers of a login that is gone
    }
    _followLoading = false;
    if (const std::optional<Json> items = FollowRecords::tradesOf(trades)) {
        _followTrades = *items;
        _followMessage =
            _followTrades.empty()
                ? std::optional(ListNotice::ours(QStringLiteral("follow_trades_empty")))
                : std::nullopt;
    } else {
        // After a failure the old trades stay in `_followTrades`, but the message is drawn in
        // their place. The service's own words go before the general text.
        const QString message = EnvelopeText::text(trades, "message");
        _followMessage = message.isEmpty() ? ListNotice::ours(QStringLiteral("load_failed"))
                                           : ListNotice::theirs(message);
    }
    // The statistics are judged apart from the trades: if they fail, the list is still updated and
    // the old line stays. `contains()` has to come before `at()`, which throws on a missing key.
    if (TradeApiService::succeeded(stats) && stats.contains("data") && stats.at("data").is_object())
        _followStats = stats.at("data");
    _show();
}

void FollowTab::setTzOffsetHours(int hours)
{
    if (hours == _tzOffsetHours)
        return;
    _tzOffsetHours = hours;
    _show();
}

void FollowTab::_show()
{
    if (_followLoading) {
        // The old rows are only covered here; they are cleared and built anew when the loading
        // ends.
        _body->showSpinner();
        emit stateChanged();
        return;
    }
    _body->showContent();
    const QString line = FollowRecords::statsLine(_followStats, _t);
    _stats->setText(line);
    // An empty label would still take up room with its padding.
    _stats->setVisible(!line.isEmpty());
    _list->clearRows();
    if (_followMessage) {
        auto *notice = plainLabel(_followMessage->text(_t), _list->rowsHost(),
                                  QStringLiteral("color: %1; padding: 24px;")
                                      .arg(TerminalLook::toneCss(Tone::Secondary)));
        notice->setObjectName(QStringLiteral("followMessage"));
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        _list->addRow(notice);
    } else {
        for (const Json &trade : _followTrades)
            _list->addRow(_row(trade));
    }
    emit stateChanged();
}

QWidget *FollowTab::_row(const Json &trade)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("followRow_") + FollowRecords::tradeId(trade));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 3, 8, 3);
    line->setSpacing(8);
    // A missing side counts as a buy, since `side()` falls back to it; any other text gets the
    // down arrow.
    const bool buy = FollowRecords::side(trade) == QLatin1String("buy");
    line->addWidget(plainLabel(buy ? QStringLiteral("▲") : QStringLiteral("▼"), row,
                               QStringLiteral("color: %1;")
                                   .arg(buy ? Colors::rising().name() : Colors::falling().name())));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *title = plainLabel(FollowRecords::title(trade, _t), row);
    title->setObjectName(QStringLiteral("followTitle"));
    auto *subtitle = plainLabel(
        FollowRecords::subtitle(trade, _tzOffsetHours, _t), row,
        QStringLiteral("color: %1; font-size: 11px;").arg(TerminalLook::toneCss(Tone::Secondary)));
    subtitle->setObjectName(QStringLiteral("followSubtitle"));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    const QString status = FollowRecords::status(trade);
    // Only an open trade gets the close button; the others show their status in its place.
    if (status == QLatin1String("open")) {
        auto *close = new QToolButton(row);
        close->setObjectName(QStringLiteral("followClose"));
        close->setText(QStringLiteral("✕"));
        close->setAutoRaise(true);
        close->setCursor(Qt::PointingHandCursor);
        close->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::falling().name()));
        line->addWidget(close);
        // The trade is captured as a copy, because a load may replace `_followTrades` while the
        // row is still there.
        connect(close, &QToolButton::clicked, this,
                [this, trade] { _confirmCloseFollowTrade(trade); });
    } else {
        auto *label = plainLabel(
            _t(FollowRecords::_statusFollowLabel(status)), row,
            QStringLiteral("color: %1;").arg(FollowRecords::statusColour(status).name()));
        label->setObjectName(QStringLiteral("followStatus"));
        line->addWidget(label);
    }
    return row;
}

// Takes the trade by value: the coroutine goes on after its caller has returned, when a reference
// could point at nothing.
QCoro::Task<> FollowTab::_confirmCloseFollowTrade(Json trade)
{
    const QString id = FollowRecords::tradeId(trade);
    if (id.isEmpty())
        co_return;
    // Read before the question, because the user may sign out or switch accounts while the dialog
    // is open; `_sameLogin()` compares it afterwards.
    const LoginSnapshot login = _session.login();
    QPointer<FollowTab> self(this);
    ConfirmRequest request;
    request.title = _t(QStringLiteral("follow_close_confirm_title"));
    request.message = FollowRecords::closeQuestion(trade, _t);
    request.yesText = _t(QStringLiteral("confirm"));
    request.noText = _t(QStringLiteral("cancel"));
    request.leaving = true; // the falling colour of a destructive action
    const bool yes = co_await confirm(this, request);
    if (!self || !yes)
        co_return;
    if (!_sameLogin(login))
        co_return; // the trade belongs to the login that was current when it was shown
    const Json answer =
        co_await TradeApiService::instance().closeSignalFollowTrade(id, login.token);
    if (!self)
        co_return;
    if (TradeApiService::succeeded(answer)) {
        emit journalLine(_t(QStringLiteral("follow_close_success")) + QStringLiteral(": ") +
                         FollowRecords::symbol(trade));
        // The trade is not changed locally; its new status comes with the reload, which is not
        // waited for.
        _fetchFollowTrades();
        co_return;
    }
    // The reason is looked for in `message`, then in `error`, and then falls back to a general
    // text, so the journal line does not end at the colon.
    QString reason = EnvelopeText::text(answer, "message");
    if (reason.isEmpty())
        reason = EnvelopeText::text(answer, "error");
    if (reason.isEmpty())
        reason = _t(QStringLiteral("load_failed"));
    emit journalLine(_t(QStringLiteral("follow_close_fail")) + QStringLiteral(": ") + reason);
}

void FollowTab::onStreamEvent(const QString &type, const Json &data)
{
    // Any event type asks for a reload, and CoalescedLoad keeps a burst from becoming one request
    // per event. A blocked signal also gives a journal line, unless the event names no symbol.
    _fetchFollowTrades();
    if (type != QLatin1String("signal_blocked"))
        return;
    if (const std::optional<QString> line = FollowRecords::blockedLine(data, _t))
        emit streamJournalLine(*line);
}
