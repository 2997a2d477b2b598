// The translation assets: every language decodes and holds every text of the Chinese file, with the
// same placeholders, so no language shows a raw key or an unfilled gap.
#include "base/json.h"
#include "services/desktop/language_service.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    void everyLanguageDecodes_data();
    void everyLanguageDecodes();
    void chineseAndEnglishHoldTheSameKeys();
    void everyLanguageMatchesChinese_data();
    void everyLanguageMatchesChinese();
};

namespace {
Json asset(const QString &code)
{
    // A file that cannot be opened gives a null Json, which fails the is_object() checks of the
    // per-language tests.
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

// The {name} gaps a text leaves for the code to fill, sorted so that order does not matter.
QStringList placeholders(const QString &text)
{
    // The name may be empty, so "{}" counts as a gap too. "{b} of {a}" and "{a}: {b}" both give
    // {a}, {b}. Repeats are kept: a gap used twice in one text has to be used twice in the other.
    static const QRegularExpression gap(QStringLiteral("\\{[A-Za-z0-9_]*\\}"));
    QStringList result;
    for (auto it = gap.globalMatch(text); it.hasNext();)
        result << it.next().captured();
    result.sort();
    return result;
}

QString listed(const QSet<QString> &set)
{
    // A QSet has no fixed order; sorting keeps the failure message the same from run to run.
    QStringList names = set.values();
    names.sort();
    return names.join(QStringLiteral(", "));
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
    // The type is tested first because get<std::string>() throws on anything but a string. The key
    // is the failure message, so the row names the text at fault.
    for (const auto &[key, text] : table.items())
        QVERIFY2(text.is_string() && !text.get<std::string>().empty(), key.c_str());
}

void TestTranslations::chineseAndEnglishHoldTheSameKeys()
{
    const QSet<QString> chinese = keys(asset("zh_CN"));
    const QSet<QString> english = keys(asset("en"));
    // A set difference shows only what the right side lacks, so both directions are needed to
    // prove the two key sets equal.
    QVERIFY2((chinese - english).isEmpty(),
             qPrintable("missing in en: " + QStringList((chinese - english).values()).join(", ")));
    QVERIFY2(
        (english - chinese).isEmpty(),
        qPrintable("missing in zh_CN: " + QStringList((english - chinese).values()).join(", ")));
}

void TestTranslations::everyLanguageMatchesChinese_data()
{
    // One row per supported language, so a fault in one translation does not hide the state of the
    // others.
    everyLanguageDecodes_data();
}

void TestTranslations::everyLanguageMatchesChinese()
{
    QFETCH(QString, code);
    const Json chinese = asset("zh_CN");
    const Json table = asset(code);
    // Both tables must be objects before the lookups below, as a missing or malformed file would
    // have no members to compare.
    QVERIFY(chinese.is_object() && table.is_object());

    const QSet<QString> wanted = keys(chinese);
    const QSet<QString> held = keys(table);
    QVERIFY2((wanted - held).isEmpty(), qPrintable("missing: " + listed(wanted - held)));
    QVERIFY2((held - wanted).isEmpty(), qPrintable("not in zh_CN: " + listed(held - wanted)));

    // Faults are collected rather than verified one at a time, so a single run names every bad
    // text of the language.
    QStringList faults;
    for (const auto &[key, source] : chinese.items()) {
        const auto member = table.find(key);
        // The key checks above have already ended the test if a key was missing; this keeps the
        // end iterator from being dereferenced.
        if (member == table.end())
            continue;
        const QString name = JsonText::fromStd(key);
        const QString text = JsonText::textOf(*member);
        // The first matching fault is the only one recorded for a key. Text made of spaces counts
        // as empty. A source "{n} lots" translated without its gap passes the first two checks and
        // is caught by the placeholder comparison.
        if (!member->is_string() || text.trimmed().isEmpty())
            faults << name + ": empty";
        else if (text == name && name.contains(QLatin1Char('_')))
            faults << name + ": the key itself"; // a word such as "lot" may be its own text
        else if (placeholders(text) != placeholders(JsonText::textOf(source)))
            faults << name + ": placeholders " + placeholders(text).join(' ') + " instead of " +
                          placeholders(JsonText::textOf(source)).join(' ');
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
