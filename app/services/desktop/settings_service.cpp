/*
 * Keeps the preferences as one JSON object in `_map`, which the getters read without touching the
 * file. load() fills the map; until then it is empty, and a setter would write a file made from
 * that empty map, so load() has to come first. Each setter changes a copy and hands it to save(),
 * which takes it over and rewrites the file. `_map` is an object at all times, which get() relies
 * on for its lookup by key.
 */
#include "services/desktop/settings_service.h"

#include "base/diagnostics.h"
#include "base/json_file.h"
#include "base/storage_paths.h"

namespace {
const QString settingsWriter = QStringLiteral("Settings");
}

SettingsService &SettingsService::instance()
{
    static SettingsService store;
    return store;
}

SettingsService::SettingsService(QString filePath) : _filePath(std::move(filePath)) {}

QString SettingsService::filePath()
{
    // Resolved once and then kept. The parent folder is made here for the default path alone; a
    // path given to the constructor is used as it is.
    if (_filePath.isEmpty()) {
        _filePath = StoragePaths::file(StoragePaths::Fallback::WorkingDirZoln,
                                       QStringLiteral("settings.json"));
        StoragePaths::ensureParentFolder(_filePath);
    }
    return _filePath;
}

Json SettingsService::load()
{
    const QString path = filePath();
    const JsonFile::ReadResult read = JsonFile::read(path);
    using Status = JsonFile::ReadResult::Status;
    // No file yet: the values in memory stay as they are.
    if (read.status == Status::Missing)
        return _map;
    // A file holding a bare null counts as empty settings, not as damage, so it is neither logged
    // nor set aside.
    if (read.ok() && read.value.is_null()) {
        _map = Json::object();
        return _map;
    }
    if (read.ok() && read.value.is_object()) {
        _map = read.value;
        return _map;
    }
    const QString error =
        read.ok() ? QStringLiteral("settings.json does not hold an object") : read.error;
    Diagnostics::debugLine(settingsWriter, QStringLiteral("load failed: ") + error);
    // A file that could not be read stays in place, since nothing is known of its contents;
    // damaged text or a wrong top-level type is moved aside.
    if (read.status != Status::Unreadable)
        JsonFile::setAside(path);
    _map = Json::object();
    return _map;
}

bool SettingsService::save(const Json &map)
{
    // Memory takes the new map before the write, so after a false return the getters already
    // answer the new values although the file was not written.
    _map = map.is_object() ? map : Json::object();
    QString error;
    if (!JsonFile::write(filePath(), _map, -1, &error)) {
        Diagnostics::debugLine(settingsWriter, QStringLiteral("save failed: ") + error);
        return false;
    }
    return true;
}

bool SettingsService::updateMany(const Json &map)
{
    // Merges top-level keys only, each value replaced whole: {"a":{"x":1}} updated with
    // {"a":{"y":2}} gives {"a":{"y":2}}.
    Json merged = _map;
    if (map.is_object()) {
        for (const auto &[key, value] : map.items())
            merged[key] = value;
    }
    return save(merged);
}

Json SettingsService::get(const std::string &key, const Json &defaultValue) const
{
    const auto it = _map.find(key);
    // A stored null counts as absent, so callers get their default for both.
    if (it == _map.end() || it->is_null())
        return defaultValue;
    return *it;
}

std::optional<double> SettingsService::_number(const char *key) const
{
    const Json value = get(key);
    if (value.is_null())
        return std::nullopt;
    // Absent and null give nullopt, but text such as "800" throws: callers of winX() and its
    // siblings must be ready for SettingsTypeError.
    if (!value.is_number())
        throw SettingsTypeError(std::string(key) + " is not a number");
    return value.get<double>();
}

bool SettingsService::winMaximized() const
{
    const Json value = get("win_maximized");
    return value.is_boolean() && value.get<bool>();
}

QString SettingsService::closeAction() const
{
    const Json value = get("close_action");
    // Any other value, of whatever type, means "exit".
    if (!value.is_null() && JsonText::textOf(value) == QLatin1String("minimize"))
        return QStringLiteral("minimize");
    return QStringLiteral("exit");
}

bool SettingsService::candleUpRed() const
{
    const Json value = get("candleUpRed");
    return value.is_boolean() && value.get<bool>();
}

bool SettingsService::setCandleUpRed(bool value)
{
    Json map = _map;
    map["candleUpRed"] = value;
    return save(map);
}

// An entry may be an object or a bare number. {"ABC": 0.5} answers 0.5 for either member; {"ABC":
// {"defaultLots": 0.5}} answers 0.5 for defaultLots and nullopt for maxHoldingsLots. The lookup is
// upper-case, as _setLotsFor stores it.
std::optional<double> SettingsService::_lotsFor(const QString &symbol, const char *member) const
{
    const Json table = get("symbolLotSettings");
    if (!table.is_object())
        return std::nullopt;
    const auto it = table.find(JsonText::toStd(symbol.toUpper()));
    if (it == table.end())
        return std::nullopt;
    if (it->is_object()) {
        const auto field = it->find(member);
        if (field != it->end() && field->is_number())
            return field->get<double>();
        return std::nullopt;
    }
    if (it->is_number())
        return it->get<double>();
    return std::nullopt;
}

std::optional<double> SettingsService::getDefaultLotsFor(const QString &symbol) const
{
    return _lotsFor(symbol, "defaultLots");
}

std::optional<double> SettingsService::getMaxHoldingsFor(const QString &symbol) const
{
    return _lotsFor(symbol, "maxHoldingsLots");
}

bool SettingsService::_setLotsFor(const QString &symbol, const char *member, double lots)
{
    Json table = get("symbolLotSettings");
    if (!table.is_object())
        table = Json::object();
    // operator[] adds a null entry for a new symbol, which the next step turns into an object. In
    // an existing object the other member is kept.
    Json &entry = table[JsonText::toStd(symbol.toUpper())];
    if (!entry.is_object())
        entry = Json::object();
    entry[member] = lots;
    Json map = _map;
    map["symbolLotSettings"] = table;
    return save(map);
}

bool SettingsService::setDefaultLotsFor(const QString &symbol, double lots)
{
    return _setLotsFor(symbol, "defaultLots", lots);
}

bool SettingsService::setMaxHoldingsFor(const QString &symbol, double lots)
{
    return _setLotsFor(symbol, "maxHoldingsLots", lots);
}
