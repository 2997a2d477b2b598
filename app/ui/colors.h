// The colours every view shares: the accent, and rising/falling colours that follow upIsRed.
#pragma once

#include <QColor>

namespace Colors {

inline const QColor accent = QColor::fromRgba(0xFF7B68EE);
inline const QColor green = QColor::fromRgba(0xFF00C853);
inline const QColor red = QColor::fromRgba(0xFFFF1744);
inline const QColor warning = QColor::fromRgba(0xFFFFA500);

// `colour` with its alpha replaced.
inline QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

// Prices and notices: exchanged when rising is drawn red.
QColor rising();
QColor falling();

} // namespace Colors
