// The single-instance lock: zoln_single.lock in the temporary folder. A start is refused within
// 10 s of another start, and while the process named in the lock is still a running instance of
// this program: two instances would run two order engines over the same stores.
#pragma once

#include <QString>

#include <functional>

namespace SingleInstance {

enum class Decision { Run, Exit };

// Whether `pid` is a running process of this same program.
using InstanceProbe = std::function<bool(qint64 pid)>;
bool isInstanceOfThisProgram(qint64 pid);

QString lockFilePath();

// Decides, and on Run writes "pid=<pid>\nts=<epoch ms>" into the lock file. Failures to read or
// write the file never refuse the start.
Decision check(const QString &lockPath = lockFilePath(),
               const InstanceProbe &probe = isInstanceOfThisProgram);

} // namespace SingleInstance
