/*
 * Ties the quote list together: it builds the widgets, owns the settings, search, tab, favourites
 * and hidden symbols, and starts and stops the poller. Polls, typing, tab clicks, sorting and
 * favourite changes all end in _rebuild, which filters the poller's rows into _shown and has
 * _layColumns work out the column edges that the header and the rows paint and hit-test by. _start
 * runs when the panel is shown and _stop when it is itself hidden or destroyed; _started keeps the
 * two paired. The coroutines can outlive the panel, so they hold a QPointer and test it after a
 * wait before touching members again.
 */
#include "widgets/market/market_watch.h"

#include "base/app_globals.h"
#include "base/diagnostics.h"
#include "services/account/timezone_utils.h"
#include "services/desktop/language_service.h"
#include "ui/colors.h"
#include "ui/notice.h"
#include "ui/right_to_left.h"
#include "widgets/chart/chart_area_state.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"
#include "widgets/market/category_bar.h"
#include "widgets/market/market_watch_canvas.h"
#include "widgets/market/order_dialog.h"
#include "widgets/market/quote_columns.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QString t(const QString &key)
{
    return LanguageService::tt(key);
}

// The order gives _tab its meaning: 0 is the favourites, 1 is all symbols, and the categories
// follow. tabKeys, _rebuildTabs and _chooseTab count on the favourites being first.
const QStringList &categoryTabKeys()
{
    static const QStringList keys{
        QStringLiteral("market_favorites"),   QStringLiteral("market_all"),
        QStringLiteral("market_forex"),       QStringLiteral("market_crypto"),
        QStringLiteral("market_commodities"), QStringLiteral("market_indices"),
        QStringLiteral("market_stocks")};
    return keys;
}

// Hands the poller just the two requests it makes; login and favourites stay with the panel.
QuotePoller::Requests requestsOf(const TradingServices &services)
{
    QuotePoller::Requests requests;
    requests.products = services.products;
    requests.prices = services.marketPrices;
    return requests;
}

// Without a login function the answer is a default snapshot, so callers need no null check of
// their own.
LoginSnapshot loginOf(const TradingServices &services)
{
    return services.login ? services.login() : LoginSnapshot();
}

// None until the login service counts the user as signed in: a restored login's token is sent
// only once the service has confirmed it.
std::optional<qint64> signedInUser(const TradingServices &services)
{
    const LoginSnapshot login = loginOf(services);
    return login.isLoggedIn ? login.userId : std::nullopt;
}

} // namespace

// The poller is built from the member _services, not from the parameter, which has been moved from
// by then. This relies on _services being declared before _poller in the class.
MarketWatch::MarketWatch(SymbolCallback onSymbolSelected, SymbolCallback onOpenChart,
                         QWidget *parent, TradingServices services)
    : QWidget(parent), _onSymbolSelected(std::move(onSymbolSelected)),
      _onOpenChart(std::move(onOpenChart)), _services(std::move(services)),
      _poller(new QuotePoller(requestsOf(_services), this))
{
    setObjectName(QStringLiteral("marketWatch"));
    // Single shot and restarted by each _scheduleSave, so a column drag writes the settings once,
    // 300 ms after its last change, instead of at each mouse move.
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(300);
    _saveTimer.callOnTimeout(this, &MarketWatch::_saveMwSettings);
    // Must come before the connections below, which need _rowsCanvas, and before the first
    // _rebuild, which uses the tabs, the header and the scroll area.
    _build();
    connect(_poller, &QuotePoller::changed, this, &MarketWatch::_rebuild);
    // A poll that changed nothing (a failed one above all) still decides the dimming anew.
    connect(_poller, &QuotePoller::pollFinished, _rowsCanvas, qOverload<>(&QWidget::update));
    if (LanguageService *language = LanguageService::current())
        connect(language, &LanguageService::changed, this, [this] {
            _title->setText(t(QStringLiteral("market_watch")));
            _searchField->setPlaceholderText(t(QStringLiteral("search_symbol")));
            // Called outright because _rebuild renews the bar only when its keys differ, and a new
            // language changes the texts but not the keys.
            _rebuildTabs();
            _rebuild();
        });
    connect(&TimezoneUtils::timezoneNotifier(), &TimezoneNotifier::changed, this,
            &MarketWatch::_rebuild);
    _rebuild();
}

MarketWatch::~MarketWatch()
{
    // The poller and the widgets are children and are destroyed by the base class only after this
    // body, so _stop can still use them.
    _stop();
}

void MarketWatch::_build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *title = new QWidget(this);
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(8, 4, 8, 4);
    auto *icon = new QLabel(QStringLiteral("☰"), title);
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::accent.name()));
    _title = new QLabel(t(QStringLiteral("market_watch")), title);
    _title->setObjectName(QStringLiteral("mwTitle"));
    _title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    titleRow->addWidget(icon);
    titleRow->addWidget(_title, 1);
    titleRow->addWidget(new QLabel(QStringLiteral("‹"), title));
    column->addWidget(title);

    _searchField = new QLineEdit(this);
    _searchField->setObjectName(QStringLiteral("mwSearch"));
    _searchField->setPlaceholderText(t(QStringLiteral("search_symbol")));
    _searchField->setClearButtonEnabled(true);
    // textEdited reports the user's typing and not a setText from code, so the filter follows only
    // what was typed.
    connect(_searchField, &QLineEdit::textEdited, this, [this](const QString &text) {
        _search = text;
        _rebuild();
    });
    auto *searchBox = new QWidget(this);
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(6, 2, 6, 4);
    searchRow->addWidget(_searchField);
    column->addWidget(searchBox);

    _tabs = new CategoryBar(this);
    _tabs->setObjectName(QStringLiteral("mwTabs"));
    connect(_tabs, &CategoryBar::tabBarClicked, this, &MarketWatch::_chooseTab);
    column->addWidget(_tabs);

    _header = new QuoteHeader(this);
    column->addWidget(_header);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The holder fills the viewport but never gets narrower than its minimum width.
    // QuoteRows::sync sets that minimum from the last column edge, and this is what brings up the
    // sideways scroll bar.
    _scroll->setWidgetResizable(true);
    // Columns wider than the panel scroll sideways, the titles with them.
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, _header,
            qOverload<>(&QWidget::update));
    auto *holder = new QWidget(_scroll);
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    _rowsCanvas = new QuoteRows(this, holder);
    holderColumn->addWidget(_rowsCanvas);
    // Takes up the height left under a short list, so the rows stay at the top.
    holderColumn->addStretch(1);
    _scroll->setWidget(holder);
    column->addWidget(_scroll, 1);
    // Both filters feed eventFilter: the viewport's size decides the column widths, the canvas's
    // size where the header draws its titles.
    _rowsCanvas->installEventFilter(this);
    _scroll->viewport()->installEventFilter(this);
    _rebuildTabs();
}

int MarketWatch::columnsWidth() const
{
    return _rowsCanvas->width();
}

// Both positions are taken in the panel's coordinates because the header and the rows are not
// inside one another. For the canvas itself the result is 0; for the header, with the rows
// scrolled 40 pixels sideways, it is -40.
double MarketWatch::_rowsLeftOn(const QWidget *view) const
{
    return _rowsCanvas->mapTo(this, QPoint()).x() - view->mapTo(this, QPoint()).x();
}

// Mirrors within the canvas first, then shifts to the view. With the rows scrolled by 40, a cell
// laid out at 100 shows at 60 on the header in a left-to-right language.
QRectF MarketWatch::columnsOnScreen(const QWidget *view, const QRectF &laidOut) const
{
    return RightToLeft::onScreen(_rowsCanvas, laidOut).translated(_rowsLeftOn(view), 0);
}

// The inverse of columnsOnScreen, so its steps run in the opposite order: the shift is taken off
// first, then the mirroring. The header point 60 from a scroll of 40 gives 100 again.
QPointF MarketWatch::columnsLaidOut(const QWidget *view, const QPointF &at) const
{
    return RightToLeft::laidOut(_rowsCanvas, at - QPointF(_rowsLeftOn(view), 0));
}

// Works out the edges from the settings, the viewport's width and the least widths the shown texts
// need, then has the rows and the header redraw. It needs an up-to-date _shown, so _rebuild calls
// it last.
void MarketWatch::_layColumns()
{
    QuoteColumns::Measure measure;
    // Measured at the same pixel size the canvas paints with; a different size here would give
    // least widths that do not match the drawn texts.
    measure.rowFont = _rowsCanvas->font();
    measure.rowFont.setPixelSize(QuoteColumns::kPixelSize);
    measure.titleFont = _header->font();
    measure.titleFont.setPixelSize(QuoteColumns::kPixelSize);
    measure.sortKey = _settings.sortKey;
    measure.sortAsc = _settings.sortAsc;
    const QList<double> least =
        QuoteColumns::leastWidths(_settings.shownColumns(), _shown, measure);
    // A running sum that starts after the star column: widths of 90 and 60 give the edges star,
    // star + 90 and star + 150, one more edge than there are columns.
    QList<double> edges{double(market_watch::kStarColumn)};
    for (double w : market_watch::columnWidths(_settings, _scroll->viewport()->width(), least))
        edges << edges.last() + w;
    _edges = edges;
    // Sets the canvas's height and minimum width from _shown and _edges, so both must already be
    // in place.
    static_cast<QuoteRows *>(_rowsCanvas)->sync();
    _header->update();
}

bool MarketWatch::eventFilter(QObject *watched, QEvent *event)
{
    // The scroll bars came or went: the columns share the room anew, the titles follow them.
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize)
        _layColumns();
    if (watched == _rowsCanvas && event->type() == QEvent::Resize)
        _header->update();
    // The events are only observed: the base class returns false, and the watched widget still
    // handles its own resize.
    return QWidget::eventFilter(watched, event);
}

QStringList MarketWatch::tabKeys() const
{
    return _favorites.isEmpty() ? categoryTabKeys().mid(1) : categoryTabKeys();
}

// Fills the bar and marks the current tab. Without favourites the bar lacks its first entry, so
// positions lie one below _tab: _tab 1, all symbols, is then at position 0.
void MarketWatch::_rebuildTabs()
{
    const QStringList keys = tabKeys();
    QStringList texts;
    for (const QString &key : keys)
        texts << t(key);
    _tabs->setTabs(texts);
    // Remembered so that _rebuild can tell when the favourites tab has to come or go.
    _tabBarKeys = keys;
    const int barPosition = _favorites.isEmpty() ? _tab - 1 : _tab;
    _tabs->setCurrentIndex(std::max(0, barPosition));
}

// Turns a bar position back into a _tab value. Position 1 without favourites becomes _tab 2,
// forex; with favourites, forex is at position 2 and needs no shift. A negative position is
// ignored.
void MarketWatch::_chooseTab(int barPosition)
{
    if (barPosition < 0)
        return;
    _tab = _favorites.isEmpty() ? barPosition + 1 : barPosition;
    _rebuild();
}

// Rows dim once the last price is more than 10 whole seconds old: at 10 they are still bright, at
// 11 they are not. A connected stream, or no price so far, keeps them bright.
bool MarketWatch::isDimmed() const
{
    if (_streamConnected && _streamConnected())
        return false;
    if (!lastPriceUpdate.isValid())
        return false;
    return lastPriceUpdate.secsTo(QDateTime::currentDateTime()) > 10;
}

// The function is kept and asked again at each repaint, so whatever it captures must stay valid as
// long as the panel does.
void MarketWatch::setStreamConnected(std::function<bool()> connected)
{
    _streamConnected = std::move(connected);
    _rebuild();
}

// The one place where _shown is made. The tab is settled first, then the bar, then the rows,
// because the filter and the bar both read _tab.
void MarketWatch::_rebuild()
{
    // The favourites tab disappears with its last favourite, so the choice falls back to all
    // symbols.
    if (_tab == 0 && _favorites.isEmpty())
        _tab = 1;
    if (tabKeys() != _tabBarKeys)
        _rebuildTabs();
    RowFilter filter;
    filter.tab = _tab;
    filter.search = _search;
    filter.hidden = _hidden;
    filter.favorites = _favorites;
    filter.sortKey = _settings.sortKey;
    filter.sortAsc = _settings.sortAsc;
    // The leading :: picks the free function; inside the class the plain name would find the
    // member shownRows().
    _shown = ::shownRows(_poller->rows(), filter);
    _layColumns();
}

// The position must be a valid index into _shown; the canvas checks the range before it calls.
void MarketWatch::_tapRow(int position)
{
    _selected = position;
    _rebuild();
    if (_onSymbolSelected)
        _onSymbolSelected(_shown[position].symbol);
}

void MarketWatch::_doubleTapRow(int position)
{
    if (_onOpenChart)
        _onOpenChart(_shown[position].symbol);
}

// The same key again turns the direction round; another key starts ascending. Clicking bid, bid,
// ask from another sort gives bid ascending, bid descending, ask ascending.
void MarketWatch::_toggleSort(const QString &key)
{
    if (_settings.sortKey == key) {
        _settings.sortAsc = !_settings.sortAsc;
    } else {
        _settings.sortKey = key;
        _settings.sortAsc = true;
    }
    _rebuild();
    _saveMwSettings();
}

// The drag turns the pixel step into flex units. At 0 units nothing is laid out or saved;
// otherwise the two neighbouring columns get their new shares together.
void MarketWatch::_resizeColumns(const QString &leftKey, const QString &rightKey, int dx)
{
    const int units = _drag.update(dx);
    if (units == 0)
        return;
    const auto [left, right] =
        market_watch::resizeFlexPair(_settings.flexOf(leftKey), _settings.flexOf(rightKey), units);
    _settings.colFlex.insert(leftKey, left);
    _settings.colFlex.insert(rightKey, right);
    _rebuild();
    _scheduleSave();
}

// Starting a running timer begins its 300 ms anew, which puts the save off until the drag rests.
void MarketWatch::_scheduleSave()
{
    _saveTimer.start();
}

void MarketWatch::_saveMwSettings()
{
    _settings.save();
}

// Takes a pointer to member so that the four show/hide entries of the menu share one way to
// switch, redraw and save.
void MarketWatch::_flip(bool MarketWatchSettings::*member)
{
    _settings.*member = !(_settings.*member);
    _rebuild();
    _saveMwSettings();
}

// The hidden symbols live in _hidden and not in _settings, so saving the settings does not store
// them.
void MarketWatch::_hide(const QString &symbol)
{
    _hidden.insert(symbol);
    _rebuild();
    showNotice(this, t(QStringLiteral("hidden_msg")) + QLatin1Char(' ') + symbol, NoticeKind::Plain,
               2);
}

void MarketWatch::_copyQuote(const SymbolItem &row)
{
    QApplication::clipboard()->setText(row.symbol + QLatin1Char(' ') + row.bidStr() +
                                       QLatin1Char(' ') + row.askStr() + QLatin1Char(' ') +
                                       row.updatedAt);
}

void MarketWatch::_showContextMenu(const SymbolItem &row, int position, const QPoint &globalPos)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mwMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The actions capture copies of the symbol and the row, because popup returns at once and a
    // rebuild may replace _shown, where `row` comes from, while the menu is open.
    const QString symbol = row.symbol;
    QPointer<MarketWatch> self(this);
    // The key serves both as translation key and as the action's object name, so the entry can be
    // found in any language.
    const auto add = [&](const char *key, std::function<void()> action) {
        QAction *item = menu->addAction(t(QString::fromLatin1(key)));
        item->setObjectName(QString::fromLatin1(key));
        connect(item, &QAction::triggered, this, std::move(action));
    };
    add("new_order", [this, symbol] { showOrderDialog(this, symbol); });
    add("depth_market", [this, symbol] { depth_dialog::showDepthDialog(this, symbol); });
    add("symbol_properties",
        [this, symbol] { symbol_props_dialog::showSymbolPropsDialog(this, symbol); });
    add("tick_history",
        [this, symbol] { tick_history_dialog::showTickHistoryDialog(this, symbol); });
    add("new_chart", [this, symbol, position] {
        if (_onOpenChart)
            _onOpenChart(symbol);
        _selected = position;
        _rebuild();
    });
    add("favorite", [this, symbol] { _toggleCloudFavorite(symbol); });
    add("copy_quote", [this, row] { _copyQuote(row); });
    add("hide", [this, symbol] { _hide(symbol); });
    menu->addSeparator();
    // The wording is chosen as the menu opens: with showChange true the entry offers to hide, and
    // _flip then makes it false.
    add(_settings.showChange ? "hide_change" : "show_change",
        [this] { _flip(&MarketWatchSettings::showChange); });
    add(_settings.showGrid ? "hide_grid" : "show_grid",
        [this] { _flip(&MarketWatchSettings::showGrid); });
    add(_settings.showTimeColumn ? "hide_time" : "show_time",
        [this] { _flip(&MarketWatchSettings::showTimeColumn); });
    add(_settings.showSpread ? "hide_spread" : "show_spread",
        [this] { _flip(&MarketWatchSettings::showSpread); });
    menu->addSeparator();
    add("show_all", [this] {
        _hidden.clear();
        _rebuild();
    });
    menu->popup(globalPos);
}

void MarketWatch::_onExternalFavoritesRefresh()
{
    _loadCloudFavorites();
}

// Replaces the favourites with the service's list. Without a signed-in user or a favourites
// service they are cleared, so one user's stars do not stay on after a logout.
QCoro::Task<> MarketWatch::_loadCloudFavorites()
{
    const std::optional<qint64> userId = signedInUser(_services);
    if (!userId || !_services.favorites) {
        _favorites.clear();
        _rebuild();
        co_return;
    }
    QPointer<MarketWatch> self(this);
    // Calling login directly is fine here: a user id can only have come from a login function that
    // is set.
    const QStringList answer = co_await _services.favorites(*userId, _services.login().token);
    if (!self)
        co_return;
    // A login switched while the list was on its way: the answer belongs to someone else.
    if (signedInUser(_services) != userId)
        co_return;
    _favorites = QSet<QString>(answer.begin(), answer.end());
    _rebuild();
}

// Shows the change first and sends it afterwards. The symbol is taken by value because the caller
// passes one from _shown, which the _rebuild below replaces.
QCoro::Task<> MarketWatch::_toggleCloudFavorite(QString symbol)
{
    const bool was = _favorites.contains(symbol);
    const QSet<QString> before = _favorites;
    if (was)
        _favorites.remove(symbol);
    else
        _favorites.insert(symbol);
    _rebuild();
    const std::optional<qint64> userId = signedInUser(_services);
    // Without a user or a service the star changes on the panel only, and nothing is sent.
    if (!userId || !_services.changeFavorite)
        co_return;
    QPointer<MarketWatch> self(this);
    try {
        // The last argument is the wanted state: true adds the favourite, false removes it.
        co_await _services.changeFavorite(*userId, symbol, _services.login().token, !was);
    } catch (...) {
        if (!self)
            co_return;
        // The request failed, so the set from before the click returns and the star shows its old
        // state.
        _favorites = before;
        _rebuild();
    }
}

// Restoring a minimised window also leads here; _started is still true then, and the running poll
// is left alone.
void MarketWatch::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_started)
        _start();
}

void MarketWatch::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Only the panel's own hiding (the main window taking it out of the layout) ends the poll. A
    // window minimised or hidden in the tray keeps it going: alerts, triggers and the grid stop
    // loss live on these prices.
    if (isHidden())
        _stop();
}

void MarketWatch::_start()
{
    _started = true;
    // Loaded at each start; _stop has saved the earlier values, so hiding and showing the panel
    // keeps them.
    _settings = MarketWatchSettings::load();
    _rebuild();
    _poller->start();
    _syncTimezone();
    // Put off to the next turn of the event loop; if the panel was stopped before that, nothing is
    // loaded or hooked up.
    QTimer::singleShot(0, this, [this] {
        if (!_started)
            return;
        _loadCloudFavorites();
        _loginListener = connect(&TradingServices::loginNotifier(), &TradingLoginNotifier::changed,
                                 this, [this] { _loadCloudFavorites(); });
        favoritesRefreshHook().set(this, [this] { _onExternalFavoritesRefresh(); });
    });
}

// Redraws once the time zone is known, then passes it to the account when the login may trade, and
// redraws again.
QCoro::Task<> MarketWatch::_syncTimezone()
{
    QPointer<MarketWatch> self(this);
    co_await TimezoneUtils::getTimezone();
    if (!self)
        co_return;
    _rebuild();
    const LoginSnapshot login = loginOf(_services);
    if (!login.canTrade() || !_services.syncTimezone)
        co_return;
    co_await _services.syncTimezone(*login.userId, login.token);
    if (self)
        _rebuild();
}

// Undoes _start. The guard makes a second call harmless, as when a hidden panel is destroyed
// later.
void MarketWatch::_stop()
{
    if (!_started)
        return;
    _started = false;
    _poller->stop();
    disconnect(_loginListener);
    favoritesRefreshHook().clear(this);
    // A save still waiting from a column drag is dropped because the line below writes the
    // settings at once.
    _saveTimer.stop();
    _saveMwSettings();
}
