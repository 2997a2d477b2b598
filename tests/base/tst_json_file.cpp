// The stores on a full disk and with links planted in their place: what was stored is never lost
// nor written elsewhere, and the user is told.
#include "base/diagnostics.h"
#include "base/json_file.h"
#include "file_size_limit.h"
#include "store_alert_log.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using Kind = StoreAlerts::Alert::Kind;

// Each test works in temporary folders of its own and opens a StoreAlertLog before the calls it
// checks, so the alerts it counts come from its own path. A full disk is imitated by a
// FileSizeLimit held in an inner block, which lifts the limit again at its end.
class TestJsonFile : public QObject {
    Q_OBJECT
private slots:
    void fullDiskKeepsTheStoreWhole_data();
    void fullDiskKeepsTheStoreWhole();
    void failedSaveIsToldOnceUntilSaved();
    void linkInAStoresPlaceIsNeverFollowed_data();
    void linkInAStoresPlaceIsNeverFollowed();
    void linkInALogsPlaceIsNeverFollowed();
    void storeThatCannotBeKeptAsideIsNotSavedOver();
};

namespace {

// 65,536 bytes. Content meant to fail has to be larger than this, and content meant to be saved
// under the limit smaller.
constexpr rlim_t limitBytes = 64 * 1024;

// A list whose text is well past the limit.
Json bigList()
{
    // The 4000 notes of 40 characters come to 160,000 bytes by themselves, more than twice
    // limitBytes.
    Json list = Json::array();
    for (int i = 0; i < 4000; ++i)
        list.push_back(
            {{"id", std::string("g").append(std::to_string(i))}, {"note", std::string(40, 'x')}});
    return list;
}

QStringList entriesOf(const QString &folder)
{
    // Hidden and System are asked for so that a leftover temporary file with a dot name, or a link
    // that points to nothing, is listed as well.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

void TestJsonFile::fullDiskKeepsTheStoreWhole_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("a store that holds sessions") << QByteArray(R"([{"id":"g1"}])");
    // Empty bytes stand for a store that does not exist, so the test writes no file for this row.
    QTest::newRow("no store yet") << QByteArray();
}

void TestJsonFile::fullDiskKeepsTheStoreWhole()
{
    QFETCH(QByteArray, before);
    QTemporaryDir dir;
    const QString path = dir.filePath("grid_sessions.json");
    if (!before.isEmpty())
        writeFile(path, before);
    StoreAlertLog log;
    QString error;
    {
        FileSizeLimit limit(limitBytes);
        // Checked first, since without a limit in force the failed write below would prove nothing
        // about a full disk.
        QVERIFY(limit.isSet());
        QVERIFY(!JsonFile::write(path, bigList(), -1, &error));
    }
    QVERIFY(!error.isEmpty());
    QCOMPARE(QFile::exists(path), !before.isEmpty());
    // For the row without a store this expects readFile() to give empty bytes for a missing file.
    QCOMPARE(readFile(path), before);
    // Nothing of the cut text stays behind in the folder either.
    QCOMPARE(entriesOf(dir.path()),
             before.isEmpty() ? QStringList() : QStringList{"grid_sessions.json"});
    const QList<StoreAlerts::Alert> told = log.about(path);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().kind, Kind::SaveFailed);
    // The alert carries the same reason the caller got through the error argument.
    QCOMPARE(told.first().error, error);
}

void TestJsonFile::failedSaveIsToldOnceUntilSaved()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("conditional_orders.json");
    StoreAlertLog log;
    {
        FileSizeLimit limit(limitBytes);
        QVERIFY(!JsonFile::write(path, bigList()));
        QVERIFY(!JsonFile::write(path, bigList()));
    }
    // Two failures in a row give one alert. The successful save that follows ends the run of
    // failures, so the next failure is told again and the count becomes 2.
    QCOMPARE(log.about(path).size(), 1);
    QVERIFY(JsonFile::write(path, Json::array()));
    {
        FileSizeLimit limit(limitBytes);
        QVERIFY(!JsonFile::write(path, bigList()));
    }
    QCOMPARE(log.about(path).size(), 2);
    // The last failed write left the text of the successful save in place.
    QCOMPARE(readFile(path), QByteArray("[]"));
}

void TestJsonFile::linkInAStoresPlaceIsNeverFollowed_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("writes");
    QTest::newRow("read, link to a file elsewhere") << true << false;
    QTest::newRow("write, link to a file elsewhere") << true << true;
    QTest::newRow("read, link to nothing yet") << false << false;
    QTest::newRow("write, link to nothing yet") << false << true;
}

void TestJsonFile::linkInAStoresPlaceIsNeverFollowed()
{
    QFETCH(bool, targetExists);
    QFETCH(bool, writes);
    QTemporaryDir profile;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("auth.json");
    const QByteArray theirs = R"({"theirs":true})";
    if (targetExists)
        writeFile(target, theirs);
    const QString path = profile.filePath("auth.json");
    // The link is created at path and points to target. This works even when the target does not
    // exist, which the "nothing yet" rows depend on.
    QVERIFY(QFile::link(target, path));
    StoreAlertLog log;

    if (writes) {
        // The write succeeds by putting a plain file at path, while the link moves aside and its
        // target keeps its content.
        QVERIFY(JsonFile::write(path, Json{{"mine", true}}));
        QCOMPARE(readFile(path), QByteArray(R"({"mine":true})"));
    } else {
        const JsonFile::ReadResult read = JsonFile::read(path);
        // A link counts as no store at all: the read reports Missing even when the target holds
        // valid JSON.
        QCOMPARE(read.status, JsonFile::ReadResult::Status::Missing);
        QVERIFY(!QFileInfo::exists(path));
    }
    QCOMPARE(QFile::exists(target), targetExists);
    QCOMPARE(readFile(target), targetExists ? theirs : QByteArray());
    QCOMPARE(entriesOf(elsewhere.path()), targetExists ? QStringList{"auth.json"} : QStringList());
    // The link itself is kept beside the store, as a damaged store is.
    const QFileInfo kept(path + ".bad");
    QVERIFY(kept.isSymLink());
    QCOMPARE(kept.symLinkTarget(), QFileInfo(target).absoluteFilePath());
    // Needed besides the exists() check above, which follows links and so is also false for a link
    // to nothing that is still in place.
    QVERIFY(!QFileInfo(path).isSymLink());
    const QList<StoreAlerts::Alert> told = log.about(path);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().kind, Kind::LinkKeptAside);
    QCOMPARE(told.first().keptAt, path + ".bad");
}

void TestJsonFile::linkInALogsPlaceIsNeverFollowed()
{
    QTemporaryDir profile;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("passwd");
    writeFile(target, "root:x:0:0\n");
    const QString log = profile.filePath("trade_debug.log");
    QVERIFY(QFile::link(target, log));
    StoreAlertLog alerts;

    // Two lines are appended because the first call meets the link and the second meets the new
    // plain file, which it must extend without a second alert.
    Diagnostics::appendLog(log, Diagnostics::Stamp::None, QStringLiteral("GET /orders"));
    Diagnostics::appendLog(log, Diagnostics::Stamp::None, QStringLiteral("GET /accounts"));

    QCOMPARE(readFile(target), QByteArray("root:x:0:0\n"));
    QVERIFY(!QFileInfo(log).isSymLink());
    QCOMPARE(readFile(log), QByteArray("GET /orders\nGET /accounts\n"));
    QVERIFY(QFileInfo(log + ".bad").isSymLink());
    QCOMPARE(alerts.about(log).size(), 1);
}

void TestJsonFile::storeThatCannotBeKeptAsideIsNotSavedOver()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("grid_sessions.json");
    const QByteArray damaged = R"([{"id":"g1"},{"id":)";
    writeFile(path, damaged);
    // A folder in the way of "<name>.bad" makes the move fail.
    writeFile(path + ".bad/keep", "x");
    StoreAlertLog log;
    // Has to be registered before the call that logs the message; the test also fails if the
    // message never comes.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[Store\\] could not keep .* aside"));
    // An empty result means nothing was moved, so the damaged text is still the only copy.
    QVERIFY(JsonFile::setAside(path).isEmpty());
    // With no copy set aside, a save would destroy what is left of the store, so both writes are
    // refused. The failed move and the two refusals together give a single alert, LeftInPlace.
    QVERIFY(!JsonFile::write(path, Json::array()));
    QVERIFY(!JsonFile::write(path, Json::array()));
    QCOMPARE(readFile(path), damaged);
    const QList<StoreAlerts::Alert> told = log.about(path);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().kind, Kind::LeftInPlace);
}

QTEST_GUILESS_MAIN(TestJsonFile)
#include "tst_json_file.moc"
