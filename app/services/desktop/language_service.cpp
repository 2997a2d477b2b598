/*
 * Holds the chosen language and its texts, and reads and writes the choice. At construction the
 * stored code is read, brought to Qt's canonical form and checked against the supported list; then
 * the text table, Qt's own translator and the window title follow. setLocale takes the same path
 * without the check and also stores the choice. Lookups go through `_table`, which _loadTable
 * replaces whole, and the static tt() reaches it through the most recently constructed service.
 */
#include "services/desktop/language_service.h"

#include "base/diagnostics.h"
#include "base/json_file.h"
#include "base/storage_paths.h"
#include "services/desktop/window_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>

namespace {
// Not owned: the constructor sets it and the destructor clears it. While it is null, tt() answers
// the key itself.
LanguageService *currentService = nullptr;

const QString kDefaultCode = QStringLiteral("zh_CN");

// An unknown code is returned unchanged rather than emptied, so the start-up check can still
// compare it with the supported list and reject it.
QString canonicalLanguage(const QString &code)
{
    const QLocale::Language language = QLocale::codeToLanguage(code);
    if (language == QLocale::AnyLanguage)
        return code;
    return QLocale::languageToCode(language);
}

QString canonicalCountry(const QString &code)
{
    const QLocale::Territory territory = QLocale::codeToTerritory(code);
    if (territory == QLocale::AnyTerritory)
        return code;
    return QLocale::territoryToCode(territory);
}
} // namespace

LanguageService::LanguageService(QObject *parent) : QObject(parent)
{
    currentService = this;
    _startupRead();
}

LanguageService::~LanguageService()
{
    // A service built later may have taken the place already; destroying the older one must not
    // unregister it.
    if (currentService == this)
        currentService = nullptr;
}

LanguageService *LanguageService::current()
{
    return currentService;
}

QString LanguageService::t(const QString &key) const
{
    return _table.value(key, key);
}

QString LanguageService::tt(const QString &key)
{
    return currentService ? currentService->t(key) : key;
}

QString tt(const QString &key)
{
    return LanguageService::tt(key);
}

QString tt(const char *key)
{
    return LanguageService::tt(QString::fromLatin1(key));
}

QString LanguageService::currentLanguageCode() const
{
    return _country.isEmpty() ? _language : _language + QLatin1Char('_') + _country;
}

bool LanguageService::isRTL() const
{
    return currentLanguageCode() == QLatin1String("ar");
}

QLocale LanguageService::locale() const
{
    return QLocale(currentLanguageCode());
}

QStringList LanguageService::supportedLanguageCodes()
{
    return {QStringLiteral("zh_CN"), QStringLiteral("zh_TW"), QStringLiteral("en"),
            QStringLiteral("ja"),    QStringLiteral("ko"),    QStringLiteral("ar"),
            QStringLiteral("pt"),    QStringLiteral("es"),    QStringLiteral("th"),
            QStringLiteral("vi"),    QStringLiteral("id"),    QStringLiteral("ms")};
}

QString LanguageService::storageRoot()
{
    return StoragePaths::folder(StoragePaths::Fallback::DotPimo);
}

// Splits at the first underscore: "zh_CN" has it at 2, giving "zh" and, from position 3, "CN".
// "en" has none, so the country becomes empty and currentLanguageCode() answers plain "en".
void LanguageService::_applyCode(const QString &code)
{
    const int split = code.indexOf(QLatin1Char('_'));
    _language = canonicalLanguage(split < 0 ? code : code.left(split));
    _country = split < 0 ? QString() : canonicalCountry(code.mid(split + 1));
}

void LanguageService::_startupRead()
{
    const QString root = storageRoot();
    // If the folder cannot be made, `_languageFile` stays empty, and setLocale then changes the
    // language for this run without storing it.
    if (QDir().mkpath(root))
        _languageFile = QDir(root).filePath(QStringLiteral("language.json"));

    // A damaged file falls back to the default language and its texts, rather than showing raw
    // keys for the whole run; the file is kept aside so nothing is lost.
    const JsonFile::ReadResult read =
        _languageFile.isEmpty() ? JsonFile::ReadResult() : JsonFile::read(_languageFile);
    QString code = kDefaultCode;
    if (read.ok()) {
        const Json &value = read.value;
        // For a value that is no object, `member` is a mere placeholder; the conditions below test
        // is_object() before they use it.
        const auto member = value.is_object() ? value.find("language") : value.end();
        // An object without the member is a sound file that holds no choice: the default applies,
        // with no log line and nothing set aside.
        if (value.is_object() && member == value.end()) {
            code = kDefaultCode;
        } else if (value.is_object() && member->is_string()) {
            code = JsonText::fromStd(member->get<std::string>());
        } else {
            Diagnostics::debugLine(QStringLiteral("Language"),
                                   QStringLiteral("language.json holds no language text"));
            JsonFile::setAside(_languageFile);
        }
    } else if (read.status == JsonFile::ReadResult::Status::Damaged) {
        Diagnostics::debugLine(QStringLiteral("Language"),
                               QStringLiteral("language.json is damaged: ") + read.error);
        JsonFile::setAside(_languageFile);
    }
    _applyCode(code);
    // Checked after _applyCode because the list holds canonical codes. The default code passes, so
    // a file already set aside above does not come through here a second time.
    if (!supportedLanguageCodes().contains(currentLanguageCode())) {
        // A language without texts would show raw keys on every start.
        Diagnostics::debugLine(QStringLiteral("Language"),
                               QStringLiteral("language.json names no supported language"));
        JsonFile::setAside(_languageFile);
        _applyCode(kDefaultCode);
    }
    _loadTable();
    _loadToolkitTexts();
    WindowController::setTitle(t(QStringLiteral("app_title")));
    emit changed();
}

// Callers should pass one of supportedLanguageCodes(), as the code is not checked here: one
// without a translation asset leaves the table empty, and views show keys.
void LanguageService::setLocale(const QString &code)
{
    _applyCode(code);
    if (!_languageFile.isEmpty()) {
        Json content = Json::object();
        // Stores the canonical code, not the argument as given. The object is built afresh, so the
        // file ends up with this one member.
        content["language"] = JsonText::toStd(currentLanguageCode());
        JsonFile::write(_languageFile, content);
    }
    _loadTable();
    _loadToolkitTexts();
    // Emitted after both loads, so receivers that look texts up again get the new language.
    emit changed();
    WindowController::setTitle(t(QStringLiteral("app_title")));
}

void LanguageService::_loadTable()
{
    const QString code = currentLanguageCode();
    QFile asset(QStringLiteral(":/lib/translations/%1.json").arg(code));
    if (!asset.open(QIODevice::ReadOnly)) {
        // Texts of the previous language must not stay under the new code; with an empty table t()
        // answers the keys.
        _table.clear();
        _debugLog(QStringLiteral("翻译加载失败: ") + asset.errorString());
        return;
    }
    QString error;
    const Json value = JsonText::parse(asset.readAll(), &error);
    // A discarded value is no object either, so this one test catches both malformed JSON and a
    // wrong top-level type; the log line tells them apart.
    if (!value.is_object()) {
        _table.clear();
        _debugLog(QStringLiteral("翻译加载失败: ") +
                  (value.is_discarded() ? error : QStringLiteral("not a JSON object")));
        return;
    }
    // Filled aside and moved in when complete. A value that is not a string is kept as its JSON
    // text, so 5 becomes "5".
    QHash<QString, QString> table;
    table.reserve(int(value.size()));
    for (const auto &[key, text] : value.items())
        table.insert(JsonText::fromStd(key), JsonText::textOf(text));
    _table = std::move(table);
    _debugLog(QStringLiteral("翻译加载成功: %1, %2条").arg(code).arg(_table.size()));
}

void LanguageService::_loadToolkitTexts()
{
    // Taken out before load() replaces its contents. When load() finds nothing it stays out, so
    // the previous language's Qt texts do not linger; on the first run there is nothing to remove,
    // which does no harm.
    QCoreApplication::removeTranslator(&_toolkitTexts);
    // Languages Qt has no texts for keep its English ones.
    if (_toolkitTexts.load(locale(), QStringLiteral("qt"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&_toolkitTexts);
}

void LanguageService::_debugLog(const QString &line) const
{
    Diagnostics::appendLog(QDir(storageRoot()).filePath(QStringLiteral("lang_debug.log")),
                           Diagnostics::Stamp::None, line);
}
