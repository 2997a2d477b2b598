/*
 * Turns the engine's grid sessions into a list of cards and the clicks on those cards into engine
 * calls. rebuild() is the one way to the screen: it clears the list and makes the cards anew, and
 * engine events, stored changes, zone, language and user actions all end there. While the service
 * trades a session, a timer runs _readHosted(), whose records change what the cards show. The
 * coroutines watch the tab through a QPointer and test it after a wait, since it may be deleted
 * meanwhile.
 */
#include "widgets/automation/grid_orders_tab.h"

#include "services/account/timezone_utils.h"
#include "services/automation/grid_engine.h"
#include "services/desktop/language_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "ui/notice.h"
#include "widgets/automation/grid_session_card.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int cloudErrorSeconds = 3;
constexpr int hostedReadMs = 3000;

// All three conditions are needed. A hosted session without a cloudId has nothing to be looked up
// by in _traded and is shown from the engine's copy; once this is true, a caller may dereference
// cloudId.
bool tradedByTheService(const GridSession &session)
{
    return session.hosted && session.cloudId && session.status != GridSessionStatus::stopped;
}

} // namespace

// Without an engine the shared instance is used. Either way it is held by reference, so it must
// outlive the tab.
GridOrdersTab::GridOrdersTab(QString symbol, GridEngine *engine, QWidget *parent)
    : QWidget(parent), _symbol(std::move(symbol)),
      _engine(engine ? *engine : GridEngine::instance())
{
    setObjectName(QStringLiteral("gridOrdersTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    _title = DialogParts::label(QString(), 13, {}, QFont::DemiBold);
    header->addWidget(_title);
    header->addStretch();
    _new = DialogParts::outlinedButton(QString());
    _new->setObjectName(QStringLiteral("gridNew"));
    connect(_new, &QPushButton::clicked, this, [this] { _create(); });
    header->addWidget(_new);
    auto *sync = new QToolButton(this);
    _sync = sync;
    sync->setObjectName(QStringLiteral("gridSync"));
    sync->setText(QStringLiteral("⟳"));
    sync->setAutoRaise(true);
    sync->setCursor(Qt::PointingHandCursor);
    sync->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 15px; border: none; }")
                            .arg(Colors::accent.name()));
    connect(sync, &QToolButton::clicked, this, [this] { _engine.syncFromCloud(); });
    header->addWidget(sync);
    column->addLayout(header);

    _list = std::make_unique<AutomationParts::RowList>(
        column, this, QString(), QStringLiteral("gridEmpty"), QStringLiteral("gridList"));

    // rebuild() does no more than start the poll timer, whose first tick comes a full interval
    // later; the read after "grid_hosted" spares a newly hosted session that wait.
    connect(&_engine, &GridEngine::events, this, [this](const GridEvent &event) {
        rebuild();
        // The service orders the layers it took over: the card shows them at once.
        if (event.type == QLatin1String("grid_hosted"))
            _readHosted();
    });
    // The timer is not started here: rebuild() starts and stops it as hosted sessions come and go.
    _hostedRead.setInterval(hostedReadMs);
    connect(&_hostedRead, &QTimer::timeout, this, [this] { _readHosted(); });
    // A poll that finds a layer changed publishes no event; several stores in a row rebuild once.
    _pendingRebuild.setSingleShot(true);
    // An interval of zero fires once control is back in the event loop, and starting the timer
    // again before that only restarts it: five sessionsChanged signals in one pass end in one
    // rebuild.
    _pendingRebuild.setInterval(0);
    connect(&_pendingRebuild, &QTimer::timeout, this, &GridOrdersTab::rebuild);
    connect(&_engine, &GridEngine::sessionsChanged, &_pendingRebuild, qOverload<>(&QTimer::start));
    // The engine keeps the handler below, so it holds the tab weakly rather than through `this`.
    QPointer<GridOrdersTab> self(this);
    // Several views may listen: the newest one shows the failures, and the previous one again
    // once it has gone.
    _engine.onCloudError.set(this, [self](QString message) {
        if (self)
            showNotice(self, message, NoticeKind::Plain, cloudErrorSeconds);
    });
    _engine.syncFromCloud(); // not awaited: the next rebuild shows what it merged
    connect(&TimezoneUtils::timezoneNotifier(), &TimezoneNotifier::changed, this,
            [this] { rebuild(); });
    if (LanguageService *language = LanguageService::current())
        connect(language, &LanguageService::changed, this, &GridOrdersTab::rebuild);
    // The zone may come later, so the cards are drawn now without waiting for it and once more
    // when _loadZone() resumes.
    _loadZone();
    rebuild();
}

GridOrdersTab::~GridOrdersTab()
{
    // The handler was set under `this`, so the same key withdraws it and leaves those of other
    // views alone.
    _engine.onCloudError.clear(this);
}

QCoro::Task<> GridOrdersTab::_loadZone()
{
    QPointer<GridOrdersTab> self(this);
    co_await TimezoneUtils::getTimezone();
    if (self)
        self->rebuild();
}

// Only read: the engine's store keeps what it holds, so that a session taken back is traded
// here from the layers the terminal cancelled.
QCoro::Task<> GridOrdersTab::_readHosted()
{
    // The context and the list function are both optional. Without either, or without an account,
    // nothing is read and the cards keep what they show. `read` is a copy, so the callable stays
    // alive in the coroutine while its answer is awaited.
    const auto context = _engine.cloudContext ? _engine.cloudContext() : std::nullopt;
    const auto read = _engine.cloudList;
    if (!context || !read || !_engine.hasAccount())
        co_return;
    QPointer<GridOrdersTab> self(this);
    Json answer;
    // A failed read leaves _traded as it was: the cards go on showing the last good records, and
    // the next tick tries again.
    try {
        answer = co_await read(context->userId, context->accountType);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[GridOrdersTab] hosted grids not read: " +
                                  QString::fromUtf8(error.what());
        co_return;
    }
    if (!self)
        co_return;
    // An answer that is no object, or whose "data" is missing or no array, is dropped like a
    // failed read. An empty array is a valid answer and empties _traded.
    const auto data = answer.is_object() ? answer.find("data") : answer.end();
    if (data == answer.end() || !data->is_array())
        co_return;
    // Keyed by the service's id, the one a session holds as cloudId. Items without an id are
    // skipped, and of two with the same id the later one stays, as insert() replaces.
    QHash<QString, Json> traded;
    for (const Json &item : *data)
        if (const auto id = item.is_object() ? GridJson::text(item, "id") : std::nullopt)
            traded.insert(*id, item);
    // Most important for a poll: an unchanged answer ends here. Without this test the cards would
    // be thrown away and made again on each tick, under the user's pointer.
    if (traded == _traded)
        co_return;
    _traded = traded;
    rebuild();
}

// After a rebuild an old card of the same session may still be among the children, so those the
// list has retired are passed over.
GridSessionCard *GridOrdersTab::card(const QString &sessionId) const
{
    for (auto *found : findChildren<GridSessionCard *>())
        if (found->sessionId() == sessionId && !AutomationParts::RowList::retired(found))
            return found;
    return nullptr;
}

// The title, button, tooltip and empty text are set here and not in the constructor, so a change
// of language needs no path of its own.
void GridOrdersTab::rebuild()
{
    ++_rebuilds;
    _title->setText(tt("grid_title"));
    _new->setText(QStringLiteral("▦ ") + tt("grid_new"));
    _sync->setToolTip(tt("grid_sync_cloud"));
    _list->setEmptyText(tt("grid_empty"));
    _list->clear();
    const QList<GridSession> sessions = _engine.sessions();
    _list->showEmpty(sessions.isEmpty());
    // The poll runs only while some session is traded by the service. A running timer is left
    // alone, because start() would begin its interval again: events arriving every second would
    // put off a three-second read for good.
    const bool hosted = std::any_of(sessions.begin(), sessions.end(), tradedByTheService);
    if (!hosted)
        _hostedRead.stop();
    else if (!_hostedRead.isActive())
        _hostedRead.start();
    for (const GridSession &stored : sessions) {
        // constEnd() stands for two cases, a session the service does not trade and one whose
        // record has not been read yet. Both are shown as the engine stores them.
        const auto record =
            tradedByTheService(stored) ? _traded.constFind(*stored.cloudId) : _traded.constEnd();
        const GridSession session =
            record == _traded.constEnd() ? stored : GridCard::asTraded(stored, *record);
        // Holds positions, not layers: with three layers of which the second is in doubt, it is
        // [1]. They refer to the layers of `session` as shown, which is also what the card
        // receives.
        QList<qsizetype> inDoubt;
        for (qsizetype i = 0; i < session.gridLayers.size(); ++i)
            if (_engine.layerInDoubt(session.id, i))
                inDoubt << i;
        // A card lasts only until the next rebuild, so whether its layers are open is kept outside
        // it, in _expanded, and handed to each new card.
        auto *shown = new GridSessionCard(
            session, _engine.placementsInFlight(session.id), _engine.lastBid(session.symbol),
            _engine.lastAsk(session.symbol), _expanded.contains(session.id), inDoubt);
        connect(shown, &GridSessionCard::actionRequested, this,
                [this](const QString &id, GridCard::Action action) { _act(id, action); });
        connect(shown, &GridSessionCard::expandToggled, this, [this](const QString &id) {
            // remove() tells whether the id was there. An open session is thereby closed; for a
            // closed one it returns false and the id is inserted.
            if (!_expanded.remove(id))
                _expanded.insert(id);
            rebuild();
        });
        _list->append(shown);
    }
    emit rebuilt();
}

void GridOrdersTab::_notice(const QString &key)
{
    showNotice(this, LanguageService::tt(key), NoticeKind::Failure);
}

QCoro::Task<> GridOrdersTab::_create()
{
    QPointer<GridOrdersTab> self(this);
    GridEngine *engine = &_engine;
    const std::optional<GridSession> draft = co_await showGridOrderDialog(this, _symbol, *engine);
    // A tab that has gone by the time the dialog answers starts nothing, even if the draft was
    // complete.
    if (!self || !draft)
        co_return;
    std::optional<QString> refused;
    // Only the engine's refusals are caught. The key is kept aside so that the notice comes after
    // the rebuild, and only if the tab is still there.
    try {
        co_await engine->start(*draft);
    } catch (const GridStartError &error) {
        refused = error.key();
    }
    if (!self)
        co_return;
    rebuild();
    if (refused)
        _notice(*refused);
}

// The id is taken by value because the card whose signal carried it may be replaced while this
// waits. Cases that break share the check and rebuild at the end; those that co_return have done
// their own.
QCoro::Task<> GridOrdersTab::_act(QString sessionId, GridCard::Action action)
{
    QPointer<GridOrdersTab> self(this);
    GridEngine *engine = &_engine;
    using GridCard::Action;
    switch (action) {
    case Action::pause:
    case Action::resume:
        // Rebuilt at once; the orders are cancelled or placed after, and their events show it.
        engine->setStatus(sessionId, action == Action::pause ? GridSessionStatus::paused
                                                             : GridSessionStatus::running);
        rebuild();
        co_return;
    case Action::cancelAll:
        co_await engine->cancelAll(sessionId);
        break;
    case Action::retryFailed: {
        const qint64 placed = co_await engine->retryFailed(sessionId);
        if (!self)
            co_return;
        rebuild();
        _notice(placed == 0 ? QStringLiteral("grid_retry_none") : QStringLiteral("grid_retry_ok"));
        co_return;
    }
    case Action::closeAll:
        co_await engine->stopAndCloseAll(sessionId);
        break;
    case Action::host:
        co_await engine->hostToCloud(sessionId); // a failure shows through onCloudError
        break;
    case Action::unhost:
        co_await engine->unhostFromCloud(sessionId);
        break;
    case Action::remove: {
        const QStringList keeping = co_await engine->remove(sessionId);
        if (!self)
            co_return;
        rebuild();
        if (keeping.isEmpty())
            co_return;
        // Kept by orders the service refused to cancel, or by orders whose outcome is unknown.
        bool inDoubt = false;
        // The session is fetched afresh after the wait. One layer in doubt is enough for the plain
        // notice over the whole list; if the session is no longer found, none counts as in doubt
        // and the failure notice appears.
        if (const auto session = engine->byId(sessionId))
            for (qsizetype i = 0; i < session->gridLayers.size(); ++i)
                inDoubt = inDoubt || engine->layerInDoubt(sessionId, i);
        showNotice(this,
                   tt(inDoubt ? "outcome_checking" : "cancel_failed") + QStringLiteral(": ") +
                       keeping.join(QStringLiteral(", ")),
                   inDoubt ? NoticeKind::Plain : NoticeKind::Failure);
        co_return;
    }
    }
    if (self)
        rebuild();
}
