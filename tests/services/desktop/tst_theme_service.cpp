/*
 * Tests how ThemeService loads, saves and announces the choice between dark and light. The service
 * reads its JSON file on construction, so the startup test writes the file first, and the saving
 * test builds a second service to read back what the first one stored. The last test looks at the
 * colours of DesktopTheme instead, with the global isDarkUi set to match.
 */
#include "base/app_globals.h"
#include "services/desktop/theme_service.h"
#include "test_env.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

class TestThemeService : public QObject {
    Q_OBJECT
private slots:
    void startupReading_data();
    void startupReading();
    void setDarkSavesAndNotifies();
    void fallsBackToDotFile();
    void surfacesFollowDarkUiFlag();
};

void TestThemeService::startupReading_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("keptAside");
    // Empty content means that no file is written at all, not that an empty one is.
    QTest::newRow("no file") << QByteArray() << true << false;
    QTest::newRow("light") << QByteArray(R"({"isDark":false})") << false << false;
    QTest::newRow("null counts as dark") << QByteArray(R"({"isDark":null})") << true << false;
    QTest::newRow("empty object") << QByteArray("{}") << true << false;
    // Unusable content falls back to dark and leaves a .bad file; a missing or null key is no
    // damage.
    QTest::newRow("damaged") << QByteArray("{isDark") << true << true;
    QTest::newRow("wrong type") << QByteArray(R"({"isDark":"no"})") << true << true;
}

void TestThemeService::startupReading()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, dark);
    QFETCH(bool, keptAside);
    TempAppData appData;
    const QString file = appData.zolnFile("theme.json");
    if (!content.isEmpty())
        writeFile(file, content);
    ThemeService theme;
    QCOMPARE(theme.isDark(), dark);
    QCOMPARE(theme.currentTheme().dark, dark);
    QCOMPARE(QFile::exists(file + ".bad"), keptAside);
}

void TestThemeService::setDarkSavesAndNotifies()
{
    TempAppData appData;
    ThemeService theme;
    QSignalSpy changed(&theme, &ThemeService::changed);
    // Without a file the service starts dark, so this is a real change.
    theme.setDark(false);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(readFile(appData.zolnFile("theme.json")), R"({"isDark":false})");
    theme.setDark(false);
    QCOMPARE(changed.count(), 1); // nothing changed, so no view rebuilds

    ThemeService reread;
    QVERIFY(!reread.isDark());
}

void TestThemeService::fallsBackToDotFile()
{
    // With no TempAppData the file goes to the working directory, under another name.
    TempWorkingDir cwd;
    ThemeService theme;
    theme.setDark(false);
    QCOMPARE(readFile(cwd.file(".pimo_theme.json")), R"({"isDark":false})");
}

void TestThemeService::surfacesFollowDarkUiFlag()
{
    // Shared by the whole process, so it is set before the theme is asked for.
    isDarkUi = false;
    QCOMPARE(DesktopTheme::lightTheme().surface, QColor::fromRgba(0xFFFAFAFC));
    QCOMPARE(DesktopTheme::lightTheme().palette().color(QPalette::Window),
             QColor::fromRgba(0xFFE8EAF0));
    isDarkUi = true;
    QCOMPARE(DesktopTheme::darkTheme().surface, QColor::fromRgba(0xFF1A1A2E));
    QCOMPARE(DesktopTheme::darkTheme().mainText, QColor::fromRgba(0xFFD4D4D4));
}

QTEST_GUILESS_MAIN(TestThemeService)
#include "tst_theme_service.moc"
