#include "ui/font_coverage.h"

#include <QGlyphRun>
#include <QTextLayout>

namespace FontCoverage {

bool draws(const QFont &font, const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
    QTextLayout layout(line, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns())
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0) // the font's "missing glyph" box
                return false;
    return true;
}

bool italicDraws(QFont font, const QString &text)
{
    font.setItalic(true);
    if (draws(font, text))
        return true;
    font.setItalic(false);
    return !draws(font, text); // boxes either way: the style is not what loses them
}

} // namespace FontCoverage
