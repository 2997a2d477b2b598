/*
 * Turns quote batches into single alert signals. `syncAlerts` replaces the list and drops the
 * states of alerts no longer in it; `onQuotes` compares each alert with its bid and fires on the
 * change from unmet to met. That state lives in `_met` under the key from `alertKey`, so it
 * survives a new list that still holds the alert.
 */
#include "services/account/alert_checker.h"

#include "base/diagnostics.h"

#include <QApplication>
#include <QSet>

#include <exception>
#include <utility>

namespace {
const QString alertWriter = QStringLiteral("AlertChecker");

QString memberText(const Json &entry, const char *key)
{
    if (!entry.is_object())
        return {};
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null())
        return {};
    return JsonText::textOf(*it);
}

double memberNumber(const Json &entry, const char *key)
{
    // A missing or non-numeric value gives 0, which `onQuotes` skips as no valid target.
    if (!entry.is_object())
        return 0;
    const auto it = entry.find(key);
    return it != entry.end() && it->is_number() ? it->get<double>() : 0;
}

// Runs a hook; whatever it throws ends here with a debug line.
template <typename Hook> void guarded(const char *what, Hook &&hook)
{
    // `onQuotes` is noexcept, so an exception escaping a hook would end the program.
    try {
        hook();
    } catch (const std::exception &error) {
        Diagnostics::debugLine(alertWriter,
                               QStringLiteral("%1 failed: %2")
                                   .arg(QLatin1String(what), QString::fromUtf8(error.what())));
    } catch (...) {
        Diagnostics::debugLine(alertWriter, QStringLiteral("%1 failed").arg(QLatin1String(what)));
    }
}
} // namespace

AlertChecker &AlertChecker::instance()
{
    static AlertChecker checker;
    return checker;
}

AlertChecker::AlertChecker(std::function<void()> playSound) : _playSound(std::move(playSound))
{
    if (!_playSound)
        _playSound = [] { QApplication::beep(); };
}

QString AlertChecker::alertKey(const Entry &entry)
{
    // The target is part of the key, so an alert whose target changes starts again as unmet.
    const bool hasId = entry.is_object() && entry.contains("id") && !entry.at("id").is_null();
    const QString owner = hasId ? JsonText::textOf(entry.at("id")) : memberText(entry, "symbol");
    const auto target = entry.is_object() ? entry.find("target") : entry.end();
    const QString targetText = target != entry.end() && !target->is_null()
                                   ? JsonText::textOf(*target)
                                   : QStringLiteral("null");
    return owner + QLatin1Char('_') + targetText;
}

void AlertChecker::syncAlerts(const std::optional<std::vector<Entry>> &entries)
{
    if (!entries)
        return;
    _alerts = *entries;
    QSet<QString> keys;
    for (const Entry &entry : _alerts)
        keys.insert(alertKey(entry));
    for (auto it = _met.begin(); it != _met.end();) {
        if (keys.contains(it.key()))
            ++it;
        else
            it = _met.erase(it);
    }
}

void AlertChecker::onQuotes(const Bids &bids) noexcept
{
    if (_alerts.empty())
        return;
    // A hook may hand over a new list while this batch is walked; the walk keeps its own copy.
    const std::vector<Entry> alerts = _alerts;
    for (const Entry &entry : alerts) {
        const QString symbol = memberText(entry, "symbol").toUpper();
        const double target = memberNumber(entry, "target");
        const auto bid = bids.constFind(symbol);
        if (bid == bids.constEnd() || !(target > 0))
            continue;
        const bool above = memberText(entry, "direction") == QLatin1String("above");
        const bool met = above ? *bid >= target : *bid <= target;
        const QString key = alertKey(entry);
        const bool wasMet = _met.value(key, false);
        // Stored before firing, so a hook that brings in another batch finds the alert already
        // met. For "above" 1.10, bids of 1.09, 1.10, 1.11, 1.09, 1.10 fire at the second and the
        // last. A symbol missing from the batch keeps its state.
        _met.insert(key, met);
        if (met && !wasMet)
            _fire(entry, *bid);
    }
}

void AlertChecker::_fire(const Entry &entry, double price)
{
    // Stays true if the sound hook throws, so the sound still plays. Each call is guarded
    // separately, so a failing sound does not hold back `onTriggered`.
    bool playSound = true;
    if (soundEnabled)
        guarded("sound hook", [&] { playSound = soundEnabled(); });
    if (playSound)
        guarded("alert sound", _playSound);
    if (onTriggered)
        guarded("triggered hook", [&] { onTriggered(entry, price); });
}
