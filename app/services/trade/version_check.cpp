/*
 * Asks the service for its version record and turns the answer into a result saying whether this
 * build is behind. `check` sends the request and hands status and body to `fromReply`, which reads
 * the members by type and lets `isNewerVersion` compare against the built-in version. Failures end
 * in the same empty result, so a caller cannot tell a lost connection from a refused answer.
 */
#include "services/trade/version_check.h"

#include "base/json.h"
#include "base/service_addresses.h"
#include "services/trade/http_client.h"

#include <QStringConverter>
#include <QStringList>

namespace {

// A text member; std::nullopt when it has another type, "" when absent or null.
std::optional<QString> textMember(const Json &record, const char *key)
{
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return QString();
    if (!it->is_string())
        return std::nullopt;
    return JsonText::fromStd(it->get<std::string>());
}

// The text "true" or the number 1 does not count, and an absent member is false.
bool isExactlyTrue(const Json &record, const char *key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

int field(const QStringList &fields, int index)
{
    // A missing field counts 0, so "1.2" equals "1.2.0".
    if (index >= fields.size())
        return 0;
    bool ok = false;
    const int value = fields.at(index).toInt(&ok);
    return ok ? value : 0;
}

} // namespace

QString VersionCheck::currentVersion()
{
    return QStringLiteral(ZOLN_APP_VERSION);
}

bool VersionCheck::isNewerVersion(const QString &candidate, const QString &current)
{
    const QStringList mine = current.split(QLatin1Char('.'));
    const QStringList theirs = candidate.split(QLatin1Char('.'));
    // The first differing field decides, compared as a number: "0.20.0" beats "0.19.76" because 20
    // > 19, while "0.9.0" does not, though text order would put it later. A fourth field is not
    // read.
    for (int i = 0; i < 3; ++i) {
        const int a = field(theirs, i);
        const int b = field(mine, i);
        if (a != b)
            return a > b;
    }
    return false;
}

VersionCheckResult VersionCheck::fromReply(int status, const QByteArray &body)
{
    if (status != 200)
        return {};
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    decoder.decode(body);
    if (decoder.hasError())
        return {};
    const Json reply = JsonText::parse(body);
    if (!reply.is_object() || !isExactlyTrue(reply, "success"))
        return {};
    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_object())
        return {};

    const auto latest = textMember(*data, "latest_version");
    const auto url = textMember(*data, "download_url");
    auto notes = textMember(*data, "release_notes");
    const auto digest = textMember(*data, "installer_sha256");
    const auto notesMember = data->find("release_notes");
    // `update_log` stands in only when `release_notes` is absent or null; an empty text is kept,
    // and a wrong type still fails the check below.
    if (notesMember == data->end() || notesMember->is_null())
        notes = textMember(*data, "update_log");
    // Absent members have become "" by now, so only a member of the wrong type discards the whole
    // answer.
    if (!latest || !url || !notes || !digest)
        return {};

    VersionCheckResult result;
    result.latestVersion = *latest;
    result.downloadUrl = *url;
    result.releaseNotes = *notes;
    result.installerSha256 = digest->trimmed().toLower();
    // Both sides must agree: with `has_update` true but "0.19.76" offered to a 0.19.76 build, this
    // stays false.
    result.isNewer = isExactlyTrue(*data, "has_update") && !result.latestVersion.isEmpty() &&
                     isNewerVersion(result.latestVersion);
    return result;
}

QCoro::Task<VersionCheckResult> VersionCheck::check()
{
    HttpRequest request;
    request.url =
        QUrl(ServiceAddresses::apiHost() + QStringLiteral("/api/v1/app/version?platform=desktop"));
    request.headers = {{"Accept", "application/json"}};
    HttpLimits limits;
    limits.connect = std::chrono::seconds(10);
    const HttpReply reply = co_await HttpClient(limits).send(std::move(request));
    // Every failure is silent: the pop-up just does not appear.
    if (!reply.received())
        co_return VersionCheckResult();
    co_return fromReply(reply.status, reply.body);
}
