/*
 * Turns texts into debug lines and stamped log lines. appendLog prepares the folder, clears a link
 * from the log's place, then opens, writes and closes the file on each call, so no handle stays
 * open between lines.
 */
#include "base/diagnostics.h"

#include "base/plain_file.h"
#include "base/storage_paths.h"

#include <QDebug>
#include <QFile>
#include <QTime>

namespace Diagnostics {

void debugLine(const QString &writer, const QString &text)
{
    qDebug().noquote() << QStringLiteral("[%1] %2").arg(writer, text);
}

QString formatLogLine(Stamp stamp, const QString &text)
{
    const QTime now = QTime::currentTime();
    switch (stamp) {
    case Stamp::None:
        return text;
    case Stamp::Seconds:
        return QStringLiteral("[%1] %2").arg(now.toString(QStringLiteral("HH:mm:ss")), text);
    case Stamp::Milliseconds:
        return QStringLiteral("[%1] %2").arg(now.toString(QStringLiteral("HH:mm:ss.zzz")), text);
    }
    return text;
}

void appendLog(const QString &path, Stamp stamp, const QString &text)
{
    StoragePaths::ensureParentFolder(path);
    // Comes before the open, which refuses a link and would drop the line.
    if (!PlainFile::keepLinkAside(path))
        return;
    QFile file(path);
    if (!PlainFile::open(file, QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(formatLogLine(stamp, text).toUtf8() + '\n');
}

} // namespace Diagnostics
