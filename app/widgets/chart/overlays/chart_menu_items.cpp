/*
 * Serves the menu's rows from fixed tables and works out panel positions and zoom steps with
 * functions that keep no state, so equal arguments give equal results. The tables are built on
 * first use and handed out by reference, while the indicators of a category are collected anew
 * from the catalogue on each call. Both placement functions end in inside(), which pulls a
 * coordinate back into the window, and both zoom functions share one rounding and clamping step.
 */
#include "widgets/chart/overlays/chart_menu_items.h"

#include "widgets/chart/indicators/indicator_catalogue.h"

#include <algorithm>
#include <cmath>

namespace ChartMenuItems {

namespace {

constexpr double zoomFactor = 0.85;
constexpr int minBars = 10;
constexpr int maxBars = 200;

int clampedBars(double bars)
{
    // Rounds before clamping, so 8.5 becomes 9 and then 10.
    return std::clamp(int(std::lround(bars)), minBars, maxBars);
}

// The one coordinate of a panel that would overflow [0, room) moved inside it.
int inside(int at, int size, int room)
{
    // The lower bound is applied last: a panel of 180 asked for at 500 in a room of 600 lands at
    // 420, while one larger than the room starts at 0 and overflows at the far end.
    return std::max(0, std::min(at, room - size));
}

} // namespace

const QList<ChartMenuItem> &rootItems()
{
    // The first two rows must stay in this order, because indicatorRoot and drawRoot in the header
    // address them by index 0 and 1.
    static const QList<ChartMenuItem> items = {
        {"root_indicator", "indicator"},
        {"root_draw", "draw_tools"},
        {"grid", "grid"},
        {"volume", "volume"},
        {"clear_indicators", "clear_indicators"},
        {"clear_draw", "clear_draw"},
        {"zoom_in", "zoom_in"},
        {"zoom_out", "zoom_out"},
        {"one_click", "one_click"},
        {"multi_tf", "multi_tf"},
        {"tick_chart", "tick_chart"},
        {"add_favorite", "add_favorite"},
        {"chart_profiles", "chart_profiles"},
        {"draw_objects", "draw_objects"},
        {"properties", "properties"},
    };
    return items;
}

const QList<ChartMenuItem> &categoryItems()
{
    static const QList<ChartMenuItem> items = {
        {"ind_trend", "trend_indicators"},
        {"ind_oscillator", "oscillator_indicators"},
        {"ind_trendDir", "trend_direction_indicators"},
        {"ind_volatility", "volatility_indicators"},
        {"ind_volume", "volume_indicators"},
    };
    return items;
}

const QList<ChartMenuItem> &drawToolItems()
{
    static const QList<ChartMenuItem> items = {
        {"draw_trendline", "trendline"},
        {"draw_hline", "hline"},
        {"draw_vline", "vline"},
        {"draw_fibonacci", "fibonacci"},
        {"draw_rectangle", "rectangle"},
        {"draw_text", "text"},
        {"draw_channel", "channel"},
        {"draw_arrow_up", "arrow_up"},
        {"draw_arrow_down", "arrow_down"},
        {"draw_measure", "measure_tool"},
        {"draw_ellipse", "ellipse"},
        {"draw_triangle", "triangle"},
        {"draw_note", "note"},
    };
    return items;
}

QList<ChartMenuItem> indicatorsOf(const QString &category)
{
    QList<ChartMenuItem> items;
    for (const IndicatorEntry &entry : IndicatorCatalogue::menuMembersOf(category))
        items.append({entry.code, entry.descriptionKey});
    return items;
}

// Compares label keys, not item keys: "oscillator_indicators" finds "ind_oscillator" and yields
// "oscillator".
QString categoryOfLabel(const QString &labelKey)
{
    for (const ChartMenuItem &item : categoryItems())
        if (item.labelKey == labelKey)
            return item.key.mid(4); // after "ind_"
    return QStringLiteral("trend");
}

bool opensSubPanel(const QString &key)
{
    return key == QLatin1String("root_indicator") || key == QLatin1String("root_draw");
}

int panelHeight(int rows, int rowHeight)
{
    return rows * rowHeight + 2 * panelPadding;
}

QPoint rootAt(QPoint click, QSize panel, QSize window)
{
    // The inner max keeps the upper bound from going below 0, since std::clamp is undefined when
    // its bounds cross. In a window 800 high, a click at 700 gives 380; a panel 458 high is then
    // moved up to 342.
    const int y = std::clamp(click.y(), 0, std::max(0, window.height() - rootClampHeight));
    return {inside(click.x(), panel.width(), window.width()),
            inside(y, panel.height(), window.height())};
}

QPoint subPanelAt(QPoint asked, QRect parent, QSize panel, QSize window)
{
    int x = asked.x();
    // With a window 800 wide and a parent starting at 500, a panel of 180 asked for at 680 would
    // end at 860, so it opens at 320. If the left side has no room either, it is pushed inside the
    // window and may cover its parent.
    if (x + panel.width() > window.width()) {
        const int left = parent.left() - panel.width();
        x = left >= 0 ? left : inside(x, panel.width(), window.width());
    }
    return {std::max(0, x), inside(asked.y(), panel.height(), window.height())};
}

int zoomedIn(int visibleBars)
{
    // 100 bars become 85. For 8 bars the clamp alone would answer 10, which would zoom out, so min
    // keeps 8.
    return std::min(visibleBars, clampedBars(visibleBars * zoomFactor));
}

int zoomedOut(int visibleBars)
{
    // 100 bars become 118. For 250 bars the clamp alone would answer 200, so max keeps 250.
    return std::max(visibleBars, clampedBars(visibleBars / zoomFactor));
}

} // namespace ChartMenuItems
