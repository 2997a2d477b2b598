#include "main.h"

#include "services/settings_service.h"

#include <QApplication>
#include <QMainWindow>

namespace zoln {

int runApplication(int argc, char *argv[])
{
    QApplication application(argc, argv);
    SettingsService::instance().load();
    QMainWindow window;
    window.setGeometry(10, 10, 1280, 720);
    window.show();
    return application.exec();
}

} // namespace zoln
