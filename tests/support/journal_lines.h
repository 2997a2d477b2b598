// The journal lines a test's action wrote: the test notes the journal before it acts and then
// looks for its own line among the lines that came since, whatever the panel's polls wrote
// meanwhile. A line counts as new when the noted journal did not hold it (as often), so the
// journal may drop old lines or be cleared in between.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class JournalSince {
public:
    // `lines` must outlive this object (a panel's logs()).
    explicit JournalSince(const QStringList &lines) : _lines(&lines)
    {
        for (const QString &line : lines)
            ++_before[line];
    }

    // The lines added since, oldest first.
    QStringList lines() const
    {
        QHash<QString, int> left = _before;
        QStringList added;
        for (const QString &line : *_lines) {
            if (int &seen = left[line]; seen > 0)
                --seen;
            else
                added << line;
        }
        return added;
    }

    // How many of the lines added since end with `end`.
    int count(const QString &end) const
    {
        int found = 0;
        for (const QString &line : lines())
            if (line.endsWith(end))
                ++found;
        return found;
    }

    bool has(const QString &end) const { return count(end) > 0; }

private:
    const QStringList *_lines;
    QHash<QString, int> _before;
};
