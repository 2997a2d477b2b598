/*
 * Opens a path only when it is a regular file, and moves links out of the way. The POSIX open()
 * lets the kernel refuse a link, then examines the descriptor it got, and only after that empties
 * the file and hands the descriptor to QFile; the Windows one looks at the path first and opens
 * afterwards. keepLinkAside() combines isLink() and moveAside() and reports what it moved, so it
 * belongs before an open of a path that may hold a link.
 */
#include "base/plain_file.h"

#include "base/diagnostics.h"
#include "base/store_alerts.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace PlainFile {

namespace {

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

QString linkRefused(const QString &path)
{
    return QStringLiteral("%1 is a link; it is not followed").arg(QFileInfo(path).fileName());
}

QString notRegular(const QString &path)
{
    return QStringLiteral("%1 is not a regular file").arg(QFileInfo(path).fileName());
}

#ifndef Q_OS_WIN
// O_TRUNC is not among the flags: the file is emptied only after the check that it is regular.
// ReadWrite gives O_RDWR with O_CREAT, Append alone O_WRONLY with O_CREAT and O_APPEND.
int openFlags(QIODevice::OpenMode mode)
{
    const bool writes = mode & (QIODevice::WriteOnly | QIODevice::Append);
    const bool reads = mode & QIODevice::ReadOnly;
    // Not blocking, so that a pipe in a file's place cannot hold the start up before the check.
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    flags |= reads && writes ? O_RDWR : (writes ? O_WRONLY : O_RDONLY);
    if (writes)
        flags |= O_CREAT;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    return flags;
}
#endif

} // namespace

bool isLink(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() || info.isJunction();
}

#ifdef Q_OS_WIN
bool open(QFile &file, QIODevice::OpenMode mode, QString *error)
{
    const QString path = file.fileName();
    if (isLink(path))
        return fail(error, linkRefused(path));
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return fail(error, notRegular(path));
    if (!file.open(mode))
        return fail(error, file.errorString());
    return true;
}
#else
bool open(QFile &file, QIODevice::OpenMode mode, QString *error)
{
    const QString path = file.fileName();
    const int fd = ::open(QFile::encodeName(path).constData(), openFlags(mode), 0666);
    if (fd < 0)
        return fail(error, errno == ELOOP ? linkRefused(path) : qt_error_string(errno));
    // Asks the open descriptor, not the path, so the entry examined is the one that was opened; a
    // folder opened for reading is refused here.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return fail(error, notRegular(path));
    }
    // O_NONBLOCK served the open only and is taken off; the other status flags, O_APPEND among
    // them, stay.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1 ||
        ((mode & QIODevice::Truncate) && ::ftruncate(fd, 0) != 0)) {
        // Taken before close(), which may change errno.
        const QString why = qt_error_string(errno);
        ::close(fd);
        return fail(error, why);
    }
    // QFile owns the descriptor once this succeeds; until then each failure path closes it.
    if (!file.open(fd, mode & ~QIODevice::Truncate, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(error, file.errorString());
    }
    return true;
}
#endif

QString moveAside(const QString &path)
{
    const QString bad = path + QStringLiteral(".bad");
    std::error_code failure;
    // Renames the entry itself: a link is moved, never what it points at. An older copy is
    // replaced in the same step.
    std::filesystem::rename(QFileInfo(path).filesystemFilePath(),
                            QFileInfo(bad).filesystemFilePath(), failure);
    return failure ? QString() : bad;
}

bool keepLinkAside(const QString &path)
{
    if (!isLink(path))
        return true;
    const QString moved = moveAside(path);
    // The link is still there, so the caller must not go on to the path.
    if (moved.isEmpty())
        return false;
    Diagnostics::debugLine(QStringLiteral("Store"),
                           QStringLiteral("kept the link %1 as %2, not followed")
                               .arg(QFileInfo(path).fileName(), QFileInfo(moved).fileName()));
    StoreAlerts::Alert alert;
    alert.kind = StoreAlerts::Alert::Kind::LinkKeptAside;
    alert.path = path;
    alert.keptAt = moved;
    StoreAlerts::report(alert);
    return true;
}

} // namespace PlainFile
