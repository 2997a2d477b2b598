// What the menu bar and the main window open besides their own callbacks: the menu dialogs, the
// settings and help dialogs and the version check. The menu bar calls these and nothing else of
// them; each takes the widget whose window the dialog belongs to and does not wait for it.
#pragma once

#include <QString>

class QWidget;

namespace MenuActions {

// "logout" while signed in: asks, then signs out.
void showLogoutConfirm(QWidget *context);
// "exit": asks, then closes the application without saving the window bounds.
void showExitConfirm(QWidget *context);
// "language": the twelve languages, each in its own language.
void showLanguageDialog(QWidget *context);
// "account" while signed in with a user id: the loading dialog, then the account details.
void showAccountDetails(QWidget *context);
// "about": the about dialog with its version check.
void showAboutWithVersionCheck(QWidget *context);
// "history_center" when a user id is known; accountType is "simulated" or "real".
void showHistoryCenter(QWidget *context, qint64 userId, const QString &accountType,
                       const QString &token);
// "global_vars".
void showGlobalVarsDialog(QWidget *context);

} // namespace MenuActions

// "options" in the menu and the toolbar's gear: the settings dialog; a click beside it closes it.
void showSettingsDialog(QWidget *context);
// "help": the help dialog; a click beside it closes it.
void showHelpDialog(QWidget *context);
// Started once by the main window's start-up wiring, without waiting; shows the update pop-up on
// `shell` when a newer version exists.
void startVersionCheck(QWidget *shell);
