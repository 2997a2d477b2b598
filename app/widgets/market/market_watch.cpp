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
#include "widgets/market/figure_cell.h"
#include "widgets/market/order_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

using Colors::withAlpha;

constexpr int kRowHeight = 24;
constexpr int kHeaderHeight = 20;
constexpr int kHandleWidth = 6;

QString t(const QString &key)
{
    return LanguageService::tt(key);
}

const QStringList &categoryTabKeys()
{
    static const QStringList keys{
        QStringLiteral("market_favorites"),   QStringLiteral("market_all"),
        QStringLiteral("market_forex"),       QStringLiteral("market_crypto"),
        QStringLiteral("market_commodities"), QStringLiteral("market_indices"),
        QStringLiteral("market_stocks")};
    return keys;
}

QString columnTitle(const QString &key)
{
    if (key == QLatin1String("name"))
        return t(QStringLiteral("symbol"));
    if (key == QLatin1String("bid"))
        return QStringLiteral("Bid");
    if (key == QLatin1String("ask"))
        return QStringLiteral("Ask");
    if (key == QLatin1String("change"))
        return t(QStringLiteral("change_amount"));
    return t(key); // spread, change_pct, time
}

QColor textColor()
{
    return isDarkUi ? QColor(0xE0, 0xE0, 0xE0) : QColor(0x21, 0x21, 0x21);
}

QColor greyColor()
{
    return isDarkUi ? QColor(0x9E, 0x9E, 0x9E) : QColor(0x75, 0x75, 0x75);
}

QColor gridColor()
{
    return isDarkUi ? QColor(0x33, 0x33, 0x3A) : QColor(0xE0, 0xE0, 0xE0);
}

using RightToLeft::onScreen;

// The columns are laid out left to right; a right-to-left language mirrors them, star and
// handles alike.
double laidOutX(const QWidget *view, double x)
{
    return RightToLeft::laidOut(view, QPointF(x, 0)).x();
}

// The column boundaries in pixels: the left edge of each shown column and the right end.
QList<double> columnEdges(const MarketWatchSettings &settings, int width)
{
    QList<double> edges{double(market_watch::kStarColumn)};
    for (double w : market_watch::columnWidths(settings, width))
        edges << edges.last() + w;
    return edges;
}

QuotePoller::Requests requestsOf(const TradingServices &services)
{
    QuotePoller::Requests requests;
    requests.products = services.products;
    requests.prices = services.marketPrices;
    return requests;
}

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

// A fitted text in its place on screen, read left to right in every language: a figure keeps its
// sign before its digits, a symbol its ellipsis after its letters.
void drawFitted(QPainter &p, const QRectF &onScreen, const FigureCell::Fit &fit,
                Qt::Alignment alignment)
{
    QFont font = p.font();
    font.setPixelSize(fit.pixelSize);
    p.save();
    p.setFont(font);
    p.drawText(onScreen, alignment | Qt::AlignVCenter, RightToLeft::leftToRight(fit.text));
    p.restore();
}

// A figure at the end of its cell: one that does not fit is drawn smaller or with fewer
// decimals, never cut.
void drawFigure(QPainter &p, const QWidget *view, const QRectF &cell, const QStringList &texts)
{
    const QRectF inner = onScreen(view, cell.adjusted(0, 0, -4, 0));
    drawFitted(p, inner, FigureCell::fit(texts, p.font(), inner.width()), Qt::AlignRight);
}

// A symbol at the start of its cell, elided at its end when even smaller it does not fit.
void drawSymbol(QPainter &p, const QWidget *view, const QRectF &cell, const QString &symbol)
{
    const QRectF inner = onScreen(view, cell);
    drawFitted(p, inner, FigureCell::fitSymbol(symbol, p.font(), inner.width()), Qt::AlignLeft);
}

// The texts a row's cell may show, the exact one first.
QStringList cellTexts(const SymbolItem &row, const QString &key)
{
    const auto sign = [](double value) { return value >= 0 ? QStringLiteral("+") : QString(); };
    if (key == QLatin1String("bid"))
        return FigureCell::candidates(row.bid, row.digits);
    if (key == QLatin1String("ask"))
        return FigureCell::candidates(row.ask, row.digits);
    if (key == QLatin1String("change"))
        return FigureCell::candidates(row.change, row.digits, sign(row.change));
    if (key == QLatin1String("change_pct"))
        return FigureCell::candidates(row.changePct, 2, sign(row.changePct), QStringLiteral("%"));
    if (key == QLatin1String("spread")) {
        const QString spread = row.spreadStr();
        return spread == QLatin1String("-") ? QStringList{spread}
                                            : FigureCell::candidates(row.ask - row.bid, row.digits);
    }
    // A time too wide for its cell leaves out its seconds.
    const QString time = TimezoneUtils::formatTimeWithSeconds(row.updatedAt);
    static const QRegularExpression withSeconds(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    return withSeconds.match(time).hasMatch() ? QStringList{time, time.chopped(3)}
                                              : QStringList{time};
}

class HeaderBar : public QWidget {
public:
    explicit HeaderBar(MarketWatch *panel) : QWidget(panel), _panel(panel)
    {
        setObjectName(QStringLiteral("mwHeader"));
        setFixedHeight(kHeaderHeight);
        setMouseTracking(true);
    }

    // The handle between column `i` and `i + 1` at this x (laid out left to right), or -1.
    int handleAt(double x) const
    {
        const QList<double> edges = columnEdges(_panel->settings(), _panel->columnsWidth());
        for (int i = 1; i + 1 < edges.size(); ++i)
            if (x >= edges[i] - kHandleWidth / 2.0 && x < edges[i] + kHandleWidth / 2.0)
                return i - 1;
        return -1;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const MarketWatchSettings &settings = _panel->settings();
        const QStringList shown = settings.shownColumns();
        const QList<double> edges = columnEdges(settings, _panel->columnsWidth());
        QFont font = p.font();
        font.setPixelSize(11);
        p.setFont(font);
        for (int i = 0; i < shown.size(); ++i) {
            const QString &key = shown[i];
            const bool sorted = settings.sortKey == key;
            // The sort mark stays whole: only the title gives way in a narrow column.
            const QString mark = !sorted            ? QString()
                                 : settings.sortAsc ? QStringLiteral(" ▲")
                                                    : QStringLiteral(" ▼");
            const QRectF cell(edges[i] + 2, 0, edges[i + 1] - edges[i] - 6, height());
            const qreal room = cell.width() - QFontMetricsF(font).horizontalAdvance(mark);
            const QString title =
                QFontMetricsF(font).elidedText(columnTitle(key), Qt::ElideRight, room) + mark;
            p.setPen(sorted ? Colors::accent : greyColor());
            p.drawText(onScreen(this, cell), Qt::AlignRight | Qt::AlignVCenter, title);
        }
        if (settings.showGrid) {
            p.setPen(gridColor());
            p.drawLine(0, height() - 1, width(), height() - 1);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        _lastX = int(laidOutX(this, event->position().x()));
        _dragHandle = handleAt(_lastX);
        if (_dragHandle >= 0)
            _panel->_beginColumnDrag();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const int x = int(laidOutX(this, event->position().x()));
        if (_dragHandle >= 0 && (event->buttons() & Qt::LeftButton)) {
            const QStringList shown = _panel->settings().shownColumns();
            _panel->_resizeColumns(shown[_dragHandle], shown[_dragHandle + 1], x - _lastX);
            _lastX = x;
            return;
        }
        setCursor(handleAt(x) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool wasDrag = _dragHandle >= 0;
        _dragHandle = -1;
        if (wasDrag || event->button() != Qt::LeftButton)
            return;
        const QList<double> edges = columnEdges(_panel->settings(), _panel->columnsWidth());
        const QStringList shown = _panel->settings().shownColumns();
        const double x = laidOutX(this, event->position().x());
        for (int i = 0; i < shown.size(); ++i)
            if (x >= edges[i] && x < edges[i + 1] && MarketWatchSettings::isSortKey(shown[i]))
                _panel->_toggleSort(shown[i]);
    }

private:
    MarketWatch *_panel;
    int _dragHandle = -1;
    int _lastX = 0;
};

class RowsCanvas : public QWidget {
public:
    explicit RowsCanvas(MarketWatch *panel, QWidget *parent) : QWidget(parent), _panel(panel)
    {
        setObjectName(QStringLiteral("mwRows"));
    }

    void sync()
    {
        setFixedHeight(int(_panel->shownRows().size()) * kRowHeight);
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        if (_panel->isDimmed())
            p.setOpacity(0.45);
        const QList<SymbolItem> &rows = _panel->shownRows();
        const int first = std::max(0, event->rect().top() / kRowHeight);
        const int last = std::min(int(rows.size()) - 1, event->rect().bottom() / kRowHeight);
        for (int i = first; i <= last; ++i)
            _paintRow(p, rows[i], i);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const int position = int(event->position().y()) / kRowHeight;
        if (position < 0 || position >= _panel->shownRows().size())
            return;
        if (event->button() == Qt::RightButton) {
            _panel->_showContextMenu(_panel->shownRows()[position], position,
                                     event->globalPosition().toPoint());
            return;
        }
        if (event->button() != Qt::LeftButton)
            return;
        if (laidOutX(this, event->position().x()) < market_watch::kStarColumn) {
            _panel->_toggleCloudFavorite(_panel->shownRows()[position].symbol);
            return;
        }
        _panel->_tapRow(position);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        const int position = int(event->position().y()) / kRowHeight;
        if (event->button() != Qt::LeftButton ||
            laidOutX(this, event->position().x()) < market_watch::kStarColumn)
            return;
        if (position >= 0 && position < _panel->shownRows().size())
            _panel->_doubleTapRow(position);
    }

private:
    // The bid or ask cell: flashing, else the colour of the side's last move.
    void _priceCell(QPainter &p, const QRectF &cell, const QStringList &texts,
                    std::optional<int> flash, int direction)
    {
        const QColor color = (flash ? *flash : direction) > 0 ? Colors::green : Colors::red;
        QFont font = p.font();
        font.setBold(flash.has_value());
        p.setFont(font);
        if (flash)
            p.fillRect(onScreen(this, cell), withAlpha(color, 40));
        p.setPen(color);
        drawFigure(p, this, cell, texts);
        font.setBold(false);
        p.setFont(font);
    }

    void _paintRow(QPainter &p, const SymbolItem &row, int position)
    {
        const QRect band(0, position * kRowHeight, width(), kRowHeight);
        const bool selected = _panel->selectedPosition() == position;
        if (selected)
            p.fillRect(band, withAlpha(Colors::accent, 40));
        QFont font = p.font();
        font.setPixelSize(11);
        p.setFont(font);
        const bool favorite = _panel->favorites().contains(row.symbol);
        p.setPen(favorite ? Colors::warning : greyColor());
        p.drawText(onScreen(this, QRectF(0, band.top(), market_watch::kStarColumn, kRowHeight)),
                   Qt::AlignCenter, favorite ? QStringLiteral("★") : QStringLiteral("☆"));

        const MarketWatchSettings &settings = _panel->settings();
        const QStringList shown = settings.shownColumns();
        const QList<double> edges = columnEdges(settings, width());
        const QuotePoller &poller = _panel->poller();
        const auto flashOf = [](const MoveMap &map, const QString &symbol) -> std::optional<int> {
            const auto it = map.find(symbol);
            return it == map.end() ? std::nullopt : std::optional(it.value());
        };
        const std::optional<int> bidFlash = flashOf(poller.bidFlash(), row.symbol);
        for (int i = 0; i < shown.size(); ++i) {
            const QString &key = shown[i];
            const QRectF cell(edges[i], band.top(), edges[i + 1] - edges[i], kRowHeight);
            const QStringList texts = cellTexts(row, key);
            if (key == QLatin1String("name")) {
                p.setPen(selected ? Colors::accent : textColor());
                drawSymbol(p, this, cell.adjusted(4, 0, -2, 0), row.symbol);
            } else if (key == QLatin1String("bid")) {
                _priceCell(p, cell, texts, bidFlash, poller.bidDirection(row.symbol));
            } else if (key == QLatin1String("ask")) {
                _priceCell(p, cell, texts, flashOf(poller.askFlash(), row.symbol),
                           poller.askDirection(row.symbol));
            } else if (key == QLatin1String("change") || key == QLatin1String("change_pct")) {
                if (bidFlash)
                    _priceCell(p, cell, texts, bidFlash, *bidFlash);
                else {
                    p.setPen(row.change >= 0 ? Colors::rising() : Colors::falling());
                    drawFigure(p, this, cell, texts);
                }
            } else {
                p.setPen(greyColor());
                drawFigure(p, this, cell, texts);
            }
        }
        p.setClipping(false);
        if (settings.showGrid) {
            p.setPen(gridColor());
            p.drawLine(0, band.bottom(), width(), band.bottom());
        }
    }

    MarketWatch *_panel;
};

} // namespace

MarketWatch::MarketWatch(SymbolCallback onSymbolSelected, SymbolCallback onOpenChart,
                         QWidget *parent, TradingServices services)
    : QWidget(parent), _onSymbolSelected(std::move(onSymbolSelected)),
      _onOpenChart(std::move(onOpenChart)), _services(std::move(services)),
      _poller(new QuotePoller(requestsOf(_services), this))
{
    setObjectName(QStringLiteral("marketWatch"));
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(300);
    _saveTimer.callOnTimeout(this, &MarketWatch::_saveMwSettings);
    _build();
    connect(_poller, &QuotePoller::changed, this, &MarketWatch::_rebuild);
    // A poll that changed nothing (a failed one above all) still decides the dimming anew.
    connect(_poller, &QuotePoller::pollFinished, _rowsCanvas, qOverload<>(&QWidget::update));
    if (LanguageService *language = LanguageService::current())
        connect(language, &LanguageService::changed, this, [this] {
            _title->setText(t(QStringLiteral("market_watch")));
            _searchField->setPlaceholderText(t(QStringLiteral("search_symbol")));
            _rebuildTabs();
            _rebuild();
        });
    connect(&TimezoneUtils::timezoneNotifier(), &TimezoneNotifier::changed, this,
            &MarketWatch::_rebuild);
    _rebuild();
}

MarketWatch::~MarketWatch()
{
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
    _tabs->setFixedHeight(28);
    _tabs->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 2px 8px; border: none; }"
                                        "QTabBar::tab:selected { color: %1;"
                                        " border-bottom: 2px solid %1; }")
                             .arg(Colors::accent.name()));
    connect(_tabs, &QTabBar::tabBarClicked, this, &MarketWatch::_chooseTab);
    column->addWidget(_tabs);

    _header = new HeaderBar(this);
    column->addWidget(_header);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *holder = new QWidget(_scroll);
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    _rowsCanvas = new RowsCanvas(this, holder);
    holderColumn->addWidget(_rowsCanvas);
    holderColumn->addStretch(1);
    _scroll->setWidget(holder);
    column->addWidget(_scroll, 1);
    _rowsCanvas->installEventFilter(this);
    _rebuildTabs();
}

int MarketWatch::columnsWidth() const
{
    return _rowsCanvas->width();
}

bool MarketWatch::eventFilter(QObject *watched, QEvent *event)
{
    // The scroll bar came or went: the titles follow the rows' columns.
    if (watched == _rowsCanvas && event->type() == QEvent::Resize)
        _header->update();
    return QWidget::eventFilter(watched, event);
}

QStringList MarketWatch::tabKeys() const
{
    return _favorites.isEmpty() ? categoryTabKeys().mid(1) : categoryTabKeys();
}

void MarketWatch::_rebuildTabs()
{
    const QStringList keys = tabKeys();
    const QSignalBlocker quiet(_tabs);
    while (_tabs->count() > 0)
        _tabs->removeTab(0);
    for (const QString &key : keys)
        _tabs->addTab(t(key));
    _tabBarKeys = keys;
    const int barPosition = _favorites.isEmpty() ? _tab - 1 : _tab;
    _tabs->setCurrentIndex(std::max(0, barPosition));
}

void MarketWatch::_chooseTab(int barPosition)
{
    if (barPosition < 0)
        return;
    _tab = _favorites.isEmpty() ? barPosition + 1 : barPosition;
    _rebuild();
}

bool MarketWatch::isDimmed() const
{
    if (_streamConnected && _streamConnected())
        return false;
    if (!lastPriceUpdate.isValid())
        return false;
    return lastPriceUpdate.secsTo(QDateTime::currentDateTime()) > 10;
}

void MarketWatch::setStreamConnected(std::function<bool()> connected)
{
    _streamConnected = std::move(connected);
    _rebuild();
}

void MarketWatch::_rebuild()
{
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
    _shown = ::shownRows(_poller->rows(), filter);
    static_cast<RowsCanvas *>(_rowsCanvas)->sync();
    _header->update();
}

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

void MarketWatch::_scheduleSave()
{
    _saveTimer.start();
}

void MarketWatch::_saveMwSettings()
{
    _settings.save();
}

void MarketWatch::_flip(bool MarketWatchSettings::*member)
{
    _settings.*member = !(_settings.*member);
    _rebuild();
    _saveMwSettings();
}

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
    const QString symbol = row.symbol;
    QPointer<MarketWatch> self(this);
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

QCoro::Task<> MarketWatch::_loadCloudFavorites()
{
    const std::optional<qint64> userId = signedInUser(_services);
    if (!userId || !_services.favorites) {
        _favorites.clear();
        _rebuild();
        co_return;
    }
    QPointer<MarketWatch> self(this);
    const QStringList answer = co_await _services.favorites(*userId, _services.login().token);
    if (!self)
        co_return;
    // A login switched while the list was on its way: the answer belongs to someone else.
    if (signedInUser(_services) != userId)
        co_return;
    _favorites = QSet<QString>(answer.begin(), answer.end());
    _rebuild();
}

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
    if (!userId || !_services.changeFavorite)
        co_return;
    QPointer<MarketWatch> self(this);
    try {
        co_await _services.changeFavorite(*userId, symbol, _services.login().token, !was);
    } catch (...) {
        if (!self)
            co_return;
        _favorites = before;
        _rebuild();
    }
}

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
    _settings = MarketWatchSettings::load();
    _rebuild();
    _poller->start();
    _syncTimezone();
    QTimer::singleShot(0, this, [this] {
        if (!_started)
            return;
        _loadCloudFavorites();
        _loginListener = connect(&TradingServices::loginNotifier(), &TradingLoginNotifier::changed,
                                 this, [this] { _loadCloudFavorites(); });
        favoritesRefreshHook().set(this, [this] { _onExternalFavoritesRefresh(); });
    });
}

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

void MarketWatch::_stop()
{
    if (!_started)
        return;
    _started = false;
    _poller->stop();
    disconnect(_loginListener);
    favoritesRefreshHook().clear(this);
    _saveTimer.stop();
    _saveMwSettings();
}
