// Stand-ins until the dialogs exist: each definition here is removed by the file that brings the
// real dialog, so that the menu items keep working in between (they only write a debug line).
#include "menu_actions.h"

#include "services/diagnostics.h"

namespace {
void notYet(const char *what)
{
    Diagnostics::debugLine(QStringLiteral("MenuBar"),
                           QStringLiteral("%1 is not available yet").arg(QLatin1String(what)));
}
} // namespace

namespace MenuActions {
void showLogoutConfirm(QWidget *)
{
    notYet("logout confirmation");
}
void showExitConfirm(QWidget *)
{
    notYet("exit confirmation");
}
void showLanguageDialog(QWidget *)
{
    notYet("language dialog");
}
void showAccountDetails(QWidget *)
{
    notYet("account details");
}
void showAboutWithVersionCheck(QWidget *)
{
    notYet("about dialog");
}
void showHistoryCenter(QWidget *, qint64, const QString &, const QString &)
{
    notYet("history centre");
}
void showGlobalVarsDialog(QWidget *)
{
    notYet("global variables");
}
} // namespace MenuActions

void startVersionCheck(QWidget *) {}
