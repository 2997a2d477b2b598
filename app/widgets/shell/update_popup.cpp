/*
 * Checks for a newer version once per process and, if there is one, opens a dialog with the
 * version, the notes and the choice to download or wait. startVersionCheck launches a coroutine
 * that resumes when the result arrives and creates the popup on the main window. The file-level
 * flags stop a second check and a second popup, and the download state also lives at file level,
 * so it does not depend on the popup, which closes as the download starts.
 */
#include "widgets/shell/update_popup.h"

#include "services/desktop/language_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "widgets/shell/download_progress_dialog.h"
#include "widgets/shell/menu_actions.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

bool checkStarted = false;
bool popupShown = false;
// The main window's holders of its download; replaced at the start of each download.
QPointer<DownloadProgress> downloadState;

QCoro::Task<> checkUpdate(QPointer<QWidget> shell)
{
    const VersionCheckResult result = co_await VersionCheck::check();
    // The window may have been destroyed while the check was waiting; the QPointer is then null
    // and no popup is made.
    if (!result.isNewer || !shell || popupShown)
        co_return;
    popupShown = true;
    (new UpdatePopup(shell, result))->present();
}

} // namespace

void startVersionCheck(QWidget *shell)
{
    if (checkStarted)
        return;
    // Set before the check starts, so further calls return at once even while the first is still
    // waiting for its result.
    checkStarted = true;
    // The returned task is dropped on purpose of nothing waiting for it; the coroutine keeps
    // running by itself.
    checkUpdate(shell);
}

bool UpdatePopup::updatePopupShown()
{
    return popupShown;
}

void UpdatePopup::resetForTests()
{
    checkStarted = false;
    popupShown = false;
}

// The top-level window of the context is kept for the download, which goes on after this dialog
// has closed.
UpdatePopup::UpdatePopup(QWidget *context, const VersionCheckResult &result)
    : ModalDialog(context, Outside::Stays), _result(result), _context(context->window())
{
    setObjectName(QStringLiteral("updatePopup"));
    setMinimumWidth(340);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(6);
    column->addWidget(DialogParts::titleBar(QStringLiteral("\u21BB"), tt("newVersionFound")));

    auto *content = new QVBoxLayout;
    content->setContentsMargins(20, 8, 20, 4);
    content->setSpacing(6);
    QLabel *latest =
        DialogParts::label(tt("scLatestVersion") + QStringLiteral(": v") + _result.latestVersion,
                           13, DialogParts::mainText(), QFont::Bold);
    latest->setObjectName(QStringLiteral("latestVersion"));
    content->addWidget(latest);
    content->addWidget(DialogParts::label(tt("current_version") + QStringLiteral(": v") +
                                              VersionCheck::currentVersion(),
                                          12, DialogParts::greyText()));
    // Without release notes the divider and the heading are left out too.
    if (!_result.releaseNotes.isEmpty()) {
        content->addWidget(DialogParts::divider());
        content->addWidget(DialogParts::label(tt("updateNotes"), 12, DialogParts::greyText()));
        QLabel *notes = DialogParts::selectableText(_result.releaseNotes, "releaseNotes");
        content->addWidget(notes);
    }
    column->addLayout(content);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(20, 8, 20, 0);
    actions->addStretch(1);
    QPushButton *later = DialogParts::textButton(tt("dtUpdateLater"));
    later->setObjectName(QStringLiteral("laterButton"));
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(later);
    // Without a download address the popup only informs, and the later button is the one choice.
    if (!_result.downloadUrl.isEmpty()) {
        QPushButton *download = DialogParts::accentButton(tt("download_now"));
        download->setObjectName(QStringLiteral("downloadButton"));
        connect(download, &QPushButton::clicked, this, [this] {
            _downloadAndInstall();
            accept();
        });
        actions->addWidget(download);
    }
    column->addLayout(actions);
}

// Starts a download with fresh state. The QPointer turns null if the old state was destroyed
// elsewhere, so deleting through it cannot free the same object twice.
void UpdatePopup::_downloadAndInstall()
{
    // New holders for each download: progress 0 and no error line. The cancel of the progress
    // dialog only marks the download cancelled.
    delete downloadState;
    downloadState = new DownloadProgress(_context);
    DownloadProgressDialog::downloadAndInstall(_context, QUrl(_result.downloadUrl),
                                               _result.installerSha256, downloadState, {});
}
