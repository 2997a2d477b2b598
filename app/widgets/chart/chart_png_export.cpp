/*
 * Encodes a chart picture as PNG in memory and stores it under a name built from symbol, period
 * and time. The name is cleaned first, then each candidate path is checked to lie directly in the
 * target folder before a file is created there. Failures are answered with an empty optional
 * rather than an exception or a message, so the caller has to look at the result.
 */
#include "widgets/chart/chart_png_export.h"

#include "base/safe_file_name.h"
#include "widgets/chart/chart_workspace.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace ChartPngExport {

namespace {

// Single dots stay, pairs go: "a..b" becomes "a_b" and "..." becomes "_.".
QString safePart(const QString &text)
{
    QString safe = SafeFileName::of(text);
    while (safe.contains(QLatin1String("..")))
        safe.replace(QLatin1String(".."), QLatin1String("_"));
    return safe;
}

// Compares the file's parent directory with the folder itself, so a path in a subfolder is refused
// as well.
bool inside(const QString &path, const QString &folder)
{
    return QFileInfo(path).absoluteDir() == QDir(QFileInfo(folder).absoluteFilePath());
}

} // namespace

// Only works out the path; write() is what creates the folder.
QString folder()
{
    const QString profile = qEnvironmentVariable("USERPROFILE");
    const QString desktop = profile.isEmpty()
                                ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
                                : QDir(profile).filePath(QStringLiteral("Desktop"));
    return QDir(desktop).filePath(QStringLiteral("ZOLN_screenshots"));
}

QString fileName(const QString &symbol, const QString &period, const QDateTime &localTime)
{
    // A colon is not allowed in Windows file names.
    const QString time =
        ChartWorkspace::savedAtText(localTime).replace(QLatin1Char(':'), QLatin1Char('-'));
    return QStringLiteral("ZOLN_%1_%2_%3.png").arg(safePart(symbol), safePart(period), time);
}

std::optional<QString> write(const QImage &picture, const QString &folder, const QString &symbol,
                             const QString &period, const QDateTime &localTime)
{
    if (picture.isNull() || !QDir().mkpath(folder))
        return std::nullopt;
    // Encoding before any file is opened means that a failed encoding leaves nothing on disk.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    const QString name = fileName(symbol, period, localTime);
    const QDir dir(folder);
    for (int copy = 1; copy < 100; ++copy) {
        // Cutting the four characters of ".png" lets the number go before it; the tries run from
        // the plain name through "_2" to "_99".
        const QString candidate =
            copy == 1 ? name : name.chopped(4) + QStringLiteral("_%1.png").arg(copy);
        const QString path = dir.absoluteFilePath(candidate);
        if (!inside(path, folder))
            return std::nullopt;
        // NewOnly makes the existence check and the creation one step, so a file that appears in
        // between is not overwritten.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue; // taken by an export of the same moment
        // The flush brings out errors such as a full disk while the partial file can still be
        // removed.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            file.close();
            file.remove();
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}

} // namespace ChartPngExport
