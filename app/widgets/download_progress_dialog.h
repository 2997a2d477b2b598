// The installer download's modal dialog: file name, progress bar, percentage, error line and one
// cancel action. It stays until the user presses cancel.
#pragma once

#include "ui/modal_dialog.h"

#include <QPointer>

class DownloadProgress;
class QLabel;
class QProgressBar;

class DownloadProgressDialog : public ModalDialog {
    Q_OBJECT
public:
    // Without `state` the dialog keeps holders of its own.
    DownloadProgressDialog(QWidget *context, const QString &fileName, DownloadProgress *state);

    DownloadProgress *state() const { return _state; }

signals:
    // Cancel was pressed; the dialog closes right after.
    void cancelRequested();

private:
    void _refresh();

    QPointer<DownloadProgress> _state;
    QProgressBar *_bar = nullptr;
    QLabel *_percent = nullptr;
    QLabel *_error = nullptr;
};
