// The update pop-up of the main window: shown once per run when the start-up version check finds
// a newer version; its download action fetches, verifies and starts the installer. The shell
// starts it through startVersionCheck (menu_actions.h).
#pragma once

#include "services/trade/version_check.h"
#include "ui/modal_dialog.h"

class UpdatePopup : public ModalDialog {
    Q_OBJECT
public:
    UpdatePopup(QWidget *context, const VersionCheckResult &result);

    // Whether this run has shown the pop-up already (the start-up check shows it at most once).
    static bool updatePopupShown();
    // Forgets the check and the pop-up of this run, as at a new start (tests only).
    static void resetForTests();

private:
    void _downloadAndInstall();

    VersionCheckResult _result;
    QWidget *_context;
};
