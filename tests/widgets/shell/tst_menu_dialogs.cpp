// The menu bar's own dialogs, opened through their openers and driven by clicks.
#include "painted_texts.h"
#include "services/account/timezone_utils.h"
#include "services/desktop/language_service.h"
#include "shot_probes.h"
#include "test_env.h"
#include "ui/colors.h"
#include "view_shot.h"
#include "widgets/shell/account_details_dialog.h"
#include "widgets/shell/menu_actions.h"
#include "widgets/shell/menu_bar.h"
#include "widgets/shell/menu_dialogs.h"
#include "zoln_desktop_app.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Runs one started application for the whole class and drives the menu dialogs in its main window.
// A typical test opens a dialog through MenuActions, picks it up with dialog(), clicks its buttons
// and then checks the texts, the stored state or that the dialog is gone. The account and value
// tests open nothing and feed JSON straight to the formatting functions. Two hooks in MenuDialogs
// are replaced, so that confirming the exit only counts a request and the order history comes from
// fixed JSON. Since the application is shared, init() has to undo what an earlier test left
// behind.
class TestMenuDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void exitAsksFirst_data();
    void exitAsksFirst();
    void languageDialogMarksCurrentAndSwitches();
    void languageAlreadyInUseIsStoredAgain();
    void globalVarsLiveOnlyWhileOpen();
    void accountDetailsRead_data();
    void accountDetailsRead();
    void valueTexts_data();
    void valueTexts();
    void historyCentreReadsAsTheHistory();
    void menusShowTheirKeys_data();
    void menusShowTheirKeys();

private:
    template <typename T> T *dialog(const char *name = nullptr);

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ZolnDesktopApp> _root;
    // Raised by the closeApplication hook and set back to zero before each test and data row.
    int _closeRequests = 0;
};

// Looks through the main window's children of type T and keeps the last visible one, with the
// given object name if there is one. Hidden dialogs are passed over, so one that is closed but not
// yet destroyed is not picked up. Null means nothing matched or the match was not exposed in time.
template <typename T> T *TestMenuDialogs::dialog(const char *name)
{
    T *found = nullptr;
    for (T *candidate : _root->mainWindow()->findChildren<T *>()) {
        if (candidate->isVisible() && (!name || candidate->objectName() == name))
            found = candidate;
    }
    if (found && !QTest::qWaitForWindowExposed(found))
        return nullptr;
    return found;
}

void TestMenuDialogs::initTestCase()
{
    _appData = std::make_unique<TempAppData>();
    _root = std::make_unique<ZolnDesktopApp>();
    _root->start();
    QVERIFY(QTest::qWaitForWindowExposed(_root->mainWindow()));
    // With the hook in place a confirmed exit adds one to the counter, and the test run goes on.
    MenuDialogs::closeApplication = [this] { ++_closeRequests; };
}

void TestMenuDialogs::init()
{
    // A failed check returns from its test early and can leave a dialog open, which dialog() might
    // then find in the next test.
    for (QDialog *open : _root->mainWindow()->findChildren<QDialog *>())
        delete open;
    // The language tests end in Chinese, while others compare English texts or need English as the
    // current language.
    _root->language().setLocale("en");
    _closeRequests = 0;
}

// The application goes first, while the temporary data it works on still exists.
void TestMenuDialogs::cleanupTestCase()
{
    _root.reset();
    _appData.reset();
}

void TestMenuDialogs::exitAsksFirst_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("closeRequests");
    QTest::newRow("exit") << "confirmYes" << 1;
    QTest::newRow("cancel") << "confirmNo" << 0;
    // An empty answer stands for the Escape key, as there is no button to look up.
    QTest::newRow("escape") << "" << 0;
}

void TestMenuDialogs::exitAsksFirst()
{
    QFETCH(QString, answer);
    QFETCH(int, closeRequests);
    MenuActions::showExitConfirm(_root->mainWindow());
    QPointer<QDialog> confirm = dialog<QDialog>("confirmDialog");
    QVERIFY(confirm);
    QCOMPARE(confirm->findChild<QLabel *>("confirmMessage")->text(),
             QString("Do you want to exit ZOLN Trading Terminal?"));
    QPushButton *yes = confirm->findChild<QPushButton *>("confirmYes");
    QCOMPARE(yes->text(), QString("Exit"));
    // A leaving action: the falling colour.
    QVERIFY(pixelsNear(yes, QColor(0xFF, 0x17, 0x44), 6) > yes->width() * 4);
    if (answer.isEmpty())
        QTest::keyClick(confirm, Qt::Key_Escape);
    else
        QTest::mouseClick(confirm->findChild<QPushButton *>(answer), Qt::LeftButton);
    // The dialog must be destroyed whichever way it was answered, so the wait comes before the
    // counter is read.
    QTRY_VERIFY(!confirm);
    QTRY_COMPARE(_closeRequests, closeRequests);
}

void TestMenuDialogs::languageDialogMarksCurrentAndSwitches()
{
    MenuActions::showLanguageDialog(_root->mainWindow());
    QPointer<LanguageDialog> languages = dialog<LanguageDialog>();
    QVERIFY(languages);
    QCOMPARE(languages->findChildren<QPushButton *>(QRegularExpression("^lang_")).size(), 12);
    // The current language is outlined and written in the accent colour, the others are not.
    auto *english = languages->findChild<QPushButton *>("lang_en");
    auto *japanese = languages->findChild<QPushButton *>("lang_ja");
    // The limit grows with the button: at a width of 100, more than 200 pixels must be near the
    // accent colour, while the other button may not have a single one.
    QVERIFY(pixelsNear(english, Colors::accent, 30) > 2 * english->width());
    QCOMPARE(pixelsNear(japanese, Colors::accent, 30), 0);
    QCOMPARE(languages->findChild<QPushButton *>("lang_zh_TW")->text(), QString("繁體中文"));
    saveShot(languages, QStringLiteral("menu_language"));
    QTest::mouseClick(languages->findChild<QPushButton *>("lang_zh_CN"), Qt::LeftButton);
    QTRY_VERIFY(!languages);
    QCOMPARE(_root->language().currentLanguageCode(), QString("zh_CN"));
    QCOMPARE(_root->mainWindow()->windowTitle(), QString("ZOLN 交易终端"));

    // Second round, now from Chinese: cancelling must close the dialog and leave the language as
    // it was.
    MenuActions::showLanguageDialog(_root->mainWindow());
    languages = dialog<LanguageDialog>();
    QTest::mouseClick(languages->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
    QTRY_VERIFY(!languages);
    QCOMPARE(_root->language().currentLanguageCode(), QString("zh_CN"));
}

// English is already current after init(). The file is removed first, so finding "en" in it
// afterwards proves that the click wrote it again, and the spy shows that the change signal is
// sent even for the same language.
void TestMenuDialogs::languageAlreadyInUseIsStoredAgain()
{
    const QString file = _appData->zolnFile("language.json");
    QFile::remove(file);
    QSignalSpy reloads(&_root->language(), &LanguageService::changed);
    MenuActions::showLanguageDialog(_root->mainWindow());
    LanguageDialog *languages = dialog<LanguageDialog>();
    QVERIFY(languages);
    QTest::mouseClick(languages->findChild<QPushButton *>("lang_en"), Qt::LeftButton);
    QCOMPARE(reloads.count(), 1);
    QCOMPARE(JsonText::parse(readFile(file)).value("language", ""), "en");
}

void TestMenuDialogs::globalVarsLiveOnlyWhileOpen()
{
    MenuActions::showGlobalVarsDialog(_root->mainWindow());
    QPointer<GlobalVarsDialog> vars = dialog<GlobalVarsDialog>();
    QVERIFY(vars);
    QLineEdit *lots = vars->findChild<QLineEdit *>("var_Lots");
    QCOMPARE(lots->text(), QString("0.01"));
    // Selecting the old text makes the typed 1 replace it; otherwise the digit would be added to
    // 0.01.
    lots->selectAll();
    QTest::keyClicks(lots, "1");
    QCOMPARE(vars->globalVars().at(2), std::make_pair(QString("Lots"), QString("1")));
    saveShot(vars, QStringLiteral("menu_globals"));
    QTest::mouseClick(vars->findChild<QPushButton *>("closeButton"), Qt::LeftButton);
    QTRY_VERIFY(!vars);
    // A newly opened dialog shows 0.01 again, so the edited value was held by the closed dialog
    // alone.
    MenuActions::showGlobalVarsDialog(_root->mainWindow());
    vars = dialog<GlobalVarsDialog>();
    QCOMPARE(vars->findChild<QLineEdit *>("var_Lots")->text(), QString("0.01"));
    QCOMPARE(vars->findChild<QLineEdit *>("var_TakeProfit")->text(), QString("0"));
    QCOMPARE(vars->findChild<QLineEdit *>("var_Slippage")->text(), QString("3"));
}

void TestMenuDialogs::accountDetailsRead_data()
{
    QTest::addColumn<QByteArray>("envelope");
    QTest::addColumn<QString>("equity"); // "" when an error line is shown instead
    QTest::addColumn<QString>("margin");
    // The real account stands first, so taking the first entry instead of matching the type would
    // give other figures. For the simulated one, 100 available and 50 frozen make an equity of
    // 150, and 150 over 50 gives a margin level of 300.00%.
    const QByteArray entries = R"([{"account_type":"real","balance":1},
        {"account_type":"simulated","balance":100,"available":100,"frozen":50,
         "account_number":70011,"currency":"USD"}])";
    QTest::newRow("list in data") << QByteArray(R"({"success":true,"data":)" + entries + "}")
                                  << "$150.0 USD"
                                  << "300.00%";
    QTest::newRow("list under accounts")
        << QByteArray(R"({"success":true,"data":{"accounts":)" + entries + "}}") << "$150.0 USD"
        << "300.00%";
    // Here data is a single object instead of a list. Nothing is frozen, so there is no margin to
    // divide by and the level reads as dashes; the missing currency reads as USD.
    QTest::newRow("no margin in use")
        << QByteArray(R"({"success":true,"data":{"account_type":"simulated","available":5}})")
        << "$5.0 USD"
        << "---";
    QTest::newRow("failed request is no zero balance")
        << QByteArray(R"({"success":false,"error":"Network connection failed"})") << ""
        << "---";
    QTest::newRow("no account of the type")
        << QByteArray(R"({"success":true,"data":[{"account_type":"real"}]})") << ""
        << "---";
}

void TestMenuDialogs::accountDetailsRead()
{
    QFETCH(QByteArray, envelope);
    QFETCH(QString, equity);
    QFETCH(QString, margin);
    const AccountFigures details =
        AccountDetails::figuresFrom(JsonText::parse(envelope), "simulated");
    // An error and an equity exclude each other: the error must be set exactly in the rows whose
    // expected equity is empty.
    QCOMPARE(details.error.isEmpty(), !equity.isEmpty());
    if (!equity.isEmpty())
        QCOMPARE(AccountDetails::amountText(details.equity(), details.currency), equity);
    QCOMPARE(details.marginLevel(), margin);
}

void TestMenuDialogs::valueTexts_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("text");
    QTest::newRow("text unchanged") << R"("1.50")"
                                    << "1.50";
    QTest::newRow("whole number") << "3"
                                  << "3";
    QTest::newRow("fraction") << "1.5"
                              << "1.5";
    QTest::newRow("trailing zero dropped") << "1.50"
                                           << "1.5";
    // A real number keeps one decimal even when it is whole, unlike the integer 3 above. The
    // exponent form below is parsed as a real as well, so 1e2 reads 100.0.
    QTest::newRow("real without fraction") << "100.0"
                                           << "100.0";
    QTest::newRow("exponent") << "1e2"
                              << "100.0";
    QTest::newRow("absent") << "null"
                            << "-";
}

void TestMenuDialogs::valueTexts()
{
    QFETCH(QString, json);
    QFETCH(QString, text);
    // The second argument is the text shown for a null value.
    QCOMPARE(MenuDialogs::valueText(JsonText::parse(json.toUtf8()), "-"), text);
}

void TestMenuDialogs::historyCentreReadsAsTheHistory()
{
    // The account's zone is nine hours east of UTC; the service writes its times in UTC.
    QVERIFY(TimezoneUtils::isKnown(QStringLiteral("Asia/Tokyo")));
    TimezoneUtils::setTimezone(QStringLiteral("Asia/Tokyo"));
    QCOMPARE(TimezoneUtils::offsetHours(), 9);
    // Replaces the request with two fixed orders: a cancelled one without close price or closing
    // time, and a closed one with both.
    MenuDialogs::fetchClosedOrders = [](qint64, QString, QString) -> QCoro::Task<Json> {
        co_return JsonText::parse(R"({"success":true,"data":{"list":[
            {"id":13,"order_number":"ZL0013","symbol":"EURUSD","side":"buy","lots":0.01,
             "price":1.1,"status":"cancelled","swap_total":0,"profit":0,
             "created_at":"2024-03-05T04:39:12Z","updated_at":"2024-03-05T04:40:00Z"},
            {"id":12,"symbol":"XAUUSD","side":"sell","lots":1,"open_price":2300,
             "close_price":2310.5,"status":"closed","profit":-3,
             "closed_at":"2024-03-05T23:30:00Z"}]}})");
    };
    _root->language().setLocale("zh_CN");
    MenuActions::showHistoryCenter(_root->mainWindow(), 7, QStringLiteral("simulated"),
                                   QStringLiteral("token"));
    auto *centre = dialog<HistoryCenterDialog>("historyCenter");
    QVERIFY(centre);
    // The orders arrive through a coroutine, so the labels are read only once loading has ended.
    QTRY_VERIFY(!centre->loading());
    QStringList lines;
    for (QLabel *label : centre->findChildren<QLabel *>())
        if (label->objectName() == QLatin1String("orderLine") ||
            label->objectName() == QLatin1String("orderDetail"))
            lines << label->text();
    saveShot(centre, QStringLiteral("history_centre"));
    // The hook and the zone are put back before the comparison, because a failing QCOMPARE returns
    // at once and would leave both changed for later tests.
    MenuDialogs::fetchClosedOrders = nullptr;
    TimezoneUtils::setTimezone(TimezoneUtils::defaultZone);
    const auto t = [this](const char *key) { return _root->language().t(key); };
    // The cancelled order has no closing time and shows its update time: 04:40 UTC plus nine hours
    // is 13:40, where the creation time would give 13:39. The closed one crosses midnight, from
    // 23:30 on 5 March to 08:30 on 6 March. Lots, close price and profit are padded to two
    // decimals, and the cancelled order shows its status in place of a profit.
    QCOMPARE(lines, (QStringList{
                        "EURUSD " + t("buy") + " 0.01" + t("lots_unit"),
                        t("close_price") + ": -  ·  " + t("cancelled") + "  ·  " + t("time") +
                            ": 03-05 13:40",
                        "XAUUSD " + t("sell") + " 1.00" + t("lots_unit"),
                        t("close_price") + ": 2310.50  ·  " + t("profit") + ": -3.00  ·  " +
                            t("time") + ": 03-06 08:30",
                    }));
}

void TestMenuDialogs::menusShowTheirKeys_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Arabic") << "ar";
    QTest::newRow("Chinese") << "zh_CN";
}

void TestMenuDialogs::menusShowTheirKeys()
{
    QFETCH(QString, language);
    _root->language().setLocale(language);
    auto *bar = _root->mainWindow()->findChild<ZolnMenuBar *>();
    QVERIFY(bar);
    QMenu *tools = bar->menu(QStringLiteral("tools"));
    QVERIFY(tools);
    // popup() returns at once, unlike exec(), so the test can go on and read the open menu.
    tools->popup(bar->mapToGlobal(QPoint(40, 20)));
    QVERIFY(QTest::qWaitForWindowExposed(tools));
    QStringList painted;
    // Reads the text that is really painted, so a shortcut that is set on an action but not drawn
    // would fail.
    for (const PaintedText &run : paintedTexts(tools))
        painted << run.text;
    saveShot(tools, QStringLiteral("tools_menu_") + language);
    // Hidden before the checks, so a failing one does not leave the menu open.
    tools->hide();
    // Each key must occur in exactly one painted run; on failure all runs are printed, joined by
    // bars.
    for (const char *key : {"F9", "F2", "F3"})
        QVERIFY2(painted.filter(QLatin1String(key)).size() == 1,
                 qPrintable(painted.join(QLatin1Char('|'))));
}

QTEST_MAIN(TestMenuDialogs)
#include "tst_menu_dialogs.moc"
