// The menu bar of the main window's normal layout: seven menus from one constant table. It holds
// no reference to the main window; the window hands it its actions as callbacks. The shortcut
// labels beside the items are display text only: the main window's key handler owns the keys.
#pragma once

#include <QMenuBar>
#include <functional>
#include <optional>
#include <vector>

#include "base/json.h"

struct IndicatorDef;
class LanguageService;
class ShellSession;

struct _MenuItem {
    QString label;    // localisation key
    QString shortcut; // shown beside the item, "" for none
    QString action;   // the id handed to _handleMenuAction
    std::vector<_MenuItem> children;
};

struct _MenuDef {
    QString label;
    std::vector<_MenuItem> items;
};

class ZolnMenuBar : public QMenuBar {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onToggleMarketWatch, onToggleNavigator, onToggleTerminal, onNewOrder,
            onNewChart, onToggleFullscreen;
        std::function<void(const QString &period)> onPeriodChange;
        std::function<void(const IndicatorDef &indicator)> onAddIndicator;
        std::function<Json()> onGetChartData;
        std::function<void(const Json &templateMap)> onApplyTemplate;
        std::function<void()> onDataWindow, onSaveChart, onExportPng, onOpenDeleted, onLogin,
            onRefresh, onToggleGrid, onToggleVolume, onZoomIn, onZoomOut, onToggleAutoScroll,
            onToggleChartShift;
        std::function<void(const QString &toolId)> onDrawTool;
        std::function<void()> onChartProperties;
        // The state of a chart switch ("grid", "volume", "auto_scroll", "chart_shift"); none
        // while no chart is shown.
        std::function<std::optional<bool>(const QString &id)> chartSwitch;
    };

    ZolnMenuBar(Callbacks callbacks, ShellSession &session, LanguageService &language,
                QWidget *parent = nullptr);

    static const std::vector<_MenuDef> &menuTable();

    // Runs one action by its id; unknown ids do nothing.
    void _handleMenuAction(const QString &action);

    // The drop-down of a menu title key ("file", "view", ...), for tests.
    QMenu *menu(const QString &titleKey) const;

private:
    void _build();
    void _fill(QMenu *menu, const std::vector<_MenuItem> &items);
    void _showSwitches(QMenu *menu); // the check marks of the chart switches, as they are now
    QString _t(const QString &key) const;

    Callbacks _callbacks;
    ShellSession &_session;
    LanguageService &_language;
};
