// Texts from the service that the terminal shows in one line (journal, notices, list rows, cards):
// cut to what a line can show before they are kept, so that a huge text costs neither memory nor
// a long layout on the UI thread.
#pragma once

#include <QString>

namespace LineText {

// More than the widest line of the terminal shows.
inline constexpr qsizetype maxChars = 300;

// `text` when it has at most `max` characters; else its beginning, cut between two characters as
// the reader sees them (never inside a letter and its marks or a surrogate pair), and "…", at
// most `max` characters in all.
QString cut(const QString &text, qsizetype max = maxChars);

} // namespace LineText
