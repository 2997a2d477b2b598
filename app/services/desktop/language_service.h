// The current language and the key-to-text lookup. A key without a text shows as the key itself.
// The choice is kept in language.json; the texts come from the translation assets.
#pragma once

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>

class LanguageService : public QObject {
    Q_OBJECT
public:
    // Reads language.json and loads the texts of the stored language before it returns, so the
    // first frame already shows texts. Becomes LanguageService::current.
    explicit LanguageService(QObject *parent = nullptr);
    ~LanguageService() override;

    // Lookup
    QString t(const QString &key) const;
    static QString tt(const QString &key);
    static LanguageService *current();

    // The language in use
    QString currentLanguageCode() const; // "zh_CN", "zh_TW", "en", "ja", ...
    bool isRTL() const;
    QLocale locale() const;
    void setLocale(const QString &code); // stores the choice, reloads the texts, then changed()

    // The languages offered, in order.
    static QStringList supportedLanguageCodes();

    // Where language.json and lang_debug.log live.
    static QString storageRoot();

signals:
    void changed();

private:
    void _startupRead();
    void _applyCode(const QString &code);
    void _loadTable();
    // Qt's own texts (standard buttons, the file dialog) in the same language.
    void _loadToolkitTexts();
    void _debugLog(const QString &line) const;

    QString _language = QStringLiteral("zh");
    QString _country = QStringLiteral("CN");
    QHash<QString, QString> _table;
    QString _languageFile; // known once the start-up reading has resolved it
    QTranslator _toolkitTexts;
};

// The text of `key` in the current language, for the views' fixed keys (LanguageService::tt).
QString tt(const QString &key);
QString tt(const char *key);
