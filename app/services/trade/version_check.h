// Which desktop version the service calls current, and whether it is newer than this build. The
// start-up check and the about dialog share the request and the rule; the answer never fails.
#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

struct VersionCheckResult {
    QString latestVersion;
    QString downloadUrl;
    QString releaseNotes;
    // The installer's SHA-256 digest in hex, as the service announces it; "" when it gave none,
    // and then no download can be verified.
    QString installerSha256;
    bool isNewer = false;

    bool operator==(const VersionCheckResult &) const = default;
};

namespace VersionCheck {

// The built-in application version, "0.19.76".
QString currentVersion();

// The first three dot-separated whole numbers decide; a field that is no number counts 0.
bool isNewerVersion(const QString &candidate, const QString &current = currentVersion());

// The result of one answer of the version route: the empty result for anything but a 200 with a
// JSON object that reports success and a version record.
VersionCheckResult fromReply(int status, const QByteArray &body);

// GET <API host>/api/v1/app/version?platform=desktop with a 10 s connection limit.
QCoro::Task<VersionCheckResult> check();

} // namespace VersionCheck
