/*
 * Makes one plain file name out of a text. of() first replaces forbidden characters, each by one
 * "_", and then tests the part before the first dot with isDeviceName(). That order matters:
 * "AUX:" becomes "AUX_", which no longer matches and gets no second underscore.
 */
#include "base/safe_file_name.h"

#include <QStringList>

namespace SafeFileName {

namespace {
bool isForbidden(QChar c)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    return c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c);
}
} // namespace

bool isDeviceName(const QString &stem)
{
    static const QStringList plain{QStringLiteral("CON"), QStringLiteral("PRN"),
                                   QStringLiteral("AUX"), QStringLiteral("NUL")};
    // Windows ignores trailing blanks and dots when it matches a device name.
    QString upper = stem.toUpper();
    // Cuts "NUL. " down to "NUL", one character a turn.
    while (upper.endsWith(QLatin1Char(' ')) || upper.endsWith(QLatin1Char('.')))
        upper.chop(1);
    if (plain.contains(upper))
        return true;
    return upper.size() == 4 &&
           (upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT"))) &&
           upper[3].isDigit();
}

QString of(const QString &name)
{
    QString safe = name;
    for (QChar &c : safe) {
        if (isForbidden(c))
            c = QLatin1Char('_');
    }
    // The first dot counts, not the last: "con.tar.gz" has the stem "con" and gives "con_.tar.gz".
    const qsizetype dot = safe.indexOf(QLatin1Char('.'));
    const qsizetype stemEnd = dot < 0 ? safe.size() : dot;
    if (isDeviceName(safe.left(stemEnd)))
        safe.insert(stemEnd, QLatin1Char('_'));
    return safe;
}

} // namespace SafeFileName
