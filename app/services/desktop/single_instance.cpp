#include "services/desktop/single_instance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_WIN
#include "services/desktop/win32/process_probe.h"
#endif

namespace SingleInstance {

namespace {

qint64 pidInLock(const QString &lockPath)
{
    QFile file(lockPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression pidLine(QStringLiteral("^pid=(\\d+)$"),
                                            QRegularExpression::MultilineOption);
    const auto match = pidLine.match(QString::fromLatin1(file.read(256)));
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

} // namespace

#ifdef Q_OS_WIN
bool isInstanceOfThisProgram(qint64 pid)
{
    return pid > 0 && pid <= 0xffffffffLL &&
           Win32Process::isRunningInstanceOfThisProgram(std::uint32_t(pid));
}
#else
bool isInstanceOfThisProgram(qint64 pid)
{
    const QString other = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return !other.isEmpty() && other == self;
}
#endif

QString lockFilePath()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("zoln_single.lock"));
}

Decision check(const QString &lockPath, const InstanceProbe &probe)
{
    const QFileInfo info(lockPath);
    if (info.exists()) {
        const qint64 ageUs =
            info.lastModified().msecsTo(QDateTime::currentDateTime()) * qint64(1000);
        if (ageUs / 1000000 < 10)
            return Decision::Exit;
        const qint64 pid = pidInLock(lockPath);
        if (pid > 0 && pid != QCoreApplication::applicationPid() && probe && probe(pid))
            return Decision::Exit;
    }
    QFile file(lockPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QByteArray content =
            "pid=" + QByteArray::number(QCoreApplication::applicationPid()) +
            "\nts=" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        file.write(content);
    }
    return Decision::Run;
}

} // namespace SingleInstance
