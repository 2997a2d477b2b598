// The chart area's state and its operations, without a widget: the tab list, the bar series of
// the active tab with its loads, live bar, paging and watchdogs, the indicators, drawing objects
// and view switches. The chart area view shows it and asks it; every change is told by changed().
#pragma once

#include "widgets/chart/chart_area_state.h"
#include "widgets/chart/chart_feed.h"
#include "widgets/chart/chart_gestures.h"
#include "widgets/chart/chart_workspace.h"
#include "widgets/chart/indicators/indicator_def.h"
#include "widgets/chart/painter/candle.h"
#include "widgets/chart/painter/chart_drawings.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QTimer>

#include <optional>

class ChartAreaModel : public QObject, public ChartAreaState, public ChartDrawingGestures {
    Q_OBJECT
public:
    ChartAreaModel(ChartFeed feed, ChartAutoStore store, ChartTimings timings,
                   QObject *parent = nullptr);
    ~ChartAreaModel() override;

    // Lifecycle: the first load, the quote poll, the stored state and the time zone; dispose
    // stops the poll and saves. Nothing answered after dispose changes anything.
    void start();
    void dispose();
    bool isLive() const { return _started && !_disposed; }

    // ChartAreaState: tabs and periods
    void openSymbol(const QString &symbol) override;
    void switchSymbol(const QString &symbol) override;
    void switchPeriod(const QString &period) override;
    void _showNewChartDialog() override; // asks the view through newChartDialogRequested
    QString activeSymbol() const override { return _tabs[_activeTab].symbol; }
    QString activePeriod() const override { return _tabs[_activeTab].period; }

    // ChartAreaState: indicators, drawing and view switches
    void showIndicatorByCode(const QString &code) override;
    void addIndicator(const IndicatorDef &indicator) override;
    void setDrawTool(const QString &tool) override;
    void zoomIn() override;
    void zoomOut() override;
    void toggleVolume() override;
    void toggleGrid() override;
    void toggleCrosshair() override;
    void toggleChartShift() override;
    void toggleAutoScroll() override;
    QCoro::Task<> refreshCandles() override;

    // ChartAreaState: chart data, templates and workspaces
    Json getChartData() const override;
    QString applyTemplate(const Json &templateMap) override;
    Json exportWorkspaceState() const override;
    QCoro::Task<QString> loadWorkspaceState(Json workspace) override;
    void saveChart() override;
    std::optional<QString> exportChartPng() override;
    // The canvas as a picture for the PNG export; a null image while no canvas is shown.
    void setCanvasPicture(std::function<QImage()> picture) { _canvasPicture = std::move(picture); }

    // Tab strip and new-chart dialog
    void _switchTab(int index);
    void _closeTab(int index);
    void _addTab(const QString &symbol); // appends (symbol, "M15"), activates, reloads, saves

    // Reads for the view and the painter
    const QList<ChartTab> &tabs() const { return _tabs; }
    int activeTab() const { return _activeTab; }
    const CandleList &candles() const { return _candles; }
    bool tabLoaded() const { return _tabLoaded.value(_activeTab, false); }
    bool tabNoData() const { return _tabNoData.value(_activeTab, false); }
    // The last load of the active tab failed before it had bars (not an empty series).
    bool tabLoadFailed() const { return _tabLoadFailed.value(_activeTab, false); }
    double bid() const { return _bid; }
    double ask() const { return _ask; }
    const QString &quoteSymbol() const { return _quoteSymbol; } // whose bid and ask they are
    int visibleBars() const { return _visibleBars; }
    int barOffset() const { return _barOffset; }
    int _maxBarOffset() const;
    bool showVolume() const override { return _showVolume; }
    bool showGrid() const override { return _showGrid; }
    bool showCrosshair() const { return _showCrosshair; }
    bool chartShift() const override { return _chartShift; }
    bool autoScroll() const override { return _autoScroll; }
    ChartProperties chartProperties() const override { return _properties; }
    void setChartProperties(const ChartProperties &properties) override;
    bool oneClick() const { return _oneClick; }
    const QList<IndicatorDef> &indicators() const { return _indicators; }
    const QString &drawTool() const { return _drawTool; }
    const Json &drawObjects() const { return _drawObjects; }
    int tzOffsetSec() const { return _tzOffsetSec; }
    int failCount() const { return _failCount; }
    int staleTicks() const { return _staleTicks; }
    bool loadingOlder() const { return _loadingOlder; }
    bool historyExhausted() const { return _historyExhausted; }
    std::optional<bool> hasMoreHistory() const { return _hasMoreHistory; }
    bool anchorViolationFound() const { return _anchorViolation; }
    std::optional<qint64> lastAutoRefetch() const { return _lastAutoRefetch; }

    // Drawing objects: placing, moving, the note's text and the highlight
    bool drawing() const override { return _drawStart.has_value(); }
    void startDrawing(QPointF canvasPos) override;
    void moveDrawing(QPointF canvasPos) override;
    void finishDrawing(QPointF canvasPos) override { _finishDrawing(canvasPos); }
    bool startPointDrag(QPointF canvasPos) override;
    bool dragging() const override { return _dragIndex.has_value() && !_dragHandle.isEmpty(); }
    void movePointDrag(QPointF canvasPos) override;
    void endPointDrag() override;
    void _finishDrawing(QPointF release);
    void _promptNoteText(QPointF start, const QString &symbol, const QString &period);
    // The prompt's answer: a text that is not blank places the note and saves; none only ends
    // the drawing.
    void _noteEntered(QPointF start, const QString &symbol, const QString &period,
                      const std::optional<QString> &text);
    std::optional<DrawObjects::Hit> _hitTestDrawObject(QPointF p) const;
    void _highlightDrawObject(const Json &record); // for 2 s; the same object, not an equal one
    const std::optional<QPointF> &drawStart() const { return _drawStart; }
    const std::optional<QPointF> &drawEnd() const { return _drawEnd; }
    const std::optional<Json> &highlightedObject() const { return _highlightedObject; }
    // The list the drawing-objects dialog edits in place; it calls _drawObjectsEdited after each
    // change, which repaints and saves.
    Json &_editableDrawObjects();
    void _drawObjectsEdited();
    // The chart context menu: runs a picked key at the menu's window position once the menu has
    // gone. Keys of dialogs and lists are told through the signals below; unknown keys do nothing.
    void _handleChartMenuItem(const QString &key, QPoint position);

    // Pan and view, for the canvas's gestures
    void setBarOffset(int offset); // clamped to 0 … _maxBarOffset
    void toggleOneClick();         // off in every new run

    // Bars: loads, the live bar, paging and watchdogs
    void _regenerateCandles();
    QCoro::Task<> _fetchKlineFromApi();
    QCoro::Task<> _fetchQuote();
    bool _applyLiveCandle(double mid);
    void _maybeRefetchFrozenChart();
    void _maybeLoadOlderHistory();
    QCoro::Task<> _loadOlderHistory();
    qint64 _currentBucketSec() const;
    std::optional<double> _liveQuoteMidFor(const QString &symbol) const;

signals:
    void changed();
    void noticeRequested(const QString &key, int seconds);
    void newChartDialogRequested();
    void indicatorDialogRequested(const QString &code);
    // A note is placed at `start`: the view asks for its text and answers with _noteEntered.
    void noteTextRequested(QPointF start, const QString &symbol, const QString &period);
    // Asked by the context menu of the view, which opens them.
    void chartProfilesRequested();
    void drawObjectsDialogRequested();
    void multiTimeframeRequested();
    void tickChartRequested();
    void symbolPropsRequested();
    void addFavoriteRequested();
    void indicatorSubmenuRequested(const QString &category, QPoint position);

private:
    qint64 _now() const;
    void _placeholders(); // placeholder bars for the active tab, its flags reset
    QCoro::Task<> _loadTimezone();
    void _setActive(const ChartTab &tab); // replaces the active tab's record
    void _changed() { emit changed(); }
    void _endHighlight();
    void _saveAutoState();
    QCoro::Task<> _loadAutoState();
    void _endAutoStateHold();
    Json _chartStateMap() const;
    QString _applyWorkspace(const Json &map); // the error of a wrong kind, empty when applied
    void _scheduleRefetch(int generation, QString reason);
    bool _refetchAllowed(qint64 guardMs) const;
    void _showNotice(const QString &key, int seconds) { emit noticeRequested(key, seconds); }
    void _clearActiveDrawObjects(); // the active tab's symbol and period only
    // The tool for the next drawing; one in progress is dropped. Not saved here.
    void _chooseDrawTool(const QString &tool);
    // `added` bars came after the newest one: auto-scroll shows the newest, else the view holds.
    void _barsArrived(int added);

    ChartFeed _feed;
    ChartAutoStore _store;
    ChartTimings _timings;
    std::function<QImage()> _canvasPicture;

    double _bid = 0.0;
    double _ask = 0.0;
    QTimer _quoteTimer;
    CandleList _candles;
    bool _showVolume = false;
    bool _showGrid = true;
    int _visibleBars = 60;
    int _barOffset = 0;
    bool _loadingOlder = false;
    bool _historyExhausted = false;
    bool _boundaryNoticeShown = false;
    std::optional<bool> _hasMoreHistory;
    bool _oneClick = false;
    bool _autoScroll = true;
    bool _chartShift = false;
    ChartProperties _properties;
    QList<IndicatorDef> _indicators;
    bool _showCrosshair = true;
    QString _drawTool = QStringLiteral("none");
    Json _drawObjects = Json::array();
    std::optional<QPointF> _drawStart;
    std::optional<QPointF> _drawEnd;
    std::optional<int> _dragIndex;
    QString _dragHandle; // "start" or "end" while a point is dragged
    std::optional<Json> _highlightedObject;
    QTimer _highlightTimer;
    QList<ChartTab> _tabs{{QStringLiteral("EURUSD"), QStringLiteral("M15")},
                          {QStringLiteral("GBPUSD"), QStringLiteral("H1")},
                          {QStringLiteral("XAUUSD"), QStringLiteral("M5")}};
    int _activeTab = 0;
    int _fetchGeneration = 0;
    bool _anchorViolation = false;
    std::optional<qint64> _lastAutoRefetch; // epoch ms
    double _prevBid = 0.0;
    double _prevAsk = 0.0;
    int _staleTicks = 0;
    int _tzOffsetSec = 0;
    QHash<int, bool> _tabLoaded;
    int _failCount = 0;
    QHash<int, bool> _tabNoData;
    QHash<int, bool> _tabLoadFailed; // by tab index, like the two above

    // Raised by every change of the active tab, symbol or period: quotes and pages asked for
    // before it are dropped.
    int _seriesGeneration = 0;
    QString _quoteSymbol; // the symbol `_bid` and `_ask` belong to
    bool _started = false;
    bool _disposed = false;
    bool _autoStateLoaded = false;   // saves are held until the start load has ended
    bool _autoStateRestored = false; // the start load replaced the default tabs
    bool _saveHeld = false;
};
