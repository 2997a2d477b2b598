/*
 * Keeps one user's price alerts in `_alerts` and draws them as rows with edit and delete buttons.
 * A load runs from `_fetchAlerts()` through `_apply()`, which stores the list with its owner and
 * passes it to the alert checker, and ends in `_show()`. The loading flag, the failure flag and
 * the message key together decide whether a spinner, a lone notice or rows with a banner appear.
 * The dialogs only report that something was saved, and the tab answers with a new load; a delete
 * takes the alert out of the local list instead. Code that runs after a wait first checks that the
 * tab still exists.
 */
#include "widgets/terminal/lists/alert_tab.h"

#include "services/account/alert_checker.h"
#include "services/trade/trade_api_service.h"
#include "ui/colors.h"
#include "ui/notice.h"
#include "widgets/terminal/lists/alert_dialog.h"
#include "widgets/terminal/lists/alert_records.h"
#include "widgets/terminal/lists/envelope_text.h"
#include "widgets/terminal/lists/list_parts.h"
#include "widgets/terminal/records/terminal_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using ListParts::plainLabel;

// A reference cannot tell that its session was destroyed, so a guarded pointer to the same object
// is kept beside it and tested after a wait.
AlertTab::AlertTab(Translate t, ShellSession &session, QWidget *parent)
    : QWidget(parent), _tr(std::move(t)), _session(session), _sessionAlive(&session)
{
    setObjectName(QStringLiteral("alertTab"));
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(0);
    _banner = plainLabel(
        {}, content, QStringLiteral("color: %1; padding: 3px 8px;").arg(Colors::falling().name()));
    _banner->setObjectName(QStringLiteral("alertFailure"));
    _banner->hide();
    _list = new RowList(content);
    _list->setObjectName(QStringLiteral("alertList"));
    _add = new QPushButton(content);
    _add->setObjectName(QStringLiteral("addAlert"));
    _add->setFlat(true);
    _add->setCursor(Qt::PointingHandCursor);
    _add->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; padding: 3px 10px; }").arg(Colors::accent.name()));
    column->addWidget(_banner);
    column->addWidget(_list, 1);
    column->addWidget(_add, 0, Qt::AlignLeft);

    // The notice stands in for the rows only; the add button stays under it.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _body = new StateBody(content, this);
    outer->addWidget(_body);
    connect(_add, &QPushButton::clicked, this, [this] { _showAddAlertDialog(); });
    // Must come last: it reaches `_show()`, which uses the banner, the list and the body. As
    // `_alertsLoading` starts true, the first thing drawn is the spinner.
    retranslate();
}

void AlertTab::retranslate()
{
    _add->setText(QStringLiteral("+ ") + _t(QStringLiteral("add_alert")));
    // The fingerprint in `_shown` does not include the language, so the same alerts would compare
    // equal and the old words would stay. A real fingerprint contains at least the bar, so an
    // empty one forces a refill.
    _shown.clear();
    _show();
}

void AlertTab::setTzOffsetHours(int hours)
{
    if (hours == _tzOffsetHours)
        return;
    _tzOffsetHours = hours;
    // The offset is not part of the fingerprint either; without this the rows would keep the times
    // of the old zone.
    _shown.clear();
    _show();
}

void AlertTab::_show()
{
    // The 5 s poll mostly brings the same list: the rows (and where the user scrolled) stay.
    const QByteArray shown = JsonText::dump(_alerts) + '|' + (_alertsLoading ? '1' : '0') +
                             (_loadFailed ? '1' : '0') + _alertsMessageKey.value_or("-").toUtf8();
    // The text after the bar is `10-` during the first load and `00no_records` after a good load
    // that found nothing. An equal fingerprint returns before the rows are cleared, and without
    // `stateChanged()`.
    if (shown == _shown)
        return;
    _shown = shown;
    _list->clearRows();
    if (_alertsLoading) {
        _body->showSpinner();
        emit stateChanged();
        return;
    }
    _body->showContent();
    // A message takes the place of the rows only when there are none. If the first load fails, the
    // notice says so and the banner stays hidden; if a later one fails with three alerts listed,
    // the three rows stay and the banner appears above them.
    const bool noticeOnly = _alertsMessageKey && _alerts.empty();
    _banner->setVisible(!noticeOnly && _loadFailed);
    _banner->setText(_t(QStringLiteral("load_failed")));
    if (noticeOnly) {
        // `message()` holds a value here because `noticeOnly` requires a key.
        auto *notice = plainLabel(*message(), _list->rowsHost(),
                                  QStringLiteral("color: %1; padding: 24px;")
                                      .arg(TerminalLook::toneCss(Tone::Secondary)));
        notice->setObjectName(QStringLiteral("alertMessage"));
        notice->setAlignment(Qt::AlignCenter);
        _list->addRow(notice);
    } else {
        for (size_t i = 0; i < _alerts.size(); ++i)
            _list->addRow(_row(int(i), _alerts.at(i)));
    }
    emit stateChanged();
}

// The buttons capture the row's position, not the alert. A changed list changes the fingerprint
// and so rebuilds the rows, and the handlers still check the position against the current list.
QWidget *AlertTab::_row(int index, const Json &alert)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("alertRow_%1").arg(index));
    row->setFixedHeight(TerminalLook::rowHeight + 4);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 0, 8, 0);
    line->setSpacing(14);
    const QString symbol = AlertRecords::symbol(alert);
    auto *symbolLabel = plainLabel(symbol, row, QStringLiteral("font-weight: 600;"));
    symbolLabel->setMinimumWidth(80);
    // A direction other than "above" is drawn as below, in the falling colour.
    const bool above = AlertRecords::direction(alert) == QLatin1String("above");
    auto *direction =
        plainLabel(_t(above ? QStringLiteral("alert_above") : QStringLiteral("alert_below")), row,
                   QStringLiteral("color: %1;")
                       .arg(above ? Colors::rising().name() : Colors::falling().name()));
    auto *time =
        plainLabel(AlertRecords::_formatAlertTime(AlertRecords::createdAt(alert), _tzOffsetHours),
                   row, QStringLiteral("color: %1;").arg(TerminalLook::toneCss(Tone::Secondary)));
    line->addWidget(symbolLabel);
    line->addWidget(direction);
    line->addWidget(plainLabel(AlertRecords::priceText(alert), row));
    line->addWidget(time);
    // The stretch takes the spare width, so the two buttons sit at the right edge.
    line->addStretch();
    auto *edit = new QToolButton(row);
    edit->setObjectName(QStringLiteral("alertEdit"));
    edit->setText(QStringLiteral("✎"));
    edit->setAutoRaise(true);
    edit->setCursor(Qt::PointingHandCursor);
    auto *remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("alertDelete"));
    remove->setText(QStringLiteral("✕"));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::falling().name()));
    line->addWidget(edit);
    line->addWidget(remove);
    connect(edit, &QToolButton::clicked, this, [this, index] { _showEditAlertDialog(index); });
    connect(remove, &QToolButton::clicked, this, [this, index] { _deleteAlert(index); });
    return row;
}

// ---- Loads ----

void AlertTab::_apply(Json alerts, std::optional<qint64> userId)
{
    // Stored first, because the checker's entries are made from the member; `alerts` is moved from
    // after this line. `clearAlerts()` comes this way too, so the checker also hears of an emptied
    // list.
    _alerts = std::move(alerts);
    _alertsUser = userId;
    AlertChecker::instance().syncAlerts(AlertRecords::syncEntries(_alerts));
}

void AlertTab::clearAlerts()
{
    _apply(Json::array(), std::nullopt);
    _loadFailed = false;
    _show();
}

QCoro::Task<> AlertTab::_fetchAlerts()
{
    const LoginSnapshot login = _session.login();
    // A task runs at once up to its first wait, so a signed-out tab has its message before the
    // call returns. The list is not emptied here; that is the work of `clearAlerts()`.
    if (!login.signedInUser()) {
        _alertsLoading = false;
        _alertsMessageKey = QStringLiteral("login_to_view");
        _show();
        co_return;
    }
    // Another user's alerts go at once, not only when this user's answer arrives.
    if (_alertsUser && _alertsUser != login.userId)
        clearAlerts();
    // The wait goes back to the event loop, where the tab or the session may be destroyed. Both
    // are tested before a member or `_session` is used again.
    QPointer<AlertTab> self(this);
    const std::optional<Json> answer =
        co_await TradeApiService::instance().tryGetPriceAlerts(*login.userId, login.token);
    if (!self || !_sessionAlive)
        co_return;
    const LoginSnapshot now = _session.login();
    // The token counts as well: the same user signed in anew with another token is another login.
    if (now.userId != login.userId || now.token != login.token)
        co_return; // an answer for a login that is gone
    _alertsLoading = false;
    // No value means the load failed, while an empty list is a good answer and leads to
    // "no_records".
    _loadFailed = !answer;
    if (answer)
        _apply(*answer, login.userId);
    if (_loadFailed)
        _alertsMessageKey = QStringLiteral("load_failed");
    else
        _alertsMessageKey =
            _alerts.empty() ? std::optional(QStringLiteral("no_records")) : std::nullopt;
    _show();
}

// ---- Actions ----

AlertDialog *AlertTab::_showAddAlertDialog()
{
    if (!_session.login().signedInUser()) {
        showNotice(this, _t(QStringLiteral("login_first_to_alert")), NoticeKind::Failure, 1);
        return nullptr;
    }
    auto *dialog = new AlertDialog(this, _tr, _session, AlertDialogValues{});
    // The dialog hands back no alert; the list is read again from the service. With `this` as
    // context, the connection ends with the tab.
    connect(dialog, &AlertDialog::saved, this, [this] { _fetchAlerts(); });
    dialog->present();
    return dialog;
}

AlertDialog *AlertTab::_showEditAlertDialog(int index)
{
    const LoginSnapshot login = _session.login();
    if (!login.signedInUser()) {
        showNotice(this, _t(QStringLiteral("login_first_to_alert")), NoticeKind::Failure, 1);
        return nullptr;
    }
    // The position dates from when the row was built, so it is checked against the list as it is
    // now.
    if (index < 0 || size_t(index) >= _alerts.size())
        return nullptr;
    const Json alert = _alerts.at(size_t(index));
    const std::optional<qint64> id = AlertRecords::alertId(alert);
    // Without an id there would be nothing to tell the service which alert is meant.
    if (!id)
        return nullptr;
    AlertDialogValues values;
    values.symbol = AlertRecords::symbol(alert);
    values.direction = AlertRecords::direction(alert, QStringLiteral("above"));
    values.priceText = AlertRecords::editPriceText(AlertRecords::targetPrice(alert));
    values.alertId = id;
    values.userId = login.userId;
    auto *dialog = new AlertDialog(this, _tr, _session, values);
    connect(dialog, &AlertDialog::saved, this, [this] { _fetchAlerts(); });
    dialog->present();
    return dialog;
}

QCoro::Task<> AlertTab::_deleteAlert(int index)
{
    const LoginSnapshot login = _session.login();
    if (!login.signedInUser() || index < 0 || size_t(index) >= _alerts.size())
        co_return;
    // The id is read before the wait, because a position means nothing once the list may have been
    // reloaded.
    const std::optional<qint64> id = AlertRecords::alertId(_alerts.at(size_t(index)));
    if (!id)
        co_return;
    QPointer<AlertTab> self(this);
    const Json answer = co_await TradeApiService::instance().deletePriceAlert(
        *login.userId, QString::number(*id), login.token);
    if (!self)
        co_return;
    // On failure the list is left as it was and only the notice appears.
    if (!TradeApiService::succeeded(answer)) {
        showNotice(this, EnvelopeText::failure(_tr, QStringLiteral("delete_failed"), answer),
                   NoticeKind::Failure, 1);
        co_return;
    }
    // By id: a reload meanwhile may have moved another alert to the row's old place.
    const int now = AlertRecords::indexOfId(_alerts, *id);
    // Say the ids were 7, 8, 9 and row 1 (id 8) was deleted while a reload dropped 7: id 8 is now
    // at 0, and erasing position 1 would take out 9. The index is negative when the reload has
    // already dropped the alert.
    if (now >= 0) {
        _alerts.erase(_alerts.begin() + now);
        _show();
    }
}
