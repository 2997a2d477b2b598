/*
 * Builds the dark and light colour sets and turns a set into a Qt palette and a style sheet. The
 * text, accent and table colours are fixed in each theme function, whereas setSurfaces picks
 * surface, background, card and divider by the global isDarkUi. That flag must therefore be set
 * before darkTheme() or lightTheme() is called, and a theme built earlier keeps its old surfaces.
 */
#include "services/desktop/desktop_theme.h"

#include "base/app_globals.h"

namespace {
// Takes 0xAARRGGBB and keeps the alpha byte, which the QColor constructor from a QRgb ignores.
// 0xFF7B68EE gives alpha 255, red 123, green 104, blue 238.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

// Reads isDarkUi and not theme.dark, so the caller's choice of theme function does not affect
// these four colours.
void setSurfaces(AppTheme &theme)
{
    theme.surface = argb(isDarkUi ? 0xFF1A1A2E : 0xFFFAFAFC);
    theme.background = argb(isDarkUi ? 0xFF000000 : 0xFFE8EAF0);
    theme.card = argb(isDarkUi ? 0xFF1E1E2E : 0xFFF0F0F4);
    theme.divider = argb(isDarkUi ? 0xFF333333 : 0xFFD0D4DC);
}
} // namespace

namespace DesktopTheme {

AppTheme darkTheme()
{
    AppTheme theme;
    theme.dark = true;
    theme.accent = argb(0xFF7B68EE);
    theme.onPrimary = argb(0xFF000000);
    theme.onSecondary = argb(0xFF000000);
    theme.error = argb(0xFFCF6679);
    theme.onError = argb(0xFF000000);
    theme.onSurface = argb(0xFFFFFFFF);
    theme.mainText = argb(0xFFD4D4D4);
    theme.secondaryText = argb(0xFF888888);
    // The heading and row repeat the dark card and surface values of setSurfaces as literals; a
    // change there does not reach them.
    theme.tableHeading = argb(0xFF1E1E2E);
    theme.tableRow = argb(0xFF1A1A2E);
    theme.popupMenu = argb(0xFF1E1E2E);
    theme.appBar = argb(0xFF1E1E2E);
    setSurfaces(theme);
    return theme;
}

AppTheme lightTheme()
{
    AppTheme theme;
    theme.dark = false;
    theme.accent = argb(0xFF7B68EE);
    theme.onPrimary = argb(0xFFFFFFFF);
    theme.onSecondary = argb(0xFF000000);
    theme.error = argb(0xFFB00020);
    theme.onError = argb(0xFFFFFFFF);
    theme.onSurface = argb(0xFF000000);
    theme.mainText = argb(0xFF2A2E36);
    theme.secondaryText = argb(0xFF8A90A0);
    // As in the dark theme, these literals equal the light card and surface values in setSurfaces.
    theme.tableHeading = argb(0xFFF0F0F4);
    theme.tableRow = argb(0xFFFAFAFC);
    theme.popupMenu = argb(0xFFF0F0F4);
    theme.appBar = argb(0xFFF0F0F4);
    setSurfaces(theme);
    return theme;
}

} // namespace DesktopTheme

// A setColor call without a group sets the active, inactive and disabled colours together.
QPalette AppTheme::palette() const
{
    QPalette p;
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, mainText);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, card);
    p.setColor(QPalette::Text, mainText);
    p.setColor(QPalette::PlaceholderText, secondaryText);
    p.setColor(QPalette::Button, card);
    p.setColor(QPalette::ButtonText, mainText);
    p.setColor(QPalette::BrightText, onSurface);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, onPrimary);
    p.setColor(QPalette::ToolTipBase, popupMenu);
    p.setColor(QPalette::ToolTipText, mainText);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::Mid, divider);
    p.setColor(QPalette::Dark, divider);
    // These have to follow the general calls above, which would otherwise overwrite the disabled
    // colours with mainText.
    p.setColor(QPalette::Disabled, QPalette::Text, secondaryText);
    p.setColor(QPalette::Disabled, QPalette::WindowText, secondaryText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, secondaryText);
    return p;
}

// The nine names fill %1 to %9 in order, and %3 and %6 are each used more than once.
// QColor::name() gives "#rrggbb" without alpha, so accent becomes "#7b68ee".
QString AppTheme::styleSheet() const
{
    // Sizes of the house look: body 12 px, table headings 11 px semi-bold, menus 12 px.
    return QStringLiteral(
               "QWidget { font-size: 12px; }"
               "QHeaderView::section { background: %1; color: %2; font-size: 11px;"
               " font-weight: 600; border: none; border-bottom: 1px solid %3; padding: 2px 6px; }"
               "QTableView, QTreeView { background: %4; gridline-color: %3; font-size: 11px; }"
               "QMenu { background: %5; color: %6; font-size: 12px; }"
               "QMenuBar { background: %7; color: %6; }"
               "QMenu::item:selected, QMenuBar::item:selected { background: %8; color: %9; }")
        .arg(tableHeading.name(), secondaryText.name(), divider.name(), tableRow.name(),
             popupMenu.name(), mainText.name(), appBar.name(), accent.name(), onPrimary.name());
}
