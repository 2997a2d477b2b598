// The chart profiles and template dialogs clicked for real against a chart area's state: the
// profile files and their listing, the overwrite question, loads that leave the chart unchanged
// when the file is bad, deletes that overlap, and the closed-charts list no template may touch.
#include "widgets/chart/chart_area_model.h"
#include "widgets/chart_tools/chart_profiles.h"
#include "widgets/chart_tools/chart_profiles_dialog.h"
#include "widgets/chart_tools/template_dialog.h"

#include "async_wait.h"
#include "instant_chart_feed.h"
#include "json_compare.h"
#include "services/desktop/chart_template_service.h"
#include "services/desktop/language_service.h"
#include "test_env.h"
#include "ui/notice.h"
#include "view_shot.h"

#include <QApplication>
#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

// The model is borrowed and has to outlive the task. The workspace is taken by value, so the
// coroutine owns it while the load is suspended, and the caller's Json may go at once. This is a
// plain function because its parameters live in the coroutine itself, whereas the captures of a
// coroutine lambda live only as long as the lambda object.
QCoro::Task<QString> loadInto(ChartAreaModel *model, Json workspace)
{
    co_return co_await model->loadWorkspaceState(std::move(workspace));
}

// A chart area state, started, with an indicator and a drawing, and a window for the dialogs.
struct Fixture {
    // Members are built from the top down and destroyed from the bottom up. The folder path at the
    // end is computed from this one, so it has to stay above it.
    TempAppData appData;
    LanguageService language;
    QWidget window;
    ChartAreaModel model{instantFeed(), ChartAutoStore{}, slowPoll()};
    QString dir = appData.zolnFile("chart_profiles");

    // Brings the chart to a settled state before a test touches it: started, one RSI of 14 added,
    // and up to 5 seconds given for the tab to load. qFail only records the failure and does not
    // leave the constructor, so the test body still runs afterwards.
    Fixture()
    {
        language.setLocale("en");
        window.resize(900, 600);
        window.show();
        model.start();
        model.addIndicator(IndicatorDef("RSI", 14));
        if (!QTest::qWaitFor([&] { return model.tabLoaded(); }, 5000))
            QTest::qFail("the chart's tab did not load", __FILE__, __LINE__);
    }
    // The dialog reaches the model only through the two callbacks, one exporting the workspace and
    // one loading it. It is a child of the window and can delete itself on closing, so tests that
    // close it through a load hold it in a QPointer.
    ChartProfilesDialog *open()
    {
        auto *dialog = new ChartProfilesDialog(
            &window, [this] { return model.exportWorkspaceState(); },
            [this](Json w) { return loadInto(&model, std::move(w)); }, dir);
        dialog->present();
        if (!QTest::qWaitForWindowExposed(dialog))
            QTest::qFail("the profiles dialog was not shown", __FILE__, __LINE__);
        return dialog;
    }
    // The "saved_at" entry is dropped so that two snapshots compare by the chart's contents alone.
    // With it left in, a comparison could report a difference where the chart itself has none.
    Json workspace() const
    {
        Json w = model.exportWorkspaceState();
        w.erase("saved_at");
        return w;
    }
};

// Clears the field first, because typed keys are added to what is already there. For a name that
// exists the click only brings up the overwrite question, so the call returns before anything is
// written and the test has to answer it.
void typeAndSave(ChartProfilesDialog *dialog, const QString &name)
{
    auto *field = dialog->findChild<QLineEdit *>("profileName");
    field->clear();
    QTest::keyClicks(field, name);
    QTest::mouseClick(dialog->findChild<QPushButton *>("profileSave"), Qt::LeftButton);
}

// Reads the name each row carries as a property instead of its label. The names come in the order
// of the dialog's children, so comparing them with a list also checks the order of the rows.
QStringList rowNames(QWidget *dialog, const char *rowName, const char *property)
{
    QStringList names;
    for (QWidget *row : dialog->findChildren<QWidget *>(rowName))
        names << row->property(property).toString();
    return names;
}

bool rowsShown(QWidget *dialog, const char *rowName)
{
    const QList<QWidget *> rows = dialog->findChildren<QWidget *>(rowName);
    // The emptiness check is needed: all_of is true for an empty range, so a dialog without rows
    // would otherwise count as shown.
    return !rows.isEmpty() &&
           std::all_of(rows.cbegin(), rows.cend(), [](QWidget *row) { return row->isVisible(); });
}

// Gives null when no row carries the name. The list is read when the dialog opens or refreshes, so
// a test writes its file first and then opens the dialog to have a row to click.
QPushButton *rowButton(QWidget *dialog, const char *rowName, const char *property,
                       const QString &name, const char *button)
{
    for (QWidget *row : dialog->findChildren<QWidget *>(rowName))
        if (row->property(property).toString() == name)
            return row->findChild<QPushButton *>(button);
    return nullptr;
}

// The newest confirmation dialog on screen.
QDialog *question()
{
    QDialog *found = nullptr;
    // The question may appear some turns after the click that asks for it. The wait keeps the
    // event loop running, so the dialog can be created and shown meanwhile.
    const bool shown = QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "confirmDialog" && w->isVisible())
                found = static_cast<QDialog *>(w);
        return found != nullptr;
    });
    // A click before the dialog is exposed would land beside it.
    if (!shown || !QTest::qWaitForWindowExposed(found)) {
        QTest::qFail("no confirmation was shown", __FILE__, __LINE__);
        return nullptr;
    }
    return found;
}

void answer(QDialog *dialog, bool yes)
{
    if (!dialog)
        return; // question() has failed the case
    // The click only delivers the answer. What follows from it may come in a later turn of the
    // event loop, so callers wait with the QTRY macros before they look at files or rows.
    QTest::mouseClick(dialog->findChild<QPushButton *>(yes ? "confirmYes" : "confirmNo"),
                      Qt::LeftButton);
}

// No notice reads as an empty text, so a test can compare with QString() to show that nothing was
// reported. The context matters: a dialog's notices are read from the dialog, and what is said
// after it closed is read from the window.
QString noticeText(QWidget *context)
{
    QLabel *notice = currentNotice(context);
    return notice ? notice->text() : QString();
}

} // namespace

// Each test builds its own Fixture, or just a TempAppData where no chart is needed. A slot whose
// name ends in _data fills the table for the slot of the same name, which then runs once for each
// row.
class TestChartProfiles : public QObject {
    Q_OBJECT
private slots:
    void savesFileLayoutAndLists();
    void overwriteAsksFirst();
    void listingTakesOnlyJsonFiles();
    void roundTripRestoresTheWorkspace();
    void badProfileLeavesTheChartUnchanged_data();
    void badProfileLeavesTheChartUnchanged();
    void failuresReadInTheUserLanguage_data();
    void failuresReadInTheUserLanguage();
    void overlappingDeletesRemoveTheirOwnNames();
    void templatesNeverTouchTheClosedChartsList();
    void badTemplateLeavesTheChartUnchanged();
    void templateDialogFollowsTheLanguage();
};

void TestChartProfiles::savesFileLayoutAndLists()
{
    Fixture f;
    ChartProfilesDialog *dialog = f.open();
    QVERIFY(dialog->findChild<QLabel *>("profilesEmpty")->isVisible()); // no folder yet
    auto *save = dialog->findChild<QPushButton *>("profileSave");
    // A name of spaces alone counts as no name, so the save button stays disabled. typeAndSave
    // clears these spaces before it types the next name.
    QTest::keyClicks(dialog->findChild<QLineEdit *>("profileName"), "   ");
    QVERIFY(!save->isEnabled());
    // Spaces around the name are cut and the one inside is kept: "  my set  " becomes "my
    // set.json". The file is checked right after the click, without waiting, since a new name
    // raises no question.
    typeAndSave(dialog, "  my set  ");
    const QString path = f.dir + "/my set.json";
    QVERIFY(QFile::exists(path));
    const QByteArray text = readFile(path);
    // Compares raw text because parsing would hide the layout. The file is indented by two spaces
    // and starts with the symbol and then the period.
    QVERIFY(text.startsWith("{\n  \"symbol\": \"EURUSD\",\n  \"period\": \"M15\",\n"));
    const Json stored = JsonText::parse(text);
    QStringList keys;
    // The keys are collected in the order of the file and compared as a list, so a moved key fails
    // the test just as a lost one does. The profile's own two entries, profileName and savedAt,
    // come after everything taken from the workspace.
    for (const auto &[key, value] : stored.items())
        keys << QString::fromStdString(key);
    QCOMPARE(keys,
             QStringList({"symbol", "period", "showGrid", "showVolume", "indicators", "saved_at",
                          "tabs", "activeTab", "drawObjects", "profileName", "savedAt"}));
    QCOMPARE(stored["profileName"], Json("my set"));
    QCOMPARE(noticeText(dialog), tt("profiles_saved") + ": my set");

    // Characters that cannot stand in a file name turn into underscores, so "EUR/USD:1" is listed
    // as "EUR_USD_1". CON is a reserved device name on Windows and gets an underscore at its end.
    // Capitals sort before small letters, which puts "my set" last.
    typeAndSave(dialog, "EUR/USD:1");
    typeAndSave(dialog, "CON");
    QCOMPARE(dialog->profileNames(), QStringList({"CON_", "EUR_USD_1", "my set"}));
    QCOMPARE(rowNames(dialog, "profileRow", "profile"), dialog->profileNames());
    QTRY_VERIFY(rowsShown(dialog, "profileRow")); // rows added to a shown list appear later
    saveShot(dialog, "chart_profiles_dialog", true);
    dialog->close();
}

void TestChartProfiles::overwriteAsksFirst()
{
    Fixture f;
    // The content is something no export would produce, so an untouched file and a rewritten one
    // cannot be mistaken for each other.
    writeFile(f.dir + "/mine.json", "{\"kept\":true}");
    ChartProfilesDialog *dialog = f.open();
    typeAndSave(dialog, "mine");
    // A QPointer, because the question is deleted once it is answered and the pointer turning null
    // is what the test waits for.
    QPointer<QDialog> asked = question();
    answer(asked, false);
    // The answer reaches the save in the turn that also deletes the question.
    QTRY_VERIFY(!asked);
    QCOMPARE(readFile(f.dir + "/mine.json"), QByteArray("{\"kept\":true}"));
    // Declining is not a failure, so neither a success nor an error is reported.
    QCOMPARE(noticeText(dialog), QString());
    typeAndSave(dialog, "mine");
    answer(question(), true);
    // The "tabs" key exists only in a real workspace, so finding it proves that the old content
    // was replaced. The write follows the answer in a later turn, hence the retry.
    QTRY_VERIFY(JsonText::parse(readFile(f.dir + "/mine.json")).contains("tabs"));
    dialog->close();
}

void TestChartProfiles::listingTakesOnlyJsonFiles()
{
    TempAppData appData;
    const QString dir = appData.zolnFile("chart_profiles");
    QCOMPARE(ChartProfiles::listNames(dir), QStringList()); // no folder
    // Each name tests one rule. "notes.txt" has the wrong ending, "upper.JSON" is left out because
    // the ending is matched by case, and "twice.json.json" loses only its last ending. The list is
    // to hold both B and b, which takes a file system that tells case apart.
    for (const char *name :
         {"b.json", "B.json", "a.json", "Z.json", "notes.txt", "upper.JSON", "twice.json.json"})
        writeFile(dir + "/" + name, "{}");
    // A folder whose name ends in .json must not be listed, since only files are profiles.
    QDir().mkpath(dir + "/sub.json");
    QCOMPARE(ChartProfiles::listNames(dir), QStringList({"B", "Z", "a", "b", "twice.json"}));
    // The path is built by adding the ending to the listed name, even if that name already ends in
    // .json. This makes it the exact reverse of the listing.
    QCOMPARE(ChartProfiles::fileOf(dir, "twice.json"), dir + "/twice.json.json");
}

void TestChartProfiles::roundTripRestoresTheWorkspace()
{
    Fixture f;
    // A second tab and a flipped volume switch move the chart away from its starting state, so a
    // load that merely reset the chart could not pass for a restore.
    f.model._addTab("USDJPY");
    f.model.toggleVolume();
    const Json saved = f.workspace();
    ChartProfilesDialog *dialog = f.open();
    typeAndSave(dialog, "desk");
    dialog->close();

    // Tabs, a switch and the indicators are all changed after the save, so the load has to bring
    // back each of these parts.
    f.model._closeTab(3);
    f.model.toggleVolume();
    f.model.addIndicator(IndicatorDef("MA", 50));
    // Without this check the final comparison would also hold if the changes above had done
    // nothing and the load had restored nothing.
    QVERIFY(f.workspace() != saved);
    QPointer<ChartProfilesDialog> second = f.open();
    QTest::mouseClick(rowButton(second, "profileRow", "profile", "desk", "profileLoad"),
                      Qt::LeftButton);
    QTRY_VERIFY(!second); // closed once the chart has applied it
    QCOMPARE(f.workspace(), saved);
    QVERIFY(f.model.tabLoaded());
}

void TestChartProfiles::badProfileLeavesTheChartUnchanged_data()
{
    // Column names have to match those fetched in the test. The reason is a translation key, which
    // the test turns into text with tt, so the rows do not depend on any wording.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a list") << QByteArray("[1]") << "profiles_error_not_profile";
    QTest::newRow("truncated") << QByteArray("{\"tabs\": [") << "profiles_error_damaged";
    // The good values come before the bad one on purpose. A loader that applied values while
    // reading would already have switched the grid off and emptied the indicators when it met
    // "tabs":"x", and the comparison of the workspace would show it.
    QTest::newRow("tabs a text after good switches")
        << QByteArray(R"({"showGrid":false,"indicators":[],"tabs":"x"})")
        << "profiles_error_wrong_value";
    QTest::newRow("indicators an object after good tabs")
        << QByteArray(R"({"tabs":[{"symbol":"USDJPY"}],"indicators":{"type":"MA"}})")
        << "profiles_error_wrong_value";
    // A JSON true is not accepted as a coordinate, although C++ would readily convert it to 1. The
    // good tab in front of it must not be opened either.
    QTest::newRow("a point that is no number")
        << QByteArray(R"({"tabs":[{"symbol":"USDJPY"}],"drawObjects":[{"start":{"x":true}}]})")
        << "profiles_error_wrong_value";
}

void TestChartProfiles::badProfileLeavesTheChartUnchanged()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    Fixture f;
    writeFile(f.dir + "/bad.json", file);
    const Json before = f.workspace();
    QPointer<ChartProfilesDialog> dialog = f.open();
    // Has to be announced before the click. The expected message is then swallowed, and the test
    // fails if it never comes. The pattern ends in a word character, so the log line must also
    // give a reason.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[ChartProfiles\\] load failed: \\w"));
    QTest::mouseClick(rowButton(dialog, "profileRow", "profile", "bad", "profileLoad"),
                      Qt::LeftButton);
    QTRY_COMPARE(noticeText(dialog), tt("profiles_load_failed") + ": " + tt(reason));
    // A failed load leaves the dialog open and no longer busy, so another profile can be picked at
    // once. Only a successful load closes it.
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->busy(), ChartProfilesDialog::Busy::None);
    QCOMPARE(f.workspace(), before);
    QVERIFY(f.model.tabLoaded());
    dialog->close();
}

void TestChartProfiles::failuresReadInTheUserLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reason");
    // Three languages times five failures give 15 rows. All three are written in scripts without
    // Latin letters, which the last check of the test relies on.
    for (const char *locale : {"zh_CN", "ar", "ja"}) {
        QTest::addRow("%s, missing", locale) << locale << "missing" << "profiles_error_missing";
        QTest::addRow("%s, damaged", locale) << locale << "damaged" << "profiles_error_damaged";
        QTest::addRow("%s, not a profile", locale)
            << locale << "not a profile" << "profiles_error_not_profile";
        QTest::addRow("%s, wrong value", locale)
            << locale << "wrong value" << "profiles_error_wrong_value";
        QTest::addRow("%s, not written", locale) << locale << "write" << "profiles_error_write";
    }
}

void TestChartProfiles::failuresReadInTheUserLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, failure);
    QFETCH(QString, reason);
    Fixture f;
    // Replaces the English set by the Fixture, and does so before the dialog is opened, so its
    // texts are in the tested language from the start.
    f.language.setLocale(locale);
    const bool saving = failure == "write";
    if (saving)
        writeFile(f.dir, "a file where the folder should be");
    else
        writeFile(f.dir + "/p.json", failure == "damaged"         ? "{\"tabs\""
                                     : failure == "not a profile" ? "\"text\""
                                     : failure == "wrong value"   ? R"({"tabs":"x"})"
                                                                  : "{}");
    QPointer<ChartProfilesDialog> dialog = f.open();
    // The English reason is kept for the log.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(saving ? "^\\[ChartProfiles\\] save failed: \\w"
                                                   : "^\\[ChartProfiles\\] load failed: \\w"));
    if (saving) {
        typeAndSave(dialog, "p");
    } else {
        if (failure == "missing")
            QFile::remove(f.dir + "/p.json"); // gone since the list was read
        QTest::mouseClick(rowButton(dialog, "profileRow", "profile", "p", "profileLoad"),
                          Qt::LeftButton);
    }
    const QString what = saving ? "profiles_save_failed" : "profiles_load_failed";
    QTRY_COMPARE(noticeText(dialog), tt(what) + ": " + tt(reason));
    // The comparison above takes its words from tt and would not notice a text left untranslated.
    // A single Latin letter gives that away, whether it comes from the notice or from the English
    // reason meant for the log.
    QVERIFY2(!noticeText(dialog).contains(QRegularExpression("[A-Za-z]")),
             qPrintable(noticeText(dialog)));
    dialog->close();
}

void TestChartProfiles::overlappingDeletesRemoveTheirOwnNames()
{
    Fixture f;
    for (const char *name : {"a", "b", "c", "d"})
        writeFile(f.dir + "/" + name + ".json", "{}");
    ChartProfilesDialog *dialog = f.open();
    // With a, b, c and d listed, c is the third row. Once a is gone the third row is d, so a
    // delete that remembered the position would remove the wrong file.
    QTest::mouseClick(rowButton(dialog, "profileRow", "profile", "c", "profileDelete"),
                      Qt::LeftButton);
    QDialog *ask = question();
    // While the question is open another delete ends and the rows move up by one.
    QFile::remove(f.dir + "/a.json");
    // Called directly to rebuild the rows while the question about c is still waiting, so the row
    // that was clicked no longer has its old place.
    dialog->_refresh();
    QCOMPARE(rowNames(dialog, "profileRow", "profile"), QStringList({"b", "c", "d"}));
    answer(ask, true);
    QTRY_COMPARE(dialog->profileNames(),
                 QStringList({"b", "d"})); // c went, not the row at its old place
    QCOMPARE(rowNames(dialog, "profileRow", "profile"), QStringList({"b", "d"}));
    // A file removed meanwhile: nothing shown, the list refreshed.
    QTest::mouseClick(rowButton(dialog, "profileRow", "profile", "d", "profileDelete"),
                      Qt::LeftButton);
    ask = question();
    // The file goes after the question was asked but before it is answered. The delete then finds
    // nothing to do, which counts as done and not as an error.
    QFile::remove(f.dir + "/d.json");
    answer(ask, true);
    QTRY_COMPARE(dialog->profileNames(), QStringList({"b"}));
    QCOMPARE(noticeText(dialog), QString());
    dialog->close();
}

void TestChartProfiles::templatesNeverTouchTheClosedChartsList()
{
    Fixture f;
    const QString folder = f.appData.zolnFile("templates");
    const QByteArray closed = R"([{"symbol":"EURUSD","period":"H1"}])";
    // The closed-charts list lies in the same folder as the templates and has the same ending, so
    // only its name sets it apart. Its bytes are kept to compare with at the end.
    writeFile(folder + "/deleted_charts.json", closed);
    writeFile(folder + "/mine.json", R"({"symbol":"XAUUSD"})");
    ChartTemplateService store(folder);
    QList<Json> applied;
    auto *dialog = new TemplateDialog(
        &f.window, [&] { return f.model.getChartData(); }, [&](const Json &t) { applied << t; },
        &store);
    dialog->present();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // Both the store's names and the rows must leave the reserved file out, and list only the real
    // template beside it.
    QCOMPARE(dialog->templates(), QStringList({"mine"}));
    QCOMPARE(rowNames(dialog, "templateRow", "template"), QStringList({"mine"}));
    auto *field = dialog->findChild<QLineEdit *>("templateName");
    // The reserved name as it is, with a colon for the underscore, and with a slash and capitals.
    // Each has to be refused for saving, loading and deleting alike, or one spelling could still
    // reach the file.
    for (const char *name : {"deleted_charts", "deleted:charts", "Deleted/Charts"}) {
        field->clear();
        QTest::keyClicks(field, name);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[Template\\] save failed: "));
        QTest::mouseClick(dialog->findChild<QPushButton *>("templateSave"), Qt::LeftButton);
        QCOMPARE(noticeText(dialog), tt("template_save_failed"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[Template\\] load failed: "));
        // The handlers are called directly because the reserved name has no row with buttons to
        // click.
        dialog->_onLoad(name);
        QCOMPARE(noticeText(dialog), tt("template_load_failed") + ": " + name);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[Template\\] delete failed: "));
        dialog->_onDelete(name);
        QCOMPARE(noticeText(dialog), tt("delete_failed_not_exist"));
    }
    QCOMPARE(readFile(folder + "/deleted_charts.json"), closed);
    QVERIFY(applied.isEmpty());
    field->clear();
    QTest::keyClicks(field, "  zz top, the long weekly template of the gold desk ");
    QTest::mouseClick(dialog->findChild<QPushButton *>("templateSave"), Qt::LeftButton);
    QCOMPARE(rowNames(dialog, "templateRow", "template"),
             QStringList({"mine", "zz top, the long weekly template of the gold desk"}));
    QTRY_VERIFY(rowsShown(dialog, "templateRow"));
    saveShot(dialog, "template_dialog", true);
    // Unlike a profile, a template is deleted without a question: the row is gone and the notice
    // shown as soon as the click returns.
    QTest::mouseClick(rowButton(dialog, "templateRow", "template", "mine", "templateDelete"),
                      Qt::LeftButton);
    QCOMPARE(rowNames(dialog, "templateRow", "template"),
             QStringList({"zz top, the long weekly template of the gold desk"}));
    QCOMPARE(noticeText(dialog), tt("template_deleted") + ": mine");
    dialog->close();
}

void TestChartProfiles::badTemplateLeavesTheChartUnchanged()
{
    Fixture f;
    const QString folder = f.appData.zolnFile("templates");
    // The symbol is good and the indicators are an object where a list belongs. If the template
    // were applied piece by piece, the chart would already have changed to USDJPY.
    writeFile(folder + "/bad.json", R"({"symbol":"USDJPY","indicators":{"type":"MA"}})");
    writeFile(folder + "/good.json", R"({"symbol":"USDJPY","showGrid":false})");
    ChartTemplateService store(folder);
    int applied = 0;
    QPointer<TemplateDialog> dialog = new TemplateDialog(
        &f.window, [&] { return f.model.getChartData(); },
        [&](const Json &t) {
            ++applied;
            // An empty text from applyTemplate means success. The counter goes up first, so a
            // template that was handed over counts even if applying it fails.
            QCOMPARE(f.model.applyTemplate(t), QString());
        },
        &store);
    dialog->present();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::mouseClick(rowButton(dialog, "templateRow", "template", "bad", "templateLoad"),
                      Qt::LeftButton);
    QCOMPARE(noticeText(dialog), tt("template_load_failed") + ": bad");
    // The bad template is turned down before the callback is reached, so the chart never sees it.
    QCOMPARE(applied, 0);
    QCOMPARE(f.model.activeSymbol(), QString("EURUSD"));
    QTest::mouseClick(rowButton(dialog, "templateRow", "template", "good", "templateLoad"),
                      Qt::LeftButton);
    QTRY_VERIFY(!dialog);
    QCOMPARE(applied, 1);
    QCOMPARE(f.model.activeSymbol(), QString("USDJPY"));
    // The dialog is gone by now, so the success notice is looked up on the window behind it.
    QCOMPARE(noticeText(&f.window), tt("template_loaded") + ": good");
}

void TestChartProfiles::templateDialogFollowsTheLanguage()
{
    Fixture f;
    const QString folder = f.appData.zolnFile("templates");
    writeFile(folder + "/mine.json", R"({"symbol":"XAUUSD"})");
    ChartTemplateService store(folder);
    QPointer<TemplateDialog> dialog = new TemplateDialog(
        &f.window, [&] { return f.model.getChartData(); }, {}, &store);
    dialog->present();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::keyClicks(dialog->findChild<QLineEdit *>("templateName"), "half typed");
    // Collects the text of visible labels and buttons only. The widgets are looked up on every
    // call, so it also works after the dialog has rebuilt its contents.
    const auto shownTexts = [&dialog] {
        QStringList texts;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->isVisible())
                texts << label->text();
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->isVisible())
                texts << button->text();
        return texts;
    };
    QVERIFY(shownTexts().contains(f.language.t("chart_templates")));
    const QStringList english = shownTexts();

    f.language.setLocale("zh_CN");
    QTRY_VERIFY(rowsShown(dialog, "templateRow"));
    const QStringList chinese = shownTexts();
    for (const char *key : {"chart_templates", "save_template", "existing_templates", "save",
                            "close_button", "load", "delete"})
        QVERIFY2(chinese.contains(f.language.t(key)), key);
    // Each English text seen before must be gone, which also catches texts missing from the list
    // of keys above. The template's name and the two symbols are exempt because they are the same
    // in every language.
    for (const QString &text : english)
        if (text != "mine" && text != "★" && text != "▦")
            QVERIFY2(!chinese.contains(text), qPrintable(text)); // no English text left behind
    // The field is looked up again, since the change of language may have replaced the widget.
    auto *field = dialog->findChild<QLineEdit *>("templateName");
    QCOMPARE(field->placeholderText(), f.language.t("template_name"));
    QCOMPARE(field->text(), QString("half typed")); // the name being typed stays
    QCOMPARE(rowNames(dialog, "templateRow", "template"), QStringList({"mine"}));

    // The rebuilt buttons act as before.
    QTest::mouseClick(dialog->findChild<QPushButton *>("templateSave"), Qt::LeftButton);
    // The new template comes after "mine" although h sorts before m, so the rows are not in
    // alphabetical order here.
    QCOMPARE(rowNames(dialog, "templateRow", "template"), QStringList({"mine", "half typed"}));
    QCOMPARE(noticeText(dialog), f.language.t("template_saved") + ": half typed");
    QTest::mouseClick(dialog->findChild<QPushButton *>("templateClose"), Qt::LeftButton);
    QTRY_VERIFY(!dialog); // closed and gone
}

QTEST_MAIN(TestChartProfiles)
#include "tst_chart_profiles.moc"
