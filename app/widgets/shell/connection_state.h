// The status bar's connection state, worked out from the price feed's age and the stream.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

struct ConnectionState {
    enum class Tone { Rising, Falling, Amber };
    QString key; // "connected", "reconnecting" or "connection_lost"
    Tone tone;
    QString suffix; // " (HH:MM:SS)" of the last price update, or ""
};

// `lastUpdate` null: no price poll has completed yet.
ConnectionState connectionState(const QDateTime &lastUpdate, bool fetchFailed, bool streamConnected,
                                const QDateTime &now);

// Rising and falling follow the price colours; amber is the state's own.
QColor toneColour(ConnectionState::Tone tone);

// HH:MM:SS, two digits each.
QString formatClock(const QDateTime &time);
