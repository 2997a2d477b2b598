// File names made from what a user or a server typed (template and profile names, symbols): a
// name that always lies directly in its folder and that Windows treats as a plain file.
#pragma once

#include <QString>

namespace SafeFileName {

// Backslash, slash, colon, asterisk, question mark, double quote, less-than, greater-than,
// vertical bar and control characters become "_"; a Windows device name (CON, NUL, COM1, LPT1 …,
// also before a dot) gets "_" after it, so "CON" gives "CON_" and "nul.txt" gives "nul_.txt".
QString of(const QString &name);

// True for CON, PRN, AUX, NUL, COM0–COM9 and LPT0–LPT9 in any letter case.
bool isDeviceName(const QString &stem);

} // namespace SafeFileName
