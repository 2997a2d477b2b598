/*
 * Stores 7 in a temporary application folder and loads it through the service; the differing
 * default 5 would reveal a value that was not read.
 */
#include "services/settings_service.h"
#include "test_env.h"

#include <QtTest>

class TestSettingsService : public QObject {
    Q_OBJECT
private slots:
    void loadsObject();
};

void TestSettingsService::loadsObject()
{
    TempAppData appData;
    writeFile(appData.zolnFile("settings.json"), R"({"co_daily_max":7})");
    SettingsService store;
    store.load();
    QCOMPARE(store.get("co_daily_max", 5).get<int>(), 7);
}

QTEST_GUILESS_MAIN(TestSettingsService)
#include "tst_settings_service.moc"
