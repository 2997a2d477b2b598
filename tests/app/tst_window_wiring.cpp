// The root hands its main window to the window manager: the saved bounds apply and the close
// button saves them, from the first run on.
#include "services/desktop/settings_service.h"
#include "services/desktop/zoln_window_manager.h"
#include "test_env.h"
#include "zoln_desktop_app.h"

#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QTest>

class TestWindowWiring : public QObject {
    Q_OBJECT
private slots:
    void savedBoundsApplyAndCloseSavesThem();
};

void TestWindowWiring::savedBoundsApplyAndCloseSavesThem()
{
    TempAppData appData;
    writeFile(appData.zolnFile("settings.json"),
              R"({"win_x":120,"win_y":60,"win_w":1100,"win_h":650})");
    SettingsService::instance().load();
    // The offscreen screen is smaller than the saved window.
    ZolnWindowManager::instance().setScreenAreas(
        [] { return QList<QRect>{QRect(0, 0, 1920, 1040)}; });
    ZolnWindowManager::instance().init();
    ZolnDesktopApp root;
    root.start();
    QWidget *window = root.mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(ZolnWindowManager::instance().window(), window);
    QCOMPARE(window->pos(), QPoint(120, 60));
    QCOMPARE(window->size(), QSize(1100, 650));
    QVERIFY(window->windowTitle() != QString("ZOLN")); // the language's title follows

    window->resize(1000, 640);
    QVERIFY(!window->close());
    const Json stored = JsonText::parse(readFile(appData.zolnFile("settings.json")));
    QCOMPARE(stored.value("win_w", Json()), Json(1000));
    QCOMPARE(stored.value("win_h", Json()), Json(640));
    QCOMPARE(stored.value("win_maximized", Json()), Json(false));
}

QTEST_MAIN(TestWindowWiring)
#include "tst_window_wiring.moc"
