// The user's preferences: one JSON object in settings.json, held whole in memory and rewritten
// whole on every change. One process-wide instance.
#pragma once

#include "base/json.h"

#include <QString>

#include <optional>
#include <stdexcept>

// A window key holding a value that is not a number.
class SettingsTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SettingsService {
public:
    static SettingsService &instance();

    // `filePath` empty: APPDATA/ZOLN/settings.json, else ./ZOLN/settings.json, resolved on first
    // use.
    explicit SettingsService(QString filePath = {});

    QString filePath();

    // Reading and writing the file. Reads and writes are synchronous, so a read-modify-write by a
    // caller is one step and two writers cannot interleave.
    Json load();
    bool save(const Json &map);
    bool updateMany(const Json &map);
    // Takes a value that another writer has just merged into the file, so that the next save does
    // not write the older one back; the file is neither read nor written.
    void keepWritten(const std::string &key, const Json &value) { _map[key] = value; }

    // Values of the map.
    Json get(const std::string &key, const Json &defaultValue = Json()) const;
    const Json &map() const { return _map; }

    // Window bounds at the last exit; std::nullopt when absent or null.
    std::optional<double> winX() const { return _number("win_x"); }
    std::optional<double> winY() const { return _number("win_y"); }
    std::optional<double> winWidth() const { return _number("win_w"); }
    std::optional<double> winHeight() const { return _number("win_h"); }
    bool winMaximized() const;

    QString closeAction() const; // "minimize" or "exit"
    bool candleUpRed() const;
    bool setCandleUpRed(bool value);

    // Per-symbol order sizes in symbolLotSettings; the symbol is stored upper-case.
    std::optional<double> getDefaultLotsFor(const QString &symbol) const;
    std::optional<double> getMaxHoldingsFor(const QString &symbol) const;
    bool setDefaultLotsFor(const QString &symbol, double lots);
    bool setMaxHoldingsFor(const QString &symbol, double lots);

private:
    std::optional<double> _number(const char *key) const;
    std::optional<double> _lotsFor(const QString &symbol, const char *member) const;
    bool _setLotsFor(const QString &symbol, const char *member, double lots);

    QString _filePath;
    Json _map = Json::object();
};
