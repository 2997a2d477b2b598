// The chart's stored workspace: chart_state.json written and read whole by the chart area, the
// maps of templates and workspaces checked before any of them is applied, and the saves that
// changes start, folded when they come in a burst.
#include "widgets/chart/chart_area_model.h"
#include "widgets/chart/chart_state_store.h"
#include "widgets/chart/chart_workspace.h"

#include "async_wait.h"
#include "instant_chart_feed.h"
#include "json_compare.h"
#include "test_env.h"

#include <QTest>

// Both types travel through QTest::addColumn and QFETCH, which need them known to Qt's metatype
// system.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(ChartProperties)

using namespace std::chrono_literals;

namespace {

// A chart area over the chart state file at `path`, started, its start load ended.
std::unique_ptr<ChartAreaModel> chartOn(const QString &path)
{
    // Ownership goes to the caller, and the moment of destruction matters: a save still pending is
    // written then, so a test that reads the file back ends the model first.
    auto model = std::make_unique<ChartAreaModel>(instantFeed(), ChartAutoStore::stateFile(path),
                                                  slowPoll());
    model->start();
    QTest::qWait(0); // the start load answers on the next turn
    return model;
}

// The keys come in the map's own order, which makes that order part of what the round trip test
// compares.
QStringList keysOf(const Json &map)
{
    QStringList keys;
    for (const auto &[key, value] : map.items())
        keys << QString::fromStdString(key);
    return keys;
}

// One text per tab, such as "USDJPY H4", so a single comparison covers number, order and content
// of the tabs.
QStringList tabTexts(const ChartAreaModel &model)
{
    QStringList texts;
    for (const ChartTab &tab : model.tabs())
        texts << tab.symbol + QLatin1Char(' ') + tab.period;
    return texts;
}

// The points mix whole and fractional numbers, and the colour is 0xFFFF0000 in decimal, beyond a
// signed 32-bit integer, so a narrower type on the way would change it.
const Json kTrendline = Json::parse(R"({"type":"trendline","symbol":"USDJPY","period":"H4",
    "start":{"x":3,"y":150.5},"end":{"x":9.5,"y":151},"color":4294901760})");

} // namespace

// Tests of the file's content use chartOn with a path in a temporary folder; those that only ask
// whether a save was started put a lambda in ChartAutoStore and collect the states in memory. The
// folding of saves belongs to ChartStateStore and is tested on it alone.
class TestChartState : public QObject {
    Q_OBJECT
private slots:
    void roundTripKeepsTabsIndicatorsAndDrawings();
    void readsStoredValues_data();
    void readsStoredValues();
    void viewStateIsKept_data();
    void viewStateIsKept();
    void badFileIsKeptAsideAndChangesNothing_data();
    void badFileIsKeptAsideAndChangesNothing();
    void saveTriggers_data();
    void saveTriggers();
    void burstOfChangesIsOneWrite();
    void pendingSaveIsWrittenAtDispose();
    void badTemplateOrWorkspaceChangesNothing_data();
    void badTemplateOrWorkspaceChangesNothing();
    void drawingsStayWithTheirSymbolAndPeriod();
};

void TestChartState::roundTripKeepsTabsIndicatorsAndDrawings()
{
    TempAppData appData;
    const QString path = appData.zolnFile("chart_state.json");
    {
        auto model = chartOn(path);
        // The load answers later with an error text, empty on success. "no answer" stands in when
        // the wait runs out, so a timeout can't pass for success.
        const QString error =
            waitWithin(model->loadWorkspaceState(Json{
                           {"tabs", Json::array({Json{{"symbol", "USDJPY"}, {"period", "H4"}},
                                                 Json{{"symbol", "XAUUSD"}, {"period", "D1"}}})},
                           {"activeTab", 0},
                           {"showVolume", true},
                           {"showGrid", false},
                           {"indicators",
                            Json::array({IndicatorDef("RSI", 21, 0xFF00FF00, true).toMap()})},
                           {"drawObjects", Json::array({kTrendline})}}))
                .value_or("no answer");
        QCOMPARE(error, QString());
        // A change that starts a save, left pending for the end of the block to write.
        model->setDrawTool("hline");
    } // disposed: the pending save is written
    const Json stored = JsonText::parse(readFile(path));
    // The order counts as well as the names. No colour was chosen, so no colour key appears.
    QCOMPARE(keysOf(stored),
             QStringList({"symbol", "period", "showGrid", "showVolume", "indicators", "saved_at",
                          "drawTool", "drawObjects", "tabs", "activeTab", "chartShift",
                          "autoScroll", "timeFormat", "scaleMode"}));
    // This works only while no stored text holds a space itself, as the time format "MM-dd HH:mm"
    // would.
    QVERIFY(!readFile(path).contains(' ')); // compact
    QCOMPARE(stored["drawTool"], Json("hline"));
    QCOMPARE(stored["drawObjects"], Json::array({kTrendline}));

    // A second model on the same path stands for the next start of the program.
    auto restarted = chartOn(path);
    QCOMPARE(tabTexts(*restarted), QStringList({"USDJPY H4", "XAUUSD D1"}));
    QCOMPARE(restarted->activeTab(), 0);
    QVERIFY(restarted->showVolume());
    QVERIFY(!restarted->showGrid());
    QCOMPARE(restarted->indicators(),
             QList<IndicatorDef>({IndicatorDef("RSI", 21, 0xFF00FF00, true)}));
    QCOMPARE(restarted->drawObjects(), Json::array({kTrendline}));
    // The file does hold "hline", as checked above, yet the new chart begins without a tool.
    QCOMPARE(restarted->drawTool(), QString("none")); // never restored
}

void TestChartState::readsStoredValues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<int>("active");
    QTest::addColumn<QString>("indicator");
    // 2 would be a valid index for the three default tabs, so the expected 0 shows that activeTab
    // is ignored here and not merely brought into range.
    QTest::newRow("no tabs keeps the defaults and ignores activeTab")
        << QByteArray(R"({"tabs":[],"activeTab":2})")
        << QStringList({"EURUSD M15", "GBPUSD H1", "XAUUSD M5"}) << 0 << "";
    // Past the end means the last tab: 7 becomes 1. The second tab has no period and takes M15.
    QTest::newRow("activeTab past the end")
        << QByteArray(R"({"tabs":[{"symbol":"A","period":"H1"},{"symbol":"B"}],"activeTab":7})")
        << QStringList({"A H1", "B M15"}) << 1 << "";
    // Below zero means the first tab. An empty entry still counts as a tab and becomes EURUSD M15.
    QTest::newRow("negative activeTab")
        << QByteArray(R"({"tabs":[{"symbol":"USDJPY"},{}],"activeTab":-1})")
        << QStringList({"USDJPY M15", "EURUSD M15"}) << 0 << "";
    // The 5 is no object and is skipped. A missing period becomes 14, and so does 20.0, since a
    // period with a fraction part isn't taken as a whole number.
    QTest::newRow("indicator defaults")
        << QByteArray(R"({"indicators":[{"type":"RSI"},5,{"type":"MA","period":20.0}]})")
        << QStringList({"EURUSD M15", "GBPUSD H1", "XAUUSD M5"}) << 0 << "RSI(14) MA(14)";
}

void TestChartState::readsStoredValues()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, tabs);
    QFETCH(int, active);
    QFETCH(QString, indicator);
    TempAppData appData;
    // Written before the model starts, as the file is read by the start load.
    writeFile(appData.zolnFile("chart_state.json"), file);
    auto model = chartOn(appData.zolnFile("chart_state.json"));
    QCOMPARE(tabTexts(*model), tabs);
    QCOMPARE(model->activeTab(), active);
    QStringList labels;
    for (const IndicatorDef &d : model->indicators())
        labels << d.label();
    QCOMPARE(labels.join(' '), indicator);
}

// In the last row -5 lies below the colour range and 4294967296 is 2^32, one past the largest
// 32-bit colour. "hh" is a text but no accepted format, and 0 doesn't count as false, so
// auto-scroll stays on.
void TestChartState::viewStateIsKept_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("autoScroll");
    QTest::addColumn<ChartProperties>("properties");
    ChartProperties chosen;
    // The file holds colours in decimal: this one is 4279900718 there, and the orange below
    // 4294944000.
    chosen.background = 0xFF1A1A2E;
    chosen.candleUp = 0xFFFFA500;
    chosen.timeFormat = QStringLiteral("MM-dd HH:mm");
    chosen.scaleMode = QStringLiteral("log");
    QTest::newRow("a file from before these keys: today's look")
        << QByteArray(R"({"tabs":[{"symbol":"USDJPY"}],"showGrid":false})") << false << true
        << ChartProperties{};
    QTest::newRow("chosen values")
        << QByteArray(R"({"tabs":[{"symbol":"USDJPY"}],"chartShift":true,"autoScroll":false,)"
                      R"("backgroundColor":4279900718,"candleUpColor":4294944000,)"
                      R"("timeFormat":"MM-dd HH:mm","scaleMode":"log"})")
        << true << false << chosen;
    // A value of the wrong kind is left at its default; the rest of the file is used.
    QTest::newRow("wrong kinds")
        << QByteArray(R"({"tabs":[{"symbol":"USDJPY"}],"chartShift":"yes","autoScroll":0,)"
                      R"("backgroundColor":-5,"gridColor":4294967296,"candleDownColor":"red",)"
                      R"("timeFormat":"hh","scaleMode":3})")
        << false << true << ChartProperties{};
}

void TestChartState::viewStateIsKept()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, shift);
    QFETCH(bool, autoScroll);
    QFETCH(ChartProperties, properties);
    TempAppData appData;
    const QString path = appData.zolnFile("chart_state.json");
    writeFile(path, file);
    {
        auto model = chartOn(path);
        QCOMPARE(tabTexts(*model), QStringList({"USDJPY M15"}));
        QCOMPARE(model->chartShift(), shift);
        QCOMPARE(model->autoScroll(), autoScroll);
        QCOMPARE(model->chartProperties(), properties);
        // The toggle also makes the stored shift differ from the one read, so the restart can't
        // pass on the old file.
        model->toggleChartShift(); // a change that saves, read back by the next start
    }
    const Json stored = JsonText::parse(readFile(path));
    // Holds for a refused colour too: the -5 of the last row is gone after the save.
    QCOMPARE(stored.contains("backgroundColor"), properties.background.has_value());
    // The last row had this key in its file, with a value out of range; it isn't carried over.
    QVERIFY(!stored.contains("gridColor")); // a colour not chosen is not written
    auto restarted = chartOn(path);
    QCOMPARE(restarted->chartShift(), !shift);
    QCOMPARE(restarted->autoScroll(), autoScroll);
    QCOMPARE(restarted->chartProperties(), properties);
}

// Here one bad value refuses the whole file, unlike the view settings, where it only falls back to
// its default.
void TestChartState::badFileIsKeptAsideAndChangesNothing_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("truncated") << QByteArray(R"({"tabs":[{"symbol":"USDJPY")");
    QTest::newRow("not an object") << QByteArray("[1,2]");
    QTest::newRow("tabs not a list") << QByteArray(R"({"tabs":"USDJPY"})");
    // showGrid is valid and comes first, so a reader that applied values as it went would switch
    // the grid off before reaching the bad symbol.
    QTest::newRow("tab symbol a number")
        << QByteArray(R"({"showGrid":false,"tabs":[{"symbol":5}]})");
    // Whole numbers out of range are brought into it, but a fraction is refused.
    QTest::newRow("activeTab a fraction")
        << QByteArray(R"({"tabs":[{"symbol":"USDJPY"}],"activeTab":1.5})");
    QTest::newRow("indicators an object")
        << QByteArray(R"({"tabs":[{"symbol":"USDJPY"}],"indicators":{}})");
    QTest::newRow("point x a text") << QByteArray(
        R"({"tabs":[{"symbol":"USDJPY"}],"drawObjects":[{"type":"hline","start":{"x":"1"}}]})");
}

void TestChartState::badFileIsKeptAsideAndChangesNothing()
{
    QFETCH(QByteArray, file);
    TempAppData appData;
    const QString path = appData.zolnFile("chart_state.json");
    writeFile(path, file);
    // Both messages must be announced before the start that causes them; QTest fails the test if
    // an announced message never comes.
    QTest::ignoreMessage(
        QtDebugMsg, QRegularExpression("^\\[ChartState\\] the stored chart state was not used"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[Store\\] kept unreadable"));
    auto model = chartOn(path);
    QCOMPARE(tabTexts(*model), QStringList({"EURUSD M15", "GBPUSD H1", "XAUUSD M5"}));
    QVERIFY(model->showGrid());
    // Byte for byte what was stored, so nothing of the user's file is lost.
    QCOMPARE(readFile(path + ".bad"), file);
    // Moved and not copied, which also lets the wait below take the file's existence as proof of a
    // new save.
    QVERIFY(!QFile::exists(path));
    // The chart is usable and its next save writes a good file.
    model->openSymbol("USDJPY");
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(path); }, 5000));
    // The three default tabs and the one just opened.
    QCOMPARE(JsonText::parse(readFile(path))["tabs"].size(), size_t(4));
    QVERIFY(QTest::qWaitFor([&] { return model->tabLoaded(); }, 5000));
}

// `saves` stands for exactly one write, not for at least one.
void TestChartState::saveTriggers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("saves");
    QTest::newRow("openSymbol") << "openSymbol" << true;
    QTest::newRow("switchSymbol") << "switchSymbol" << true;
    QTest::newRow("switchPeriod") << "switchPeriod" << true;
    QTest::newRow("addIndicator new") << "addIndicator" << true;
    // The test adds MA with period 20 beforehand. The twin repeats type and period and starts no
    // save, even with a colour passed along.
    QTest::newRow("addIndicator twin") << "addIndicatorTwin" << false;
    QTest::newRow("setDrawTool") << "setDrawTool" << true;
    QTest::newRow("toggleVolume") << "toggleVolume" << true;
    QTest::newRow("toggleGrid") << "toggleGrid" << true;
    QTest::newRow("tab switch") << "switchTab" << true;
    QTest::newRow("tab close") << "closeTab" << true;
    QTest::newRow("new chart add") << "addTab" << true;
    // Zoom, crosshair and one-click have no key in the stored file, so changing them leaves
    // nothing to write.
    QTest::newRow("zoom") << "zoom" << false;
    QTest::newRow("crosshair") << "crosshair" << false;
    QTest::newRow("chart shift") << "shift" << true;
    QTest::newRow("auto-scroll") << "autoScroll" << true;
    QTest::newRow("chart properties") << "properties" << true;
    QTest::newRow("the same chart properties") << "sameProperties" << false;
    QTest::newRow("one-click") << "oneClick" << false;
    // A template changes symbol and grid but starts no save by itself.
    QTest::newRow("applyTemplate") << "applyTemplate" << false;
    QTest::newRow("saveChart") << "saveChart" << false;
}

void TestChartState::saveTriggers()
{
    QFETCH(QString, action);
    QFETCH(bool, saves);
    TempAppData appData;
    // Declared before the model, so the list still exists should the model save while it is being
    // destroyed.
    QList<Json> written;
    ChartAutoStore store;
    // Only `save` is set, so the model starts from its defaults with no stored state behind it.
    store.save = [&](Json state) { written << state; };
    ChartAreaModel model(instantFeed(), std::move(store), slowPoll());
    model.start();
    model.addIndicator(IndicatorDef("MA", 20));
    // Adding the indicator has itself started a save, which must not count for the action.
    written.clear();
    // Building the table runs nothing; each entry waits to be looked up. The tab indices rely on
    // the three default tabs, with the first one active: switching to 2 is a real change and
    // closing 0 leaves two.
    const QHash<QString, std::function<void()>> actions{
        {"openSymbol", [&] { model.openSymbol("USDJPY"); }},
        {"switchSymbol", [&] { model.switchSymbol("USDJPY"); }},
        {"switchPeriod", [&] { model.switchPeriod("H4"); }},
        {"addIndicator", [&] { model.addIndicator(IndicatorDef("MA", 21)); }},
        {"addIndicatorTwin", [&] { model.addIndicator(IndicatorDef("MA", 20, 0xFF000000)); }},
        {"setDrawTool", [&] { model.setDrawTool("hline"); }},
        {"toggleVolume", [&] { model.toggleVolume(); }},
        {"toggleGrid", [&] { model.toggleGrid(); }},
        {"switchTab", [&] { model._switchTab(2); }},
        {"closeTab", [&] { model._closeTab(0); }},
        {"addTab", [&] { model._addTab("USDJPY"); }},
        {"zoom", [&] { model.zoomIn(), model.zoomOut(); }},
        {"crosshair", [&] { model.toggleCrosshair(); }},
        {"shift", [&] { model.toggleChartShift(); }},
        {"autoScroll", [&] { model.toggleAutoScroll(); }},
        {"properties",
         [&] {
             ChartProperties chosen;
             // One colour set is enough to differ from the default properties, which the
             // "sameProperties" entry passes unchanged.
             chosen.grid = 0xFFFFA500;
             model.setChartProperties(chosen);
         }},
        {"sameProperties", [&] { model.setChartProperties(ChartProperties{}); }},
        {"oneClick", [&] { model.toggleOneClick(); }},
        {"applyTemplate",
         [&] {
             QCOMPARE(model.applyTemplate(Json{{"symbol", "USDJPY"}, {"showGrid", false}}),
                      QString());
         }},
        {"saveChart", [&] { model.saveChart(); }},
    };
    // A row whose name has no entry would yield an empty std::function, and calling that throws,
    // so rows and entries must be kept in step.
    actions.value(action)();
    // Counted without waiting, as this store records every call directly.
    QCOMPARE(written.size(), saves ? 1 : 0);
    // The state must survive being written as text and read back, with no value that JSON would
    // lose or alter.
    if (saves)
        QCOMPARE(written.first(), JsonText::parse(JsonText::dump(written.first())));
}

void TestChartState::burstOfChangesIsOneWrite()
{
    TempAppData appData;
    const QString path = appData.zolnFile("chart_state.json");
    ChartStateStore store(path);
    // The event loop doesn't turn between the calls, so all fifty states, S0 to S49, fall into one
    // burst.
    for (int i = 0; i < 50; ++i)
        store.save(Json{
            {"tabs", Json::array({Json{{"symbol", std::string("S").append(std::to_string(i))}}})}});
    QCOMPARE(store.writeCount(), 0); // nothing written inside the burst
    QTRY_COMPARE(store.writeCount(), 1);
    // The last state wins; the 49 before it never reach the file.
    QCOMPARE(JsonText::parse(readFile(path))["tabs"][0]["symbol"], Json("S49"));
    store.save(Json{{"tabs", Json::array()}});
    // The first write ends the burst, so the next save starts a new one and isn't swallowed.
    QTRY_COMPARE(store.writeCount(), 2); // a later change is written again
    QCOMPARE(JsonText::parse(readFile(path)), Json({{"tabs", Json::array()}}));
}

void TestChartState::pendingSaveIsWrittenAtDispose()
{
    TempAppData appData;
    const QString path = appData.zolnFile("chart_state.json");
    auto model = chartOn(path);
    // The first default tab is active, so it is the one that gets the new period.
    model->switchPeriod("H4");
    // The write has to be complete when this returns: the file is read on the next line without a
    // wait.
    model->dispose(); // before the event loop turns
    QCOMPARE(JsonText::parse(readFile(path))["tabs"][0]["period"], Json("H4"));
}

// Most maps have good values beside the bad one, so applying before checking would leave a trace
// in the exported state.
void TestChartState::badTemplateOrWorkspaceChangesNothing_data()
{
    QTest::addColumn<bool>("workspace");
    QTest::addColumn<Json>("map");
    // Valid on its own, so in the row that wraps it in a list the list alone is the reason for
    // refusal.
    const Json good = Json{{"symbol", "USDJPY"}, {"showGrid", false}, {"showVolume", true}};
    QTest::newRow("template: bad indicators after a good symbol")
        << false << Json{{"symbol", "USDJPY"}, {"showGrid", false}, {"indicators", 5}};
    QTest::newRow("template: period a number")
        << false << Json{{"symbol", "USDJPY"}, {"period", 4}};
    QTest::newRow("template: a list") << false << Json::array({good});
    QTest::newRow("workspace: drawObjects a text after good tabs")
        << true
        << Json{{"tabs", Json::array({Json{{"symbol", "USDJPY"}}})},
                {"showGrid", false},
                {"indicators", Json::array()},
                {"drawObjects", "none"}};
    // The bad value sits three levels down, in one point of one drawing, and still has to keep the
    // good tab from being applied.
    QTest::newRow("workspace: a point y null is fine, a point y a list is not")
        << true
        << Json{{"tabs", Json::array({Json{{"symbol", "USDJPY"}}})},
                {"drawObjects",
                 Json::array({Json{{"type", "ray"}, {"start", Json{{"y", Json::array()}}}}})}};
    // A digit in quotes isn't converted to a number.
    QTest::newRow("workspace: activeTab a text")
        << true << Json{{"tabs", Json::array({Json{{"symbol", "USDJPY"}}})}, {"activeTab", "0"}};
}

void TestChartState::badTemplateOrWorkspaceChangesNothing()
{
    QFETCH(bool, workspace);
    QFETCH(Json, map);
    QList<Json> written;
    ChartAutoStore store;
    store.save = [&](Json state) { written << state; };
    ChartAreaModel model(instantFeed(), std::move(store), slowPoll());
    model.start();
    model.addIndicator(IndicatorDef("RSI", 14));
    // Loaded first, so that a reload set off by the refused map would show in tabLoaded
    // afterwards.
    QVERIFY(QTest::qWaitFor([&] { return model.tabLoaded(); }, 5000));
    written.clear();
    Json before = model.exportWorkspaceState();
    // The time of the export differs between the two calls and says nothing about the chart, so it
    // is taken out of both.
    before.erase("saved_at");
    // A template gives its error text at once, a workspace through an answer that has to be waited
    // for.
    const QString error = workspace ? waitWithin(model.loadWorkspaceState(map)).value_or("none")
                                    : model.applyTemplate(map);
    QVERIFY(!error.isEmpty());
    Json after = model.exportWorkspaceState();
    after.erase("saved_at");
    QCOMPARE(after, before);
    QVERIFY(model.tabLoaded()); // not reloaded
    // A refused map starts no save either, so the stored file stays as it was.
    QVERIFY(written.isEmpty());
}

void TestChartState::drawingsStayWithTheirSymbolAndPeriod()
{
    TempAppData appData;
    const QString path = appData.zolnFile("chart_state.json");
    // Neither the type nor the "turns" field is one the chart knows how to draw, so this record
    // has to be carried along as it came.
    Json unknownKind = Json{{"type", "spiral"},
                            {"symbol", "EURUSD"},
                            {"period", "M15"},
                            {"start", Json{{"x", 1.0}, {"y", 0.0}}},
                            {"turns", 3}};
    writeFile(path, JsonText::dump(
                        Json{{"tabs", Json::array({Json{{"symbol", "USDJPY"}, {"period", "H4"}},
                                                   Json{{"symbol", "EURUSD"}, {"period", "M15"}}})},
                             {"drawObjects", Json::array({kTrendline, unknownKind})}}));
    {
        auto model = chartOn(path);
        QCOMPARE(model->drawObjects(), Json::array({kTrendline, unknownKind})); // the unknown kept
        // Moves to the EURUSD M15 tab and changes its period, which leaves the unknown drawing's
        // own M15 without a tab of that period. The save is written at the end of the block.
        model->_switchTab(1);
        model->switchPeriod("H1");
    }
    auto model = chartOn(path);
    QCOMPARE(tabTexts(*model), QStringList({"USDJPY H4", "EURUSD H1"}));
    const Json records = model->drawObjects();
    // Checked before the indexing below, since reading past the end of a const array is undefined.
    QCOMPARE(records.size(), size_t(2));
    // The drawing keeps the symbol and period it was made for, although another tab was active
    // when the file was saved.
    QCOMPARE(records[0]["symbol"], Json("USDJPY"));
    QCOMPARE(records[0]["period"], Json("H4"));
    // Still M15 and not the tab's new H1, with "turns" intact after a load, a save and another
    // load.
    QCOMPARE(records[1], unknownKind);
}

// The model and the store are tested without any widget, so a core application with an event loop
// is enough.
QTEST_GUILESS_MAIN(TestChartState)
#include "tst_chart_state.moc"
