// Files of the profile taken as themselves: a link planted in a file's place is never followed out
// of the folder, and a device or a pipe is never opened as a store or a log.
#pragma once

#include <QIODevice>
#include <QString>

class QFile;

namespace PlainFile {

// True when `path` itself is a symbolic link or a junction, also one that leads nowhere.
bool isLink(const QString &path);

// Opens `file` at its file name without following a link there (O_NOFOLLOW where the system has
// it, else after a look) and only when it is a regular file; WriteOnly and ReadWrite create a
// missing file, Truncate empties it once it is known to be one. False, with the reason, otherwise.
bool open(QFile &file, QIODevice::OpenMode mode, QString *error = nullptr);

// Renames `path` itself (a link stays the link) to "<path>.bad", replacing an older one. Answers
// the new path, empty on failure.
QString moveAside(const QString &path);

// When `path` itself is a link, moves it aside with moveAside() and tells the user. True when no
// link stands at `path` any more.
bool keepLinkAside(const QString &path);

} // namespace PlainFile
