// The two application themes. Surfaces follow isDarkUi, which the root sets from the theme choice
// before it applies a theme, so they always match the theme in use.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

struct AppTheme {
    bool dark = true;
    QColor accent;
    QColor onPrimary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor onSurface;     // text on surfaces and background
    QColor mainText;      // table rows, menus, app bar, titles and body texts
    QColor secondaryText; // table headings, small body text, icons
    QColor tableHeading;
    QColor tableRow;
    QColor popupMenu;
    QColor appBar;
    QColor divider;
    QColor surface;    // follows isDarkUi
    QColor background; // page background, follows isDarkUi
    QColor card;       // follows isDarkUi

    QPalette palette() const;
    QString styleSheet() const;
};

namespace DesktopTheme {
AppTheme darkTheme();
AppTheme lightTheme();
} // namespace DesktopTheme
