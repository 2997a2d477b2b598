// The chart as a PNG file on the user's desktop, in the ZOLN_screenshots folder.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

#include <optional>

namespace ChartPngExport {

// Twice the canvas's logical size in each direction, whatever the screen's own ratio.
inline constexpr qreal pixelRatio = 2.0;

// USERPROFILE/Desktop/ZOLN_screenshots; without USERPROFILE, the system's desktop folder.
QString folder();

// "ZOLN_<symbol>_<period>_<time>.png", the time with "-" for ":". Symbol and period are made safe
// (SafeFileName::of, and ".." becomes "_"), so the name never leaves the folder.
QString fileName(const QString &symbol, const QString &period, const QDateTime &localTime);

// Writes `picture` as a new file in `folder` (created with its parents). A file of the same name
// is never replaced: a second export within the same millisecond gets "_2" before ".png".
// Answers the file's full path, none on any failure.
std::optional<QString> write(const QImage &picture, const QString &folder, const QString &symbol,
                             const QString &period, const QDateTime &localTime);

} // namespace ChartPngExport
