// Whether a downloaded installer may be started: on Windows its Authenticode signature must be
// valid; elsewhere its SHA-256 digest must equal the one the version information supplies.
#pragma once

#include <QString>

namespace InstallerIntegrity {

// Empty when the file may be started; otherwise the localisation key of the reason.
// `sha256Hex` is the expected digest in hexadecimal (letter case ignored), empty when none was
// supplied. On Windows a supplied digest is checked as well as the signature.
QString verify(const QString &path, const QString &sha256Hex);

// The file's SHA-256 digest in lower-case hexadecimal; empty when it cannot be read.
QString sha256Of(const QString &path);

} // namespace InstallerIntegrity
