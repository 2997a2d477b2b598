/*
 * Shows the engine's conditional orders as rows and carries out what their buttons ask. The engine
 * owns the orders: an action changes the engine first, then tells the service if somebody is
 * signed in, and finally rebuilds the list from the engine. Changes from the engine arrive through
 * its single hook and are paced, while login, language and finished actions rebuild directly. The
 * actions are coroutines that can outlive the tab, so after each wait they check a QPointer before
 * they touch a member again.
 */
#include "widgets/automation/conditional_orders_tab.h"

#include "base/json_fields.h"
#include "services/automation/trigger_engine.h"
#include "services/desktop/language_service.h"
#include "services/session/shell_session.h"
#include "services/trade/trade_api_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "ui/icons.h"
#include "ui/notice.h"
#include "widgets/automation/conditional_order_editor.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The tab's entry in the engine's change hook; it tells whose hook it is.
struct RefreshHook {
    // `owner` is only compared, in the destructor, and not followed; calls go through `tab`, which
    // turns null once the widget is gone.
    const ConditionalOrdersTab *owner;
    QPointer<ConditionalOrdersTab> tab;
    void operator()() const
    {
        if (tab)
            tab->_debouncedRefresh();
    }
};

QToolButton *rowButton(const QString &glyph, const QString &name, const QString &tip, QColor color)
{
    // Created without a parent; the row's layout gives it one when it is added. An empty glyph is
    // allowed, as the pause button shows an icon instead.
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setText(glyph);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; font-size: 14px; padding: 0 4px; }")
            .arg(color.name()));
    return button;
}

} // namespace

// Without an engine the shared instance is used. The labels are created empty, because rebuild()
// sets all their texts and does so again on a change of language. It needs the labels, the button
// and `_list`, so it is called last.
ConditionalOrdersTab::ConditionalOrdersTab(QString symbol, ShellSession &session,
                                           TriggerEngine *engine, QWidget *parent)
    : QWidget(parent), _symbol(std::move(symbol)), _session(session),
      _engine(engine ? *engine : TriggerEngine::instance())
{
    setObjectName(QStringLiteral("conditionalOrdersTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    _title = DialogParts::label(QString(), 13, {}, QFont::DemiBold);
    header->addWidget(_title);
    _count = DialogParts::label(QString(), 12, DialogParts::greyText());
    _count->setObjectName(QStringLiteral("coDailyFired"));
    header->addWidget(_count);
    _loginHint = DialogParts::label(QString(), 12, Colors::warning);
    _loginHint->setObjectName(QStringLiteral("coLoginHint"));
    header->addWidget(_loginHint);
    header->addStretch();
    _addButton = DialogParts::outlinedButton(QString());
    _addButton->setObjectName(QStringLiteral("coAdd"));
    connect(_addButton, &QPushButton::clicked, this, [this] { _add(); });
    header->addWidget(_addButton);
    column->addLayout(header);

    _list = std::make_unique<AutomationParts::RowList>(
        column, this, QString(), QStringLiteral("coEmpty"), QStringLiteral("coList"));

    _trailing.setSingleShot(true);
    // The trailing rebuild does not pass through admit(), so its time is noted here. Without that,
    // the next change could rebuild again straight away.
    connect(&_trailing, &QTimer::timeout, this, [this] {
        _pacer.ran(QDateTime::currentMSecsSinceEpoch());
        rebuild();
    });
    // Takes the engine's only hook, replacing that of an earlier tab.
    _engine.onChanged = RefreshHook{this, this};
    connect(&_session, &ShellSession::loginChanged, this, &ConditionalOrdersTab::rebuild);
    if (LanguageService *language = LanguageService::current())
        connect(language, &LanguageService::changed, this, &ConditionalOrdersTab::rebuild);
    // Runs from the event loop, after the constructor has returned, and is dropped if the tab is
    // destroyed before then.
    QTimer::singleShot(0, this, [this] { _pullFromCloud(); }); // after the first frame
    rebuild();
}

ConditionalOrdersTab::~ConditionalOrdersTab()
{
    // A newer tab's hook stays.
    if (const auto *hook = _engine.onChanged.target<RefreshHook>(); hook && hook->owner == this)
        _engine.onChanged = nullptr;
}

// Read afresh at each use, because the login can change while an editor is open or a call is under
// way. A missing user id becomes 0 and an empty account type "simulated".
std::optional<ConditionalOrdersTab::Cloud> ConditionalOrdersTab::_cloud() const
{
    const LoginSnapshot login = _session.login();
    if (!login.isLoggedIn)
        return std::nullopt;
    return Cloud{login.userId.value_or(0),
                 login.accountType.isEmpty() ? QStringLiteral("simulated") : login.accountType};
}

QWidget *ConditionalOrdersTab::row(const QString &orderId) const
{
    // A cleared row can still be a child of the list for a while under the same object name, so
    // retired ones are passed over in favour of the current row.
    for (auto *found : _list->rows()->findChildren<QWidget *>(QStringLiteral("coRow_") + orderId))
        if (!AutomationParts::RowList::retired(found))
            return found;
    return nullptr;
}

// ---- Rebuild ----

void ConditionalOrdersTab::_debouncedRefresh()
{
    // For changes at 1000, 1100 and 1200 ms, the first rebuilds at once, the second starts the
    // timer for 200 ms and the third finds it running. The rebuild at 1300 shows all of them.
    qint64 later = 0;
    if (_pacer.admit(QDateTime::currentMSecsSinceEpoch(), &later)) {
        // A trailing rebuild may still be pending when a call is admitted, for instance when the
        // timer is late; this rebuild takes its place.
        _trailing.stop();
        rebuild();
    } else if (!_trailing.isActive()) {
        // A running timer is not restarted. Otherwise a steady stream of changes would keep
        // pushing the rebuild back.
        _trailing.start(int(later));
    }
}

// Builds the whole list anew from the engine, so it can be called at any time and in any state.
// Pointers to earlier rows must not be kept across it; row() finds the current one.
void ConditionalOrdersTab::rebuild()
{
    ++_rebuilds;
    const bool signedIn = _session.login().isLoggedIn;
    _title->setText(tt(QStringLiteral("co_title")));
    _loginHint->setText(tt(QStringLiteral("co_login_hint")));
    _addButton->setText(QStringLiteral("＋ ") + tt(QStringLiteral("co_add")));
    _list->setEmptyText(tt(QStringLiteral("co_empty")));
    _count->setText(tt(QStringLiteral("co_daily_fired"))
                        .replace(QStringLiteral("{n}"),
                                 QString::number(_engine.dailyFiredCount(_engine.nowEpoch()))));
    _loginHint->setVisible(!signedIn);
    _list->clear();
    QList<ConditionalOrder> orders = _engine.orders();
    // Newest first; orders created in the same second keep the engine's sequence, so they do not
    // swap places between rebuilds. `orders` is the tab's own list, and the sort leaves the
    // engine's alone.
    std::stable_sort(orders.begin(), orders.end(),
                     [](const ConditionalOrder &a, const ConditionalOrder &b) {
                         return a.createdEpoch > b.createdEpoch;
                     });
    _list->showEmpty(orders.isEmpty());
    for (const ConditionalOrder &order : orders)
        _list->append(_rowOf(order));
    emit rebuilt();
}

// The row is a snapshot of `order`, and nothing in it updates later; a change shows through the
// next rebuild. The object names serve lookups, and the id in the row's own name is what row()
// searches for.
QWidget *ConditionalOrdersTab::_rowOf(const ConditionalOrder &order)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("coRow_") + order.id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 3, 4, 3);
    line->setSpacing(8);
    QLabel *dot = DialogParts::label(QStringLiteral("●"), 11, coStatusColor(order.status));
    dot->setObjectName(QStringLiteral("coDot"));
    line->addWidget(dot);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel *label =
        DialogParts::label(AutomationParts::asWritten(
                               row, coLabelLine(order, &LanguageService::tt, row->isRightToLeft())),
                           12, {}, QFont::DemiBold);
    label->setObjectName(QStringLiteral("coLabel"));
    texts->addWidget(label);
    QLabel *detail =
        DialogParts::label(coDetailLine(order, &LanguageService::tt), 11, DialogParts::greyText());
    detail->setObjectName(QStringLiteral("coDetail"));
    texts->addWidget(detail);
    // The service kept its own copy as it was: the row says so until the next sync.
    if (const std::optional<QString> refusal = _engine.cloudRefusal(order.id)) {
        QString text = tt(QStringLiteral("co_cloud_refused"));
        if (!refusal->isEmpty())
            text += QStringLiteral(": ") + *refusal;
        QLabel *refused = DialogParts::label(text, 11, Colors::falling());
        refused->setObjectName(QStringLiteral("coRefusal"));
        texts->addWidget(refused);
    }
    line->addLayout(texts, 1);

    // The buttons keep the id, not the order, and ask the engine for it at the click. So an action
    // starts from the present values, and a click on an order that has since been removed does
    // nothing.
    const QString id = order.id;
    const auto current = [this, id]() { return _engine.find(id); };
    // A paused order offers both reset and resume. Both arm it again in the engine, but they make
    // different service calls.
    if (order.status != TriggerStatus::armed) {
        QToolButton *reset = rowButton(QStringLiteral("↻"), QStringLiteral("coReset"),
                                       tt(QStringLiteral("co_reset")), Colors::accent);
        connect(reset, &QToolButton::clicked, this, [this, current] {
            if (const auto order = current())
                _reset(*order);
        });
        line->addWidget(reset);
    }
    const bool armed = order.status == TriggerStatus::armed;
    QToolButton *toggle = rowButton(
        {}, armed ? QStringLiteral("coPause") : QStringLiteral("coResume"),
        tt(armed ? QStringLiteral("co_pause") : QStringLiteral("co_resume")), Colors::accent);
    toggle->setIcon(Icons::icon(armed ? Icon::Pause : Icon::Play, Colors::accent, 14));
    connect(toggle, &QToolButton::clicked, this, [this, current] {
        if (const auto order = current())
            _togglePause(*order);
    });
    line->addWidget(toggle);
    QToolButton *edit =
        rowButton(QStringLiteral("✎"), QStringLiteral("coEdit"), QString(), Colors::accent);
    connect(edit, &QToolButton::clicked, this, [this, current] {
        if (const auto order = current())
            _edit(*order);
    });
    line->addWidget(edit);
    QToolButton *remove =
        rowButton(QStringLiteral("✕"), QStringLiteral("coDelete"), QString(), Colors::falling());
    connect(remove, &QToolButton::clicked, this, [this, current] {
        if (const auto order = current())
            _delete(*order);
    });
    line->addWidget(remove);
    return row;
}

// ---- Service and actions ----

QCoro::Task<> ConditionalOrdersTab::_pullFromCloud()
{
    // One pull at a time: a second call while the first waits returns at once. Every way out has
    // to clear the flag, or later pulls would be skipped.
    if (_syncing)
        co_return;
    _syncing = true;
    const std::optional<Cloud> cloud = _cloud();
    if (!cloud) {
        _syncing = false;
        co_return;
    }
    QPointer<ConditionalOrdersTab> self(this);
    // The coroutine keeps its own pointer to the engine, so the call does not depend on the tab's
    // members.
    TriggerEngine *engine = &_engine;
    co_await engine->syncFromCloud(cloud->userId, cloud->accountType); // errors stay in the engine
    if (self)
        _syncing = false;
}

QCoro::Task<> ConditionalOrdersTab::_add()
{
    // Checked before the editor opens, so nobody fills in an order only to be turned away at the
    // end.
    if (!_cloud()) {
        showNotice(this, tt(QStringLiteral("co_login_hint")), NoticeKind::Failure, 2);
        co_return;
    }
    QPointer<ConditionalOrdersTab> self(this);
    TriggerEngine *engine = &_engine;
    const std::optional<ConditionalOrder> order =
        co_await showConditionalOrderEditor(this, _symbol, std::nullopt);
    // The tab can be closed while the editor is open, and `order` is empty after a cancel; in both
    // cases nothing is stored and no signal follows.
    if (!self || !order)
        co_return;
    engine->upsert(*order);
    // The login is asked for again, since it may have ended while the editor was open. The order
    // is then in the engine only.
    if (const std::optional<Cloud> cloud = _cloud()) {
        co_await engine->syncToCloud(*order, cloud->userId, cloud->accountType);
        if (!self)
            co_return;
    }
    rebuild();
    emit actionFinished();
}

// `existing` is taken by value, as in the other actions: the click handler's copy is gone once the
// coroutine first waits.
QCoro::Task<> ConditionalOrdersTab::_edit(ConditionalOrder existing)
{
    QPointer<ConditionalOrdersTab> self(this);
    TriggerEngine *engine = &_engine;
    const std::optional<ConditionalOrder> order =
        co_await showConditionalOrderEditor(this, _symbol, existing);
    if (!self || !order)
        co_return;
    engine->upsert(*order);
    const std::optional<Cloud> cloud = _cloud();
    // A copy of the engine's function, so the callable stays alive during the wait even if the
    // engine's own is replaced. It can be unset, and then no call is made.
    const auto update = engine->cloudUpdate;
    // An order without a service id is changed in the engine alone.
    if (cloud && coHeldByService(*order) && update) {
        const auto optional = [](const std::optional<double> &value) {
            return value ? Json(*value) : Json();
        };
        // Carries the values a held order may change. The symbol, side and kind are left out, and
        // so is the note, whose change stays in the terminal. A missing stop loss or take profit
        // keeps its key, with an empty value.
        const Json body{{"action", "update"},
                        {"trigger_value", order->target},
                        {"lots", order->lots},
                        {"sl", optional(order->sl)},
                        {"tp", optional(order->tp)}};
        // None means the service accepted; an empty string means it refused without giving a
        // reason. _showRefusal relies on this difference.
        std::optional<QString> refusal;
        try {
            const Json answer =
                co_await update(cloud->userId, cloud->accountType, *order->cloudId, body);
            if (!TradeApiService::succeeded(answer)) {
                const Json *error = JsonFields::find(answer, "error");
                refusal = error ? JsonText::textOf(*error) : QString();
            }
        } catch (const std::exception &) {
            // A failed call is reported like a refusal without a message, and the rebuild and the
            // signal below still happen.
            refusal = QString();
        }
        if (!self)
            co_return;
        _showRefusal(refusal);
    }
    rebuild();
    emit actionFinished();
}

void ConditionalOrdersTab::_showRefusal(const std::optional<QString> &message)
{
    if (!message)
        return;
    QString text = tt(QStringLiteral("co_cloud_refused"));
    if (!message->isEmpty())
        text += QStringLiteral(": ") + *message;
    showNotice(this, text, NoticeKind::Failure);
}

// A refusal of the service for reset, pause, resume and delete reaches the user through the
// engine's refusal hook, which the main window shows; the row keeps the mark.
QCoro::Task<> ConditionalOrdersTab::_reset(ConditionalOrder order)
{
    QPointer<ConditionalOrdersTab> self(this);
    TriggerEngine *engine = &_engine;
    // The engine is armed before the service is asked, so the change does not wait for the
    // network.
    engine->setStatus(order.id, TriggerStatus::armed);
    if (const std::optional<Cloud> cloud = _cloud()) {
        co_await engine->resetOnCloud(order, cloud->userId, cloud->accountType);
        if (!self)
            co_return;
    }
    rebuild();
    emit actionFinished();
}

QCoro::Task<> ConditionalOrdersTab::_togglePause(ConditionalOrder order)
{
    QPointer<ConditionalOrdersTab> self(this);
    TriggerEngine *engine = &_engine;
    // The direction comes from the order as it was at the click, read before the engine changes
    // it. Any status but armed, such as fired or done, is armed again.
    const bool pause = order.status == TriggerStatus::armed;
    engine->setStatus(order.id, pause ? TriggerStatus::paused : TriggerStatus::armed);
    if (const std::optional<Cloud> cloud = _cloud()) {
        co_await engine->togglePauseOnCloud(order, pause, cloud->userId, cloud->accountType);
        if (!self)
            co_return;
    }
    rebuild();
    emit actionFinished();
}

QCoro::Task<> ConditionalOrdersTab::_delete(ConditionalOrder order)
{
    QPointer<ConditionalOrdersTab> self(this);
    TriggerEngine *engine = &_engine;
    // `order` is the coroutine's own copy, so its service id can still be read after the engine
    // has dropped the order.
    engine->remove(order.id);
    const std::optional<Cloud> cloud = _cloud();
    // An order the service does not hold needs no call, and deleting it ends without a wait.
    if (cloud && coHeldByService(order)) {
        co_await engine->deleteFromCloud(*order.cloudId, cloud->userId, cloud->accountType);
        if (!self)
            co_return;
    }
    rebuild();
    emit actionFinished();
}
