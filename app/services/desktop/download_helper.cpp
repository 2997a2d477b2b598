#include "services/desktop/download_helper.h"

#include "base/service_addresses.h"
#include "services/desktop/installer_integrity.h"
#include "services/desktop/language_service.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <memory>

namespace {
using namespace std::chrono_literals;

// No byte for this long ends the transfer; it also bounds the wait for the connection.
constexpr auto kTransferLimit = 30s;

bool startDetached(const QString &path, QString *error)
{
    if (QProcess::startDetached(path, {}))
        return true;
    *error = QStringLiteral("cannot start %1").arg(QDir::toNativeSeparators(path));
    return false;
}

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        reply->disconnect(); // nothing of this download may run once it has ended
        reply->abort();
        reply->deleteLater();
    }
};

// Wakes the transfer loop when data arrived or the reply ended, whichever comes first. Once per
// arming: the wait queues its wake-up, and a second one queued in the same turn would reach a
// wait that has already ended.
class ReplyWaker : public QObject {
    Q_OBJECT
public:
    explicit ReplyWaker(QNetworkReply *reply) : QObject(reply)
    {
        connect(reply, &QNetworkReply::readyRead, this, &ReplyWaker::_wake);
        connect(reply, &QNetworkReply::finished, this, &ReplyWaker::_wake);
    }
    void arm() { _armed = true; }
signals:
    void woke();

private:
    void _wake()
    {
        if (!_armed)
            return;
        _armed = false;
        emit woke();
    }
    bool _armed = false;
};

// One call of downloadAndInstall: the cancel mark and the transfer.
class InstallerDownload {
public:
    using Outcome = DownloadHelper::Outcome;

    InstallerDownload(QPointer<DownloadProgress> state, std::function<void()> onCancel)
        : _state(std::move(state)), _onCancel(std::move(onCancel))
    {
    }

    // The progress holds the job through its cancel request, so a cancel after the download has
    // ended is still safe. A holder that goes away (its view closed) cancels as well: nothing
    // would show the download any more, and no installer may start unseen.
    static void watchCancel(const std::shared_ptr<InstallerDownload> &job)
    {
        if (!job->_state)
            return;
        QObject::connect(job->_state, &DownloadProgress::cancelRequested, job->_state,
                         [job] { job->cancel(); });
        const std::weak_ptr<InstallerDownload> weak = job;
        QObject::connect(job->_state, &QObject::destroyed, [weak] {
            const auto running = weak.lock();
            if (running && !running->_ended)
                running->cancel();
        });
    }

    // The cancel action: also while the download is running; the loop notices it next.
    void cancel()
    {
        if (_cancelled)
            return;
        _cancelled = true;
        if (_onCancel)
            _onCancel();
        if (_reply)
            _reply->abort();
    }

    bool cancelled() const { return _cancelled; }
    void markEnded() { _ended = true; }
    QPointer<DownloadProgress> state() const { return _state; }

    Outcome fail(const QString &reason)
    {
        if (_state)
            _state->setErrorText(LanguageService::tt(QStringLiteral("download_failed")) +
                                 QStringLiteral(": ") + reason);
        return Outcome::Failed;
    }

    void setProgress(double progress)
    {
        if (_state)
            _state->setProgress(progress);
    }

    QCoro::Task<Outcome> transfer(QUrl url, QString partPath);

private:
    QPointer<DownloadProgress> _state;
    std::function<void()> _onCancel;
    QPointer<QNetworkReply> _reply;
    bool _cancelled = false;
    bool _ended = false;
};

// Marks the download ended on every way out of downloadAndInstall.
struct EndMark {
    std::shared_ptr<InstallerDownload> job;
    ~EndMark() { job->markEnded(); }
};

// Fetches `url` into `partPath`; the file is gone again unless the whole body arrived.
QCoro::Task<DownloadHelper::Outcome> InstallerDownload::transfer(QUrl url, QString partPath)
{
    QNetworkAccessManager client; // a new client per download: no connection is shared
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(int(std::chrono::milliseconds(kTransferLimit).count()));
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(client.get(request));
    _reply = reply.get();
    QString redirectRefused;
    QObject::connect(reply.get(), &QNetworkReply::redirected, reply.get(),
                     [&redirectRefused, raw = reply.get()](const QUrl &next) {
                         // A redirect must meet the same rules as the address itself.
                         redirectRefused = DownloadHelper::urlRefusal(next);
                         if (redirectRefused.isEmpty())
                             emit raw->redirectAllowed();
                         else
                             raw->abort();
                     });
    auto *waker = new ReplyWaker(reply.get());

    QFile file(partPath);
    bool timedOut = false;
    bool opened = false;
    qint64 received = 0;
    qint64 length = -1;
    while (true) {
        if (_cancelled)
            break;
        if (!reply->isFinished() && reply->bytesAvailable() == 0) {
            waker->arm();
            const auto woke = co_await qCoro(waker, &ReplyWaker::woke, kTransferLimit + 5s);
            if (!woke && !reply->isFinished()) {
                timedOut = true;
                reply->abort();
                break;
            }
            continue;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200)
            break;
        if (!opened) {
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                co_return fail(file.errorString());
            opened = true;
            length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        }
        const QByteArray chunk = reply->readAll();
        if (file.write(chunk) != chunk.size()) {
            const QString error = file.errorString();
            file.remove();
            co_return fail(error);
        }
        received += chunk.size();
        if (length > 0)
            setProgress(qMin(1.0, double(received) / double(length)));
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            break;
    }

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool complete = !_cancelled && reply->isFinished() &&
                          reply->error() == QNetworkReply::NoError && status == 200 &&
                          (length <= 0 || received == length);
    if (opened) {
        file.close();
        if (!complete || file.error() != QFileDevice::NoError)
            file.remove();
    }
    if (_cancelled) {
        setProgress(0);
        co_return Outcome::Cancelled;
    }
    if (!redirectRefused.isEmpty())
        co_return fail(LanguageService::tt(redirectRefused));
    if (status != 0 && status != 200)
        co_return fail(QStringLiteral("HTTP ") + QString::number(status));
    // The transfer limit of the request ends a stalled transfer as "canceled"; only the user's
    // cancel is a cancel here.
    if (timedOut || reply->error() == QNetworkReply::OperationCanceledError)
        co_return fail(LanguageService::tt(QStringLiteral("download_timed_out")));
    if (reply->error() != QNetworkReply::NoError)
        co_return fail(reply->errorString());
    if (!complete)
        co_return fail(LanguageService::tt(QStringLiteral("download_incomplete")));
    if (file.error() != QFileDevice::NoError)
        co_return fail(file.errorString());
    setProgress(1);
    co_return Outcome::Started; // the body is complete; the caller verifies and starts it
}
} // namespace

void DownloadProgress::setProgress(double progress)
{
    if (qFuzzyCompare(_progress + 1, progress + 1))
        return;
    _progress = progress;
    emit changed();
}

void DownloadProgress::requestCancel()
{
    emit cancelRequested();
}

void DownloadProgress::setErrorText(const QString &text)
{
    if (_errorText == text)
        return;
    _errorText = text;
    emit changed();
}

DownloadHelper::Policy &DownloadHelper::policy()
{
    static Policy policy{false, 1000ms, startDetached, InstallerIntegrity::verify};
    return policy;
}

QString DownloadHelper::urlRefusal(const QUrl &url)
{
    const QString refused = QStringLiteral("download_url_refused");
    if (!url.isValid() || url.host().isEmpty())
        return refused;
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    const bool loopbackHttp = policy().allowLoopbackHttp && scheme == QLatin1String("http") &&
                              ServiceAddresses::isLoopbackHost(url.host());
    if (!secure && !loopbackHttp)
        return refused;
    const QString host = QUrl(ServiceAddresses::apiHost()).host();
    if (host.isEmpty() || url.host().compare(host, Qt::CaseInsensitive) != 0)
        return refused;
    return {};
}

QString DownloadHelper::installerFileName(const QUrl &url)
{
    // The decoded path: "%2F" or "%5C" in the last segment must not smuggle in a folder.
    QString name = url.path(QUrl::FullyDecoded);
    name =
        name.mid(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    static const QString forbidden = QStringLiteral(":*?\"<>|");
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || forbidden.contains(c))
            c = QLatin1Char('_');
    }
    // Windows drops trailing dots and blanks, so ". ." would name the folder itself.
    while (!name.isEmpty() && (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))))
        name.chop(1);
    name = name.trimmed();
    return name;
}

QString DownloadHelper::downloadsFolder()
{
    const QString profile = qEnvironmentVariable("USERPROFILE");
    if (!profile.isEmpty())
        return QDir(profile).filePath(QStringLiteral("Downloads"));
#ifdef Q_OS_WIN
    return QStringLiteral("C:/Users/Public/Downloads");
#else
    const QString own = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return own.isEmpty() ? QDir::home().filePath(QStringLiteral("Downloads")) : own;
#endif
}

QCoro::Task<DownloadHelper::Outcome>
DownloadHelper::downloadAndInstall(QUrl url, QString sha256, QPointer<DownloadProgress> state,
                                   std::function<void()> onCancel)
{
    auto job = std::make_shared<InstallerDownload>(std::move(state), std::move(onCancel));
    const EndMark endMark{job};
    const QString fileName = installerFileName(url);
    InstallerDownload::watchCancel(job);
    job->setProgress(0);
    if (job->state())
        job->state()->setErrorText({});

    const QString refusal = urlRefusal(url);
    if (!refusal.isEmpty())
        co_return job->fail(LanguageService::tt(refusal));
    if (fileName.isEmpty())
        co_return job->fail(LanguageService::tt(QStringLiteral("download_name_refused")));
#ifndef Q_OS_WIN
    // Without a digest nothing could ever be started, so nothing is fetched.
    if (sha256.trimmed().isEmpty())
        co_return job->fail(LanguageService::tt(QStringLiteral("download_no_digest")));
#endif
    const QDir folder(downloadsFolder());
    if (!QDir().mkpath(folder.path()))
        co_return job->fail(
            QStringLiteral("cannot create %1").arg(QDir::toNativeSeparators(folder.path())));
    const QString target = folder.filePath(fileName);
    const QString part = target + QStringLiteral(".part");

    const Outcome transferred = co_await job->transfer(url, part);
    if (transferred != Outcome::Started)
        co_return transferred;

    // Hashing and the signature check read the whole file: the window must not freeze meanwhile.
    const QString integrity = co_await QtConcurrent::run(policy().verify, part, sha256);
    if (job->cancelled()) {
        QFile::remove(part);
        co_return Outcome::Cancelled;
    }
    if (!integrity.isEmpty()) {
        QFile::remove(part);
        co_return job->fail(LanguageService::tt(integrity));
    }
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        co_return job->fail(
            QStringLiteral("cannot write %1").arg(QDir::toNativeSeparators(target)));
    }
    if (job->cancelled())
        co_return Outcome::Cancelled;
    QTimer delay;
    delay.setSingleShot(true);
    delay.start(policy().startDelay);
    co_await delay;
    if (job->cancelled())
        co_return Outcome::Cancelled;
    QString error;
    if (!policy().startProgram(target, &error))
        co_return job->fail(error);
    co_return Outcome::Started;
}

#include "download_helper.moc"
