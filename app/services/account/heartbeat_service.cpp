/*
 * Sends a periodic GET for the signed-in user and keeps counters of the outcomes. start() stores
 * the session and arms the timer; both start() and the timer's ticks run _beat(), which reads that
 * session, awaits the reply, updates the counters, logs a line and emits beatFinished(). stop()
 * clears the session, so start() has to be called again before another request goes out.
 */
#include "services/account/heartbeat_service.h"

#include "base/diagnostics.h"
#include "base/storage_paths.h"
#include "services/desktop/user_agent.h"
#include "services/trade/api_host_request.h"

#include <QDir>
#include <QPointer>

HeartbeatService &HeartbeatService::instance()
{
    static HeartbeatService service;
    return service;
}

HeartbeatService::HeartbeatService(QObject *parent) : QObject(parent)
{
    connect(&_timer, &QTimer::timeout, this, [this] { _beat(); });
}

void HeartbeatService::start(qint64 userId, const QString &token)
{
    if (token.isEmpty())
        return;
    _userId = userId;
    _token = token;
    // A running timer keeps its phase and interval, so an interval set meanwhile takes effect only
    // at the next start after stop().
    if (!_timer.isActive()) {
        _timer.start(_interval);
        _diag(QStringLiteral("START userId=%1 interval=%2s")
                  .arg(userId)
                  .arg(std::chrono::duration_cast<std::chrono::seconds>(_interval).count()));
    } else {
        _diag(QStringLiteral("START(skip,already) userId=%1").arg(userId));
    }
    _beat();
}

void HeartbeatService::stop()
{
    if (_timer.isActive()) {
        _timer.stop();
        _diag(QStringLiteral("STOP beatCount=%1").arg(beatCount));
    }
    _userId.reset();
    _token.clear();
}

QCoro::Task<> HeartbeatService::_beat()
{
    if (!_userId || _token.isEmpty()) {
        _diag(QStringLiteral("SKIP no session"));
        co_return;
    }
    ++beatCount;
    QElapsedTimer elapsed;
    elapsed.start();
    _diag(QStringLiteral("BEAT ua=") + ZolnUserAgent::value());

    HttpRequest request = ApiHostRequest::make("GET", ApiHostRequest::userPath(*_userId), _token,
                                               std::nullopt, ApiHostRequest::ContentType::None);
    const HttpClient client(
        HttpLimits{std::chrono::seconds(10), std::chrono::seconds(10), std::chrono::seconds(10)});
    // The service can be destroyed while the request is pending, so no member may be touched after
    // the co_await until this pointer has been checked.
    QPointer<HeartbeatService> self(this);
    const HttpReply reply = co_await client.send(std::move(request));
    if (!self)
        co_return;
    if (reply.received()) {
        lastStatus = reply.status;
        // Only status 200 counts as ok: a 401 raises failCount yet stays in lastStatus, while no
        // reply at all clears lastStatus.
        ++(reply.status == 200 ? okCount : failCount);
    } else {
        lastStatus.reset();
        ++failCount;
    }
    // Beats can overlap, so beatCount may already include a later beat when this line is written.
    _diag(QStringLiteral("#%1 %2 %3ms total=%1 ok=%4 fail=%5")
              .arg(beatCount)
              .arg(lastStatus ? QString::number(*lastStatus) : QStringLiteral("ERR"))
              .arg(elapsed.elapsed())
              .arg(okCount)
              .arg(failCount));
    emit beatFinished();
}

QString HeartbeatService::_logPath()
{
    const QString folder = StoragePaths::appDataZoln();
    return folder.isEmpty() ? QString()
                            : QDir(folder).filePath(QStringLiteral("heartbeat_debug.log"));
}

void HeartbeatService::_diag(const QString &text) const
{
    const QString path = _logPath();
    if (!path.isEmpty())
        Diagnostics::appendLog(path, Diagnostics::Stamp::Seconds, text);
}
