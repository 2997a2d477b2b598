/*
 * Checks the user's timezone setting: the fixed zone table, the parsing and display of times, the
 * settings file that keeps the zone, and the exchange with the service. Once resolved, the zone is
 * kept for the whole process, so init() resets it before every test and data row. Tests that
 * resolve or set a zone first create a TempAppData or TempWorkingDir, then compare the zone, the
 * notifier and the file. The sync tests talk to one ServiceDouble started in initTestCase(), and
 * cleanup() takes back any fault they set on it.
 */
#include "base/json.h"
#include "double_session.h"
#include "services/account/timezone_utils.h"
#include "test_env.h"

#include <QCoroTask>
#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QSignalSpy>
#include <QTest>

namespace {
// Runs the event loop until the coroutine is done, so a test can compare the zone on the next
// line.
QString resolve()
{
    return QCoro::waitFor(TimezoneUtils::getTimezone());
}
// Waits for the coroutine to finish, because the tests look at the file and the notifier straight
// afterwards.
void set(const QString &zone)
{
    QCoro::waitFor(TimezoneUtils::setTimezone(zone));
}
Json readJson(const QString &path)
{
    return JsonText::parse(readFile(path));
}
} // namespace

class TestTimezoneUtils : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test also calls this before each data row. Without it the zone kept from one row would
    // answer for the next, and the file of that row would never be read.
    void init() { TimezoneUtils::resetForTests(); }
    // A fault left over from one row of syncFromServer() would also hit the next row, or the read
    // in syncToServerSendsTheZone().
    void cleanup() { QVERIFY(_double.clearFaults()); }

    void tableHasTheTwentyThreeZonesInOrder();
    void offsetAndLabel_data();
    void offsetAndLabel();
    void parseUtc_data();
    void parseUtc();
    void formatInZone_data();
    void formatInZone();
    void userTimeKeepsTheInstant();

    void resolvesFromTheZoneFile_data();
    void resolvesFromTheZoneFile();
    void fileIsReadOncePerProcess();
    void setMergesIntoTheFileAndNotifies();
    void setIgnoresUnknownZones();
    void setKeepsAFileItCannotMerge();
    void withoutAppDataTheZoneLivesInDotPimo();
    void syncFromServer_data();
    void syncFromServer();
    void syncToServerSendsTheZone();

private:
    ServiceDouble _double;
    // Login token obtained once from the double and used by the sync tests as the account's
    // credentials.
    QString _token;
};

void TestTimezoneUtils::initTestCase()
{
    QVERIFY(_double.start());
    _token = doubleToken(_double);
    QVERIFY(!_token.isEmpty());
}

void TestTimezoneUtils::tableHasTheTwentyThreeZonesInOrder()
{
    const QStringList zones = TimezoneUtils::allTimezones();
    QCOMPARE(zones.size(), 23);
    QCOMPARE(zones.first(), "Pacific/Honolulu");
    QCOMPARE(zones.indexOf("Asia/Shanghai"), 14);
    QCOMPARE(zones.last(), "UTC");
    // A set drops repeats, so an equal size proves that no zone is listed twice.
    QCOMPARE(QSet<QString>(zones.begin(), zones.end()).size(), 23);
}

void TestTimezoneUtils::offsetAndLabel_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("label");
    QTest::newRow("Honolulu") << "Pacific/Honolulu" << -10 << "UTC-10 火奴鲁鲁";
    // Offsets are whole hours: Kolkata is really at UTC+5:30, and the table leaves out the half
    // hour.
    QTest::newRow("Kolkata is whole hours") << "Asia/Kolkata" << 5 << "UTC+5 加尔各答";
    // +11 is Sydney's summer offset. The table has one fixed number per zone and does not follow
    // daylight saving.
    QTest::newRow("Sydney all year") << "Australia/Sydney" << 11 << "UTC+11 悉尼";
    QTest::newRow("Auckland") << "Pacific/Auckland" << 12 << "UTC+12 奥克兰";
    // The one row whose label has no city name after the offset.
    QTest::newRow("UTC") << "UTC" << 0 << "UTC+0";
    // A zone outside the table gets offset 8, the same as the default Asia/Shanghai, while its
    // label is just the name it was given. A caller cannot tell from the offset alone that the
    // zone was unknown.
    QTest::newRow("unknown zone") << "Europe/Berlin" << 8 << "Europe/Berlin";
    QTest::newRow("compared exactly") << "asia/tokyo" << 8 << "asia/tokyo";
}

void TestTimezoneUtils::offsetAndLabel()
{
    QFETCH(QString, zone);
    QFETCH(int, offset);
    QFETCH(QString, label);
    QCOMPARE(TimezoneUtils::offsetHours(zone), offset);
    QCOMPARE(TimezoneUtils::label(zone), label);
}

void TestTimezoneUtils::parseUtc_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("utc"); // empty: none
    QTest::newRow("blank separator is UTC") << "2024-05-01 12:00:00"
                                            << "2024-05-01T12:00:00Z";
    // 12:00 at +08:00 is 12 - 8 = 04:00 UTC.
    QTest::newRow("offset with colon") << "2024-05-01T12:00:00+08:00"
                                       << "2024-05-01T04:00:00Z";
    // A negative offset is added back: 10:00 + 5 hours = 15:00 UTC.
    QTest::newRow("offset without colon") << "2024-01-01T10:00:00-0500"
                                          << "2024-01-01T15:00:00Z";
    QTest::newRow("Z") << "2024-01-01T10:00:00Z"
                       << "2024-01-01T10:00:00Z";
    // Qt::ISODate prints no milliseconds, so this row shows that a fraction is accepted, not that
    // it is kept.
    QTest::newRow("milliseconds") << "2024-01-01T10:00:00.250Z"
                                  << "2024-01-01T10:00:00Z";
    QTest::newRow("blanks around") << "  2024-01-01T10:00:00  "
                                   << "2024-01-01T10:00:00Z";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("not a time") << "yesterday"
                                << "";
}

void TestTimezoneUtils::parseUtc()
{
    QFETCH(QString, text);
    QFETCH(QString, utc);
    const std::optional<QDateTime> parsed = TimezoneUtils::parseUtc(text);
    // An empty expected text stands for a parse that must return no value.
    QCOMPARE(parsed.has_value(), !utc.isEmpty());
    if (parsed) {
        // Comparing the instant alone would let a result in another offset pass; the returned
        // value has to be in UTC itself.
        QCOMPARE(parsed->timeSpec(), Qt::UTC);
        QCOMPARE(parsed->toString(Qt::ISODate), utc);
    }
}

void TestTimezoneUtils::formatInZone_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // 23:30:05 UTC plus 9 hours is 32:30:05, which is 08:30:05 on the next day.
    QTest::newRow("Tokyo next morning") << "Asia/Tokyo"
                                        << "2024-01-01 23:30:05"
                                        << "08:30:05";
    // 03:04:05 UTC minus 10 hours runs back past midnight to 17:04:05 on the day before.
    QTest::newRow("Honolulu day before") << "Pacific/Honolulu"
                                         << "2024-01-01T03:04:05Z"
                                         << "17:04:05";
    // An empty zone means that the test calls neither set() nor resolve(). Formatting must then
    // work with the default of +8 hours, so midnight shows as 08:00:00.
    QTest::newRow("default before resolving") << ""
                                              << "2024-01-01T00:00:00Z"
                                              << "08:00:00";
    QTest::newRow("unparsable unchanged") << "UTC"
                                          << "n/a"
                                          << "n/a";
    QTest::newRow("empty stays empty") << "UTC"
                                       << ""
                                       << "";
}

void TestTimezoneUtils::formatInZone()
{
    QFETCH(QString, zone);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    TempAppData appData;
    if (!zone.isEmpty())
        set(zone);
    QCOMPARE(TimezoneUtils::formatTimeWithSeconds(text), shown);
}

void TestTimezoneUtils::userTimeKeepsTheInstant()
{
    TempAppData appData;
    set("Asia/Tokyo");
    const auto local = TimezoneUtils::toUserTime("2024-01-01 23:30:05");
    QVERIFY(local);
    // The text has no offset and is read as UTC; nine hours later it is already 2 January in
    // Tokyo.
    QCOMPARE(local->date(), QDate(2024, 1, 2));
    QCOMPARE(local->time(), QTime(8, 30, 5));
    // QDateTime compares instants, not clock readings. Equality here proves that the time was
    // converted to the zone and not merely shifted by nine hours.
    QCOMPARE(*local, *TimezoneUtils::parseUtc("2024-01-01 23:30:05"));
    QVERIFY(!TimezoneUtils::toUserTime("garbage"));
}

void TestTimezoneUtils::resolvesFromTheZoneFile_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<QString>("zone");
    QTest::newRow("no file") << QByteArray() << "Asia/Shanghai";
    QTest::newRow("known zone") << QByteArray(R"({"user_timezone":"Asia/Seoul"})") << "Asia/Seoul";
    // Kathmandu is a real zone, but only names from the table are accepted, so the default
    // applies.
    QTest::newRow("zone not in table")
        << QByteArray(R"({"user_timezone":"Asia/Kathmandu"})") << "Asia/Shanghai";
    QTest::newRow("not text") << QByteArray(R"({"user_timezone":9})") << "Asia/Shanghai";
    QTest::newRow("no key") << QByteArray(R"({"theme":"dark"})") << "Asia/Shanghai";
    QTest::newRow("damaged file") << QByteArray("{\"user_timezone\":") << "Asia/Shanghai";
}

void TestTimezoneUtils::resolvesFromTheZoneFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, zone);
    TempAppData appData;
    if (!content.isEmpty())
        writeFile(appData.zolnFile("settings.json"), content);
    // Must exist before resolve(), because resolving is what makes the notifier fire.
    QSignalSpy notified(&TimezoneUtils::timezoneNotifier(), &TimezoneNotifier::changed);
    QCOMPARE(resolve(), zone);
    QCOMPARE(TimezoneUtils::timezoneNotifier().value(), zone);
    // The signal reports a change of value: Seoul gives one, while every row that falls back to
    // Asia/Shanghai gives none.
    QCOMPARE(notified.size(), zone == "Asia/Shanghai" ? 0 : 1); // the notifier starts there
    // The call without an argument uses the current zone, so it must agree with the call that
    // names it.
    QCOMPARE(TimezoneUtils::offsetHours(), TimezoneUtils::offsetHours(zone));
}

void TestTimezoneUtils::fileIsReadOncePerProcess()
{
    TempAppData appData;
    writeFile(appData.zolnFile("settings.json"), R"({"user_timezone":"Europe/Paris"})");
    QCOMPARE(resolve(), "Europe/Paris");
    // The second content is valid and different, so a repeated read would show as Asia/Dubai.
    writeFile(appData.zolnFile("settings.json"), R"({"user_timezone":"Asia/Dubai"})");
    QCOMPARE(resolve(), "Europe/Paris");
    QCOMPARE(resolve(), "Europe/Paris"); // answering the kept zone does not use it up
}

void TestTimezoneUtils::setMergesIntoTheFileAndNotifies()
{
    TempAppData appData;
    const QString file = appData.zolnFile("settings.json");
    // The zone sits between two other settings so that the comparison below can show both survive
    // a merge.
    writeFile(file, R"({"candleUpRed":true,"user_timezone":"Asia/Shanghai","co_daily_max":3})");
    QSignalSpy notified(&TimezoneUtils::timezoneNotifier(), &TimezoneNotifier::changed);

    set("Asia/Tokyo");
    QCOMPARE(notified.size(), 1);
    QCOMPARE(notified.first().first().toString(), "Asia/Tokyo");
    // Compared byte for byte: the other values, the order of the keys and the compact layout all
    // have to stay, with only the zone replaced.
    QCOMPARE(readFile(file),
             QByteArray(R"({"candleUpRed":true,"user_timezone":"Asia/Tokyo","co_daily_max":3})"));
    QCOMPARE(resolve(), "Asia/Tokyo");

    set("Asia/Tokyo"); // no change, no notification
    QCOMPARE(notified.size(), 1);
}

void TestTimezoneUtils::setIgnoresUnknownZones()
{
    TempAppData appData;
    set("Mars/Olympus");
    // A refused zone must leave no trace on disk, not even a new file that holds the default.
    QVERIFY(!QFile::exists(appData.zolnFile("settings.json")));
    QCOMPARE(resolve(), "Asia/Shanghai");
}

void TestTimezoneUtils::setKeepsAFileItCannotMerge()
{
    TempAppData appData;
    const QString file = appData.zolnFile("settings.json");
    // Valid JSON, but an array has no place for a key. Writing the zone would mean discarding what
    // is there, so the file must stay as it is.
    writeFile(file, "[1,2]");
    QSignalSpy notified(&TimezoneUtils::timezoneNotifier(), &TimezoneNotifier::changed);
    set("Europe/London");
    QCOMPARE(notified.size(), 1); // the zone is current even though the file was not written
    QCOMPARE(readFile(file), QByteArray("[1,2]"));
    // The default would give 8, so 0 proves that London is in use. Like the other zones it has one
    // fixed offset, without summer time.
    QCOMPARE(TimezoneUtils::offsetHours(), 0);
}

void TestTimezoneUtils::withoutAppDataTheZoneLivesInDotPimo()
{
    // No TempAppData in this test: the zone is then expected in .pimo under the working directory,
    // which is why a temporary one is used.
    TempWorkingDir workingDir;
    set("America/Chicago");
    QCOMPARE(readJson(workingDir.file(".pimo/settings.json"))["user_timezone"], "America/Chicago");
}

void TestTimezoneUtils::syncFromServer_data()
{
    QTest::addColumn<QString>("stored"); // the account's zone on the service
    QTest::addColumn<QString>("fault");  // empty: none
    QTest::addColumn<bool>("validToken");
    QTest::addColumn<QString>("zone");
    QTest::newRow("known zone applied") << "Asia/Seoul"
                                        << "" << true << "Asia/Seoul";
    QTest::newRow("zone not in table") << "Asia/Kathmandu"
                                       << "" << true << "Asia/Shanghai";
    // The fault rows store Seoul and not the default, so an answer applied in spite of the fault
    // would show up as a changed zone.
    QTest::newRow("401 ignored, login untouched") << "Asia/Seoul"
                                                  << "401" << true << "Asia/Shanghai";
    QTest::newRow("500 ignored") << "Asia/Seoul"
                                 << "500" << true << "Asia/Shanghai";
    QTest::newRow("malformed ignored") << "Asia/Seoul"
                                       << "malformed" << true << "Asia/Shanghai";
    QTest::newRow("dropped ignored") << "Asia/Seoul"
                                     << "drop" << true << "Asia/Shanghai";
}

void TestTimezoneUtils::syncFromServer()
{
    QFETCH(QString, stored);
    QFETCH(QString, fault);
    QFETCH(bool, validToken);
    QFETCH(QString, zone);
    TempAppData appData;
    // Settles the current zone before the sync. resolve() afterwards then answers with what the
    // sync left behind, and the spy counts only the change the sync made.
    QCOMPARE(resolve(), "Asia/Shanghai");
    // The trading routes of the double keep the account's zone.
    QVERIFY(_double
                .control("PUT", "/api/v1/users/1001/timezone",
                         {{"timezone", JsonText::toStd(stored)}}, _token)
                .value("success", false));
    // The fault is set on the route pattern, while the request above names the concrete user 1001.
    const QString route = QStringLiteral("/api/v1/users/{userId}/timezone");
    // A number is sent as a "status" fault carrying that code; "malformed" and "drop" are fault
    // kinds by name. Both forms are limited to GET, so they hit the read and not a write.
    if (fault == "500" || fault == "401")
        QVERIFY(_double.setFault(route, "status", {{"status", fault.toInt()}, {"method", "GET"}}));
    else if (!fault.isEmpty())
        QVERIFY(_double.setFault(route, fault, {{"count", -1}, {"method", "GET"}}));
    QSignalSpy notified(&TimezoneUtils::timezoneNotifier(), &TimezoneNotifier::changed);

    // The token is a parameter taken by value and not a capture: a coroutine frame keeps its
    // parameters, whereas the captures would die with the temporary lambda. The returned true
    // marks that the sync ran to its end, even when the service answered with an error.
    QVERIFY(waitWithin([](QString token) -> QCoro::Task<bool> {
        co_await TimezoneUtils::syncFromServer(1001, token);
        co_return true;
    }(validToken ? _token : QStringLiteral("tk-wrong"))));
    QCOMPARE(resolve(), zone);
    QCOMPARE(notified.size(), zone == "Asia/Shanghai" ? 0 : 1);
    // An applied zone must also be saved, so that the next start finds it without asking the
    // service.
    if (zone != "Asia/Shanghai")
        QCOMPARE(readJson(appData.zolnFile("settings.json"))["user_timezone"],
                 JsonText::toStd(zone));
}

void TestTimezoneUtils::syncToServerSendsTheZone()
{
    // Empties the double's request record, so the count of one below covers this sync alone and
    // not the login or earlier tests.
    QVERIFY(_double.clearRequests());
    QVERIFY(waitWithin([](QString token) -> QCoro::Task<bool> {
        co_await TimezoneUtils::syncToServer(1001, token, QStringLiteral("Europe/Moscow"));
        co_return true;
    }(_token)));
    const Json sent = _double.requests();
    QCOMPARE(sent.size(), 1u);
    QCOMPARE(sent[0]["method"], "PUT");
    QCOMPARE(sent[0]["path"], "/api/v1/users/1001/timezone");
    // The record holds the body as text; parsing it first keeps the check independent of spacing.
    QCOMPARE(JsonText::parse(QByteArray::fromStdString(sent[0]["body"].get<std::string>())),
             (Json{{"timezone", "Europe/Moscow"}}));
    QCOMPARE(JsonText::textOf(sent[0]["headers"]["authorization"]), "Bearer " + _token);

    // Reading the zone back also saves it to settings.json, so the temporary location has to exist
    // before that sync starts.
    TempAppData appData;
    QVERIFY(waitWithin([](QString token) -> QCoro::Task<bool> {
        co_await TimezoneUtils::syncFromServer(1001, token);
        co_return true;
    }(_token)));
    QCOMPARE(resolve(), "Europe/Moscow"); // the service kept it
}

QTEST_GUILESS_MAIN(TestTimezoneUtils)
#include "tst_timezone_utils.moc"
