/*
 * Sets environment variables, the working directory and small files up for a test, and puts the
 * environment and directory back from destructors, so nesting order decides what is restored.
 */
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ScopedEnv::ScopedEnv(const char *name, const QString &value) : _name(name)
{
    // An unset and an empty variable both read as an empty array, so this flag tells them apart on
    // restore.
    _had = qEnvironmentVariableIsSet(name);
    _old = qgetenv(name);
    if (value.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, value.toLocal8Bit());
}

ScopedEnv::~ScopedEnv()
{
    if (_had)
        qputenv(_name.constData(), _old);
    else
        qunsetenv(_name.constData());
}

// The folder member is declared before the variable's, so APPDATA is restored before the folder is
// removed.
TempAppData::TempAppData() : _env("APPDATA", _dir.path()) {}

TempWorkingDir::TempWorkingDir() : _noAppData("APPDATA", QString()), _oldCwd(QDir::currentPath())
{
    QDir::setCurrent(_dir.path());
}

TempWorkingDir::~TempWorkingDir()
{
    // This runs before the members are destroyed, so the process has left the folder when
    // QTemporaryDir removes it.
    QDir::setCurrent(_oldCwd);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
