// The chart properties dialog: background, grid and candle colours, the time format and the scale
// mode in three tabs. Every opening starts from the values in force on the chart; "ok" hands the
// values to the chart, "cancel" drops them.
#pragma once

#include "ui/modal_dialog.h"
#include "widgets/chart/painter/chart_properties.h"

#include <QColor>
#include <QList>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QTabBar;

namespace ChartProps {
inline constexpr std::array<std::uint32_t, 10> pickerColours = {
    0xFF000000, 0xFF1A1A2E, 0xFF1E1E2E, 0xFF333333, 0xFF7B68EE,
    0xFF00C853, 0xFFFF1744, 0xFFFFA500, 0xFFD4D4D4, 0xFF888888};
inline const QStringList &timeFormats() // shown as they are
{
    return ChartProperties::timeFormats();
}
inline const QStringList &scaleModes() // "fixed", "log"
{
    return ChartProperties::scaleModes();
}
} // namespace ChartProps

class ChartPropsDialog : public ModalDialog {
    Q_OBJECT
public:
    // `apply` receives the values when "ok" closes the dialog.
    ChartPropsDialog(QWidget *context, ChartProperties inForce,
                     std::function<void(const ChartProperties &)> apply);

    const ChartProperties &values() const { return _values; }
    // The colour a row shows: the chosen one, else the look's own.
    std::uint32_t shown(std::optional<QRgb> ChartProperties::*colour) const;
    int currentTab() const;

private:
    static QString _t(const QString &key);
    void _build();
    QWidget *_buildColorTab();
    QWidget *_colorRow(const QString &labelKey, std::optional<QRgb> ChartProperties::*colour);
    void _showColorPicker(const QString &labelKey, std::optional<QRgb> ChartProperties::*colour);
    QWidget *_buildTimeAxisTab();
    QWidget *_buildScaleTab();
    QWidget *_radioEntry(const QString &name, const QString &title, const QString &line,
                         bool selected);
    void _rebuildPages(); // the pages from the values, on the same tab

    ChartProperties _values;
    std::function<void(const ChartProperties &)> _apply;
    QWidget *_content = nullptr;
    QTabBar *_tabBar = nullptr;
    QStackedWidget *_pages = nullptr;
};
