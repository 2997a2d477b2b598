#include "base/json_file.h"

#include "base/diagnostics.h"
#include "base/storage_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace JsonFile {

namespace {

ReadResult tooLarge(const QString &path)
{
    ReadResult result;
    result.status = ReadResult::Status::Damaged;
    result.error = QStringLiteral("%1 is larger than %2 MB")
                       .arg(QFileInfo(path).fileName())
                       .arg(maxStoreBytes / (1024 * 1024));
    return result;
}

} // namespace

ReadResult read(const QString &path)
{
    ReadResult result;
    QFile file(path);
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = ReadResult::Status::Unreadable;
        result.error = file.errorString();
        return result;
    }
    if (file.size() > maxStoreBytes)
        return tooLarge(path);
    const QByteArray bytes = file.readAll();
    QString error;
    result.value = JsonText::parse(bytes, &error);
    if (result.value.is_discarded()) {
        result.status = ReadResult::Status::Damaged;
        result.error = error;
        result.value = Json();
        return result;
    }
    result.status = ReadResult::Status::Ok;
    return result;
}

bool write(const QString &path, const Json &value, int indent, QString *error)
{
    if (!StoragePaths::ensureParentFolder(path)) {
        if (error)
            *error = QStringLiteral("cannot create folder for %1").arg(path);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write(JsonText::dump(value, indent));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString setAside(const QString &path)
{
    const QString bad = path + QStringLiteral(".bad");
    QFile::remove(bad);
    if (!QFile::rename(path, bad)) {
        Diagnostics::debugLine(QStringLiteral("Store"),
                               QStringLiteral("could not keep %1 aside").arg(path));
        return {};
    }
    Diagnostics::debugLine(QStringLiteral("Store"),
                           QStringLiteral("kept unreadable %1 as %2")
                               .arg(QFileInfo(path).fileName(), QFileInfo(bad).fileName()));
    return bad;
}

} // namespace JsonFile
