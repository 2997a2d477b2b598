// Tells the service once a minute that the signed-in user's terminal runs: asks for the user's
// record with the user's token and counts the answers in heartbeat_debug.log. Its results change
// nothing else; a 401 here never ends the login.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class HeartbeatService : public QObject {
    Q_OBJECT
public:
    static HeartbeatService &instance();
    explicit HeartbeatService(QObject *parent = nullptr);

    // Remembers the user and token (replacing earlier ones), starts the 60 s timer unless it runs,
    // and beats once at once. An empty token does nothing.
    void start(qint64 userId, const QString &token);
    // Cancels the timer and forgets the user; a beat on its way still finishes and is counted.
    void stop();

    bool isRunning() const { return _timer.isActive(); }
    std::optional<qint64> userId() const { return _userId; }

    // Counters since the process began; never reset.
    int beatCount = 0;
    int okCount = 0;
    int failCount = 0;
    std::optional<int> lastStatus; // none after a failed beat

    void setIntervalForTests(std::chrono::milliseconds interval) { _interval = interval; }

signals:
    // After each beat has been counted and logged.
    void beatFinished();

private:
    QCoro::Task<> _beat();
    void _diag(const QString &text) const;
    static QString _logPath();

    QTimer _timer;
    std::chrono::milliseconds _interval{60000};
    std::optional<qint64> _userId;
    QString _token;
};
