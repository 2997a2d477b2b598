/*
 * Loads and saves whole JSON stores and remembers which ones must not be overwritten. read() and
 * writeWhole() both move a link aside before they open the path; a file or link that cannot be
 * moved goes into heldInPlace(), and from then on writeWhole() refuses that path. A caller that
 * gets Damaged has to call setAside() before it saves again, since the next write would otherwise
 * replace the file. Failed saves and moves reach the user through StoreAlerts, while the caller
 * gets a status or an error text.
 */
#include "base/json_file.h"

#include "base/diagnostics.h"
#include "base/plain_file.h"
#include "base/storage_paths.h"
#include "base/store_alerts.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace JsonFile {

namespace {

using StoreAlerts::Alert;

// Files that could not be read whole nor moved aside: saving over them would lose what they hold.
QSet<QString> &heldInPlace()
{
    // Lives until the process ends and nothing removes an entry, so a held path stays refused even
    // if the file is later repaired.
    static QSet<QString> paths;
    return paths;
}

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

void debug(const QString &text)
{
    Diagnostics::debugLine(QStringLiteral("Store"), text);
}

void alertUser(Alert::Kind kind, const QString &path, const QString &keptAt)
{
    Alert alert;
    alert.kind = kind;
    alert.path = path;
    alert.keptAt = keptAt;
    StoreAlerts::report(alert);
}

void holdInPlace(const QString &path)
{
    debug(QStringLiteral("could not keep %1 aside").arg(path));
    // A path already in the set has been reported, so repeated attempts raise one alert only.
    if (heldInPlace().contains(path))
        return;
    heldInPlace().insert(path);
    alertUser(Alert::Kind::LeftInPlace, path, path);
}

// True when no link stands at `path` any more.
bool keepLinkAside(const QString &path)
{
    if (PlainFile::keepLinkAside(path))
        return true;
    holdInPlace(path);
    return false;
}

ReadResult failed(ReadResult::Status status, const QString &error)
{
    ReadResult result;
    result.status = status;
    result.error = error;
    return result;
}

ReadResult tooLarge(const QString &path)
{
    return failed(ReadResult::Status::Damaged, QStringLiteral("%1 is larger than %2 MB")
                                                   .arg(nameOf(path))
                                                   .arg(maxStoreBytes / (1024 * 1024)));
}

bool writeWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    // Checked first, so that a save neither moves nor replaces a held file.
    if (heldInPlace().contains(path)) {
        *error = QStringLiteral("%1 was not read whole and stays as it is").arg(nameOf(path));
        return false;
    }
    if (!StoragePaths::ensureParentFolder(path)) {
        *error = QStringLiteral("cannot create folder for %1").arg(path);
        return false;
    }
    // QSaveFile would resolve a link and replace its target, so the link has to be gone before.
    if (!keepLinkAside(path)) {
        *error = QStringLiteral("%1 is a link; it is not followed").arg(nameOf(path));
        return false;
    }
    QSaveFile file(path);
    // Unbuffered, so that the count each write answers is what reached the file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    const qint64 written = file.write(bytes);
    // If 600 of 1000 bytes are taken, the error names both counts; a write that answers -1 without
    // an error code is shown as 0.
    if (written != bytes.size()) {
        // A full disk or a size limit takes part of the text without an error: never commit it.
        *error = file.error() != QFileDevice::NoError && written < 0
                     ? file.errorString()
                     : QStringLiteral("the disk took %1 of %2 bytes")
                           .arg(qMax(written, qint64(0)))
                           .arg(bytes.size());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

ReadResult read(const QString &path)
{
    if (!keepLinkAside(path))
        return failed(ReadResult::Status::Unreadable,
                      QStringLiteral("%1 is a link; it is not followed").arg(nameOf(path)));
    QFile file(path);
    if (!file.exists())
        return {};
    QString error;
    if (!PlainFile::open(file, QIODevice::ReadOnly, &error))
        return failed(ReadResult::Status::Unreadable, error);
    // Checked before readAll(); a file of exactly maxStoreBytes still passes.
    if (file.size() > maxStoreBytes)
        return tooLarge(path);
    ReadResult result;
    result.value = JsonText::parse(file.readAll(), &error);
    if (result.value.is_discarded())
        return failed(ReadResult::Status::Damaged, error);
    result.status = ReadResult::Status::Ok;
    return result;
}

bool write(const QString &path, const Json &value, int indent, QString *error)
{
    QString why;
    const bool saved = writeWhole(path, JsonText::dump(value, indent), &why);
    // A held path raises no saveFailed alert, because holdInPlace() has already told the user.
    if (saved)
        StoreAlerts::saveSucceeded(path);
    else if (!heldInPlace().contains(path))
        StoreAlerts::saveFailed(path, why);
    if (error)
        *error = why;
    return saved;
}

QString setAside(const QString &path, Tell tell)
{
    // exists() follows links and is false for one that leads nowhere, hence the second test.
    if (!QFileInfo::exists(path) && !PlainFile::isLink(path))
        return {};
    const QString bad = PlainFile::moveAside(path);
    if (bad.isEmpty()) {
        holdInPlace(path);
        return {};
    }
    debug(QStringLiteral("kept unreadable %1 as %2").arg(nameOf(path), nameOf(bad)));
    if (tell == Tell::User)
        alertUser(Alert::Kind::KeptAside, path, bad);
    return bad;
}

} // namespace JsonFile
