// Scoped environment for tests: a fresh APPDATA (or none) and a fresh working directory, restored
// when the scope ends.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class ScopedEnv {
public:
    ScopedEnv(const char *name, const QString &value); // empty value: unset
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    QByteArray _name;
    QByteArray _old;
    bool _had = false;
};

// APPDATA points at a new empty folder; zolnDir() is its ZOLN folder.
class TempAppData {
public:
    TempAppData();
    QString path() const { return _dir.path(); }
    QString zolnDir() const { return _dir.path() + QStringLiteral("/ZOLN"); }
    QString zolnFile(const QString &name) const { return zolnDir() + QLatin1Char('/') + name; }

private:
    QTemporaryDir _dir;
    ScopedEnv _env;
};

// No APPDATA, and the working directory is a new empty folder.
class TempWorkingDir {
public:
    TempWorkingDir();
    ~TempWorkingDir();
    QString path() const { return _dir.path(); }
    QString file(const QString &name) const { return _dir.path() + QLatin1Char('/') + name; }

private:
    QTemporaryDir _dir;
    ScopedEnv _noAppData;
    QString _oldCwd;
};

// Writes bytes to a file, creating its folder.
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
