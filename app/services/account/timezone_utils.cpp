/*
 * Keeps the user's time zone and converts service timestamps into it. The zone lives in one
 * process-wide State, is loaded from a JSON file by the first getTimezone() unless set before, and
 * is changed through setTimezone(), which updates memory, tells the notifier and then merges the
 * zone into the file. syncFromServer() feeds a known zone from the service into setTimezone(),
 * while syncToServer() only sends one. The formatting functions read the zone in memory and do not
 * load the file themselves.
 */
#include "services/account/timezone_utils.h"

#include "services/account/zone_table.h"

#include "base/json_fields.h"
#include "base/json_file.h"
#include "base/storage_paths.h"
#include "services/desktop/settings_service.h"
#include "services/trade/api_host_request.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

struct State {
    // None until a zone has been loaded or set; offsetHours() then falls back to defaultZone.
    std::optional<QString> current;
    QString zoneFile;
};

State &state()
{
    static State instance;
    return instance;
}

QString resolvedZoneFile()
{
    State &s = state();
    // The path is worked out once and kept, so later calls use the same file until
    // resetForTests().
    if (s.zoneFile.isEmpty()) {
        s.zoneFile = TimezoneUtils::zoneFilePath();
        StoragePaths::ensureParentFolder(s.zoneFile);
    }
    return s.zoneFile;
}

void makeCurrent(const QString &zone)
{
    // Stored before the notifier fires, so a slot that reacts by calling offsetHours() already
    // gets the new zone.
    state().current = zone;
    TimezoneUtils::timezoneNotifier().setValue(zone);
}

std::optional<QString> zoneFromFile(const QString &path)
{
    const JsonFile::ReadResult read = JsonFile::read(path);
    if (!read.ok() || !read.value.is_object())
        return std::nullopt;
    const auto it = read.value.find("user_timezone");
    if (it == read.value.end() || !it->is_string())
        return std::nullopt;
    return JsonText::fromStd(it->get<std::string>());
}

// The settings store keeps the whole file in memory; when it shares the zone file it must see the
// new zone, or its next save would write the old one back. It takes the zone without reading the
// file again.
void refreshSettingsStore(const QString &zoneFile, const QString &zone)
{
    SettingsService &settings = SettingsService::instance();
    // Absolute paths are compared so that a relative and an absolute spelling of the same file
    // still match.
    if (QFileInfo(settings.filePath()).absoluteFilePath() == QFileInfo(zoneFile).absoluteFilePath())
        settings.keepWritten("user_timezone", JsonText::toStd(zone));
}

HttpClient zoneClient()
{
    using namespace std::chrono_literals;
    return HttpClient(HttpLimits{10s, 30s, 20s});
}

QString zonePath(qint64 userId)
{
    return ApiHostRequest::userPath(userId) + QStringLiteral("/timezone");
}

// The known zone of a 200 answer {"data": {"timezone": name}}; none for anything else.
std::optional<QString> serverZone(const HttpReply &reply)
{
    if (!reply.received() || reply.status != 200)
        return std::nullopt;
    try {
        const std::optional<Json> data = JsonFields::object(JsonText::parse(reply.body), "data");
        if (!data)
            return std::nullopt;
        const std::optional<QString> zone = JsonFields::text(*data, "timezone");
        // A name the zone table lacks counts as no answer, so the current zone stays in place.
        if (zone && TimezoneUtils::isKnown(*zone))
            return zone;
    } catch (const JsonFieldError &) {
    }
    return std::nullopt;
}

// Kept out of the coroutine: GCC 12 mishandles the temporaries of a conditional in a coroutine
// body.
QString resolveZone()
{
    // A missing file or an unknown name gives the default, which becomes current but is not
    // written to the file.
    const std::optional<QString> stored = zoneFromFile(resolvedZoneFile());
    const QString zone =
        stored && TimezoneUtils::isKnown(*stored) ? *stored : TimezoneUtils::defaultZone;
    makeCurrent(zone);
    return zone;
}

} // namespace

const QString TimezoneUtils::defaultZone = QStringLiteral("Asia/Shanghai");

void TimezoneNotifier::setValue(const QString &zone)
{
    // Setting the same zone again emits nothing, so listeners hear of real changes only.
    if (_value == zone)
        return;
    _value = zone;
    emit changed(zone);
}

QStringList TimezoneUtils::allTimezones()
{
    QStringList names;
    for (const ZoneTable::Zone &zone : ZoneTable::zones())
        names << QString::fromLatin1(zone.name);
    return names;
}

bool TimezoneUtils::isKnown(const QString &zone)
{
    return ZoneTable::find(zone) != nullptr;
}

QString TimezoneUtils::label(const QString &zone)
{
    const ZoneTable::Zone *found = ZoneTable::find(zone);
    // An unknown zone is shown under its own name.
    return found ? QString::fromUtf8(found->label) : zone;
}

int TimezoneUtils::offsetHours(const QString &zone)
{
    return ZoneTable::offsetHours(zone);
}

int TimezoneUtils::offsetHours()
{
    return offsetHours(state().current.value_or(defaultZone));
}

QCoro::Task<QString> TimezoneUtils::getTimezone()
{
    // A copy first: GCC 12 moves out of the kept zone when it is returned directly.
    const QString zone = state().current ? *state().current : resolveZone();
    co_return zone;
}

QCoro::Task<> TimezoneUtils::setTimezone(QString zone)
{
    if (!isKnown(zone))
        co_return;
    // Comes before the file work, so the zone holds for this run even when the file cannot be
    // read, merged or written.
    makeCurrent(zone);

    const QString path = resolvedZoneFile();
    // A missing file starts from an empty object; otherwise the other settings in the file are
    // carried over and only user_timezone is replaced.
    Json merged = Json::object();
    const JsonFile::ReadResult read = JsonFile::read(path);
    if (read.status != JsonFile::ReadResult::Status::Missing) {
        // A file we cannot merge into is left as it is rather than replaced.
        if (!read.ok() || !read.value.is_object())
            co_return;
        merged = read.value;
    }
    merged["user_timezone"] = JsonText::toStd(zone);
    // The settings store learns the zone only after a successful write, so its copy does not run
    // ahead of the file.
    if (JsonFile::write(path, merged))
        refreshSettingsStore(path, zone);
}

// Brings the text into ISO form and reads it as UTC when it names no offset. "2024-05-01
// 08:30:00-0500" becomes "2024-05-01T08:30:00-05:00" and gives 13:30:00 UTC; without "-0500" it
// would give 08:30:00 UTC. Empty or unreadable text gives none.
std::optional<QDateTime> TimezoneUtils::parseUtc(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QString value = text.trimmed();
    if (!value.contains(QLatin1Char('T')) && value.contains(QLatin1Char(' ')))
        value.replace(value.indexOf(QLatin1Char(' ')), 1, QLatin1Char('T'));
    static const QRegularExpression offset(QStringLiteral("[+-]\\d{2}:?\\d{2}$"));
    // Has to run before the colon is inserted: text that ends in an offset must not get a Z as
    // well.
    if (!value.endsWith(QLatin1Char('Z')) && !offset.match(value).hasMatch())
        value += QLatin1Char('Z');
    // Qt's ISO reader wants "+hh:mm"; "-0500" is the same offset.
    static const QRegularExpression bareOffset(QStringLiteral("([+-]\\d{2})(\\d{2})$"));
    value.replace(bareOffset, QStringLiteral("\\1:\\2"));
    const QDateTime parsed = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

std::optional<QDateTime> TimezoneUtils::toUserTime(const QString &text)
{
    const std::optional<QDateTime> utc = parseUtc(text);
    if (!utc)
        return std::nullopt;
    // The offset is in whole hours: with 8, the shift is 28800 seconds and 20:30:00 UTC becomes
    // 04:30:00 on the next day.
    return utc->toOffsetFromUtc(offsetHours() * 3600);
}

QString TimezoneUtils::formatTimeWithSeconds(const QString &text)
{
    const std::optional<QDateTime> local = toUserTime(text);
    // Text that cannot be parsed is returned unchanged, so callers may get something other than
    // HH:mm:ss.
    if (!local)
        return text;
    return local->time().toString(QStringLiteral("HH:mm:ss"));
}

TimezoneNotifier &TimezoneUtils::timezoneNotifier()
{
    static TimezoneNotifier notifier;
    return notifier;
}

QString TimezoneUtils::zoneFilePath()
{
    return StoragePaths::file(StoragePaths::Fallback::DotPimo, QStringLiteral("settings.json"));
}

void TimezoneUtils::resetForTests()
{
    state() = State();
    // Listeners get changed() if the notifier held another zone; the next getTimezone() reads the
    // file again.
    timezoneNotifier().setValue(defaultZone);
}

// Takes the token by value because the coroutine outlives the call. A failed request or an
// unusable answer leaves both memory and file untouched, and an accepted zone is saved through
// setTimezone() without being sent back.
QCoro::Task<> TimezoneUtils::syncFromServer(qint64 userId, QString token)
{
    HttpRequest request = ApiHostRequest::make("GET", zonePath(userId), token);
    const HttpClient client = zoneClient();
    const HttpReply reply = co_await client.send(std::move(request));
    const std::optional<QString> zone = serverZone(reply);
    if (zone)
        co_await setTimezone(*zone);
}

QCoro::Task<> TimezoneUtils::syncToServer(qint64 userId, QString token, QString zone)
{
    // The answer and every failure are ignored: the zone of this run is already set.
    HttpRequest request = ApiHostRequest::make("PUT", zonePath(userId), token,
                                               Json{{"timezone", JsonText::toStd(zone)}});
    const HttpClient client = zoneClient();
    // Awaited so that the client, a local of this coroutine, lives until the request has ended.
    co_await client.send(std::move(request));
}
