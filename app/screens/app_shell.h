// The main window: menu bar, toolbar, market watch, chart area, navigator, terminal panel and
// status bar in the normal layout, or the chart area alone in full screen. After its first frame it
// wires the services once; from then on it follows every change of the login store.
#pragma once

#include "base/json.h"
#include "widgets/chart/chart_area_state.h"

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class ConditionalOrderWiring;
class LanguageService;
class ShellCommands;
class ShellSession;
class ThemeService;
class ZolnMenuBar;
class ZolnStatusBar;
class ZolnToolbar;
class QKeyEvent;

class AppShell : public QWidget {
    Q_OBJECT
public:
    AppShell(ShellSession &session, LanguageService &language, ThemeService &theme,
             QWidget *parent = nullptr);
    ~AppShell() override;

    // State, for the views and tests
    bool showMarketWatch() const { return _showMarketWatch; }
    bool showNavigator() const { return _showNavigator; }
    bool showTerminal() const { return _showTerminal; }
    bool isFullscreen() const { return _isFullscreen; }
    QString activeSymbol() const { return _activeSymbol; }
    bool wired() const { return _wired; }
    const QMap<QString, QString> &customShortcuts() const { return _customShortcuts; }

    ChartAreaKey &chartKey() { return _chartKey; }
    // The conditional-order engine's wiring with its 60 s timer; none before the first frame.
    ConditionalOrderWiring *conditionalOrders() const { return _conditionalOrders; }
    ZolnMenuBar *menuBar() const;
    ZolnToolbar *toolbar() const;
    ZolnStatusBar *statusBar() const;

    // Keys: handled (true) or passed on.
    bool _handleKeyEvent(QKeyEvent *event);
    bool _runShortcutAction(const QString &actionId);
    bool _isRemapped(const QString &actionId) const;
    static bool _isTextInputFocused();

    void _showLoginDialog();
    void _showAlertTriggered(const Json &alert, double price);
    QCoro::Task<> _openDeletedCharts();

signals:
    void servicesWired();   // once, after the first frame
    void shortcutsLoaded(); // the custom shortcuts have been read
    // The new-order dialog was asked for (symbol, side "" / "buy" / "sell").
    void orderDialogRequested(const QString &symbol, const QString &side);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Layout
    void _rebuild();
    void _buildNormal(QWidget *content);
    void _buildFullscreen(QWidget *content);
    QWidget *_panel(const QString &objectName, const QString &title);
    QWidget *_buildMarketWatch(QWidget *parent);
    void _toggle(bool &flag);

    // Wiring
    void _afterFirstFrame();
    void _initServices();
    void _handleAuthChanged();
    QCoro::Task<> _loadCustomShortcuts();

    // Actions
    void _makeCommands(); // one each, for the menu bar, the toolbar and the keys
    void _addWindowCommands();
    void _addChartCommands();
    void _addTradeCommands();
    // Chart operations go through the one key and are skipped while no chart area exists.
    template <typename Op> void _withChart(Op op)
    {
        if (ChartAreaState *chart = _chartKey.state())
            op(*chart);
    }
    void _openOrderDialog(const QString &symbol, const QString &side);
    void _openDataWindow();
    void _showChartProperties(); // F8 and the menu's "properties", for the chart shown
    static void _placeExitPill(QWidget *content); // follows the window's size
    QCoro::Task<> _closeByShortcut();
    void _saveChart();
    void _exportPng(); // a PNG file of the chart; nothing is printed
    void _snack(const QString &text, int seconds = 2);
    QString _t(const QString &key) const;

    ShellSession &_session;
    LanguageService &_language;
    ThemeService &_theme;

    bool _showMarketWatch = true;
    bool _showNavigator = true;
    bool _showTerminal = true;
    bool _isFullscreen = false;
    QString _activeSymbol = QStringLiteral("EURUSD");
    QMap<QString, QString> _customShortcuts; // action id to key label
    bool _firstFrameSeen = false;
    bool _wired = false;
    std::optional<qint64> _streamUserId; // the user the stream was connected for
    ConditionalOrderWiring *_conditionalOrders = nullptr;
    ShellCommands *_commands = nullptr;

    ChartAreaKey _chartKey;
    QPointer<QWidget> _content;
    QPointer<QWidget> _chartArea; // one for the life of the window, in both layouts
    QPointer<QWidget> _marketWatch;
    QPointer<QWidget> _navigator;
    QPointer<QWidget> _terminal;
    QPointer<ZolnMenuBar> _menuBar;
    QPointer<ZolnToolbar> _toolbar;
    QPointer<ZolnStatusBar> _statusBar;
};
