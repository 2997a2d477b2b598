/*
 * Starts the root object in each test and checks what a user would see: title, size, layout
 * direction and colours. Each test makes its own TempAppData and ZolnDesktopApp, calls start() and
 * then works the language or theme service. Results are read from the main window and from state
 * shared by the process, such as isDarkUi and qApp. The last test is driven by a table and judges
 * the pixels of a grabbed image, so colours left over from an earlier theme show up.
 */
#include "base/app_globals.h"
#include "services/desktop/language_service.h"
#include "services/desktop/theme_service.h"
#include "shot_probes.h"
#include "test_env.h"
#include "zoln_desktop_app.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

class TestAppRoot : public QObject {
    Q_OBJECT
private slots:
    void mainWindowTitledFromTexts();
    void arabicTurnsApplicationRightToLeft();
    void darkUiFlagFollowsThemeBeforeViewsRebuild();
    void windowReadsInTheTheme_data();
    void windowReadsInTheTheme();
};

void TestAppRoot::mainWindowTitledFromTexts()
{
    // Declared before the root, here and in the tests below, so that it is destroyed after it.
    TempAppData appData;
    ZolnDesktopApp root;
    root.start();
    QWidget *window = root.mainWindow();
    QVERIFY(window && window->isVisible());
    // No locale is set in this test, so this is the title the app starts with.
    QCOMPARE(window->windowTitle(), QString("ZOLN 交易终端"));
    QCOMPARE(window->geometry().size(), QSize(1280, 720));
    QCOMPARE(navigatorKey.data(), window);
}

void TestAppRoot::arabicTurnsApplicationRightToLeft()
{
    TempAppData appData;
    ZolnDesktopApp root;
    root.start();
    root.language().setLocale("ar");
    QCOMPARE(qApp->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(root.mainWindow()->layoutDirection(), Qt::RightToLeft);
    // Compared through the key, so the test does not depend on the Arabic wording.
    QCOMPARE(root.mainWindow()->windowTitle(), root.language().t("app_title"));
    // Besides checking the way back, this returns the application-wide direction to left-to-right
    // before the next test runs.
    root.language().setLocale("en");
    QCOMPARE(qApp->layoutDirection(), Qt::LeftToRight);
    QCOMPARE(root.mainWindow()->windowTitle(), QString("ZOLN Trading Terminal"));
}

void TestAppRoot::darkUiFlagFollowsThemeBeforeViewsRebuild()
{
    TempAppData appData;
    ZolnDesktopApp root;
    root.start();
    // The app has to start dark, otherwise the switch below would change nothing.
    QVERIFY(isDarkUi);
    // Starts with the value that fails the test, so a signal that never comes is noticed as well.
    bool flagWhenRebuilt = true;
    QColor windowWhenRebuilt;
    // The values are taken at the moment of the signal; read after setDark() they could not show
    // that the flag changed before the rebuild.
    connect(&root, &ZolnDesktopApp::frameRebuilt, this, [&] {
        flagWhenRebuilt = isDarkUi;
        windowWhenRebuilt = qApp->palette().color(QPalette::Window);
    });
    root.theme().setDark(false);
    QVERIFY(!flagWhenRebuilt);
    QCOMPARE(windowWhenRebuilt, QColor::fromRgba(0xFFE8EAF0));
}

void TestAppRoot::windowReadsInTheTheme_data()
{
    QTest::addColumn<bool>("storedDark");      // theme.json at start
    QTest::addColumn<QList<bool>>("switches"); // setDark calls after start, in order
    // The rows cover a theme read at start and one reached by switching, in both directions. The
    // last returns to its starting theme, where remains of the dark one would be seen.
    QTest::newRow("light at start") << false << QList<bool>{};
    QTest::newRow("dark at start, switched to light") << true << QList<bool>{false};
    QTest::newRow("light at start, switched to dark") << false << QList<bool>{true};
    QTest::newRow("light, dark and light again") << false << QList<bool>{true, false};
}

void TestAppRoot::windowReadsInTheTheme()
{
    QFETCH(bool, storedDark);
    QFETCH(QList<bool>, switches);
    TempAppData appData;
    // Written before start(), so that the app finds the stored theme when it comes up.
    writeFile(appData.zolnFile("theme.json"),
              storedDark ? R"({"isDark":true})" : R"({"isDark":false})");
    ZolnDesktopApp root;
    root.start();
    QVERIFY(QTest::qWaitForWindowExposed(root.mainWindow()));
    for (bool dark : switches)
        root.theme().setDark(dark);
    // The last switch decides; without any, the stored value does. Stored dark with switches
    // {false} expects light.
    const bool dark = switches.isEmpty() ? storedDark : switches.last();
    QCOMPARE(isDarkUi, dark);
    QWidget *window = root.mainWindow();
    // Lets repaints queued by the switches happen before the image is taken.
    QCoreApplication::processEvents();
    const QImage shot = grabbed(window);

    // The terminal's rows lie on the terminal's own background for the theme, and its texts
    // stand out from it.
    auto *terminal = window->findChild<QWidget *>(QStringLiteral("terminalPanel"));
    QVERIFY(terminal && terminal->isVisible());
    const QColor ground = dark ? QColor(0x1A, 0x1A, 0x2E) : QColor(Qt::white);
    // Direct children only, so a stack nested deeper is not taken by mistake.
    auto *content = terminal->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(content);
    // Four pixels in from the right edge at half height, where bare background is expected.
    const QPoint beside(content->width() - 4, content->height() / 2);
    QCOMPARE(pixelOf(shot, window, content, beside), ground);
    auto *tabs = window->findChild<QWidget *>(QStringLiteral("terminalTabBar"));
    QVERIFY(tabs);
    const QRect tabsArea = placeIn(window, tabs, tabs->rect());
    QVERIFY(inkedPixels(shot, tabsArea, ground, 150) > 30);

    // The active chart tab's label reads dark on light and light on dark.
    auto *label = window->findChild<QWidget *>(QStringLiteral("chartTab0"));
    QVERIFY(label && label->isVisible());
    const QRect labelArea = placeIn(window, label, label->rect());
    int strongest = 0;
    // QRect's bottom() and right() are the last pixels inside, hence "<=".
    for (int y = labelArea.top(); y <= labelArea.bottom(); ++y)
        for (int x = labelArea.left(); x <= labelArea.right(); ++x) {
            // Keeps the pixel furthest from the background's end of the scale, as smoothed glyph
            // edges are weaker than their cores. In the light theme a text lightness of 40 counts
            // as 215 and passes; a mid grey of 128 counts as 127 and fails.
            const int lightness = shot.pixelColor(x, y).lightness();
            strongest = std::max(strongest, dark ? lightness : 255 - lightness);
        }
    QVERIFY2(strongest > 200, qPrintable(QString::number(strongest)));
}

QTEST_MAIN(TestAppRoot)
#include "tst_app_root.moc"
