/*
 * Exercises ChartTemplateService against real files in temporary directories. A test sets up the
 * environment first, then builds a store, calls it, and checks both the returned value and the
 * files left on disk, so the file names and JSON bytes are part of the tested contract. Two kinds
 * of data share one folder: named templates, and the deleted_charts.json list that template calls
 * must refuse to touch. Failure paths are checked through the debug lines they log as well as
 * their results.
 */
#include "services/desktop/chart_template_service.h"
#include "test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QTest>

using DeletedChart = ChartTemplateService::DeletedChart;

// Qt Test runs the private slots as tests in declaration order. A slot ending in _data is not a
// test itself: it supplies the rows for the slot of the same name without the suffix, so the two
// names must stay in step.
class TestChartTemplateService : public QObject {
    Q_OBJECT
private slots:
    void savesLoadsAndDeletes();
    void foldersFollowAppData();
    void listsTemplateFilesInCodeOrder();
    void mapsNamesToFiles_data();
    void mapsNamesToFiles();
    void refusesReservedAndEmptyNames_data();
    void refusesReservedAndEmptyNames();
    void refusesNonObjectTemplate();
    void readsAndPrunesDeletedCharts();
    void keepsDamagedDeletedCharts();
};

namespace {
// Starts with a slash because it is appended directly to the app data path.
const QString kTemplates = QStringLiteral("/ZOLN/templates");

// Returns paths relative to root, with forward slashes. Hidden files are included because a mapped
// name such as "...json" starts with a dot and would otherwise be missed on Unix. Sorting is
// needed since QDirIterator promises no order.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}
} // namespace

void TestChartTemplateService::savesLoadsAndDeletes()
{
    TempAppData appData;
    ChartTemplateService store;
    // The keys are deliberately not in alphabetical order: the byte comparison below passes only
    // if the saved text is compact and keeps insertion order.
    const Json data = {{"symbol", "EURUSD"},
                       {"period", "H1"},
                       {"showGrid", true},
                       {"indicators", Json::array({{{"type", "MA"}, {"period", 14}}})}};
    QVERIFY(store.saveTemplate("autosave_EURUSD_H1", data));
    QCOMPARE(readFile(appData.path() + kTemplates + "/autosave_EURUSD_H1.json"),
             QByteArray(R"({"symbol":"EURUSD","period":"H1","showGrid":true,)"
                        R"("indicators":[{"type":"MA","period":14}]})"));
    QCOMPARE(store.loadTemplate("autosave_EURUSD_H1"), std::optional<Json>(data));

    // Saving under an existing name replaces the whole template rather than failing.
    QVERIFY(store.saveTemplate("autosave_EURUSD_H1", Json{{"symbol", "XAUUSD"}}));
    QCOMPARE(store.loadTemplate("autosave_EURUSD_H1")->at("symbol"), Json("XAUUSD"));

    QVERIFY(store.deleteTemplate("autosave_EURUSD_H1"));
    // A second delete finds no file and reports false, so the result tells whether something was
    // removed.
    QVERIFY(!store.deleteTemplate("autosave_EURUSD_H1"));
    QCOMPARE(store.loadTemplate("autosave_EURUSD_H1"), std::nullopt);
    QVERIFY(store.listTemplates().isEmpty());
}

void TestChartTemplateService::foldersFollowAppData()
{
    {
        // The inner block ends the life of this environment before the next store is built, so the
        // second half runs without it and the folder resolves against the working directory.
        TempAppData appData;
        ChartTemplateService store;
        QCOMPARE(QDir(store.folder()).absolutePath(),
                 QDir(appData.path() + kTemplates).absolutePath());
        // Nothing has been saved yet, so the folder exists here without any template being
        // written.
        QVERIFY(QFileInfo(store.folder()).isDir());
    }
    TempWorkingDir workingDir;
    ChartTemplateService store;
    QVERIFY(store.saveTemplate("a", Json::object()));
    QVERIFY(QFileInfo::exists(workingDir.file("ZOLN/templates/a.json")));
}

void TestChartTemplateService::listsTemplateFilesInCodeOrder()
{
    TempAppData appData;
    const QString folder = appData.path() + kTemplates;
    // Of these entries only b, A and deleted_charts are listed: notes.txt has another extension,
    // upper.JSON fails the case-sensitive match, and c.json is a directory.
    writeFile(folder + "/b.json", "{}");
    writeFile(folder + "/A.json", "{}");
    writeFile(folder + "/notes.txt", "x");
    writeFile(folder + "/upper.JSON", "{}");
    writeFile(folder + "/deleted_charts.json", "[]");
    QDir().mkpath(folder + "/c.json");
    ChartTemplateService store;
    QVERIFY(store.saveTemplate("EUR/USD:1", Json::object()));
    // The closed-charts list is a file of the folder too; the template dialog leaves it out.
    QCOMPARE(store.listTemplates(), QStringList({"A", "EUR_USD_1", "b", "deleted_charts"}));
}

// Each forbidden character becomes one underscore, so "../../outside" turns into ".._.._outside"
// and stays inside the folder. A device name gets an underscore after the part before its first
// dot: "com1.cfg" gives "com1_.cfg", while "CONSOLE" is left alone because the whole part must
// match.
void TestChartTemplateService::mapsNamesToFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::newRow("ordinary") << "my template"
                              << "my template.json";
    QTest::newRow("slash and colon") << "EUR/USD:1"
                                     << "EUR_USD_1.json";
    QTest::newRow("all forbidden") << R"(a\b/c:d*e?f"g<h>i|j)"
                                   << "a_b_c_d_e_f_g_h_i_j.json";
    QTest::newRow("parent reference") << "../../outside"
                                      << ".._.._outside.json";
    QTest::newRow("windows parent reference") << R"(..\..\outside)"
                                              << ".._.._outside.json";
    QTest::newRow("absolute path") << "/etc/passwd"
                                   << "_etc_passwd.json";
    QTest::newRow("dot dot alone") << ".."
                                   << "...json";
    QTest::newRow("control character") << QString("a\nb") << "a_b.json";
    QTest::newRow("not trimmed") << " x "
                                 << " x .json";
    QTest::newRow("device name") << "CON"
                                 << "CON_.json";
    QTest::newRow("device name, other case, with a dot") << "com1.cfg"
                                                         << "com1_.cfg.json";
    QTest::newRow("device name with trailing blank") << "nul "
                                                     << "nul _.json";
    QTest::newRow("not a device name") << "CONSOLE"
                                       << "CONSOLE.json";
}

void TestChartTemplateService::mapsNamesToFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    TempAppData appData;
    ChartTemplateService store;
    QVERIFY(store.saveTemplate(name, Json{{"symbol", "EURUSD"}}));
    // Comparing the full tree, not just the expected file, also catches a name that creates extra
    // files or subfolders.
    QCOMPARE(filesUnder(appData.path()), QStringList({"ZOLN/templates/" + file}));
    QCOMPARE(store.loadTemplate(name)->at("symbol"), Json("EURUSD"));
    // Listing yields the stored file name without its five-character ".json" ending, not the name
    // passed in: "EUR/USD:1" comes back as "EUR_USD_1".
    QCOMPARE(store.listTemplates(), QStringList({file.chopped(5)}));
    QVERIFY(store.deleteTemplate(name));
}

// The reserved check has to apply to the mapped name, since "deleted:charts" and "deleted/charts"
// both become "deleted_charts". It also ignores case, because on a case-insensitive file system
// "Deleted_Charts" is the same file.
void TestChartTemplateService::refusesReservedAndEmptyNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("reserved") << "deleted_charts";
    QTest::newRow("reserved, other case") << "Deleted_Charts";
    QTest::newRow("reserved through a colon") << "deleted:charts";
    QTest::newRow("reserved through a slash") << "deleted/charts";
    QTest::newRow("empty") << "";
}

void TestChartTemplateService::refusesReservedAndEmptyNames()
{
    QFETCH(QString, name);
    TempAppData appData;
    const QString deleted = appData.path() + kTemplates + "/deleted_charts.json";
    writeFile(deleted, R"([{"symbol":"EURUSD","period":"H1"}])");
    ChartTemplateService store;
    // Must be registered before the call that logs. Qt Test fails the test if an expected message
    // never arrives, so this also proves the refusal is logged.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[Template\\] save failed: "));
    QVERIFY(!store.saveTemplate(name, Json{{"symbol", "XAUUSD"}}));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[Template\\] load failed: "));
    QCOMPARE(store.loadTemplate(name), std::nullopt);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[Template\\] delete failed: "));
    QVERIFY(!store.deleteTemplate(name));
    QCOMPARE(readFile(deleted), QByteArray(R"([{"symbol":"EURUSD","period":"H1"}])"));
    QCOMPARE(filesUnder(appData.path()), QStringList({"ZOLN/templates/deleted_charts.json"}));
}

void TestChartTemplateService::refusesNonObjectTemplate()
{
    TempAppData appData;
    writeFile(appData.path() + kTemplates + "/array.json", "[1,2]");
    writeFile(appData.path() + kTemplates + "/broken.json", "{");
    ChartTemplateService store;
    // A plain string must match the entire message, whereas the pattern used for broken.json fixes
    // only the prefix and leaves the parser's wording free.
    QTest::ignoreMessage(QtDebugMsg, "[Template] load failed: array.json does not hold an object");
    QCOMPARE(store.loadTemplate("array"), std::nullopt);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[Template\\] load failed: "));
    QCOMPARE(store.loadTemplate("broken"), std::nullopt);
    QCOMPARE(store.loadTemplate("missing"), std::nullopt); // no line for a missing file
}

void TestChartTemplateService::readsAndPrunesDeletedCharts()
{
    TempAppData appData;
    const QString path = appData.path() + kTemplates + "/deleted_charts.json";
    ChartTemplateService store;
    QVERIFY(store.getDeletedCharts().isEmpty());
    // Removing from a list that does not exist must not create the file.
    store.removeDeletedChart("EURUSD", "H1");
    QVERIFY(!QFileInfo::exists(path));

    // The number 5 is skipped when reading, and the entry without a period reads as an empty
    // string. The two EURUSD H1 entries both come back, as duplicates are not merged.
    writeFile(path,
              R"([{"symbol":"EURUSD","period":"H1"},5,{"symbol":"XAUUSD"},)"
              R"({"symbol":"EURUSD","period":"H1","extra":1},{"symbol":"EURUSD","period":"M5"}])");
    QCOMPARE(store.getDeletedCharts(),
             QList<DeletedChart>(
                 {{"EURUSD", "H1"}, {"XAUUSD", ""}, {"EURUSD", "H1"}, {"EURUSD", "M5"}}));
    // Removal drops both EURUSD H1 entries, including the one with an extra key. Entries that do
    // not match, even the unreadable 5, are written back unchanged and in order.
    store.removeDeletedChart("EURUSD", "H1");
    QCOMPARE(readFile(path),
             QByteArray(R"([5,{"symbol":"XAUUSD"},{"symbol":"EURUSD","period":"M5"}])"));

    // A JSON null counts as an empty list, unlike the object in the next test, which is reported
    // as a failure.
    writeFile(path, "null");
    QVERIFY(store.getDeletedCharts().isEmpty());
}

void TestChartTemplateService::keepsDamagedDeletedCharts()
{
    TempAppData appData;
    const QString path = appData.path() + kTemplates + "/deleted_charts.json";
    writeFile(path, R"({"symbol":"EURUSD"})");
    ChartTemplateService store;
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression("^\\[Template\\] getDeletedCharts failed: "));
    QVERIFY(store.getDeletedCharts().isEmpty());
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression("^\\[Template\\] removeDeletedChart failed: "));
    store.removeDeletedChart("EURUSD", "H1");
    // Rewriting a file that is not an array would destroy its content, so a failed removal must
    // leave the bytes as they were.
    QCOMPARE(readFile(path), QByteArray(R"({"symbol":"EURUSD"})"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestChartTemplateService)
#include "tst_chart_template_service.moc"
