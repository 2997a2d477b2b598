// Whether a downloaded installer may be started: its SHA-256 digest must equal the one the version
// information supplies; on Windows its Authenticode signature must be valid as well, and without
// a digest it must be the expected publisher's (ServiceAddresses::installerPublisher). The checks
// read the whole file: callers run them off the UI thread.
#pragma once

#include <QString>

namespace InstallerIntegrity {

// Empty when the file may be started; otherwise the localisation key of the reason.
// `sha256Hex` is the expected digest in hexadecimal (letter case ignored), empty when none was
// supplied.
QString verify(const QString &path, const QString &sha256Hex);

// The file's SHA-256 digest in lower-case hexadecimal; empty when it cannot be read.
QString sha256Of(const QString &path);

// Rules, apart for tests
struct Signature {
    bool valid = false;
    QString publisher;
};
// Empty when a file signed so may be started: any valid signature beside a matching digest, and
// only the expected publisher's without one (an empty expectation trusts no signer).
QString signatureRefusal(const Signature &signature, bool digestSupplied,
                         const QString &expectedPublisher);

} // namespace InstallerIntegrity
