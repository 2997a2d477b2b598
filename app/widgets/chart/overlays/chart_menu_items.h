// What the chart context menu lists and where its panels go, without a widget: the root entries,
// the indicator categories with their indicators, the drawing tools, the placement of each panel
// inside the window, and the menu's own zoom steps.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

struct ChartMenuItem {
    QString key;
    QString labelKey;
};

namespace ChartMenuItems {

inline constexpr int panelWidth = 180; // also the distance at which the next panel opens
inline constexpr int rowHeight = 30;
inline constexpr int panelPadding = 4; // above the first row and below the last
inline constexpr int listRowHeight = 28;
inline constexpr int listMinWidth = 160;
inline constexpr int rootClampHeight = 420;

inline constexpr int indicatorRoot = 0; // "root_indicator"
inline constexpr int drawRoot = 1;      // "root_draw"

const QList<ChartMenuItem> &rootItems();
const QList<ChartMenuItem> &categoryItems(); // "ind_" + category key, its label key
const QList<ChartMenuItem> &drawToolItems(); // "draw_" + drawing kind
// The indicators of one category as the menu lists them: (code, label key); empty for an unknown
// category.
QList<ChartMenuItem> indicatorsOf(const QString &category);
// The category of a category row's label key; "trend" when it is none of them.
QString categoryOfLabel(const QString &labelKey);
bool opensSubPanel(const QString &key); // "root_indicator" and "root_draw"

int panelHeight(int rows, int rowHeight = ChartMenuItems::rowHeight);

// The root panel's top-left for a click: at the click, its top no lower than 420 px above the
// window's bottom, then moved inside the window where it would still overflow.
QPoint rootAt(QPoint click, QSize panel, QSize window);
// A sub-panel's top-left: where it is asked for when it fits; past the right edge it opens on the
// left of its parent panel instead, past the bottom it moves up; never outside the window.
QPoint subPanelAt(QPoint asked, QRect parent, QSize panel, QSize window);

// The menu's zoom: × 0.85 (in) or ÷ 0.85 (out), halves away from zero, within 10 … 200 bars; a
// step never goes the other way, so a count already outside that range stays where it is.
int zoomedIn(int visibleBars);
int zoomedOut(int visibleBars);

} // namespace ChartMenuItems
