/*
 * Grades the connection in a fixed order: a missing or old price update outranks the stream, the
 * stream outranks a moderate lag, and what remains counts as connected. The functions keep no
 * state, so the caller supplies the clock and asks again as time passes.
 */
#include "widgets/shell/connection_state.h"

#include "ui/colors.h"

ConnectionState connectionState(const QDateTime &lastUpdate, bool fetchFailed, bool streamConnected,
                                const QDateTime &now)
{
    const bool known = lastUpdate.isValid();
    const qint64 age = known ? lastUpdate.msecsTo(now) / 1000 : 0; // toward zero
    const bool lost = !known || age > 30;
    const bool stale = !known || age > 10;
    const QString suffix = known ? QStringLiteral(" (%1)").arg(formatClock(lastUpdate)) : QString();
    // Ages are whole seconds, so 30.9 s counts as 30 and is not yet lost. At 15 s a failed fetch
    // gives connection_lost; without a failure a live stream gives connected and a missing one
    // reconnecting.
    if (lost || (fetchFailed && stale))
        return {QStringLiteral("connection_lost"), ConnectionState::Tone::Falling, suffix};
    if (streamConnected)
        return {QStringLiteral("connected"), ConnectionState::Tone::Rising, {}};
    if (age > 10)
        return {QStringLiteral("reconnecting"), ConnectionState::Tone::Amber, suffix};
    return {QStringLiteral("connected"), ConnectionState::Tone::Rising, {}};
}

QColor toneColour(ConnectionState::Tone tone)
{
    switch (tone) {
    case ConnectionState::Tone::Rising:
        return Colors::rising();
    case ConnectionState::Tone::Falling:
        return Colors::falling();
    case ConnectionState::Tone::Amber:
        return QColor::fromRgba(0xFFE0A800);
    }
    return Colors::rising();
}

QString formatClock(const QDateTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}
