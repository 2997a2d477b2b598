// The display time zone: one of 23 named zones with fixed whole-hour offsets (no daylight saving),
// kept under `user_timezone` in a settings.json and mirrored to the user's account on the service;
// server times (UTC) are converted and formatted in it.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// The current zone for views; tells only of real changes.
class TimezoneNotifier : public QObject {
    Q_OBJECT
public:
    QString value() const { return _value; }
    void setValue(const QString &zone);

signals:
    void changed(const QString &zone);

private:
    QString _value = QStringLiteral("Asia/Shanghai");
};

class TimezoneUtils {
public:
    static const QString defaultZone; // "Asia/Shanghai"

    // The table.
    static QStringList allTimezones();
    static bool isKnown(const QString &zone);
    static QString label(const QString &zone);   // the zone itself when unknown
    static int offsetHours(const QString &zone); // 8 when unknown
    static int offsetHours();                    // of the current zone; 8 until one is resolved

    // The current zone: resolved from the zone file on the first call (read at most once per
    // process), "Asia/Shanghai" when the file gives no known zone.
    static QCoro::Task<QString> getTimezone();
    // Makes a known zone current (listeners run before anything is written) and merges it into
    // the zone file, keeping every other member; an unknown name is ignored.
    static QCoro::Task<> setTimezone(QString zone);

    // Server times. A text without an offset is UTC; "2024-05-01 12:00:00" is accepted.
    static std::optional<QDateTime> parseUtc(const QString &text);
    // The time in the display zone: date() and time() read as its wall clock.
    static std::optional<QDateTime> toUserTime(const QString &text);
    // "HH:mm:ss" in the display zone, or `text` unchanged when it does not parse.
    static QString formatTimeWithSeconds(const QString &text);

    // The account's zone on the service. Failures and every status but 200 are ignored; neither
    // call ends the login on a 401.
    static QCoro::Task<> syncFromServer(qint64 userId, QString token);
    static QCoro::Task<> syncToServer(qint64 userId, QString token, QString zone);

    static TimezoneNotifier &timezoneNotifier();

    // The settings.json that holds the zone: APPDATA/ZOLN, else ./.pimo.
    static QString zoneFilePath();

    // Forgets the resolved zone and the file, as at process start (tests only).
    static void resetForTests();
};
