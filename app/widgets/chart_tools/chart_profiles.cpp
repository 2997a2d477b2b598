/*
 * Maps profile names to files, lists the names a folder holds, and moves workspaces between Json
 * values and disk. write and read take a finished path, so a caller builds it with fileOf first;
 * the empty path of an empty name comes back from write as NoName. Outcomes are returned as
 * values: a Failure pairs the kind that picks the user's text with a detail for the log.
 */
#include "widgets/chart_tools/chart_profiles.h"

#include "base/json_file.h"
#include "base/plain_file.h"
#include "base/safe_file_name.h"
#include "base/storage_paths.h"
#include "widgets/chart/chart_workspace.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace ChartProfiles {

namespace {
// fileOf appends this and listNames cuts it off, so the two agree only while they share it.
const QString kSuffix = QStringLiteral(".json");
}

QString profilesDir()
{
    return StoragePaths::file(StoragePaths::Fallback::HomeZoln, QStringLiteral("chart_profiles"));
}

QString fileOf(const QString &dir, const QString &name)
{
    if (name.isEmpty())
        return {};
    // The list is read back from file names, so a name that SafeFileName::of alters is listed in
    // its altered form.
    return QDir(dir).filePath(SafeFileName::of(name) + kSuffix);
}

QStringList listNames(const QString &dir)
{
    const QDir folder(dir);
    // A link in the folder's place is kept aside before it could be listed.
    if (!PlainFile::keepLinkAside(dir) || !folder.exists())
        return {};
    QStringList names;
    // Hidden is asked for as well, so that on Unix a profile whose name starts with a dot is still
    // listed.
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | QDir::Hidden)) {
        if (entry.fileName().endsWith(kSuffix, Qt::CaseSensitive))
            names.append(entry.fileName().chopped(kSuffix.size()));
    }
    std::sort(names.begin(), names.end()); // by UTF-16 code units: upper case first
    return names;
}

QString Failure::textKey() const
{
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::NoName:
        return QStringLiteral("profiles_error_no_name");
    case Kind::NoChart:
        return QStringLiteral("profiles_error_no_chart");
    case Kind::Write:
        return QStringLiteral("profiles_error_write");
    case Kind::Missing:
        return QStringLiteral("profiles_error_missing");
    case Kind::Unreadable:
        return QStringLiteral("profiles_error_unreadable");
    case Kind::Damaged:
        return QStringLiteral("profiles_error_damaged");
    case Kind::NotProfile:
        return QStringLiteral("profiles_error_not_profile");
    case Kind::WrongValue:
        return QStringLiteral("profiles_error_wrong_value");
    }
    return {};
}

Failure write(const QString &path, Json workspace, const QString &name, const QDateTime &now)
{
    if (path.isEmpty())
        return {Failure::Kind::NoName, QStringLiteral("no name")};
    // A null or non-object workspace stops here, before the disk is touched.
    if (!workspace.is_object())
        return {Failure::Kind::NoChart, QStringLiteral("no chart to save")};
    // The workspace came by value, so these two keys do not reach the caller's object; keys of the
    // same name are replaced.
    workspace["profileName"] = JsonText::toStd(name);
    workspace["savedAt"] = JsonText::toStd(ChartWorkspace::savedAtText(now));
    const QString folder = QFileInfo(path).path();
    if (!StoragePaths::ensureProfileFolder(folder))
        return {Failure::Kind::Write, QStringLiteral("the folder %1 cannot be made").arg(folder)};
    QString error;
    if (!JsonFile::write(path, workspace, 2, &error))
        return {Failure::Kind::Write, error};
    return {};
}

ReadResult read(const QString &path)
{
    const JsonFile::ReadResult read = JsonFile::read(path);
    switch (read.status) {
    case JsonFile::ReadResult::Status::Missing:
        return {std::nullopt,
                {Failure::Kind::Missing, QStringLiteral("the profile file is missing")}};
    case JsonFile::ReadResult::Status::Unreadable:
        return {std::nullopt, {Failure::Kind::Unreadable, read.error}};
    case JsonFile::ReadResult::Status::Damaged:
        return {std::nullopt, {Failure::Kind::Damaged, read.error}};
    case JsonFile::ReadResult::Status::Ok:
        break;
    }
    // Valid JSON such as a list or a number ends here; the object's contents are not checked at
    // this point.
    if (!read.value.is_object())
        return {std::nullopt,
                {Failure::Kind::NotProfile, QStringLiteral("the profile does not hold an object")}};
    return {read.value, {}};
}

} // namespace ChartProfiles
