// The version check's decision: the newer-version rule and the reading of the service's answer.
#include "services/trade/version_check.h"

#include <QTest>

// Qt Test pairs the slots by name: each check runs once for every row that its _data slot adds,
// and fetches its columns by the names given there.
class TestVersionCheck : public QObject {
    Q_OBJECT
private slots:
    void newerVersionRule_data();
    void newerVersionRule();
    void replyDecidesResult_data();
    void replyDecidesResult();
};

// Every expected value is relative to the running version 0.19.76, so these rows must be looked at
// again whenever that version changes.
void TestVersionCheck::newerVersionRule_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<bool>("newer");
    QTest::newRow("next patch") << "0.19.77" << true;
    // The second field settles it, 20 against 19, before the absent patch could matter.
    QTest::newRow("next minor, two fields") << "0.20" << true;
    QTest::newRow("next major, one field") << "1" << true;
    QTest::newRow("same") << "0.19.76" << false;
    // An absent patch must not count as more than 76.
    QTest::newRow("fewer fields, older") << "0.19" << false;
    // The first three fields are equal, and the 5 behind them must not tip the result.
    QTest::newRow("fourth field ignored") << "0.19.76.5" << false;
    QTest::newRow("older") << "0.18.99" << false;
    // A patch that is no number does no harm when the minor has already decided; in the next row
    // the patch would have to decide, and it may not count as newer.
    QTest::newRow("x patch on newer minor") << "0.20.x" << true;
    QTest::newRow("x patch on same minor") << "0.19.x" << false;
    // As text "100" sorts before "76", so only a comparison by number gives true here.
    QTest::newRow("numeric not textual compare") << "0.19.100" << true;
    QTest::newRow("empty") << "" << false;
}

void TestVersionCheck::newerVersionRule()
{
    QFETCH(QString, candidate);
    QFETCH(bool, newer);
    // Checked ahead of the rule: after a version bump the test stops here and names the cause,
    // instead of failing on single rows.
    QCOMPARE(VersionCheck::currentVersion(), QString("0.19.76"));
    QCOMPARE(VersionCheck::isNewerVersion(candidate), newer);
}

void TestVersionCheck::replyDecidesResult_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<bool>("newer");

    // The accepted row and the "status 500" row share this body, so the status alone makes the
    // difference between them.
    const QByteArray newer = R"({"success":true,"data":{"latest_version":"0.20.1","has_update":true,
        "download_url":"https://dl.example/setup_0.20.1.exe","release_notes":"Faster charts"}})";
    QTest::newRow("newer with update") << 200 << newer << "0.20.1"
                                       << "https://dl.example/setup_0.20.1.exe"
                                       << "Faster charts" << true;
    // The service's flag is not enough: with has_update true but an equal version, the version is
    // still reported and isNewer stays false.
    QTest::newRow("same version")
        << 200
        << QByteArray(R"({"success":true,"data":{"latest_version":"0.19.76","has_update":true}})")
        << "0.19.76"
        << ""
        << "" << false;
    QTest::newRow("older version")
        << 200
        << QByteArray(R"({"success":true,"data":{"latest_version":"0.18.99","has_update":true}})")
        << "0.18.99"
        << ""
        << "" << false;
    // The other half of the condition: 0.20.0 is higher, but without the flag it is not offered. A
    // missing flag does not empty latestVersion.
    QTest::newRow("newer without has_update")
        << 200 << QByteArray(R"({"success":true,"data":{"latest_version":"0.20.0"}})") << "0.20.0"
        << ""
        << "" << false;
    // A number 1 does not pass for true, though the rest of the answer is still read.
    QTest::newRow("has_update not exactly true")
        << 200
        << QByteArray(R"({"success":true,"data":{"latest_version":"0.20.0","has_update":1}})")
        << "0.20.0"
        << ""
        << "" << false;
    // A null counts as absent notes, not as a wrong type, so the update log takes their place.
    QTest::newRow("update log when notes null")
        << 200 << QByteArray(R"({"success":true,"data":{"latest_version":"0.20.0","has_update":true,
            "release_notes":null,"update_log":"Log text"}})")
        << "0.20.0"
        << ""
        << "Log text" << true;
    QTest::newRow("notes win over update log")
        << 200 << QByteArray(R"({"success":true,"data":{"latest_version":"0.20.0","has_update":true,
            "release_notes":"Notes","update_log":"Log text"}})")
        << "0.20.0"
        << ""
        << "Notes" << true;
    QTest::newRow("status 500") << 500 << newer << ""
                                << ""
                                << "" << false;
    // From here on the answers are rejected as a whole, which shows in the empty latestVersion.
    QTest::newRow("version is a number")
        << 200 << QByteArray(R"({"success":true,"data":{"latest_version":0.2,"has_update":true}})")
        << ""
        << ""
        << "" << false;
    // One field of the wrong type discards everything, even the valid version "0.20" beside it.
    QTest::newRow("url is a number")
        << 200
        << QByteArray(
               R"({"success":true,"data":{"latest_version":"0.20","has_update":true,"download_url":7}})")
        << ""
        << ""
        << "" << false;
    QTest::newRow("success not exactly true")
        << 200
        << QByteArray(R"({"success":"true","data":{"latest_version":"0.20","has_update":true}})")
        << ""
        << ""
        << "" << false;
    QTest::newRow("data null") << 200 << QByteArray(R"({"success":true,"data":null})") << ""
                               << ""
                               << "" << false;
    QTest::newRow("not json") << 200 << QByteArray("<html>busy</html>") << ""
                              << ""
                              << "" << false;
    QTest::newRow("json array") << 200 << QByteArray("[1,2]") << ""
                                << ""
                                << "" << false;
    // The byte 0xff never occurs in valid UTF-8. This body has no has_update, so isNewer would be
    // false anyway; the empty latest is what proves the rejection.
    QTest::newRow("broken utf-8")
        << 200 << QByteArray("{\"success\":true,\"data\":{\"latest_version\":\"0.20\xff\"}}") << ""
        << ""
        << "" << false;
    QTest::newRow("empty body") << 200 << QByteArray() << ""
                                << ""
                                << "" << false;
}

void TestVersionCheck::replyDecidesResult()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, latest);
    QFETCH(QString, url);
    QFETCH(QString, notes);
    QFETCH(bool, newer);
    // The status and body go in directly, so no request is sent and no event loop is needed.
    const VersionCheckResult result = VersionCheck::fromReply(status, body);
    QCOMPARE(result.latestVersion, latest);
    QCOMPARE(result.downloadUrl, url);
    QCOMPARE(result.releaseNotes, notes);
    QCOMPARE(result.isNewer, newer);
}

QTEST_GUILESS_MAIN(TestVersionCheck)
#include "tst_version_check.moc"
