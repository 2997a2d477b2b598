// Whether a font draws a text: each character needs a glyph in the font or in one of the faces the
// system falls back to for its script, else it shows as an empty box. Styles differ: a family's
// italic face may lack a script that its upright face has, and then the fallback search stops at
// that family.
#pragma once

#include <QFont>
#include <QString>

namespace FontCoverage {

// True when every character of `text` gets a glyph from `font` or its fallbacks.
bool draws(const QFont &font, const QString &text);

// Whether `text` may be shown in italic with `font`: not where the italic faces leave characters
// without a glyph that the upright faces draw (no installed italic may cover Arabic, for one).
bool italicDraws(QFont font, const QString &text);

} // namespace FontCoverage
