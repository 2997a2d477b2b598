// The user's choice of the dark or the light look, kept in theme.json.
#pragma once

#include "services/desktop/desktop_theme.h"

#include <QObject>
#include <QString>

#include <functional>

class ThemeService : public QObject {
    Q_OBJECT
public:
    // Reads theme.json before it returns; dark until a stored light choice is read.
    explicit ThemeService(QObject *parent = nullptr);

    bool isDark() const { return _isDark; }
    void setDark(bool value); // saves theme.json, then changed()
    AppTheme currentTheme() const;

    // APPDATA/ZOLN/theme.json, else .pimo_theme.json in the working directory.
    static QString filePath();

    // The application root's choice, installed for the root's life; null without a root.
    static ThemeService *application();
    static void useAsApplication(ThemeService *theme);
    // Runs `restyle` after every change of the application's theme while `receiver` lives, once
    // the root has put the new look in force; nothing happens without a root.
    static void followApplication(QObject *receiver, std::function<void()> restyle);

signals:
    void changed();

private:
    void _startupRead();
    void _save();

    bool _isDark = true;
    QString _file;
};
