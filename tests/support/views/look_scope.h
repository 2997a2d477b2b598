// The application in the dark or the light look, as the desktop app sets it, for as long as the
// scope lives; the look before comes back after.
#pragma once

#include "base/app_globals.h"
#include "services/desktop/desktop_theme.h"

#include <QApplication>
#include <QPalette>

class LookScope {
public:
    explicit LookScope(bool dark) : _wasDark(isDarkUi), _palette(qApp->palette())
    {
        isDarkUi = dark; // the surfaces follow it
        const AppTheme theme = dark ? DesktopTheme::darkTheme() : DesktopTheme::lightTheme();
        qApp->setPalette(theme.palette());
        qApp->setStyleSheet(theme.styleSheet());
    }
    ~LookScope()
    {
        qApp->setStyleSheet({});
        qApp->setPalette(_palette);
        isDarkUi = _wasDark;
    }
    LookScope(const LookScope &) = delete;
    LookScope &operator=(const LookScope &) = delete;

private:
    bool _wasDark;
    QPalette _palette;
};
