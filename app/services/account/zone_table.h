// The system's one table of display time zones: 23 named zones with whole-hour offsets that hold
// all year. The service reads its users' zones by the same names.
#pragma once

#include <QString>

#include <array>

namespace ZoneTable {

struct Zone {
    const char *name;
    int offset; // hours east of UTC
    const char *label;
};

// In the order of the zone lists in the views.
const std::array<Zone, 23> &zones();
// None for a name not in the table (compared exactly).
const Zone *find(const QString &name);
// 8 for a name not in the table.
int offsetHours(const QString &name);

} // namespace ZoneTable
