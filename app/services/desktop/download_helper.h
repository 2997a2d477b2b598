// Downloads the installer of a newer version into the Downloads folder, verifies it and starts it;
// progress, errors and the user's cancel travel through DownloadProgress, which a view shows. Only
// an address on the service's own host is fetched, and only a verified file is started.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

// What a progress view watches and asks: progress 0 to 1, the error line, and the user's cancel.
class DownloadProgress : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    double progress() const { return _progress; }
    QString errorText() const { return _errorText; }
    void setProgress(double progress);
    void setErrorText(const QString &text);

    // The user's cancel; the running download notices it at once.
    void requestCancel();

signals:
    void changed();
    void cancelRequested();

private:
    double _progress = 0;
    QString _errorText;
};

class DownloadHelper {
public:
    enum class Outcome { Started, Failed, Cancelled };

    // What a download may reach and how the installer is started; tests replace parts of it.
    // The service's own host is the API host's (ServiceAddresses::apiHost).
    struct Policy {
        bool allowLoopbackHttp = false; // test-only: plain http to 127.0.0.1, ::1 or localhost
        std::chrono::milliseconds startDelay{1000};
        // Starts the installer without waiting for it; answers false and the reason on failure.
        std::function<bool(const QString &path, QString *error)> startProgram;
        // InstallerIntegrity::verify by default; it runs on a worker thread.
        std::function<QString(const QString &path, const QString &sha256)> verify;
    };
    static Policy &policy();

    // Downloads `url`, checks it against `sha256` (the digest of the version information;
    // Windows also requires a valid signature) off the UI thread and starts it, reporting through
    // `state`, whose cancel request ends it, as does its destruction; `onCancel` runs when the
    // user cancels. Never throws.
    static QCoro::Task<Outcome> downloadAndInstall(QUrl url, QString sha256,
                                                   QPointer<DownloadProgress> state,
                                                   std::function<void()> onCancel);

    // Rules, apart for tests
    // Empty when `url` may be fetched, else the localisation key of the refusal.
    static QString urlRefusal(const QUrl &url);
    // The last path segment without query, reduced to a plain file name; empty when none is left.
    static QString installerFileName(const QUrl &url);
    // USERPROFILE/Downloads, else the public Downloads folder (the user's on other systems).
    static QString downloadsFolder();
};
