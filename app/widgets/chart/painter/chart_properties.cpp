/*
 * Holds the offered time formats and scale modes, each list built on first use and then shared,
 * and decides whether the canvas counts as dark.
 */
#include "widgets/chart/painter/chart_properties.h"

#include <QColor>

const QStringList &ChartProperties::timeFormats()
{
    static const QStringList list{QStringLiteral("HH:mm"), QStringLiteral("HH:mm:ss"),
                                  QStringLiteral("yyyy-MM-dd HH:mm"),
                                  QStringLiteral("MM-dd HH:mm")};
    return list;
}

const QStringList &ChartProperties::scaleModes()
{
    static const QStringList list{QStringLiteral("fixed"), QStringLiteral("log")};
    return list;
}

bool ChartProperties::darkCanvas(bool darkUi) const
{
    // A chosen background overrides darkUi: a light 0xFFE8EAF0 gives false even under the dark
    // look.
    return background ? QColor::fromRgba(*background).lightnessF() < 0.5 : darkUi;
}
