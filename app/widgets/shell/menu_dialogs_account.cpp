// The menu dialogs that talk to the service: logout, account details, about and history centre.
#include "widgets/shell/menu_dialogs.h"

#include "services/account/timezone_utils.h"
#include "services/desktop/language_service.h"
#include "services/session/session_access.h"
#include "services/trade/trade_api_service.h"
#include "ui/colors.h"
#include "ui/confirm_dialog.h"
#include "ui/dialog_parts.h"
#include "widgets/shell/account_details_dialog.h"
#include "widgets/shell/download_progress_dialog.h"
#include "widgets/shell/menu_actions.h"
#include "widgets/terminal/records/history_format.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel *titleOf(const QString &text)
{
    QLabel *title = DialogParts::label(text, 15, DialogParts::mainText(), QFont::DemiBold);
    title->setObjectName(QStringLiteral("dialogTitle"));
    return title;
}

// Closing through reject() does not stop a request that is still running; the coroutines below
// find out through their QPointer that the dialog has gone.
QPushButton *closeButtonFor(QDialog *dialog)
{
    QPushButton *close = DialogParts::textButton(tt("close_button"), Colors::accent);
    close->setObjectName(QStringLiteral("closeButton"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    return close;
}

// Without a login there is nothing to leave, so no question appears. The login is tested before
// the question only; a yes leads straight to logout().
QCoro::Task<> logoutFlow(QWidget *context)
{
    if (!SessionAccess::isLoggedIn())
        co_return;
    ConfirmRequest request;
    request.title = tt("logout");
    request.message = tt("confirm_logout");
    request.yesText = tt("confirm");
    request.noText = tt("cancel");
    request.leaving = true;
    if (co_await confirm(context, request))
        SessionAccess::logout();
}

} // namespace

void MenuActions::showLogoutConfirm(QWidget *context)
{
    // The Task is dropped on purpose of the call form: the coroutine owns its own state and
    // continues after this method has returned.
    logoutFlow(context);
}

void MenuActions::showAccountDetails(QWidget *context)
{
    // The snapshot is taken once and passed on, so the dialog is opened with the login as it was
    // at this moment. Without a login nothing opens.
    if (const std::optional<LoginSnapshot> login = SessionAccess::currentLogin())
        AccountDetails::show(context, *login);
}

void MenuActions::showAboutWithVersionCheck(QWidget *context)
{
    (new AboutDialog(context))->present();
}

void MenuActions::showHistoryCenter(QWidget *context, qint64 userId, const QString &accountType,
                                    const QString &token)
{
    (new HistoryCenterDialog(context, userId, accountType, token))->present();
}

// --- About -------------------------------------------------------------------------------------

AboutDialog::AboutDialog(QWidget *context)
    : ModalDialog(context, Outside::Stays), _context(context ? context->window() : nullptr)
{
    setObjectName(QStringLiteral("aboutDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The layout has to exist before this call, because _rebuild() adds the body to layout(). As
    // _checking starts out true, the first body carries the busy indicator.
    _rebuild();
}

// The version check begins with the first show and not with construction. A dialog can get further
// show events, for instance after being hidden, and _started keeps those from launching a second
// check.
void AboutDialog::showEvent(QShowEvent *event)
{
    ModalDialog::showEvent(event);
    if (_started)
        return;
    _started = true;
    _runCheck();
}

// Waits for the version check and then redraws the body with its result. The user may close the
// dialog during the wait, so the QPointer, which lives in the coroutine's frame, is tested before
// any member is touched.
QCoro::Task<> AboutDialog::_runCheck()
{
    QPointer<AboutDialog> self(this);
    const VersionCheckResult result = co_await VersionCheck::check();
    if (!self)
        co_return;
    // Both fields are set before the redraw, since _rebuild() chooses what to show from the two
    // together.
    _result = result;
    _checking = false;
    _rebuild();
}

// Throws the whole body away and builds it again from _checking and _result, so no widget has to
// be updated in place. It runs once for the waiting state and once more when the check has
// answered.
void AboutDialog::_rebuild()
{
    // On the first call the pointer is null and the delete does nothing. Deleting at once works
    // because the callers are the constructor and _runCheck(); a call from a button inside the
    // body would destroy that button during its own click and would need deleteLater(). The
    // destroyed widget leaves the layout by itself.
    delete _body;
    _body = new QWidget(this);
    layout()->addWidget(_body);
    _body->show(); // at once, not at the next turn of the event loop
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(6);
    auto *icon = new QLabel;
    icon->setPixmap(QPixmap(QStringLiteral(":/images/app_logo.png"))
                        .scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    column->addWidget(DialogParts::titleBar(icon, tt("appFullName")));

    auto *content = new QWidget;
    content->setFixedWidth(320);
    auto *lines = new QVBoxLayout(content);
    lines->setContentsMargins(20, 8, 20, 0);
    lines->setSpacing(6);
    auto *logo = new QLabel;
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(QPixmap(QStringLiteral(":/images/app_logo.png"))
                        .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    lines->addWidget(logo);

    auto *versionRow = new QHBoxLayout;
    versionRow->addStretch(1);
    QLabel *version =
        DialogParts::label(tt("version") + QStringLiteral(": v") + VersionCheck::currentVersion(),
                           13, Colors::accent, QFont::Bold);
    version->setObjectName(QStringLiteral("version"));
    versionRow->addWidget(version);
    if (_result.isNewer) {
        QLabel *badge = DialogParts::label(QStringLiteral("NEW"), 9, Qt::white, QFont::Bold);
        badge->setObjectName(QStringLiteral("newBadge"));
        badge->setStyleSheet(QStringLiteral("color: white; background: #e74c3c;"
                                            " border-radius: 3px; padding: 1px 4px;"));
        versionRow->addWidget(badge);
    }
    versionRow->addStretch(1);
    lines->addLayout(versionRow);

    const QColor green = QColor::fromRgba(0xFF2ECC71);
    const auto centred = [&lines](QWidget *widget) {
        lines->addWidget(widget, 0, Qt::AlignHCenter);
    };
    if (_result.isNewer) {
        QLabel *latest = DialogParts::label(QStringLiteral("v") + _result.latestVersion, 12, green);
        latest->setObjectName(QStringLiteral("latestVersion"));
        centred(latest);
    }
    // At most one of these parts appears: the busy indicator while waiting, the "latest version"
    // line when nothing newer was found, or the notes of a newer version. A newer version without
    // notes adds nothing here.
    if (_checking) {
        centred(new BusyIndicator(18));
    } else if (!_result.isNewer) {
        QLabel *latest = DialogParts::label(tt("is_latest_version"), 12, green);
        latest->setObjectName(QStringLiteral("isLatest"));
        centred(latest);
    } else if (!_result.releaseNotes.isEmpty()) {
        lines->addWidget(DialogParts::divider());
        lines->addWidget(DialogParts::label(tt("update_notes"), 12, DialogParts::greyText()));
        QLabel *notes = DialogParts::selectableText(_result.releaseNotes, "releaseNotes");
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Long notes scroll within 120 px instead of stretching the dialog.
        scroll->setMaximumHeight(120);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll->setWidget(notes);
        // The viewport would otherwise paint its own palette background over that of the dialog.
        scroll->viewport()->setAutoFillBackground(false);
        lines->addWidget(scroll);
    }
    column->addWidget(content);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(20, 8, 20, 0);
    actions->addStretch(1);
    // A newer version without a download address still shows its number and notes, but the close
    // button is then the only action.
    if (!_checking && _result.isNewer && !_result.downloadUrl.isEmpty()) {
        QPushButton *download = DialogParts::accentButton(tt("download_now"));
        download->setObjectName(QStringLiteral("downloadButton"));
        connect(download, &QPushButton::clicked, this, &AboutDialog::_download);
        actions->addWidget(download);
    }
    actions->addWidget(closeButtonFor(this));
    column->addLayout(actions);
    // The waiting body and the finished one differ in height, so the dialog is fitted to its
    // content after each rebuild.
    adjustSize();
}

void AboutDialog::_download()
{
    // Both values are copied before accept(), so nothing after it reads a member of the closing
    // dialog. The download is hosted by the window found at construction, not by this dialog.
    const VersionCheckResult result = _result;
    QWidget *context = _context;
    accept();
    // Its own holders, so a cancel does nothing beyond stopping this download.
    DownloadProgressDialog::downloadAndInstall(context, QUrl(result.downloadUrl),
                                               result.installerSha256, nullptr, [] {});
}

// --- History centre ----------------------------------------------------------------------------

HistoryCenterDialog::HistoryCenterDialog(QWidget *context, qint64 userId, QString accountType,
                                         QString token)
    : ModalDialog(context, Outside::Closes), _userId(userId), _accountType(std::move(accountType)),
      _token(std::move(token))
{
    setObjectName(QStringLiteral("historyCenter"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 12);
    column->addWidget(titleOf(tt("history_center")));
    auto *holder = new QWidget;
    // The fixed size keeps the dialog from jumping as the busy indicator, an error line and the
    // list take turns in the same place.
    holder->setFixedSize(600, 400);
    holder->setLayout(new QVBoxLayout);
    holder->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(holder);
    // This must be set before the _load() at the end of the constructor: that call runs
    // _rebuild(), which uses _area, before it first waits.
    _area = holder;
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *refresh = DialogParts::textButton(tt("refresh"), Colors::accent);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    // A refresh takes the same road as the first load, so the list gives way to the busy indicator
    // until the new answer arrives.
    connect(refresh, &QPushButton::clicked, this, [this] { _load(); });
    actions->addWidget(refresh);
    actions->addWidget(closeButtonFor(this));
    column->addLayout(actions);
    _load();
}

// Shows the busy indicator, fetches the closed orders and sorts the answer into _orders or _error
// before drawing again. Everything up to the co_await runs within the caller, including the first
// _rebuild().
QCoro::Task<> HistoryCenterDialog::_load()
{
    QPointer<HistoryCenterDialog> self(this);
    _loading = true;
    _rebuild();
    // The hook is copied into the coroutine's frame, so replacing it during the wait does not
    // disturb the request under way. The lambda is the road taken when no hook is set.
    const auto fetch = MenuDialogs::fetchClosedOrders
                           ? MenuDialogs::fetchClosedOrders
                           : [](qint64 userId, QString accountType, QString token) {
                                 return TradeApiService::instance().getClosedOrders(
                                     userId, std::move(accountType), std::move(token));
                             };
    const Json envelope = co_await fetch(_userId, _accountType, _token);
    // The dialog may have been closed during the wait; from here on its members are used.
    if (!self)
        co_return;
    // Success has to be a JSON boolean that is true. An envelope with "success": 1 or "success":
    // "true" counts as failed, and so does an answer that is not an object, for which find() gives
    // end().
    const auto success = envelope.find("success");
    const bool ok = envelope.is_object() && success != envelope.end() && success->is_boolean() &&
                    success->get<bool>();
    // Cleared on each load, because _rebuild() looks at the error before the orders: an old error
    // would hide the list of a successful refresh.
    _error.clear();
    if (!ok) {
        // value() throws on anything but an object, hence the test before it. A missing error, or
        // one that is not a string such as a number, gives the general message.
        const Json error = envelope.is_object() ? envelope.value("error", Json()) : Json();
        _error = error.is_string() && !error.empty() ? JsonText::fromStd(error.get<std::string>())
                                                     : tt("history_load_failed");
    }
    // After a failure the orders of an earlier load are dropped too, so old rows never stand in
    // for the answer that failed.
    _orders = ok ? TradeApiService::extractOrders(envelope) : Json::array();
    // Has to be switched off before the redraw, since the loading state comes first in _rebuild().
    _loading = false;
    _rebuild();
}

// Replaces the content of _area with a single widget. The states are tested in a fixed order:
// loading, then error, then no orders, then the list; an error therefore wins over the empty order
// list that goes with it.
void HistoryCenterDialog::_rebuild()
{
    QLayout *layout = _area->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // Taking an item out of the layout leaves its widget a visible child of the holder, so
            // it is hidden now and deleted later by the event loop. The delete below frees the
            // layout item alone, not the widget.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    QWidget *shown = nullptr;
    if (_loading) {
        shown = new QWidget;
        auto *centre = new QHBoxLayout(shown);
        centre->addWidget(new BusyIndicator(28), 0, Qt::AlignCenter);
    } else if (!_error.isEmpty()) {
        QLabel *error = DialogParts::label(_error, 13, Colors::falling());
        error->setObjectName(QStringLiteral("errorLine"));
        error->setAlignment(Qt::AlignCenter);
        shown = error;
    } else if (_orders.empty()) {
        QLabel *empty = DialogParts::label(tt("no_history_orders"), 13, DialogParts::greyText());
        empty->setObjectName(QStringLiteral("noHistory"));
        empty->setAlignment(Qt::AlignCenter);
        shown = empty;
    } else {
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("historyList"));
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 8, 0);
        rows->setSpacing(2);
        // As the terminal's history shows them, in the account's zone.
        const int offsetHours = TimezoneUtils::offsetHours();
        const Translate t = [](const QString &key) { return LanguageService::tt(key); };
        for (const Json &order : _orders) {
            // Entries that are not objects are passed over, so historyCentreLines() gets objects
            // only.
            if (!order.is_object())
                continue;
            // Each order becomes two labels, the main line and a smaller grey one; the 6 px under
            // the second separate it from the next order.
            const HistoryCentreLines lines = historyCentreLines(order, offsetHours, t);
            QLabel *first = DialogParts::label(lines.first, 12);
            first->setObjectName(QStringLiteral("orderLine"));
            rows->addWidget(first);
            QLabel *second = DialogParts::label(lines.second, 11, DialogParts::greyText());
            second->setObjectName(QStringLiteral("orderDetail"));
            second->setContentsMargins(0, 0, 0, 6);
            rows->addWidget(second);
        }
        // The stretch takes up the spare height, which keeps a short list at the top instead of
        // spreading its rows over the 400 px.
        rows->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        // The selector names this one widget, so the rule does not reach the labels inside it.
        list->setStyleSheet(QStringLiteral("#historyList { background: transparent; }"));
        scroll->setWidget(list);
        scroll->viewport()->setAutoFillBackground(false);
        shown = scroll;
    }
    layout->addWidget(shown);
    // In the constructor the dialog itself is still hidden, so this only marks the widget to
    // appear with it; on later calls it shows the widget at once.
    shown->show();
}
