// The single-instance lock: zoln_single.lock in a folder of the user's own (the runtime folder, else
// "zoln-<uid>" made with mode 0700 in the temporary folder; on Windows the user's temporary folder).
// A start is refused within 10 s of another start, and while the process named in the lock is
// still a running instance of this program: two instances would run two order engines over the
// same stores. A link in the lock's place is never followed.
#pragma once

#include <QString>

#include <functional>

namespace SingleInstance {

enum class Decision { Run, Exit };

// Whether `pid` is a running process of this same program.
using InstanceProbe = std::function<bool(qint64 pid)>;
bool isInstanceOfThisProgram(qint64 pid);

// Empty when no folder of the user's own can be had: the start then goes on without a lock.
QString lockFilePath();

// Decides, and on Run writes "pid=<pid>\nts=<epoch ms>" into the lock file. Failures to read or
// write the file never refuse the start; an empty path is never refused.
Decision check(const QString &lockPath = lockFilePath(),
               const InstanceProbe &probe = isInstanceOfThisProgram);

} // namespace SingleInstance
