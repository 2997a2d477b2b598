/*
 * Each path is worked out afresh from the environment, so a changed APPDATA counts from the next
 * call and no state is kept. The path functions only compose names; folders come into being
 * through the two ensure functions alone.
 */
#include "base/storage_paths.h"

#include "base/plain_file.h"

#include <QDir>
#include <QFileInfo>

namespace StoragePaths {

namespace {
const QString kZoln = QStringLiteral("ZOLN");

QString environment(const char *name)
{
    return qEnvironmentVariable(name);
}
} // namespace

QString appDataZoln()
{
    const QString appData = environment("APPDATA");
    if (appData.isEmpty())
        return {};
    return QDir(appData).filePath(kZoln);
}

QString folder(Fallback fallback)
{
    const QString primary = appDataZoln();
    if (!primary.isEmpty())
        return primary;
    switch (fallback) {
    case Fallback::WorkingDirZoln:
        return QDir::current().filePath(kZoln);
    case Fallback::HomeZoln: {
        const QString home = environment("HOME");
        return home.isEmpty() ? QDir::current().filePath(kZoln) : QDir(home).filePath(kZoln);
    }
    case Fallback::DotPimo:
        return QDir::current().filePath(QStringLiteral(".pimo"));
    }
    // The three enumerators all return above; this answers a value cast from outside them.
    return QDir::current().filePath(kZoln);
}

QString file(Fallback fallback, const QString &name)
{
    return QDir(folder(fallback)).filePath(name);
}

QString fileOrDotFile(const QString &name, const QString &dotFileName)
{
    const QString primary = appDataZoln();
    if (!primary.isEmpty())
        return QDir(primary).filePath(name);
    return QDir::current().filePath(dotFileName);
}

bool ensureParentFolder(const QString &filePath)
{
    return QDir().mkpath(QFileInfo(filePath).absolutePath());
}

bool ensureProfileFolder(const QString &path)
{
    // The link has to go first: mkpath takes a link to an existing directory for the folder and
    // answers true. The second check refuses a link that appeared in between.
    if (!PlainFile::keepLinkAside(path))
        return false;
    return QDir().mkpath(path) && !PlainFile::isLink(path);
}

} // namespace StoragePaths
