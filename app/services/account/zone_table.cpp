/*
 * Holds the zones in one constant array that is searched from the top by exact name. A found zone
 * is handed out as a pointer into that array, valid for the whole run, and the offset lookup turns
 * a null result into 8.
 */
#include "services/account/zone_table.h"

namespace {

using ZoneTable::Zone;

// A new row needs the 23 raised here, in zones() and in the header. With fewer rows than the size,
// the rest would be zero-filled entries with a null name.
constexpr std::array<Zone, 23> kZones{{
    {"Pacific/Honolulu", -10, "UTC-10 火奴鲁鲁"},
    {"America/Los_Angeles", -8, "UTC-8 洛杉矶"},
    {"America/Chicago", -6, "UTC-6 芝加哥"},
    {"America/New_York", -5, "UTC-5 纽约"},
    {"America/Toronto", -5, "UTC-5 多伦多"},
    {"America/Sao_Paulo", -3, "UTC-3 圣保罗"},
    {"Europe/London", 0, "UTC+0 伦敦"},
    {"Europe/Paris", 1, "UTC+1 巴黎"},
    {"Europe/Moscow", 3, "UTC+3 莫斯科"},
    {"Asia/Dubai", 4, "UTC+4 迪拜"},
    {"Asia/Kolkata", 5, "UTC+5 加尔各答"},
    {"Asia/Bangkok", 7, "UTC+7 曼谷"},
    {"Asia/Ho_Chi_Minh", 7, "UTC+7 胡志明"},
    {"Asia/Jakarta", 7, "UTC+7 雅加达"},
    {"Asia/Shanghai", 8, "UTC+8 上海"},
    {"Asia/Hong_Kong", 8, "UTC+8 香港"},
    {"Asia/Singapore", 8, "UTC+8 新加坡"},
    {"Asia/Kuala_Lumpur", 8, "UTC+8 吉隆坡"},
    {"Asia/Seoul", 9, "UTC+9 首尔"},
    {"Asia/Tokyo", 9, "UTC+9 东京"},
    {"Australia/Sydney", 11, "UTC+11 悉尼"},
    {"Pacific/Auckland", 12, "UTC+12 奥克兰"},
    {"UTC", 0, "UTC+0"},
}};

} // namespace

namespace ZoneTable {

const std::array<Zone, 23> &zones()
{
    return kZones;
}

const Zone *find(const QString &name)
{
    for (const Zone &zone : kZones) {
        if (name == QLatin1String(zone.name))
            return &zone;
    }
    return nullptr;
}

int offsetHours(const QString &name)
{
    const Zone *found = find(name);
    return found ? found->offset : 8;
}

} // namespace ZoneTable
