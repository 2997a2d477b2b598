// The chart properties dialog: background, grid and candle colours, the time format and the scale
// mode in three tabs. Every opening starts from the defaults; nothing outside the dialog takes its
// values, so "ok" closes it as "cancel" does.
#pragma once

#include "ui/modal_dialog.h"

#include <QColor>
#include <QList>
#include <QStringList>

#include <array>
#include <cstdint>

class QLabel;
class QStackedWidget;
class QTabBar;

// The values of one opening.
struct ChartPropsValues {
    std::uint32_t background = 0xFF000000;
    std::uint32_t grid = 0xFF333333;
    std::uint32_t candleUp = 0xFF00C853; // green up and red down, whatever the rising colour
    std::uint32_t candleDown = 0xFFFF1744;
    QString timeFormat = QStringLiteral("HH:mm");
    QString scaleMode = QStringLiteral("fixed");
};

namespace ChartProps {
inline constexpr std::array<std::uint32_t, 10> pickerColours = {
    0xFF000000, 0xFF1A1A2E, 0xFF1E1E2E, 0xFF333333, 0xFF7B68EE,
    0xFF00C853, 0xFFFF1744, 0xFFFFA500, 0xFFD4D4D4, 0xFF888888};
const QStringList &timeFormats(); // shown as they are
const QStringList &scaleModes();  // "fixed", "log"
} // namespace ChartProps

class ChartPropsDialog : public ModalDialog {
    Q_OBJECT
public:
    explicit ChartPropsDialog(QWidget *context);

    const ChartPropsValues &values() const { return _values; }
    int currentTab() const;

private:
    static QString _t(const QString &key);
    void _build();
    QWidget *_buildColorTab();
    QWidget *_colorRow(const QString &labelKey, std::uint32_t ChartPropsValues::*colour);
    void _showColorPicker(const QString &labelKey, std::uint32_t ChartPropsValues::*colour);
    QWidget *_buildTimeAxisTab();
    QWidget *_buildScaleTab();
    QWidget *_radioEntry(const QString &name, const QString &title, const QString &line,
                         bool selected);
    void _rebuildPages(); // the pages from the values, on the same tab

    ChartPropsValues _values;
    QWidget *_content = nullptr;
    QTabBar *_tabBar = nullptr;
    QStackedWidget *_pages = nullptr;
};
