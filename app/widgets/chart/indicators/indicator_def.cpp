/*
 * Turns stored JSON into an IndicatorDef and back. Reading looks up each key through one helper
 * that answers a null value for whatever is absent, and the converters then replace unusable
 * values with defaults, so a damaged entry still yields an indicator.
 */
#include "widgets/chart/indicators/indicator_def.h"

#include <cstdint>
#include <limits>

namespace {

// A stored period beyond the range of int keeps its meaning (far too long, or below 1) when it is
// saturated rather than wrapped.
int periodOf(const Json &value)
{
    // Tested first because is_number_integer is true for unsigned values too, and one above the
    // int64 range would turn negative there. 3000000000 becomes 2147483647.
    if (value.is_number_unsigned()) {
        const auto period = value.get<std::uint64_t>();
        return period > std::uint64_t(std::numeric_limits<int>::max())
                   ? std::numeric_limits<int>::max()
                   : int(period);
    }
    if (value.is_number_integer()) {
        const auto period = value.get<std::int64_t>();
        if (period > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
        if (period < std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();
        return int(period);
    }
    return IndicatorDef::defaultPeriod;
}

// The low 32 bits, so that a colour written as a negative number still reads back.
std::uint32_t colorOf(const Json &value)
{
    if (value.is_number_unsigned())
        return std::uint32_t(value.get<std::uint64_t>());
    // -8689426 reads back as 0xFF7B68EE.
    if (value.is_number_integer())
        return std::uint32_t(std::uint64_t(value.get<std::int64_t>()));
    return IndicatorDef::defaultColor;
}

const Json &member(const Json &map, const char *key)
{
    // Static, so the returned reference outlives the call.
    static const Json missing;
    if (!map.is_object())
        return missing;
    const auto it = map.find(key);
    return it == map.end() ? missing : *it;
}

} // namespace

IndicatorDef::IndicatorDef(QString type, int period, std::uint32_t color, bool dashed)
    : _type(std::move(type)), _period(period), _color(color), _dashed(dashed)
{
}

IndicatorDef IndicatorDef::fromMap(const Json &map)
{
    const Json &type = member(map, "type");
    const Json &dashed = member(map, "dashed");
    // The boolean check comes before get, which throws on another kind of value.
    return IndicatorDef(type.is_null() ? QStringLiteral("MA") : JsonText::textOf(type),
                        periodOf(member(map, "period")), colorOf(member(map, "color")),
                        dashed.is_boolean() && dashed.get<bool>());
}

Json IndicatorDef::toMap() const
{
    Json map = Json::object();
    map["type"] = JsonText::toStd(_type);
    // Written unclamped, so zero or a negative period survives a round trip.
    map["period"] = _period;
    map["color"] = _color;
    map["dashed"] = _dashed;
    return map;
}

QString IndicatorDef::label() const
{
    // Colour and dashing are left out, so indicators differing only in those share a label.
    return _type + QLatin1Char('(') + QString::number(_period) + QLatin1Char(')');
}
