// The settings dialog, driven by clicks and keys: panel switching, the values each panel stores,
// the language, theme, candle-colour and time-zone switches, and the hotkey recorder.
#include "base/app_globals.h"
#include "base/service_addresses.h"
#include "painted_texts.h"
#include "services/account/timezone_utils.h"
#include "services/desktop/language_service.h"
#include "services/desktop/settings_service.h"
#include "services/desktop/theme_service.h"
#include "services/desktop/window_controller.h"
#include "shot_probes.h"
#include "test_env.h"
#include "top_level.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "ui/notice.h"
#include "view_shot.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"
#include "widgets/shell/hotkey_capture.h"
#include "widgets/shell/menu_actions.h"
#include "widgets/shell/settings_dialog.h"
#include "widgets/shell/settings_panels.h"
#include "widgets/shell/status_bar.h"
#include "zoln_desktop_app.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <qcoro/qcorotimer.h>

namespace {

// A chip is marked as the choice by the accent colour of its outline and text, or its fill.
bool marked(QPushButton *chip)
{
    // The limit grows with the chip: one 60 pixels wide needs more than 120 pixels within 30 of
    // the accent colour, so a few stray ones do not count as a mark.
    return pixelsNear(chip, Colors::accent, 30) > 2 * chip->width();
}

template <typename T> T *shown(QWidget *root, const QString &name)
{
    // Searches again at each call. The tests depend on this after a click that rebuilds the panel,
    // when a pointer fetched earlier no longer leads to the widget on screen.
    return shownChild<T>(root, name);
}

Json settingsFile()
{
    // Reads the file from disk instead of asking the service, so a passing check proves that the
    // value was written and not just held in memory.
    return JsonText::parse(readFile(SettingsService::instance().filePath()));
}

QCoro::Task<Json> twoProducts()
{
    // The products differ on purpose of the checks: "eurusd" is in small letters, yet its fields
    // are found as defaultLots_EURUSD; XAUUSD has no name; the last has no symbol from which a
    // field name could be made.
    Json products = Json::array();
    products.push_back({{"symbol", "eurusd"}, {"name", "Euro / US Dollar"}});
    products.push_back({{"symbol", "XAUUSD"}});
    products.push_back({{"name", "Index basket"}});
    co_return products;
}

} // namespace

// One running application serves all tests. init() brings its settings, language, theme and candle
// flag back to a fixed start, the tests open the dialog over its main window, and cleanup()
// deletes whatever dialogs they left.
class TestSettingsDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void opensOnServerPanelWithTheStatusBarsState();
    void okClosesAndEscClosesWithoutRecorder();
    void dailyLimit_data();
    void dailyLimit();
    void storedDailyLimitOutOfRange_data();
    void storedDailyLimitOutOfRange();
    void switchesStoreAtOnce();
    void tradingSavesOnlyUsableLots();
    void languageSwitchRetranslatesAndRetitles();
    void themeSwitch();
    void chosenAccentKeepsItsRing_data();
    void chosenAccentKeepsItsRing();
    void openViewsFollowTheLookAtOnce();
    void candleColoursFlipUpIsRed();
    void timezoneChoiceIsStored();
    void zoneItemTexts_data();
    void zoneItemTexts();
    void hotkeyRecording_data();
    void hotkeyRecording();
    void hotkeyPanelTakesEveryKey();
    void hotkeysStandInOneColumn_data();
    void hotkeysStandInOneColumn();
    void keyLabels_data();
    void keyLabels();

private:
    SettingsDialog *openDialog();
    SettingsDialog *openPanel(int index, const char *tabName);

    // Declared before the application, so that the data folder outlives it even if
    // cleanupTestCase() does not get to run its resets.
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ZolnDesktopApp> _root;
};

void TestSettingsDialog::initTestCase()
{
    _appData = std::make_unique<TempAppData>();
    _root = std::make_unique<ZolnDesktopApp>();
    _root->start();
    QVERIFY(QTest::qWaitForWindowExposed(_root->mainWindow()));
}

void TestSettingsDialog::cleanupTestCase()
{
    // The application goes first, while the folder it keeps its files in is still there.
    _root.reset();
    _appData.reset();
}

void TestSettingsDialog::init()
{
    writeFile(SettingsService::instance().filePath(), "{}");
    // Emptying the file is not enough: the service would still hold the last test's values and
    // could write them back.
    SettingsService::instance().load();
    TimezoneUtils::resetForTests();
    // Each of these rebuilds the whole window when it changes something, so only then.
    if (_root->language().currentLanguageCode() != QLatin1String("zh_CN"))
        _root->language().setLocale("zh_CN");
    _root->theme().setDark(true);
    // A global that the emptied settings file does not touch by itself, so it is set by hand.
    upIsRed = false;
    // The trading panel gets its products from here, so this must be in place before a test opens
    // that panel.
    TradePanel::productLoader = twoProducts;
}

void TestSettingsDialog::cleanup()
{
    for (auto *dialog : _root->mainWindow()->findChildren<SettingsDialog *>())
        delete dialog;
    // With the dialogs deleted no recorder may be left listening: a hotkey panel has to give up
    // the listener when it is destroyed, or later keys would go to a dead object.
    QVERIFY(!HotkeyCapture::listener);
}

SettingsDialog *TestSettingsDialog::openDialog()
{
    showSettingsDialog(_root->mainWindow());
    // Takes the first settings dialog found under the main window, so a test that opens a second
    // one must have got rid of the first.
    auto *dialog = _root->mainWindow()->findChild<SettingsDialog *>();
    if (!dialog || !QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    return dialog;
}

SettingsDialog *TestSettingsDialog::openPanel(int index, const char *tabName)
{
    SettingsDialog *dialog = openDialog();
    if (!dialog)
        return nullptr;
    QTest::mouseClick(dialog->findChild<QPushButton *>(tabName), Qt::LeftButton);
    // Null when the dialog did not open or the click led to another panel, so callers check the
    // result before they use it. The index and the tab's name must belong to the same panel.
    return dialog->shownIndex() == index ? dialog : nullptr;
}

void TestSettingsDialog::opensOnServerPanelWithTheStatusBarsState()
{
    SettingsDialog *dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->shownIndex(), int(SettingsDialog::Server));
    QCOMPARE(shown<QLineEdit>(dialog, "serverAddress")->text(), ServiceAddresses::apiHost());
    auto *bar = _root->mainWindow()->findChild<ZolnStatusBar *>();
    QVERIFY(bar);
    // Both texts follow the live connection and may change at slightly different moments, so the
    // comparison is retried.
    QTRY_COMPARE(shown<QLabel>(dialog, "connectionStatus")->text(), bar->statusText());
    // Deleted at once and not closed, so that openDialog() cannot find the old dialog again.
    delete dialog;
    dialog = openDialog();
    QCOMPARE(dialog->shownIndex(), int(SettingsDialog::Server));
    QTRY_COMPARE(shown<QLabel>(dialog, "connectionStatus")->text(), bar->statusText());
    // Opening the dialog twice and showing the server panel must write nothing: the file is still
    // the empty object from init().
    QCOMPARE(settingsFile(), Json::object());
}

void TestSettingsDialog::okClosesAndEscClosesWithoutRecorder()
{
    // A QPointer turns null when its object is destroyed, so the waits below pass once the dialog
    // is deleted, not when it is merely hidden.
    QPointer<SettingsDialog> dialog = openPanel(SettingsDialog::Appearance, "tab_appearance");
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton *>("okButton"), Qt::LeftButton);
    QTRY_VERIFY(!dialog);
    dialog = openDialog();
    // The dialog has opened on the server panel, where no recorder takes the key, so Esc closes
    // it.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!dialog);
}

void TestSettingsDialog::dailyLimit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored"); // -1: nothing written
    QTest::addColumn<QString>("shownAfter");
    QTest::newRow("above the maximum") << "600" << 500 << "500";
    QTest::newRow("zero is a limit") << "0" << 0 << "0";
    QTest::newRow("padded") << " 12 " << 12 << "12";
    // A typed negative is dropped and not raised to 0, and the field goes back to 5; a number
    // above the range, such as 600, is brought down to 500 and stored.
    QTest::newRow("negative") << "-1" << -1 << "5";
    QTest::newRow("fraction") << "2.5" << -1 << "5";
    QTest::newRow("text") << "ten" << -1 << "5";
}

void TestSettingsDialog::dailyLimit()
{
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QFETCH(QString, shownAfter);
    SettingsDialog *dialog = openPanel(SettingsDialog::Notifications, "tab_notifications");
    QVERIFY(dialog);
    QLineEdit *field = shown<QLineEdit>(dialog, "dailyLimit");
    // 5 is what the panel shows when the file holds no limit.
    QCOMPARE(field->text(), QString("5"));
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(dialog->isVisible()); // Enter in the field does not close the dialog
    // Taken before the click below, which writes the file itself.
    const Json file = settingsFile();
    if (stored < 0) {
        QVERIFY(!file.contains("co_daily_max"));
        // The next rebuild (a stored switch) shows the panel's value again.
        QTest::mouseClick(shown<QAbstractButton>(dialog, "coConfirm"), Qt::LeftButton);
    } else {
        // The fallback -1 differs from the values expected in this branch, so a missing key fails
        // the comparison.
        QCOMPARE(file.value("co_daily_max", -1), stored);
    }
    // Looked up again, because the rebuild after the switch replaces the field.
    QCOMPARE(shown<QLineEdit>(dialog, "dailyLimit")->text(), shownAfter);
}

void TestSettingsDialog::storedDailyLimitOutOfRange_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("limit");
    // Far outside the range of int, so the value has to be limited while it is still a double;
    // converting it first would be undefined behaviour.
    QTest::newRow("1e30") << 1e30 << "500";
    QTest::newRow("-1e30") << -1e30 << "0";
    // The fraction is cut off and not rounded: 7.9 shows as 7.
    QTest::newRow("fraction") << 7.9 << "7";
}

void TestSettingsDialog::storedDailyLimitOutOfRange()
{
    QFETCH(double, stored);
    QFETCH(QString, limit);
    // Goes into the file directly, followed by load(), so that the value arrives as one edited by
    // hand would.
    writeFile(SettingsService::instance().filePath(),
              JsonText::dump(Json{{"co_daily_max", stored}}));
    SettingsService::instance().load();
    SettingsDialog *dialog = openPanel(SettingsDialog::Notifications, "tab_notifications");
    QVERIFY(dialog);
    QCOMPARE(shown<QLineEdit>(dialog, "dailyLimit")->text(), limit);
}

void TestSettingsDialog::switchesStoreAtOnce()
{
    // The capitals test the exact match on "minimize". The limit 7 differs from the default 5, so
    // the later check can tell a kept value from one that was lost.
    SettingsService::instance().updateMany({{"close_action", "MINIMIZE"}, {"co_daily_max", 7}});
    SettingsDialog *dialog = openPanel(SettingsDialog::Notifications, "tab_notifications");
    QVERIFY(dialog);
    // Only "minimize" counts as closing to the tray.
    QVERIFY(!shown<QAbstractButton>(dialog, "closeToTray")->isChecked());
    QCOMPARE(shown<QLineEdit>(dialog, "dailyLimit")->text(), QString("7"));
    QVERIFY(shown<QAbstractButton>(dialog, "coConfirm")->isChecked());
    saveShot(dialog, QStringLiteral("settings_notify"));

    QTest::mouseClick(shown<QAbstractButton>(dialog, "closeToTray"), Qt::LeftButton);
    // Read straight after the click: the switch stores its value without waiting for the OK
    // button.
    QCOMPARE(settingsFile().value("close_action", ""), "minimize");
    QTest::mouseClick(shown<QAbstractButton>(dialog, "allowMultiInstance"), Qt::LeftButton);
    QTest::mouseClick(shown<QAbstractButton>(dialog, "coConfirm"), Qt::LeftButton);
    QTest::mouseClick(shown<QAbstractButton>(dialog, "doNotDisturb"), Qt::LeftButton);
    Json file = settingsFile();
    // In these reads the fallback is the opposite of the expected value, so a key that was not
    // written cannot pass.
    QCOMPARE(file.value("allow_multi_instance", false), true);
    QCOMPARE(file.value("co_confirm", true), false);
    QCOMPARE(file.value("co_daily_max", 0), 7);
    // This switch was clicked as well, but it leaves no such key in the settings file.
    QVERIFY(!file.contains("do_not_disturb"));
    QTest::mouseClick(shown<QAbstractButton>(dialog, "closeToTray"), Qt::LeftButton);
    // Switching off writes "exit" and does not bring back the "MINIMIZE" that was there before.
    QCOMPARE(settingsFile().value("close_action", ""), "exit");
    QCOMPARE(SettingsService::instance().closeAction(), QString("exit"));
}

void TestSettingsDialog::tradingSavesOnlyUsableLots()
{
    SettingsService::instance().setDefaultLotsFor("XAUUSD", 2);
    SettingsService::instance().setMaxHoldingsFor("XAUUSD", 5);
    SettingsDialog *dialog = openPanel(SettingsDialog::Trading, "tab_trading");
    QVERIFY(dialog);
    // The rows come from the product loader, a coroutine, so they may appear after the panel does.
    QTRY_VERIFY(shown<QLineEdit>(dialog, "defaultLots_EURUSD"));
    // EURUSD has nothing stored: the lots show the default 0.50 and the maximum stays empty.
    // XAUUSD's stored 2 and 5 show as "2.00" and "5.0", with two decimals for lots and one for
    // holdings.
    QCOMPARE(shown<QLineEdit>(dialog, "defaultLots_EURUSD")->text(), QString("0.50"));
    QCOMPARE(shown<QLineEdit>(dialog, "maxHoldings_EURUSD")->text(), QString());
    QCOMPARE(shown<QLineEdit>(dialog, "defaultLots_XAUUSD")->text(), QString("2.00"));
    QCOMPARE(shown<QLineEdit>(dialog, "maxHoldings_XAUUSD")->text(), QString("5.0"));
    saveShot(dialog, QStringLiteral("settings_trading"));

    QTest::mouseClick(shown<QPushButton>(dialog, "save_EURUSD"), Qt::LeftButton);
    Json lots = settingsFile()["symbolLotSettings"];
    // Saving an untouched row stores the default it shows, 0.5, and leaves out the maximum because
    // that field is empty.
    QCOMPARE(lots["EURUSD"], Json({{"defaultLots", 0.5}}));
    QCOMPARE(currentNotice(dialog)->text(), QString("已保存"));

    // Nothing usable typed: nothing stored, and the panel does not claim it saved.
    QLineEdit *xauLots = shown<QLineEdit>(dialog, "defaultLots_XAUUSD");
    xauLots->selectAll();
    QTest::keyClicks(xauLots, "0");
    QLineEdit *xauMax = shown<QLineEdit>(dialog, "maxHoldings_XAUUSD");
    xauMax->selectAll();
    QTest::keyClick(xauMax, Qt::Key_Delete);
    QTest::mouseClick(shown<QPushButton>(dialog, "save_XAUUSD"), Qt::LeftButton);
    lots = settingsFile()["symbolLotSettings"];
    // Neither the 0 nor the emptied maximum replaces anything: the stored 2 and 5 are both kept,
    // so clearing a field is not a way to remove its limit.
    QCOMPARE(lots["XAUUSD"], Json({{"defaultLots", 2}, {"maxHoldingsLots", 5}}));
    QCOMPARE(currentNotice(dialog)->text(), QString("请输入大于0的手数"));
}

void TestSettingsDialog::languageSwitchRetranslatesAndRetitles()
{
    SettingsDialog *dialog = openPanel(SettingsDialog::Appearance, "tab_appearance");
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QPushButton *>("tab_server")->text(), QString("服务器"));
    saveShot(dialog, QStringLiteral("settings_appearance"));
    QTest::mouseClick(shown<QPushButton>(dialog, "lang_en"), Qt::LeftButton);
    QCOMPARE(_root->language().currentLanguageCode(), QString("en"));
    // The tabs and the OK button stand outside the panel, and they change in the open dialog,
    // which is still the same object.
    QCOMPARE(dialog->findChild<QPushButton *>("tab_server")->text(), QString("Server"));
    QCOMPARE(dialog->findChild<QPushButton *>("okButton")->text(), QString("OK"));
    QCOMPARE(_root->mainWindow()->windowTitle(), QString("ZOLN Trading Terminal"));
    QCOMPARE(WindowController::lastTitle(), QString("ZOLN Trading Terminal"));
    // The rebuilt panel has a new zone box, so it is fetched at each try. Its items are translated
    // too.
    QTRY_COMPARE(shown<QComboBox>(dialog, "timezone")->currentText(), QString("UTC+8 Shanghai"));

    QTest::mouseClick(shown<QPushButton>(dialog, "lang_zh_TW"), Qt::LeftButton);
    QCOMPARE(_root->language().currentLanguageCode(), QString("zh_TW"));
    // Chinese is the language of both locales, so the territory is what tells zh_TW from zh_CN.
    QCOMPARE(_root->language().locale().territory(), QLocale::Taiwan);
    // The language is kept in a file of its own and not in settings.json.
    const Json stored = JsonText::parse(readFile(_appData->zolnFile("language.json")));
    QCOMPARE(stored.value("language", ""), "zh_TW");
}

void TestSettingsDialog::themeSwitch()
{
    // init() leaves the dark theme on, so the light one is set first; otherwise the click on
    // "theme_dark" would change nothing.
    _root->theme().setDark(false);
    SettingsDialog *dialog = openPanel(SettingsDialog::Appearance, "tab_appearance");
    QVERIFY(dialog);
    QVERIFY(marked(shown<QPushButton>(dialog, "theme_light")));
    QVERIFY(!marked(shown<QPushButton>(dialog, "theme_dark")));
    saveShot(dialog, QStringLiteral("settings_appearance_light"));
    QTest::mouseClick(shown<QPushButton>(dialog, "theme_dark"), Qt::LeftButton);
    QVERIFY(_root->theme().isDark());
    // The global flag must follow the theme service.
    QVERIFY(isDarkUi);
    const Json stored = JsonText::parse(readFile(ThemeService::filePath()));
    // Looks for the word true anywhere in the file's text, so it does not depend on the name of
    // the key.
    QVERIFY(stored.dump().find("true") != std::string::npos);
    QVERIFY(marked(shown<QPushButton>(dialog, "theme_dark")));
    QVERIFY(!marked(shown<QPushButton>(dialog, "theme_light")));
}

void TestSettingsDialog::chosenAccentKeepsItsRing_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

void TestSettingsDialog::chosenAccentKeepsItsRing()
{
    QFETCH(bool, dark);
    _root->theme().setDark(dark);
    SettingsDialog *dialog = openPanel(SettingsDialog::Appearance, "tab_appearance");
    QVERIFY(dialog);
    QTest::mouseClick(shown<QPushButton>(dialog, "accent_2"), Qt::LeftButton);
    // The ring is drawn in the text's colour, which stands out from the look's background.
    const QColor ring = DialogParts::mainText();
    QVERIFY2(pixelsNear(shown<QPushButton>(dialog, "accent_2"), ring) >= 40,
             qPrintable(ring.name()));
    // The chip that was not chosen must not have a single pixel of the ring's colour.
    QCOMPARE(pixelsNear(shown<QPushButton>(dialog, "accent_1"), ring), 0);
    saveShot(dialog, dark ? QStringLiteral("settings_accent_dark")
                          : QStringLiteral("settings_accent_light"));
}

// The share of `image` that shows `colour`, within `least` over the three channels.
static double shareOf(const QImage &image, QColor colour, int least = 6)
{
    const int all = image.width() * image.height();
    // inkedPixels() gives the pixels that differ from the colour, so the share is what remains:
    // with 3500 of 5000 differing it is 1 - 0.7 = 0.3. An empty image gives 0 and avoids a
    // division by zero.
    return all > 0 ? 1.0 - double(inkedPixels(image, image.rect(), colour, least)) / all : 0.0;
}

void TestSettingsDialog::openViewsFollowTheLookAtOnce()
{
    QWidget *window = _root->mainWindow();
    auto *symbol = window->findChild<QLabel *>("chartInfoSymbol");
    QVERIFY(symbol && symbol->isVisible());
    // Written out as numbers, so that the old look can still be tested for after the switch.
    const QColor darkText(0xE0, 0xE0, 0xE8), lightText(0x1E, 0x22, 0x30);
    // Text covers little of a label and its edges are blended, hence the small share of 2 % and
    // the wide tolerance of 30. The surfaces below need 30 % at the default tolerance of 6.
    QVERIFY(shareOf(grabbed(symbol), darkText, 30) > 0.02);
    // Opened before the settings dialog, so that it lies beneath it when the theme is switched.
    chart_props_dialog::showChartPropsDialog(window, {}, {});
    auto *props = window->findChild<ModalDialog *>("chartPropsDialog");
    QVERIFY(props && QTest::qWaitForWindowExposed(props));
    SettingsDialog *dialog = openPanel(SettingsDialog::Appearance, "tab_appearance");
    QVERIFY(dialog);
    const QColor darkSurface(0x1A, 0x1A, 0x2E), lightSurface(0xFA, 0xFA, 0xFC);
    QVERIFY(shareOf(grabbed(dialog), darkSurface) > 0.3);
    QVERIFY(shareOf(grabbed(props), darkSurface) > 0.3);

    QTest::mouseClick(shown<QPushButton>(dialog, "theme_light"), Qt::LeftButton);
    QVERIFY(!_root->theme().isDark());
    // Both dialogs, the one clicked in and the one beneath it, and the chart's header.
    QTRY_VERIFY(shareOf(grabbed(dialog), lightSurface) > 0.3);
    // The new colour being there is not enough: less than 1 % may still show the old one, so a
    // part that was not repainted is noticed.
    QVERIFY(shareOf(grabbed(dialog), darkSurface) < 0.01);
    // The panel is built again in the new colours: its chips take the light look's border.
    const QImage shot = grabbed(dialog);
    // Multiplying the share by the area turns it back into a count, because thin borders are too
    // small a share of the whole dialog: more than 100 pixels are needed.
    QVERIFY(shareOf(shot, QColor(0xC8, 0xC8, 0xD8)) * shot.width() * shot.height() > 100);
    QVERIFY(shareOf(grabbed(props), lightSurface) > 0.3);
    QVERIFY(shareOf(grabbed(props), darkSurface) < 0.01);
    QVERIFY(shareOf(grabbed(symbol), lightText, 30) > 0.02);
    // The new panel is the one shown, and its chips still work.
    QVERIFY(marked(shown<QPushButton>(dialog, "theme_light")));
    QTest::mouseClick(shown<QPushButton>(dialog, "theme_dark"), Qt::LeftButton);
    QTRY_VERIFY(shareOf(grabbed(dialog), darkSurface) > 0.3);
    QVERIFY(shareOf(grabbed(props), darkSurface) > 0.3);
    // cleanup() deletes settings dialogs and would leave this one open over the main window for
    // the next test.
    props->reject();
}

void TestSettingsDialog::candleColoursFlipUpIsRed()
{
    SettingsDialog *dialog = openPanel(SettingsDialog::Appearance, "tab_appearance");
    QVERIFY(dialog);
    QTest::mouseClick(shown<QPushButton>(dialog, "candle_red_green"), Qt::LeftButton);
    QVERIFY(upIsRed);
    // The red and green choice means that rising candles are red, stored as candleUpRed.
    QCOMPARE(settingsFile().value("candleUpRed", false), true);
    delete dialog;

    // Reopening reads the stored choice back, and also brings the flag in line with it.
    upIsRed = false;
    dialog = openPanel(SettingsDialog::Appearance, "tab_appearance");
    QVERIFY(upIsRed);
    QPushButton *redGreen = shown<QPushButton>(dialog, "candle_red_green");
    QVERIFY(marked(redGreen) && !marked(shown<QPushButton>(dialog, "candle_green_red")));
    QVERIFY(pixelsNear(redGreen, Qt::white, 30) > 5); // its name in white on the accent
    QTest::mouseClick(shown<QPushButton>(dialog, "candle_green_red"), Qt::LeftButton);
    QVERIFY(!upIsRed);
    // The fallback true makes the check fail if the key is missing: going back has to write false,
    // not drop the entry.
    QCOMPARE(settingsFile().value("candleUpRed", true), false);
}

void TestSettingsDialog::timezoneChoiceIsStored()
{
    // Stored first, so that the check further down can tell whether writing the zone drops other
    // settings.
    SettingsService::instance().updateMany({{"co_daily_max", 9}});
    SettingsDialog *dialog = openPanel(SettingsDialog::Appearance, "tab_appearance");
    QVERIFY(dialog);
    QComboBox *zones = shown<QComboBox>(dialog, "timezone");
    QCOMPARE(zones->count(), 23);
    // Shanghai is the zone shown when none is stored.
    QCOMPARE(zones->currentData().toString(), QString("Asia/Shanghai"));
    zones->setFocus();
    const int tokyo = zones->findData("Asia/Tokyo");
    // Down moves one item at a time, so this relies on Tokyo standing below Shanghai in the list.
    // If Tokyo were missing, findData() would give -1, the loop would not run and the next
    // comparison would fail.
    while (zones->currentIndex() < tokyo)
        QTest::keyClick(zones, Qt::Key_Down);
    QTRY_COMPARE(shown<QComboBox>(dialog, "timezone")->currentData().toString(),
                 QString("Asia/Tokyo"));
    // The running application learns of the zone through this notifier, so it must change along
    // with the file.
    QCOMPARE(TimezoneUtils::timezoneNotifier().value(), QString("Asia/Tokyo"));
    const Json file = JsonText::parse(readFile(TimezoneUtils::zoneFilePath()));
    QCOMPARE(file.value("user_timezone", ""), "Asia/Tokyo");
    // The zone shares settings.json with the other settings; neither write loses the other.
    QCOMPARE(file.value("co_daily_max", 0), 9);
    QTest::mouseClick(shown<QPushButton>(dialog, "candle_red_green"), Qt::LeftButton);
    QCOMPARE(settingsFile().value("user_timezone", ""), "Asia/Tokyo");
}

void TestSettingsDialog::zoneItemTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole-hour offset of the table") << "en"
                                                    << "Asia/Kolkata"
                                                    << "UTC+5 Kolkata";
    QTest::newRow("zero offset") << "en"
                                 << "UTC"
                                 << "UTC+0 Coordinated Universal Time";
    QTest::newRow("negative offset") << "en"
                                     << "America/New_York"
                                     << "UTC-5 New York";
    QTest::newRow("underscore in name") << "zh_CN"
                                        << "Asia/Ho_Chi_Minh"
                                        << "UTC+7 胡志明市";
    QTest::newRow("language with its own names") << "ja"
                                                 << "Asia/Tokyo"
                                                 << "UTC+9 東京";
    // A language without texts of its own gets the Chinese name of the city, not the English one.
    QTest::newRow("language without texts") << "fr"
                                            << "Asia/Tokyo"
                                            << "UTC+9 东京";
}

void TestSettingsDialog::zoneItemTexts()
{
    QFETCH(QString, language);
    QFETCH(QString, zone);
    QFETCH(QString, text);
    // zoneItemText() is static and reads the application's current language, so no dialog is
    // opened. init() sets the language back before the next row.
    _root->language().setLocale(language);
    QCOMPARE(AppearancePanel::zoneItemText(zone), text);
}

void TestSettingsDialog::hotkeyRecording_data()
{
    QTest::addColumn<QString>("stored");      // settings.json "shortcuts" before
    QTest::addColumn<QStringList>("presses"); // "box:<id>" taps a box, else a key name
    QTest::addColumn<QString>("expected");    // "shortcuts" after, compact JSON
    // The "{}" here means that the entry was written with nothing in it; the empty string in the
    // last row means that it was not written at all.
    QTest::newRow("Esc changes nothing, still written")
        << "" << QStringList{"box:buy", "Escape"} << "{}";
    QTest::newRow("function key") << "" << QStringList{"box:buy", "F2"} << R"({"buy":"F2"})";
    QTest::newRow("letter is its capital")
        << "" << QStringList{"box:sell", "q"} << R"({"sell":"Q"})";
    QTest::newRow("modifier alone keeps recording")
        << "" << QStringList{"box:buy", "Shift", "Control", "F7"} << R"({"buy":"F7"})";
    QTest::newRow("Enter is captured")
        << "" << QStringList{"box:crosshair", "Return"} << R"({"crosshair":"RETURN"})";
    QTest::newRow("two actions may share a key")
        << "" << QStringList{"box:buy", "q", "box:sell", "q"} << R"({"buy":"Q","sell":"Q"})";
    QTest::newRow("tapping another box ends the first recording")
        << "" << QStringList{"box:buy", "box:zoom_in", "F4"} << R"({"zoom_in":"F4"})";
    QTest::newRow("unknown ids survive")
        << R"({"legacy":"Z"})" << QStringList{"box:buy", "1"} << R"({"legacy":"Z","buy":"1"})";
    QTest::newRow("stored value that is no object is replaced")
        << R"("B")" << QStringList{"box:buy", "F3"} << R"({"buy":"F3"})";
    QTest::newRow("key without a recording is swallowed") << "" << QStringList{"F5"} << "";
}

void TestSettingsDialog::hotkeyRecording()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, presses);
    QFETCH(QString, expected);
    // The column holds JSON text, so "B" with its quotes becomes a string and not an object. It is
    // stored before the panel opens and reads it.
    if (!stored.isEmpty())
        SettingsService::instance().updateMany({{"shortcuts", JsonText::parse(stored.toUtf8())}});
    SettingsDialog *dialog = openPanel(SettingsDialog::Hotkeys, "tab_hotkeys");
    QVERIFY(dialog);
    const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
    for (const QString &press : presses) {
        if (press.startsWith("box:")) {
            const QString id = press.mid(4);
            QTest::mouseClick(shown<QPushButton>(dialog, "hotkey_" + id), Qt::LeftButton);
            // The box shows the prompt as soon as it is tapped, also when another box was still
            // recording.
            QCOMPARE(shown<QPushButton>(dialog, "hotkey_" + id)->text(), QString("请按键..."));
            continue;
        }
        // For letters and digits Qt's key code equals the code of the capital character: "q"
        // becomes 'Q', which is Qt::Key_Q. Longer names go through the enum, so "F2" is looked up
        // as "Key_F2".
        const int key = press.size() == 1 ? int(press.toUpper().at(0).unicode())
                                          : keys.keyToValue(qPrintable("Key_" + press));
        // keyToValue() gives -1 for a name it does not know, so a mistyped row stops here and
        // sends no wrong key.
        QVERIFY2(key > 0, qPrintable(press));
        // Sent to the dialog and not to the box: the recorder has to receive it whichever widget
        // has the focus.
        QTest::keyClick(dialog, Qt::Key(key), Qt::NoModifier);
        QVERIFY(dialog->isVisible());
    }
    const Json file = settingsFile();
    if (expected.isEmpty()) {
        QVERIFY(!file.contains("shortcuts"));
    } else {
        // Compared as text, so the order counts: "legacy" stays ahead of the new "buy", which
        // shows that entries keep the order in which they were added.
        QCOMPARE(JsonText::fromStd(file.value("shortcuts", Json()).dump()), expected);
    }
    const Json map = file.value("shortcuts", Json::object());
    // The box must show the stored key after the recording. Rows that end without a key for "buy"
    // have nothing to compare.
    if (map.is_object() && map.contains("buy"))
        QCOMPARE(shown<QPushButton>(dialog, "hotkey_buy")->text(),
                 JsonText::fromStd(map["buy"].get<std::string>()));
    saveShot(dialog, QStringLiteral("settings_hotkeys"));
}

void TestSettingsDialog::hotkeyPanelTakesEveryKey()
{
    QPointer<SettingsDialog> dialog = openPanel(SettingsDialog::Hotkeys, "tab_hotkeys");
    QVERIFY(dialog);
    // The listener is set as soon as the panel is shown, before a box is tapped; that is why keys
    // without a recording are swallowed.
    QVERIFY(HotkeyCapture::listener);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(dialog && dialog->isVisible()); // Esc goes to the recorder, not to the dialog
    QTest::mouseClick(dialog->findChild<QPushButton *>("tab_notifications"), Qt::LeftButton);
    // Leaving the panel has to release the listener while the dialog stays open, or typing in the
    // other panels would be lost.
    QVERIFY(!HotkeyCapture::listener);
    // Keys reach the fields again.
    QLineEdit *field = shown<QLineEdit>(dialog, "dailyLimit");
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "42");
    QCOMPARE(field->text(), QString("42"));
    // Sent from the notifications panel, the same key that the recorder took before now closes the
    // dialog.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!dialog);
}

void TestSettingsDialog::hotkeysStandInOneColumn_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Arabic") << "ar";
}

void TestSettingsDialog::hotkeysStandInOneColumn()
{
    QFETCH(QString, language);
    // English runs from left to right and Arabic from right to left, so the column is checked in
    // both directions.
    _root->language().setLocale(language);
    SettingsDialog *dialog = openPanel(SettingsDialog::Hotkeys, "tab_hotkeys");
    QVERIFY(dialog);
    QList<QRect> boxes;
    // Searched as plain QWidget, so that boxes of different classes are found. Their names tell
    // them apart from the rest: "hotkeyFixed" has no underscore and needs its own comparison, and
    // "hotkeyCaption" matches neither.
    for (QWidget *box : dialog->findChildren<QWidget *>())
        if (box->isVisible() && (box->objectName() == QLatin1String("hotkeyFixed") ||
                                 box->objectName().startsWith(QLatin1String("hotkey_"))))
            boxes << QRect(box->mapTo(dialog, QPoint(0, 0)), box->size());
    saveShot(dialog, QStringLiteral("settings_hotkeys_") + language);
    // Without a minimum the loop below could pass with few boxes or none.
    QVERIFY(boxes.size() > 9);
    // Fixed and remappable keys alike: one column, each box the same width at the same place.
    for (const QRect &box : boxes) {
        QCOMPARE(box.left(), boxes.first().left());
        QCOMPARE(box.width(), boxes.first().width());
    }
    // Every caption starts at the edge where the language's lines start, "M1 (custom)" too.
    const bool mirrored = language == QLatin1String("ar");
    int captions = 0;
    for (QLabel *caption : dialog->findChildren<QLabel *>(QStringLiteral("hotkeyCaption"))) {
        if (!caption->isVisible())
            continue;
        ++captions;
        // Joins the boxes of all text runs, because one caption may be painted in several pieces,
        // as where Latin and Arabic text mix.
        QRectF painted;
        for (const PaintedText &run : paintedTexts(caption))
            painted = painted.united(run.box);
        // The gap is measured on the side where a line starts. In a mirrored caption 120 wide with
        // text that ends at 118 it is 120 - 118 = 2, which is below the limit of 4.
        const qreal gap = mirrored ? caption->width() - painted.right() : painted.left();
        QVERIFY2(gap < 4, qPrintable(caption->text()));
    }
    // One visible caption for each box; a hidden or renamed caption would otherwise escape the
    // check above.
    QCOMPARE(captions, boxes.size());
}

void TestSettingsDialog::keyLabels_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("label");
    QTest::newRow("letter") << int(Qt::Key_B) << "B";
    QTest::newRow("digit") << int(Qt::Key_5) << "5";
    QTest::newRow("plus") << int(Qt::Key_Plus) << "+";
    QTest::newRow("minus") << int(Qt::Key_Minus) << "-";
    QTest::newRow("function key") << int(Qt::Key_F11) << "F11";
    QTest::newRow("escape") << int(Qt::Key_Escape) << "ESC";
    // The = key gives the same label as the plus key, so both count as one and the same hotkey.
    QTest::newRow("the key that carries =") << int(Qt::Key_Equal) << "+";
    // An empty label stands for a key that cannot be a hotkey by itself, which fits the recording
    // row where Shift and Control are passed over until F7 comes.
    QTest::newRow("shift alone") << int(Qt::Key_Shift) << "";
    QTest::newRow("control alone") << int(Qt::Key_Control) << "";
    QTest::newRow("unknown") << int(Qt::Key_unknown) << "";
}

void TestSettingsDialog::keyLabels()
{
    QFETCH(int, key);
    QFETCH(QString, label);
    QCOMPARE(HotkeyCapture::keyLabel(key), label);
}

QTEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
