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
} // namespace MenuActions

void startVersionCheck(QWidget *) {}
