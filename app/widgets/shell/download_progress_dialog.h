// The installer download's modal dialog: file name, progress bar, percentage, error line and one
// cancel action. It stays until the user cancels: the action, Esc or closing the window.
#pragma once

#include "services/desktop/download_helper.h"
#include "ui/modal_dialog.h"

#include <QPointer>

class QLabel;
class QProgressBar;

class DownloadProgressDialog : public ModalDialog {
    Q_OBJECT
public:
    // Without `state` the dialog keeps holders of its own.
    DownloadProgressDialog(QWidget *context, const QString &fileName, DownloadProgress *state);

    DownloadProgress *state() const { return _state; }

    // Shows the dialog on `context`'s window for the installer download of `url` and runs it;
    // the dialog's cancel cancels the download. `state` may be null: the dialog keeps its own.
    static QCoro::Task<DownloadHelper::Outcome> downloadAndInstall(QWidget *context, QUrl url,
                                                                   QString sha256,
                                                                   QPointer<DownloadProgress> state,
                                                                   std::function<void()> onCancel);

    // Esc and the window's close end here too: each of them cancels the download.
    void reject() override;

signals:
    // The user cancelled; the dialog closes right after.
    void cancelRequested();

private:
    void _refresh();

    QPointer<DownloadProgress> _state;
    QProgressBar *_bar = nullptr;
    QLabel *_percent = nullptr;
    QLabel *_error = nullptr;
};
