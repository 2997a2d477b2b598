/*
 * Checks how the language service picks, stores and applies the interface language. Constructing a
 * LanguageService reads language.json and loads the texts, so each test that needs a stored choice
 * writes the file first. setLocale() then writes the new choice and reloads, and the effects are
 * read back through t(), the static tt(), the window title, the log and Qt's own button texts.
 * Unusable stored content leads to zh_CN, with the file kept under a ".bad" name.
 */
#include "services/desktop/language_service.h"
#include "services/desktop/window_controller.h"
#include "test_env.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

class TestLanguageService : public QObject {
    Q_OBJECT
private slots:
    void startupReading_data();
    void startupReading();
    void setLocaleStoresAndReloads();
    void missingAssetShowsKeys();
    void fallsBackToDotPimo();
    void ttWithoutService();
    void toolkitTextsFollowLanguage_data();
    void toolkitTextsFollowLanguage();
};

void TestLanguageService::startupReading_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("rtl");
    QTest::addColumn<bool>("keptAside");
    // A missing file and a missing member are ordinary first-run states: they give the default
    // zh_CN and nothing is set aside. Only content that is present but unusable is kept as ".bad".
    QTest::newRow("missing") << QByteArray() << "zh_CN" << false << false;
    QTest::newRow("zh_TW") << QByteArray(R"({"language":"zh_TW"})") << "zh_TW" << false << false;
    QTest::newRow("en has no country")
        << QByteArray(R"({"language":"en"})") << "en" << false << false;
    QTest::newRow("ar is right to left")
        << QByteArray(R"({"language":"ar"})") << "ar" << true << false;
    QTest::newRow("no member") << QByteArray("{}") << "zh_CN" << false << false;
    QTest::newRow("damaged") << QByteArray("{\"language\":") << "zh_CN" << false << true;
    QTest::newRow("member not text") << QByteArray(R"({"language":7})") << "zh_CN" << false << true;
    QTest::newRow("language outside the twelve")
        << QByteArray(R"({"language":"fr"})") << "zh_CN" << false << true;
    // The code is compared as a whole: "en" is accepted, "en_US" is not, and the service does not
    // shorten it to the language.
    QTest::newRow("country outside the twelve")
        << QByteArray(R"({"language":"en_US"})") << "zh_CN" << false << true;
    QTest::newRow("language without its country")
        << QByteArray(R"({"language":"zh"})") << "zh_CN" << false << true;
    QTest::newRow("letter case is canonical")
        << QByteArray(R"({"language":"ZH_tw"})") << "zh_TW" << false << false;
    // "in" is the older code for Indonesian; it is read as "id" and not treated as damage.
    QTest::newRow("deprecated code of a supported language")
        << QByteArray(R"({"language":"in"})") << "id" << false << false;
    // 5 << 20 is 5242880 letters inside well-formed JSON, so it is the value that makes the file
    // unusable, not its syntax.
    QTest::newRow("5 MB of text") << R"({"language":")" + QByteArray(5 << 20, 'x') + R"("})"
                                  << "zh_CN" << false << true;
}

void TestLanguageService::startupReading()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, code);
    QFETCH(bool, rtl);
    QFETCH(bool, keptAside);
    TempAppData appData;
    const QString file = appData.zolnFile("language.json");
    if (!content.isEmpty())
        writeFile(file, content);

    LanguageService language;
    QCOMPARE(language.currentLanguageCode(), code);
    QCOMPARE(language.isRTL(), rtl);
    QCOMPARE(QFile::exists(file + ".bad"), keptAside);
    // Texts are loaded even when the stored choice was unusable.
    QVERIFY(language.t("app_title") != "app_title");
    // An unknown key comes back unchanged, so a text that differs from its key proves the texts
    // were loaded. The static tt() must reach the same instance, which has made itself the current
    // one.
    QCOMPARE(LanguageService::tt("app_title"), language.t("app_title"));
    QCOMPARE(WindowController::lastTitle(), language.t("app_title"));
    const QByteArray log = readFile(appData.zolnFile("lang_debug.log"));
    // The folder is new, so the log begins with this service's own line, and the code in it must
    // be the one finally used, not the one stored.
    QVERIFY2(log.startsWith(QStringLiteral("翻译加载成功: %1, ").arg(code).toUtf8()), log);
    QVERIFY(log.endsWith("条\n"));
}

void TestLanguageService::setLocaleStoresAndReloads()
{
    TempAppData appData;
    LanguageService language;
    const QString chinese = language.t("app_title");
    // The spy is attached after construction and therefore counts only what setLocale() emits: one
    // signal for one switch.
    QSignalSpy changed(&language, &LanguageService::changed);

    language.setLocale("ar");
    QCOMPARE(changed.count(), 1);
    QVERIFY(language.isRTL());
    QCOMPARE(readFile(appData.zolnFile("language.json")), R"({"language":"ar"})");

    // Goes back from a right-to-left language, so a direction flag that is set but never cleared
    // would be caught.
    language.setLocale("en");
    QVERIFY(!language.isRTL());
    QVERIFY(language.t("app_title") != chinese);
    QCOMPARE(WindowController::lastTitle(), language.t("app_title"));
    QCOMPARE(language.t("no_such_key"), QString("no_such_key"));
}

void TestLanguageService::missingAssetShowsKeys()
{
    // A stored language without texts counts as damaged (startupReading), so only a switch can
    // reach a missing asset.
    TempAppData appData;
    LanguageService language;
    // setLocale() takes the code as given, unlike the reading at startup. The service keeps "xx"
    // as its language and, having no texts for it, shows the keys.
    language.setLocale("xx");
    QCOMPARE(language.currentLanguageCode(), "xx");
    QCOMPARE(language.t("app_title"), QString("app_title"));
    const QByteArray log = readFile(appData.zolnFile("lang_debug.log"));
    // The line break in front shows that the failure was added behind the startup line and did not
    // replace the log.
    QVERIFY2(log.contains("\n翻译加载失败: "), log);
}

void TestLanguageService::fallsBackToDotPimo()
{
    // With a temporary working directory in place of TempAppData, the service keeps both its
    // choice and its log in .pimo below that directory.
    TempWorkingDir cwd;
    LanguageService language;
    language.setLocale("ja");
    QCOMPARE(readFile(cwd.file(".pimo/language.json")), R"({"language":"ja"})");
    QVERIFY(QFile::exists(cwd.file(".pimo/lang_debug.log")));
}

void TestLanguageService::ttWithoutService()
{
    // The services of the earlier tests were local objects, so null here also means that each one
    // withdrew itself as the current service when it was destroyed.
    QCOMPARE(LanguageService::current(), nullptr);
    QCOMPARE(LanguageService::tt("app_title"), QString("app_title"));
}

void TestLanguageService::toolkitTextsFollowLanguage_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("zh_CN") << "zh_CN"
                           << "取消";
    QTest::newRow("zh_TW") << "zh_TW"
                           << "取消";
    QTest::newRow("ja") << "ja"
                        << "キャンセル";
    QTest::newRow("ar") << "ar"
                        << "ألغِ";
    QTest::newRow("es") << "es"
                        << "Cancelar";
    QTest::newRow("en") << "en"
                        << "Cancel";
    // With no translation installed, translate() returns its source text, so Thai shows the
    // English word.
    QTest::newRow("th has no texts of Qt's") << "th"
                                             << "Cancel";
}

void TestLanguageService::toolkitTextsFollowLanguage()
{
    QFETCH(QString, code);
    QFETCH(QString, cancel);
    // The standard buttons of Qt's dialogs (the CSV export's file dialog) take this text.
    auto cancelText = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    TempAppData appData;
    // Starts from Korean, which none of the rows expects. For "en" and "th" this shows that the
    // earlier translation was really removed; starting from English would pass without any switch.
    writeFile(appData.zolnFile("language.json"), R"({"language":"ko"})");
    LanguageService language;
    QCOMPARE(cancelText(), QString("취소"));
    language.setLocale(code);
    QCOMPARE(cancelText(), cancel);
}

QTEST_GUILESS_MAIN(TestLanguageService)
#include "tst_language_service.moc"
