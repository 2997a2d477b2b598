// The translation assets: every language decodes, and the two complete ones agree on their keys.
#include "services/desktop/json.h"
#include "services/desktop/language_service.h"

#include <QFile>
#include <QSet>
#include <QtTest>

class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    void everyLanguageDecodes_data();
    void everyLanguageDecodes();
    void chineseAndEnglishHoldTheSameKeys();
};

namespace {
Json asset(const QString &code)
{
    QFile file(QStringLiteral(":/lib/translations/%1.json").arg(code));
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    return JsonText::parse(file.readAll());
}

QSet<QString> keys(const Json &table)
{
    QSet<QString> result;
    for (const auto &[key, value] : table.items())
        result.insert(JsonText::fromStd(key));
    return result;
}
} // namespace

void TestTranslations::everyLanguageDecodes_data()
{
    QTest::addColumn<QString>("code");
    for (const QString &code : LanguageService::supportedLanguageCodes())
        QTest::newRow(qPrintable(code)) << code;
}

void TestTranslations::everyLanguageDecodes()
{
    QFETCH(QString, code);
    const Json table = asset(code);
    QVERIFY(table.is_object());
    QVERIFY(table.contains("app_title"));
    for (const auto &[key, text] : table.items())
        QVERIFY2(text.is_string() && !text.get<std::string>().empty(), key.c_str());
}

void TestTranslations::chineseAndEnglishHoldTheSameKeys()
{
    const QSet<QString> chinese = keys(asset("zh_CN"));
    const QSet<QString> english = keys(asset("en"));
    QVERIFY2((chinese - english).isEmpty(),
             qPrintable("missing in en: " + QStringList((chinese - english).values()).join(", ")));
    QVERIFY2(
        (english - chinese).isEmpty(),
        qPrintable("missing in zh_CN: " + QStringList((english - chinese).values()).join(", ")));
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
