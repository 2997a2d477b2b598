/*
 * Keeps the dark or light choice, reads it at construction and writes it on every setDark(). One
 * service can be installed as the application's; followApplication() ties a view's restyling to
 * that one's changed(), so it must be installed before views subscribe.
 */
#include "services/desktop/theme_service.h"

#include "base/diagnostics.h"
#include "base/json_file.h"
#include "base/storage_paths.h"

#include <QPointer>

namespace {
QPointer<ThemeService> &applicationTheme()
{
    // QPointer turns null when the theme is destroyed, so application() does not hand out a
    // dangling pointer even if nobody uninstalls it.
    static QPointer<ThemeService> installed;
    return installed;
}
} // namespace

ThemeService::ThemeService(QObject *parent) : QObject(parent)
{
    _startupRead();
}

ThemeService *ThemeService::application()
{
    return applicationTheme().data();
}

void ThemeService::useAsApplication(ThemeService *theme)
{
    applicationTheme() = theme;
}

void ThemeService::followApplication(QObject *receiver, std::function<void()> restyle)
{
    // The root listens first (it is made before any view), so isDarkUi and the application's
    // palette have followed by the time this runs.
    if (ThemeService *theme = application())
        connect(theme, &ThemeService::changed, receiver, std::move(restyle));
}

QString ThemeService::filePath()
{
    return StoragePaths::fileOrDotFile(QStringLiteral("theme.json"),
                                       QStringLiteral(".pimo_theme.json"));
}

void ThemeService::_startupRead()
{
    _file = filePath();
    StoragePaths::ensureParentFolder(_file);
    const JsonFile::ReadResult read = JsonFile::read(_file);
    // With nothing read, the dark default stays, and the file is left alone.
    if (read.status == JsonFile::ReadResult::Status::Missing ||
        read.status == JsonFile::ReadResult::Status::Unreadable)
        return;
    if (read.ok() && read.value.is_object()) {
        const auto member = read.value.find("isDark");
        if (member == read.value.end() || member->is_null()) {
            _isDark = true;
            return;
        }
        if (member->is_boolean()) {
            _isDark = member->get<bool>();
            return;
        }
    }
    // Reached for damaged JSON, a top level that is no object, or an "isDark" that is no boolean;
    // `_isDark` still holds its default.
    Diagnostics::debugLine(QStringLiteral("Theme"), QStringLiteral("theme.json is not usable"));
    JsonFile::setAside(_file);
}

void ThemeService::setDark(bool value)
{
    // Compared before the assignment. The file is written even for an unchanged value, while
    // changed() is kept for a real change.
    const bool changedValue = _isDark != value;
    _isDark = value;
    _save();
    if (changedValue)
        emit changed();
}

AppTheme ThemeService::currentTheme() const
{
    return _isDark ? DesktopTheme::darkTheme() : DesktopTheme::lightTheme();
}

void ThemeService::_save()
{
    if (_file.isEmpty())
        return;
    Json content = Json::object();
    content["isDark"] = _isDark;
    JsonFile::write(_file, content);
}
