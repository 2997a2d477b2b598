// The chart's right-click menu: a cascade of panels laid over the whole window (root entries,
// then indicator categories or drawing tools, then the indicators of the hovered category) on a
// transparent layer whose tap or right-click closes it. And the stand-alone indicator list of one
// category, which has no such layer.
#pragma once

#include "widgets/chart/overlays/chart_menu_items.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class ChartMenuPanel;

class ChartContextMenu : public QWidget {
    Q_OBJECT
public:
    using Translate = std::function<QString(const QString &)>;

    // `position` is the right-click in `window`'s coordinates. `onSelect` runs a picked key after
    // the menu has gone. `switches` are the root rows that switch something, with their state.
    ChartContextMenu(QWidget *window, QPoint position, Translate translate,
                     std::function<void(const QString &key)> onSelect,
                     const QHash<QString, bool> &switches = {});

    QPoint position() const { return _position; }
    std::optional<int> hoveredRoot() const { return _hoveredRoot; }
    std::optional<int> hoveredCategory() const { return _hoveredCategory; }
    ChartMenuPanel *rootPanel() const { return _root; }
    ChartMenuPanel *categoryPanel() const { return _categories; }
    ChartMenuPanel *indicatorPanel() const { return _indicators; }
    ChartMenuPanel *drawPanel() const { return _drawTools; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _onRootHover(int index);
    void _select(const QString &key);
    void _layout(); // panels shown and placed for the hover state
    // Places a panel as the menu's helpers place it left to right; mirrored under a
    // right-to-left language, where the cascade opens towards the left.
    void _place(QWidget *panel, QPoint asked, const QWidget *parentPanel);

    QPoint _position;
    std::function<void(const QString &)> _onSelect;
    std::optional<int> _hoveredRoot;
    std::optional<int> _hoveredCategory; // kept while the pointer is elsewhere
    ChartMenuPanel *_root = nullptr;
    ChartMenuPanel *_categories = nullptr;
    ChartMenuPanel *_indicators = nullptr;
    ChartMenuPanel *_drawTools = nullptr;
};

class ChartIndicatorList : public QWidget {
    Q_OBJECT
public:
    // Placed beside a right-click at `click` in `window`, where the menu's indicator panel would
    // open; `onPick` receives the tapped indicator's code.
    ChartIndicatorList(QWidget *window, QPoint click, const QString &category,
                       ChartContextMenu::Translate translate,
                       std::function<void(const QString &code)> onPick);

    ChartMenuPanel *panel() const { return _panel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ChartMenuPanel *_panel = nullptr;
};
