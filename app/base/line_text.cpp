#include "base/line_text.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace LineText {

QString cut(const QString &text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    const QString ellipsis = QStringLiteral("…");
    if (max <= ellipsis.size())
        return ellipsis.left(max);
    // Only the head is looked at: a boundary depends on a few characters around it, never on the
    // rest of a text that may be megabytes long.
    const QString head = text.left(max + 32);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head);
    graphemes.setPosition(max - ellipsis.size());
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    const qsizetype end = std::max<qsizetype>(0, graphemes.position());
    return head.left(end) + ellipsis;
}

} // namespace LineText
