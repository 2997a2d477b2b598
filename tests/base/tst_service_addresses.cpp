/*
 * Checks how the service addresses answer, first as built in and then with one environment
 * variable replaced at a time. Both tests are table driven: a data function fills the rows, and
 * the test of the same name reads one row, sets the environment through ScopedEnv and compares the
 * static ServiceAddresses answers. The variables are state of the whole process, so a row has to
 * clear those that could change its answer before it sets its own. A refused value must give the
 * built-in address again, not an empty one.
 */
#include "base/service_addresses.h"
#include "test_env.h"

#include <QTest>

// What each address answers for a run-time replacement: plain http only towards this machine.
class TestServiceAddresses : public QObject {
    Q_OBJECT
private slots:
    void builtInAddressesAreTheBuilds_data();
    void builtInAddressesAreTheBuilds();
    void overrides_data();
    void overrides();
};

// A build given the real addresses as cache variables reaches them, the web site included.
void TestServiceAddresses::builtInAddressesAreTheBuilds_data()
{
    // The variable's name also selects the question asked: the test maps it to apiHost, marketHost
    // or webHost.
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("configured");
    QTest::newRow("API host") << QByteArray("ZOLN_API_HOST") << QStringLiteral(BUILT_API_HOST);
    QTest::newRow("market-data gateway")
        << QByteArray("ZOLN_MARKET_HOST") << QStringLiteral(BUILT_MARKET_HOST);
    QTest::newRow("web site") << QByteArray("ZOLN_WEB_HOST") << QStringLiteral(BUILT_WEB_HOST);
}

// Compares with the same macros the build defines, so the test holds whatever addresses the build
// was given.
void TestServiceAddresses::builtInAddressesAreTheBuilds()
{
    QFETCH(QByteArray, variable);
    QFETCH(QString, configured);
    // Checked first, because an empty macro and an empty answer would compare equal below.
    QVERIFY2(!configured.isEmpty(), "the build has no cache variable for this address");
    const ScopedEnv unset(variable.constData(), {});
    // A name other than the first two falls through to webHost, so a row for a fourth variable
    // needs its own branch here.
    const QString answered = variable == "ZOLN_API_HOST"      ? ServiceAddresses::apiHost()
                             : variable == "ZOLN_MARKET_HOST" ? ServiceAddresses::marketHost()
                                                              : ServiceAddresses::webHost();
    QCOMPARE(answered, configured);
}

void TestServiceAddresses::overrides_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("value");
    // An empty stream or base means the test does not ask for that address. An empty host stands
    // in rows whose variable matches none of the three host checks.
    QTest::addColumn<QString>("host");   // what apiHost/marketHost/webHost answers
    QTest::addColumn<QString>("stream"); // streamHost, for ZOLN_API_HOST only
    QTest::addColumn<QString>("base");   // apiBase, for ZOLN_API_HOST and ZOLN_API_BASE

    // Rows that fall back compare with this literal and not with BUILT_API_HOST, so they expect a
    // build configured with this host.
    const QString api = "https://api.zoln.invalid";
    QTest::newRow("unset: built in")
        << QByteArray("ZOLN_API_HOST") << "" << api << "wss://api.zoln.invalid" << api + "/api/v1";
    // The slash at the end is dropped from the host, so the base gets a single slash before
    // api/v1. An https host gives a wss stream.
    QTest::newRow("https to any host") << QByteArray("ZOLN_API_HOST") << "https://api.example.test/"
                                       << "https://api.example.test"
                                       << "wss://api.example.test"
                                       << "https://api.example.test/api/v1";
    // Plain http is kept for this machine, the port stays in the three answers, and the stream
    // turns to ws to match.
    QTest::newRow("http to 127.0.0.1 with a port")
        << QByteArray("ZOLN_API_HOST") << "http://127.0.0.1:8080"
        << "http://127.0.0.1:8080"
        << "ws://127.0.0.1:8080"
        << "http://127.0.0.1:8080/api/v1";
    QTest::newRow("http to another loopback address")
        << QByteArray("ZOLN_API_HOST") << "http://127.0.0.2"
        << "http://127.0.0.2"
        << "ws://127.0.0.2"
        << "http://127.0.0.2/api/v1";
    QTest::newRow("http to ::1") << QByteArray("ZOLN_API_HOST") << "http://[::1]:81"
                                 << "http://[::1]:81"
                                 << "ws://[::1]:81"
                                 << "http://[::1]:81/api/v1";
    // Host and base keep the spelling they were given, while the stream address comes back with
    // its host in lower case.
    QTest::newRow("http to localhost") << QByteArray("ZOLN_API_HOST") << "http://LOCALHOST:81"
                                       << "http://LOCALHOST:81"
                                       << "ws://localhost:81"
                                       << "http://LOCALHOST:81/api/v1";
    QTest::newRow("http to a name refused")
        << QByteArray("ZOLN_API_HOST") << "http://api.example.test" << api
        << "wss://api.zoln.invalid" << api + "/api/v1";
    QTest::newRow("http to a private address refused")
        << QByteArray("ZOLN_API_HOST") << "http://10.0.0.1" << api << "wss://api.zoln.invalid"
        << api + "/api/v1";
    // Begins like a loopback address but names another host, so a check of the prefix alone would
    // wrongly accept it.
    QTest::newRow("loopback name as a subdomain refused")
        << QByteArray("ZOLN_API_HOST") << "http://127.0.0.1.example.test" << api
        << "wss://api.zoln.invalid" << api + "/api/v1";
    QTest::newRow("plain ws refused") << QByteArray("ZOLN_API_HOST") << "ws://api.example.test"
                                      << api << "wss://api.zoln.invalid" << api + "/api/v1";
    // The host is loopback, yet the value is refused: the scheme has to be right as well.
    QTest::newRow("ftp refused") << QByteArray("ZOLN_API_HOST") << "ftp://127.0.0.1" << api
                                 << "wss://api.zoln.invalid" << api + "/api/v1";
    QTest::newRow("market over http refused")
        << QByteArray("ZOLN_MARKET_HOST") << "http://market.example.test"
        << "https://market.zoln.invalid"
        << ""
        << "";
    QTest::newRow("market over http to loopback")
        << QByteArray("ZOLN_MARKET_HOST") << "http://127.0.0.1:9"
        << "http://127.0.0.1:9"
        << ""
        << "";
    QTest::newRow("web site over http refused")
        << QByteArray("ZOLN_WEB_HOST") << "http://www.example.test"
        << "https://www.zoln.invalid"
        << ""
        << "";
    QTest::newRow("base over https") << QByteArray("ZOLN_API_BASE") << "https://other.test:9/v2"
                                     << ""
                                     << ""
                                     << "https://other.test:9/v2";
    QTest::newRow("base over http to loopback")
        << QByteArray("ZOLN_API_BASE") << "http://127.0.0.1:9/v2"
        << ""
        << ""
        << "http://127.0.0.1:9/v2";
    // The base follows the same rule as the hosts. Refused, it becomes the API host plus /api/v1,
    // here the built-in host because ZOLN_API_HOST is cleared.
    QTest::newRow("base over http refused")
        << QByteArray("ZOLN_API_BASE") << "http://other.test:9/v2"
        << ""
        << "" << api + "/api/v1";
}

void TestServiceAddresses::overrides()
{
    QFETCH(QByteArray, variable);
    QFETCH(QString, value);
    QFETCH(QString, host);
    QFETCH(QString, stream);
    QFETCH(QString, base);
    const ScopedEnv noApi("ZOLN_API_HOST", {});
    // A base left over from the surrounding environment would decide apiBase in the rows that set
    // just the host.
    const ScopedEnv noBase("ZOLN_API_BASE", {});
    // Comes after the two clearing objects, since it often sets one of the same variables.
    // Declared earlier, its value would be wiped before the checks.
    const ScopedEnv set(variable.constData(), value);
    if (variable == "ZOLN_API_HOST")
        QCOMPARE(ServiceAddresses::apiHost(), host);
    if (variable == "ZOLN_MARKET_HOST")
        QCOMPARE(ServiceAddresses::marketHost(), host);
    if (variable == "ZOLN_WEB_HOST")
        QCOMPARE(ServiceAddresses::webHost(), host);
    if (!stream.isEmpty())
        QCOMPARE(ServiceAddresses::streamHost(), stream);
    if (!base.isEmpty())
        QCOMPARE(ServiceAddresses::apiBase(), base);
}

// Starts a QCoreApplication without a GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestServiceAddresses)
#include "tst_service_addresses.moc"
