/*
 * Tests the User-Agent text and the web pages opened for the user. The text tests feed fixed
 * strings to the parsing helpers, so Windows names and registry output can be covered without
 * Windows. For the pages, initTestCase() points the web host at a test address and makes
 * PageCatcher the handler for four URL schemes; what the bridge opens through QDesktopServices
 * then ends up in the catcher's list. Host and handlers stay in place for all tests, and
 * cleanupTestCase() takes the handlers away again.
 */
#include "services/desktop/user_agent.h"
#include "services/desktop/web_bridge_service.h"

#include "async_wait.h"
#include "test_env.h"

#include <QDesktopServices>
#include <QTest>

// Receives the pages the bridge opens instead of a browser.
class PageCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Called by name through Qt's meta-object system, so it has to stay a slot named open that
    // takes a QUrl.
    void open(const QUrl &url) { opened << url; }
};

class TestUserAgent : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void text();
    void winDisplay_data();
    void winDisplay();
    void regOutput_data();
    void regOutput();
    void pageUrls_data();
    void pageUrls();
    void opensOnlyWebPages();

private:
    PageCatcher _catcher;
    // Held by pointer because it must outlive initTestCase(); a local object would be destroyed as
    // that function returns.
    std::unique_ptr<ScopedEnv> _web;
};

void TestUserAgent::initTestCase()
{
    // The host ends in a slash while the expected URLs have a single one before the path, so
    // joining must not double it.
    _web =
        std::make_unique<ScopedEnv>("ZOLN_WEB_HOST", QStringLiteral("https://www.example.test/"));
    // file and mailto are caught as well, so a refused address that slipped through would show up
    // in the list instead of starting a program.
    for (const char *scheme : {"https", "http", "file", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &_catcher, "open");
}

void TestUserAgent::cleanupTestCase()
{
    // The list has to match the one in initTestCase(), or a scheme would go on being sent to the
    // catcher.
    for (const char *scheme : {"https", "http", "file", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TestUserAgent::text()
{
    // The version is spelled out here and in the strings below, so raising it means changing this
    // test too.
    QCOMPARE(ZolnUserAgent::appVersion(), QStringLiteral("0.19.76"));
    QCOMPARE(
        ZolnUserAgent::format(QStringLiteral("0.19.76"), QStringLiteral("Windows 10 Pro 22H2")),
        QStringLiteral("PIMO-ZOLN/0.19.76 (Windows 10 Pro 22H2)"));
    const QString value = ZolnUserAgent::value();
    QVERIFY(value.startsWith(QStringLiteral("PIMO-ZOLN/0.19.76 (")));
    QVERIFY(value.endsWith(QLatin1Char(')')));
    // A User-Agent is an HTTP header field, which a line break would cut short.
    QVERIFY(!value.contains(QLatin1Char('\n')));
    QCOMPARE(ZolnUserAgent::value(), value); // built once
}

void TestUserAgent::winDisplay_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("expected");
    // The leading "Windows " goes and the display version follows after a blank: "Windows 11 Home"
    // and "23H2" give "11 Home 23H2".
    QTest::newRow("both values") << "Windows 11 Home"
                                 << "23H2"
                                 << ""
                                 << "11 Home 23H2";
    QTest::newRow("no display version") << "Windows 10 Pro"
                                        << ""
                                        << ""
                                        << "10 Pro";
    QTest::newRow("display version alone") << ""
                                           << "22H2"
                                           << ""
                                           << "22H2";
    // The word is cut off together with its blank, so "WindowsXP" comes through whole.
    QTest::newRow("Windows without a blank stays") << "WindowsXP"
                                                   << ""
                                                   << ""
                                                   << "WindowsXP";
    // The platform text steps in when product and display are both empty. Major and minor number
    // are joined by a blank and the build is dropped: 10.0.19045 becomes "10 0".
    QTest::newRow("fallback to version numbers") << ""
                                                 << ""
                                                 << "Windows 10.0.19045"
                                                 << "10 0";
    // With no version numbers to find, the platform text is used unchanged.
    QTest::newRow("fallback to the whole text") << ""
                                                << ""
                                                << "NT kernel"
                                                << "NT kernel";
}

void TestUserAgent::winDisplay()
{
    QFETCH(QString, product);
    QFETCH(QString, display);
    QFETCH(QString, platform);
    QFETCH(QString, expected);
    QCOMPARE(ZolnUserAgent::_winDisplay(product, display, platform), expected);
}

void TestUserAgent::regOutput_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // The key's own line comes before the values, as reg query prints it, and must not be taken
    // for one.
    const QString key = QStringLiteral(
        "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\r\n");
    // The type column is skipped and the blanks inside the value are kept, but the line ends are
    // not part of it.
    QTest::newRow("product name") << key + "    ProductName    REG_SZ    Windows 10 Pro\r\n\r\n"
                                  << "ProductName"
                                  << "Windows 10 Pro";
    QTest::newRow("display version") << key + "    DisplayVersion    REG_SZ    22H2\r\n"
                                     << "DisplayVersion"
                                     << "22H2";
    // A name that is not found gives an empty string.
    QTest::newRow("no such value") << QString("ERROR: not found\r\n") << "DisplayVersion"
                                   << "";
    // An equals sign can stand where the type would be; the value still keeps its inner blank.
    QTest::newRow("equals sign splits") << QString("    Name = value one\n") << "Name"
                                        << "value one";
}

void TestUserAgent::regOutput()
{
    QFETCH(QString, output);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(ZolnUserAgent::_parseRegOutput(output, name), value);
}

void TestUserAgent::pageUrls_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("url");
    // Both Chinese locales use the root page. Other codes become a folder in lower case, so "EN"
    // gives /en/, and an empty code leads to the root again.
    QTest::newRow("zh_CN has no path") << "zh_CN"
                                       << "https://www.example.test/login.html?source=windows_zoln";
    QTest::newRow("zh_TW has no path") << "zh_TW"
                                       << "https://www.example.test/login.html?source=windows_zoln";
    QTest::newRow("EN upper case") << "EN"
                                   << "https://www.example.test/en/login.html?source=windows_zoln";
    QTest::newRow("ms") << "ms"
                        << "https://www.example.test/ms/login.html?source=windows_zoln";
    QTest::newRow("empty") << ""
                           << "https://www.example.test/login.html?source=windows_zoln";
}

void TestUserAgent::pageUrls()
{
    QFETCH(QString, language);
    QFETCH(QString, url);
    QCOMPARE(WebBridgeService::depositUrlForLang(language), url);
}

void TestUserAgent::opensOnlyWebPages()
{
    _catcher.opened.clear();
    // waitWithin() hands back an optional, so comparing it with a filled one also demands that an
    // answer came.
    QCOMPARE(waitWithin(WebBridgeService::openRegister()), std::optional<bool>(true));
    QCOMPARE(waitWithin(WebBridgeService::openForgotPassword()), std::optional<bool>(true));
    QCOMPARE(waitWithin(WebBridgeService::openDeposit(QStringLiteral("ja"))),
             std::optional<bool>(true));
    QCOMPARE(waitWithin(WebBridgeService::openWithdraw(QStringLiteral("ja"))),
             std::optional<bool>(true));
    // Refused addresses answer false and, as the final list shows, leave nothing with the catcher.
    QCOMPARE(waitWithin(WebBridgeService::openUrl(QStringLiteral("file:///etc/passwd"))),
             std::optional<bool>(false));
    QCOMPARE(waitWithin(WebBridgeService::openUrl(QStringLiteral("C:\\Windows\\notepad.exe"))),
             std::optional<bool>(false));
    QCOMPARE(waitWithin(WebBridgeService::openUrl(QStringLiteral("mailto:x@example.test"))),
             std::optional<bool>(false));
    const QStringList opened = [this] {
        QStringList texts;
        for (const QUrl &url : _catcher.opened)
            texts << url.toString();
        return texts;
    }();
    // Four entries for seven calls, in the order of the calls. The login page appears twice
    // because deposit and withdraw both lead to it, with ja as the folder.
    QCOMPARE(opened, (QStringList{
                         "https://www.example.test/register.html?source=windows_zoln",
                         "https://www.example.test/forgot-password.html?source=windows_zoln",
                         "https://www.example.test/ja/login.html?source=windows_zoln",
                         "https://www.example.test/ja/login.html?source=windows_zoln",
                     }));
}

QTEST_MAIN(TestUserAgent)
#include "tst_user_agent.moc"
