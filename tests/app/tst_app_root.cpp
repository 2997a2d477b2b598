#include "base/app_globals.h"
#include "services/desktop/language_service.h"
#include "services/desktop/theme_service.h"
#include "test_env.h"
#include "zoln_desktop_app.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

class TestAppRoot : public QObject {
    Q_OBJECT
private slots:
    void mainWindowTitledFromTexts();
    void arabicTurnsApplicationRightToLeft();
    void darkUiFlagFollowsThemeBeforeViewsRebuild();
};

void TestAppRoot::mainWindowTitledFromTexts()
{
    TempAppData appData;
    ZolnDesktopApp root;
    root.start();
    QWidget *window = root.mainWindow();
    QVERIFY(window && window->isVisible());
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
    QCOMPARE(root.mainWindow()->windowTitle(), root.language().t("app_title"));
    root.language().setLocale("en");
    QCOMPARE(qApp->layoutDirection(), Qt::LeftToRight);
    QCOMPARE(root.mainWindow()->windowTitle(), QString("ZOLN Trading Terminal"));
}

void TestAppRoot::darkUiFlagFollowsThemeBeforeViewsRebuild()
{
    TempAppData appData;
    ZolnDesktopApp root;
    root.start();
    QVERIFY(isDarkUi);
    bool flagWhenRebuilt = true;
    QColor windowWhenRebuilt;
    connect(&root, &ZolnDesktopApp::frameRebuilt, this, [&] {
        flagWhenRebuilt = isDarkUi;
        windowWhenRebuilt = qApp->palette().color(QPalette::Window);
    });
    root.theme().setDark(false);
    QVERIFY(!flagWhenRebuilt);
    QCOMPARE(windowWhenRebuilt, QColor::fromRgba(0xFFE8EAF0));
}

QTEST_MAIN(TestAppRoot)
#include "tst_app_root.moc"
