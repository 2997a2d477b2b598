/*
 * Turns template names into file paths to save, load, delete and list templates, and reads or
 * filters the closed-charts array kept beside them. A path to a single file comes from _fileIn,
 * which first calls folder() and then looks at _folderReady, because folder() sets that flag anew
 * on each call. Template names pass through safeName before they reach a path. The private helpers
 * hand back an empty value and a reason, and the public methods turn that reason into a debug line
 * and a false or empty answer.
 */
#include "services/desktop/chart_template_service.h"

#include "base/diagnostics.h"
#include "base/json_file.h"
#include "base/safe_file_name.h"
#include "base/storage_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString templateWriter = QStringLiteral("Template");
const QString kSuffix = QStringLiteral(".json");
// The closed-charts list shares the folder; it must never be mistaken for a template.
const QString kDeletedChartsName = QStringLiteral("deleted_charts");

void fail(const QString &operation, const QString &error)
{
    Diagnostics::debugLine(templateWriter, operation + QStringLiteral(" failed: ") + error);
}

// Reads deleted_charts.json as an array; JSON null counts as an empty one.
std::optional<Json> readDeletedArray(const QString &path, QString *error)
{
    const JsonFile::ReadResult read = JsonFile::read(path);
    if (!read.ok()) {
        *error = read.error;
        return std::nullopt;
    }
    if (read.value.is_null())
        return Json::array();
    if (!read.value.is_array()) {
        *error = QStringLiteral("deleted_charts.json does not hold an array");
        return std::nullopt;
    }
    return read.value;
}

// Needs an object. It looks the key up with find because operator[] on a const object requires the
// key to exist; a missing or null member gives an empty string.
QString memberText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    return JsonText::textOf(*it);
}
} // namespace

// The instance is built on the first call with no folder given, so its path is resolved when
// folder() first runs.
ChartTemplateService &ChartTemplateService::instance()
{
    static ChartTemplateService store;
    return store;
}

ChartTemplateService::ChartTemplateService(QString folder) : _folder(std::move(folder)) {}

QString ChartTemplateService::folder()
{
    // The path is worked out once and then kept, while the check below it runs on every call.
    if (_folder.isEmpty()) {
        _folder = QDir(StoragePaths::folder(StoragePaths::Fallback::WorkingDirZoln))
                      .filePath(QStringLiteral("templates"));
    }
    // Looked at on each use: a link planted there meanwhile is kept aside, never written through.
    _folderReady = StoragePaths::ensureProfileFolder(_folder);
    return _folder;
}

QString ChartTemplateService::_fileIn(const QString &fileName, QString *error)
{
    // This must come before the test of _folderReady: folder() refreshes the flag, which starts
    // out false.
    const QDir dir(folder());
    if (!_folderReady) {
        *error = QStringLiteral("the folder %1 cannot be made").arg(dir.path());
        return {};
    }
    return dir.filePath(fileName);
}

QString ChartTemplateService::safeName(const QString &name)
{
    const QString safe = SafeFileName::of(name);
    // With every separator replaced the name cannot leave the folder; what remains to refuse is
    // a name that would be no template or would overwrite the closed-charts list.
    if (safe.isEmpty() || safe.compare(kDeletedChartsName, Qt::CaseInsensitive) == 0)
        return {};
    return safe;
}

// An empty result means either a refused name or an unusable folder; `error` tells which. The
// suffix is added after the name check, so "scalp" becomes "scalp.json".
QString ChartTemplateService::_templatePath(const QString &name, QString *error)
{
    const QString safe = safeName(name);
    if (safe.isEmpty()) {
        *error = QStringLiteral("the name \"%1\" cannot be used for a template").arg(name);
        return {};
    }
    return _fileIn(safe + kSuffix, error);
}

// Goes round safeName, which refuses exactly this name.
QString ChartTemplateService::_deletedChartsPath(QString *error)
{
    return _fileIn(kDeletedChartsName + kSuffix, error);
}

bool ChartTemplateService::saveTemplate(const QString &name, const Json &data)
{
    QString error;
    const QString path = _templatePath(name, &error);
    // The write is skipped when the path is empty, so `error` holds the reason of whichever step
    // failed.
    if (path.isEmpty() || !JsonFile::write(path, data, -1, &error)) {
        fail(QStringLiteral("save"), error);
        return false;
    }
    return true;
}

std::optional<Json> ChartTemplateService::loadTemplate(const QString &name)
{
    QString error;
    const QString path = _templatePath(name, &error);
    if (path.isEmpty()) {
        fail(QStringLiteral("load"), error);
        return std::nullopt;
    }
    const JsonFile::ReadResult read = JsonFile::read(path);
    // A template that does not exist is an ordinary answer and leaves no debug line, unlike a file
    // that cannot be read or parsed.
    if (read.status == JsonFile::ReadResult::Status::Missing)
        return std::nullopt;
    if (!read.ok()) {
        fail(QStringLiteral("load"), read.error);
        return std::nullopt;
    }
    // A template must be a JSON object at the top level; an array, a number or null is refused
    // here, so callers can look up members directly.
    if (!read.value.is_object()) {
        fail(QStringLiteral("load"),
             QStringLiteral("%1 does not hold an object").arg(QFileInfo(path).fileName()));
        return std::nullopt;
    }
    return read.value;
}

bool ChartTemplateService::deleteTemplate(const QString &name)
{
    QString error;
    const QString path = _templatePath(name, &error);
    if (path.isEmpty()) {
        fail(QStringLiteral("delete"), error);
        return false;
    }
    QFile file(path);
    // Deleting a template that is not there answers false without a debug line; true means a file
    // was really removed.
    if (!file.exists())
        return false;
    if (!file.remove()) {
        fail(QStringLiteral("delete"), file.errorString());
        return false;
    }
    return true;
}

QStringList ChartTemplateService::listTemplates()
{
    const QDir dir(folder());
    if (!_folderReady) {
        fail(QStringLiteral("list"), QStringLiteral("no folder %1").arg(dir.path()));
        return {};
    }
    QStringList names;
    // Hidden and system files are asked for explicitly, since QDir leaves them out otherwise.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString fileName = entry.fileName();
        if (!fileName.endsWith(kSuffix, Qt::CaseSensitive))
            continue;
        // Cuts off just the final suffix, so "trend.v2.json" is listed as "trend.v2".
        names.append(fileName.chopped(kSuffix.size()));
    }
    // Sorted here so that the order does not depend on the directory listing; upper-case ASCII
    // comes before lower-case, "Zeta" before "alpha".
    std::sort(names.begin(), names.end()); // by UTF-16 code units
    return names;
}

QList<ChartTemplateService::DeletedChart> ChartTemplateService::getDeletedCharts()
{
    QString error;
    const QString path = _deletedChartsPath(&error);
    if (path.isEmpty()) {
        fail(QStringLiteral("getDeletedCharts"), error);
        return {};
    }
    if (!QFileInfo::exists(path))
        return {};
    const std::optional<Json> array = readDeletedArray(path, &error);
    if (!array) {
        fail(QStringLiteral("getDeletedCharts"), error);
        return {};
    }
    QList<DeletedChart> charts;
    for (const Json &element : *array) {
        // Elements that are not objects are skipped, while an object lacking a member is still
        // listed with an empty text for it.
        if (element.is_object())
            charts.append({memberText(element, "symbol"), memberText(element, "period")});
    }
    return charts;
}

// Rewrites the list without the matching entries. All duplicates of the pair go at once, and the
// others keep their order.
void ChartTemplateService::removeDeletedChart(const QString &symbol, const QString &period)
{
    QString error;
    const QString path = _deletedChartsPath(&error);
    if (path.isEmpty()) {
        fail(QStringLiteral("removeDeletedChart"), error);
        return;
    }
    if (!QFileInfo::exists(path))
        return;
    const std::optional<Json> array = readDeletedArray(path, &error);
    if (!array) {
        fail(QStringLiteral("removeDeletedChart"), error);
        return;
    }
    const Json wantedSymbol = JsonText::toStd(symbol);
    const Json wantedPeriod = JsonText::toStd(period);
    Json kept = Json::array();
    for (const Json &element : *array) {
        // Both members must match. A missing one counts as null, which never equals a string, so
        // such an entry is kept, as is an element that is no object.
        const bool matches = element.is_object() &&
                             element.value("symbol", Json()) == wantedSymbol &&
                             element.value("period", Json()) == wantedPeriod;
        if (!matches)
            kept.push_back(element);
    }
    // The list is written even when nothing matched; a file holding null becomes an empty array.
    if (!JsonFile::write(path, kept, -1, &error))
        fail(QStringLiteral("removeDeletedChart"), error);
}
