/*
 * Keeps one mark per order id for a request whose outcome is still open, in memory and mirrored to
 * a JSON file beside the order store. Loading fills the map from that file, and each later change
 * rewrites the file from the map. The trigger engine marks a placement before sending it and
 * clears the mark once the outcome is stored, so a mark found after a restart means the order must
 * be looked up.
 */
#include "services/automation/trigger_journal.h"

#include "base/diagnostics.h"
#include "base/json_file.h"

#include <exception>
#include <stdexcept>

namespace {

void journalDebug(const QString &text)
{
    Diagnostics::debugLine(QStringLiteral("TriggerEngine"), text);
}

QString stepName(TriggerJournal::Step step)
{
    return step == TriggerJournal::Step::create ? QStringLiteral("create")
                                                : QStringLiteral("place");
}

} // namespace

TriggerJournal::TriggerJournal(std::function<QString()> storePath)
    : _storePath(std::move(storePath))
{
}

QString TriggerJournal::path() const
{
    // Asked anew on each call. A store at "orders.json" gives "orders_inflight.json"; a path
    // without that suffix just gets the ending appended.
    QString store = _storePath();
    if (store.endsWith(QLatin1String(".json")))
        store.chop(5);
    return store + QStringLiteral("_inflight.json");
}

void TriggerJournal::load()
{
    _marks.clear();
    const QString file = path();
    const JsonFile::ReadResult read = JsonFile::read(file);
    // No file is the normal empty case, so nothing is logged or set aside.
    if (read.status == JsonFile::ReadResult::Status::Missing)
        return;
    try {
        if (!read.ok() || !read.value.is_object())
            throw std::runtime_error("the journal holds no map");
        for (const auto &[id, entry] : read.value.items()) {
            Mark mark;
            const std::string step = entry.at("step").get<std::string>();
            // Must be refused here, as the line below would take any word other than "create" for
            // a placement.
            if (step != "create" && step != "place")
                throw std::runtime_error("unknown step " + step);
            mark.step = step == "create" ? Step::create : Step::place;
            mark.sentEpoch = entry.at("sent").get<qint64>();
            mark.account = JsonText::textOf(entry.at("account"));
            mark.userId = entry.value("user", qint64(0));
            mark.accountType = JsonText::textOf(entry.value("account_type", Json("")));
            if (const auto known = entry.find("known"); known != entry.end()) {
                if (!known->is_array())
                    throw std::runtime_error("the known ids are no list");
                // Set even for an empty list: the engine matches by ids when the set exists, but
                // by creation time when it is absent.
                mark.known.emplace();
                for (const Json &knownId : *known)
                    mark.known->insert(JsonText::textOf(knownId));
            }
            _marks.insert(QString::fromStdString(id), mark);
        }
    } catch (const std::exception &error) {
        journalDebug(QStringLiteral("journal load failed: ") +
                     (read.ok() ? QString::fromUtf8(error.what()) : read.error));
        // One bad entry rejects the whole file, including marks already read before it.
        _marks.clear();
        JsonFile::setAside(file);
    }
}

std::optional<TriggerJournal::Mark> TriggerJournal::find(const QString &id) const
{
    // Returns a copy, so a caller can hold it across a wait while the map changes.
    const auto it = _marks.constFind(id);
    return it == _marks.constEnd() ? std::nullopt : std::optional(*it);
}

bool TriggerJournal::has(const QString &id, Step step) const
{
    const std::optional<Mark> found = find(id);
    return found && found->step == step;
}

void TriggerJournal::mark(const QString &id, const Mark &mark)
{
    // Replaces any earlier mark, so an id has one step under way at a time.
    _marks.insert(id, mark);
    _write();
}

void TriggerJournal::clear(const QString &id)
{
    // Orders that were refused before being marked are cleared too; they cause no write.
    if (_marks.remove(id))
        _write();
}

void TriggerJournal::_write() const
{
    Json all = Json::object();
    for (auto it = _marks.constBegin(); it != _marks.constEnd(); ++it) {
        Json entry{{"step", JsonText::toStd(stepName(it->step))},
                   {"sent", it->sentEpoch},
                   {"account", JsonText::toStd(it->account)},
                   {"user", it->userId},
                   {"account_type", JsonText::toStd(it->accountType)}};
        if (it->known) {
            QStringList known(it->known->cbegin(), it->known->cend());
            // A set has no fixed order; sorting writes equal sets alike.
            known.sort();
            entry["known"] = Json::array();
            for (const QString &knownId : known)
                entry["known"].push_back(JsonText::toStd(knownId));
        }
        all[JsonText::toStd(it.key())] = std::move(entry);
    }
    QString error;
    if (!JsonFile::write(path(), all, 2, &error))
        journalDebug(QStringLiteral("journal save failed: ") + error);
}
