// The indicator catalogue: the 29 kinds a user can put on a chart, their categories, default
// periods and description keys, the palette and line styles of the indicator dialog, and the
// dialog's state (selection, period text, colour, style and the categories it keeps collapsed).
#pragma once

#include "widgets/chart/indicators/indicator_def.h"

#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// In catalogue order: the display order inside each category and the search order of a code.
enum class IndicatorType {
    ma,
    ema,
    smma,
    lwma,
    dema,
    tema,
    boll,
    rsi,
    macd,
    stoch,
    kdj,
    willr,
    cci,
    roc,
    mom,
    psar,
    adx,
    atr,
    bbw,
    obv,
    mfi,
    donchian,
    ichimoku,
    envelopes,
    stddev,
    vp,
    ao,
    vwap,
    supertrend,
};

enum class LineStyle { solid, dashed };

// One catalogue entry.
struct IndicatorEntry {
    IndicatorType type;
    QString name;
    QString code;           // shown in its row and stored as the IndicatorDef's type
    QString category;       // a category key
    QString descriptionKey; // the long name
    int defaultPeriod;
};

// One category of the dialog's list.
struct IndicatorCat {
    QString key;
    QString labelKey;
    QString icon; // a glyph
};

namespace IndicatorCatalogue {

const QList<IndicatorEntry> &entries();
const IndicatorEntry &entry(IndicatorType type);
// The first entry with exactly this code (case-sensitive), none for any other text.
std::optional<IndicatorType> typeOfCode(const QString &code);

// The five categories in display order: trend, oscillator, trendDir, volatility, volume.
const QList<IndicatorCat> &categories();
QList<IndicatorEntry> membersOf(const QString &categoryKey);

// The five line colours, 0xAARRGGBB, by index.
inline constexpr std::array<std::uint32_t, 5> palette = {0xFF7B68EE, 0xFF00C853, 0xFFFF1744,
                                                         0xFFFFA500, 0xFF42A5F5};

// The period typed into the dialog: the trimmed text as a whole number, 14 when it is not one
// (whatever the type), handed on without a range check.
int periodOf(const QString &text);

// The chart context menu lists the volume profile under volatility; everything else sits where
// the catalogue puts it, in catalogue order.
QList<IndicatorEntry> menuMembersOf(const QString &categoryKey);

} // namespace IndicatorCatalogue

// The indicator dialog's state for one opening. The collapsed categories are one set for the whole
// process, so that each opening shows what the earlier ones left open.
class IndicatorDialogState {
public:
    explicit IndicatorDialogState(std::optional<QString> preselect = std::nullopt);

    // The set every opening shares; all five keys at first use, never reset.
    static QSet<QString> &_allCatKeys();
    // The preselected code's entry; "MA" for an absent, empty or unknown code.
    static IndicatorType _defaultSelection(const std::optional<QString> &preselect);

    IndicatorType selected() const { return _selected; }
    const QString &periodText() const { return _periodText; }
    int colorIndex() const { return _colorIndex; }
    LineStyle lineStyle() const { return _lineStyle; }
    bool collapsed(const QString &categoryKey) const;

    // Selecting overwrites the period text with the entry's default; colour and style stay.
    void select(IndicatorType type);
    void setPeriodText(const QString &text) { _periodText = text; }
    void setColorIndex(int index);
    void setLineStyle(LineStyle style) { _lineStyle = style; }
    void toggleCategory(const QString &categoryKey);

    // What Add hands on.
    IndicatorDef _onAdd() const;

private:
    IndicatorType _selected;
    QString _periodText;
    int _colorIndex = 0;
    LineStyle _lineStyle = LineStyle::solid;
};
