// The quote list left of the chart: title, search, category tabs, a sortable header with resizable
// columns, and the rows with their tick flashes, favourites and context menu. The rows come from
// its QuotePoller, which polls from the panel's showing until the panel itself is hidden or gone;
// a minimised window or one hidden in the tray keeps it polling.
#pragma once

#include "services/session/trading_services.h"
#include "widgets/market/market_watch_rows.h"
#include "widgets/market/market_watch_settings.h"
#include "widgets/market/quote_poller.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class CategoryBar;

class MarketWatch : public QWidget {
    Q_OBJECT
public:
    using SymbolCallback = std::function<void(const QString &symbol)>;

    // The requests go through `services` (by default the process-wide set).
    MarketWatch(SymbolCallback onSymbolSelected, SymbolCallback onOpenChart,
                QWidget *parent = nullptr, TradingServices services = TradingServices::current());
    ~MarketWatch() override;

    // State, as shown
    QuotePoller &poller() { return *_poller; }
    const QList<SymbolItem> &shownRows() const { return _shown; }
    const MarketWatchSettings &settings() const { return _settings; }
    std::optional<int> selectedPosition() const { return _selected; }
    const QSet<QString> &favorites() const { return _favorites; }
    const QSet<QString> &hidden() const { return _hidden; }
    int tab() const { return _tab; }
    bool isDimmed() const;
    // The texts of the category bar, in bar order.
    QStringList tabKeys() const;
    // The width of the rows: the list's, less the scroll bar's while it shows, or the columns'
    // when they are wider and the rows scroll sideways.
    int columnsWidth() const;
    // The columns' boundaries, laid out left to right from the star column: the left edge of
    // each shown column, then the right end of the last.
    const QList<double> &columnEdges() const { return _edges; }
    // Where a rectangle laid out in the columns shows on `view` (the rows or the header), and
    // where a point of `view` lies in the columns: both follow a right-to-left language and the
    // sideways scroll.
    QRectF columnsOnScreen(const QWidget *view, const QRectF &laidOut) const;
    QPointF columnsLaidOut(const QWidget *view, const QPointF &at) const;

    // Whether the signal stream is connected: connected rows are never dimmed.
    void setStreamConnected(std::function<bool()> connected);

    // Reloads the cloud favourites; the chart area calls this after it added one.
    void _onExternalFavoritesRefresh();
    QCoro::Task<> _loadCloudFavorites();
    QCoro::Task<> _syncTimezone();
    QCoro::Task<> _toggleCloudFavorite(QString symbol);
    void _toggleSort(const QString &key);
    void _resizeColumns(const QString &leftKey, const QString &rightKey, int dx);
    void _beginColumnDrag() { _drag = {}; }
    void _showContextMenu(const SymbolItem &row, int position, const QPoint &globalPos);

    // Row gestures, called by the row canvas.
    void _tapRow(int position);
    void _doubleTapRow(int position);
    void _chooseTab(int barPosition);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _build();
    void _rebuild();
    void _rebuildTabs();
    void _layColumns();
    // Where the rows' left edge lies on `view`: they move when they scroll sideways.
    double _rowsLeftOn(const QWidget *view) const;
    void _saveMwSettings();
    void _scheduleSave();
    void _flip(bool MarketWatchSettings::*member);
    void _hide(const QString &symbol);
    void _copyQuote(const SymbolItem &row);
    void _start();
    void _stop();

    SymbolCallback _onSymbolSelected;
    SymbolCallback _onOpenChart;
    TradingServices _services;
    QuotePoller *_poller = nullptr;
    MarketWatchSettings _settings;
    QList<SymbolItem> _shown;
    QString _search;
    int _tab = 1;
    std::optional<int> _selected;
    QSet<QString> _favorites;
    QSet<QString> _hidden;
    market_watch::ColumnDrag _drag;
    QTimer _saveTimer; // 300 ms after a column drag
    std::function<bool()> _streamConnected;
    bool _started = false;
    QMetaObject::Connection _loginListener;

    QLabel *_title = nullptr;
    QLineEdit *_searchField = nullptr;
    CategoryBar *_tabs = nullptr;
    QWidget *_header = nullptr;
    QWidget *_rowsCanvas = nullptr;
    QScrollArea *_scroll = nullptr;
    QStringList _tabBarKeys;
    QList<double> _edges{double(market_watch::kStarColumn)};
};
