#include "main.h"

#include "app_globals.h"
#include "services/settings_service.h"
#include "services/single_instance.h"
#include "services/zoln_window_manager.h"
#include "zoln_desktop_app.h"

#include <QApplication>
#include <QTimer>

namespace zoln {

namespace {

void ensureSingleInstance()
{
    if (SingleInstance::check() == SingleInstance::Decision::Exit)
        std::exit(0);
}

// Runs after start-up has moved on, as a second reading of the settings.
void restoreCandleColor()
{
    QTimer::singleShot(0, [] {
        SettingsService &settings = SettingsService::instance();
        if (!settings.load().empty())
            upIsRed = settings.candleUpRed();
    });
}

} // namespace

int runApplication(int argc, char *argv[])
{
    QApplication application(argc, argv);

    SettingsService &settings = SettingsService::instance();
    settings.load();
    const Json multi = settings.get("allow_multi_instance", false);
    if (!(multi.is_boolean() && multi.get<bool>()))
        ensureSingleInstance();

    restoreCandleColor();

    // The saved bounds; the root hands the window over once it has built it.
    ZolnWindowManager::instance().init();

    ZolnDesktopApp root;
    root.start();
    return application.exec();
}

} // namespace zoln
