/*
 * Decides whether this start may go on, using a lock file that carries a process id and whose
 * modification time tells when the last start happened. lockFilePath() finds a folder closed to
 * other users; check() then looks at the lock's age, next at the process it names, and on Run
 * writes the lock anew. Nothing removes the lock at exit, so a leftover one is judged by those two
 * tests.
 */
#include "services/desktop/single_instance.h"

#include "base/diagnostics.h"
#include "base/plain_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include "services/desktop/win32/process_probe.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace SingleInstance {

namespace {

const QString lockName = QStringLiteral("zoln_single.lock");

// Answers 0, which is no usable pid, when the file cannot be opened, has no such line in its first
// 256 bytes, or holds a number too large for qint64. "pid=4711" followed by a "ts=" line gives
// 4711; the multiline option lets $ match before the line break.
qint64 pidInLock(const QString &lockPath)
{
    QFile file(lockPath);
    if (!PlainFile::open(file, QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression pidLine(QStringLiteral("^pid=(\\d+)$"),
                                            QRegularExpression::MultilineOption);
    const auto match = pidLine.match(QString::fromLatin1(file.read(256)));
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

#ifndef Q_OS_WIN
// Only this user can enter it: no other user can plant a file or a link there, nor keep the lock
// young to stop every start.
bool isPrivateFolder(const QString &path)
{
    struct stat status {};
    // lstat looks at the link itself, so a link to a folder fails S_ISDIR. The mask wants no
    // rights for group and others: 0700 passes, 0750 leaves 050 and fails.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}
#endif

} // namespace

#ifdef Q_OS_WIN
bool isInstanceOfThisProgram(qint64 pid)
{
    // The range is tested before the cast, which would otherwise turn 4294967297 into pid 1.
    return pid > 0 && pid <= 0xffffffffLL &&
           Win32Process::isRunningInstanceOfThisProgram(std::uint32_t(pid));
}
#else
bool isInstanceOfThisProgram(qint64 pid)
{
    const QString other = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    // A process that is gone or may not be inspected gives an empty target, which must not count
    // as a match.
    return !other.isEmpty() && other == self;
}
#endif

#ifdef Q_OS_WIN
QString lockFolder()
{
    // A Windows user's temporary folder is the user's own.
    return QDir::tempPath();
}
#else
QString lockFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;
    const QString own = QDir(QDir::tempPath()).filePath(QStringLiteral("zoln-%1").arg(::getuid()));
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    // The result of mkdir is not needed: the folder may exist from an earlier start, and this test
    // decides in either case.
    if (isPrivateFolder(own))
        return own;
    Diagnostics::debugLine(QStringLiteral("SingleInstance"),
                           QStringLiteral("%1 is not this user's own; no lock").arg(own));
    return {};
}
#endif

QString lockFilePath()
{
    const QString folder = lockFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(lockName);
}

Decision check(const QString &lockPath, const InstanceProbe &probe)
{
    if (lockPath.isEmpty())
        return Decision::Run;
    if (PlainFile::isLink(lockPath)) {
        // Never written through: the link goes and the lock is made anew in its place.
        std::error_code ignored;
        std::filesystem::remove(QFileInfo(lockPath).filesystemFilePath(), ignored);
    }
    const QFileInfo info(lockPath);
    if (info.exists()) {
        const qint64 ageUs =
            info.lastModified().msecsTo(QDateTime::currentDateTime()) * qint64(1000);
        // Whole seconds, rounded down: 9500 ms gives 9 and refuses, 10000 ms gives 10 and goes on
        // to the pid. This comes first, so a restart within 10 s is refused even if the earlier
        // process has ended.
        if (ageUs / 1000000 < 10)
            return Decision::Exit;
        const qint64 pid = pidInLock(lockPath);
        // The system may have given this process the number left in an old lock; that is no other
        // instance.
        if (pid > 0 && pid != QCoreApplication::applicationPid() && probe && probe(pid))
            return Decision::Exit;
    }
    QFile file(lockPath);
    // Writing also renews the modification time, which starts the next 10 s window.
    if (PlainFile::open(file, QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QByteArray content =
            "pid=" + QByteArray::number(QCoreApplication::applicationPid()) +
            "\nts=" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        file.write(content);
    }
    return Decision::Run;
}

} // namespace SingleInstance
