/*
 * Shows a coloured dot, the connection text, the account and a clock in one row, all worked out in
 * refresh. The constructor builds the labels, then connects a one-second timer and the login,
 * stream and language signals to that same method, so the texts change in one place. The bar keeps
 * no copy of the state between calls, and the getters read the texts back from the labels.
 */
#include "widgets/shell/status_bar.h"

#include "base/app_globals.h"
#include "services/desktop/language_service.h"
#include "services/session/shell_session.h"
#include "ui/style_sheet.h"
#include "widgets/shell/connection_state.h"

#include <QHBoxLayout>
#include <QLabel>

ZolnStatusBar::ZolnStatusBar(ShellSession &session, LanguageService &language, QWidget *parent)
    : QWidget(parent), _session(session), _language(language), _dot(new QLabel(this)),
      _status(new QLabel(this)), _account(new QLabel(this)), _time(new QLabel(this))
{
    setObjectName(QStringLiteral("statusBar"));
    setFixedHeight(22);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(6);
    _dot->setFixedSize(6, 6);
    _status->setObjectName(QStringLiteral("statusText"));
    _account->setObjectName(QStringLiteral("accountText"));
    _time->setObjectName(QStringLiteral("timeText"));
    for (QLabel *label : {_status, _account, _time}) {
        // Account numbers and translated texts appear literally, with no markup read into them.
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        font.setPointSize(10);
        label->setFont(font);
    }
    _account->setStyleSheet(QStringLiteral("color: grey;"));
    _time->setStyleSheet(QStringLiteral("color: grey;"));
    row->addWidget(_dot);
    row->addWidget(_status);
    row->addSpacing(12);
    row->addWidget(_account);
    row->addStretch();
    row->addWidget(_time);

    // The tick moves the clock and also picks up the price values, which no signal connected here
    // announces; a change in them shows within about a second.
    _timer.setInterval(1000);
    connect(&_timer, &QTimer::timeout, this, &ZolnStatusBar::refresh);
    _timer.start();
    connect(&_session, &ShellSession::loginChanged, this, &ZolnStatusBar::refresh);
    connect(&_session, &ShellSession::streamChanged, this, &ZolnStatusBar::refresh);
    connect(&_language, &LanguageService::changed, this, &ZolnStatusBar::refresh);
    refresh();
}

QString ZolnStatusBar::_t(const QString &key) const
{
    return _language.t(key);
}

void ZolnStatusBar::refresh()
{
    // One reading of the time serves both the connection state and the clock.
    const QDateTime now = QDateTime::currentDateTime();
    const ConnectionState state =
        connectionState(lastPriceUpdate, priceFetchFailed, _session.streamConnected(), now);
    const QColor colour = toneColour(state.tone);
    // A radius of 3 on the 6 by 6 label makes the dot round.
    restyle(_dot, QStringLiteral("background: %1; border-radius: 3px;").arg(colour.name()));
    restyle(_status, QStringLiteral("color: %1;").arg(colour.name()));
    _status->setText(_t(state.key) + state.suffix);

    const LoginSnapshot login = _session.login();
    QString who;
    // A login with neither account number nor user id counts as not logged in. This test also
    // ensures that userId holds a value where it is dereferenced below.
    if (!login.isLoggedIn || (login.accountNumber.isEmpty() && !login.userId))
        who = _t(QStringLiteral("not_logged_in"));
    else
        who = login.accountNumber.isEmpty() ? QString::number(*login.userId) : login.accountNumber;
    // A demo login without number or id has fallen back to the not-logged-in text and must not get
    // the suffix, hence the comparison. Demo account 1234 reads "1234" followed by the demo text
    // in brackets.
    if (login.isLoggedIn && login.isDemo && who != _t(QStringLiteral("not_logged_in")))
        who += QStringLiteral(" (") + _t(QStringLiteral("demo_account")) + QLatin1Char(')');
    _account->setText(_t(QStringLiteral("account_label")) + QLatin1Char(' ') + who);
    _time->setText(_t(QStringLiteral("local_time")) + QStringLiteral(": ") + formatClock(now));
}

QString ZolnStatusBar::statusText() const
{
    return _status->text();
}

QString ZolnStatusBar::accountText() const
{
    return _account->text();
}

QString ZolnStatusBar::timeText() const
{
    return _time->text();
}
