// What the grid and conditional-order views decide without a widget: the grid card's buttons,
// profit line and layer rows, the new-grid dialog's proposal, field reading and draft, the
// conditional-order editor's checks, the symbol groups and the pacing of the tab's rebuilds.
#include "services/desktop/language_service.h"
#include "services/trade/zoln_symbols.h"
#include "ui/colors.h"
#include "widgets/automation/conditional_order_form.h"
#include "widgets/automation/grid_draft.h"
#include "widgets/automation/grid_labels.h"
#include "widgets/automation/symbol_groups.h"

#include "test_env.h"

#include <QTest>

// Hands hand-built grid sessions, form fields and conditional orders to the functions behind the
// views and compares the texts, flags and error keys that come back. Small builders make the
// inputs: sessions with numbered layers, a price lookup with three known symbols, and an order
// that is blank but for its symbol. Table-driven tests pair a _data method, which fills the rows,
// with a test of the same name that fetches one row at a time. All of them share one language
// service set to English before the first test, because many expected texts are the translated
// ones. The metatype declarations let those tables carry sessions and optional strings as column
// values.
Q_DECLARE_METATYPE(GridSession)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

using GridCard::Action;

// Prices rise by 0.001 a layer from 1.08, so the price names the layer it came from: index 3 gives
// 1.083, which the row test expects as "1.08300".
GridLayer layer(qint64 index, GridLayerStatus status, const char *side = "buy")
{
    GridLayer l;
    l.index = index;
    l.status = status;
    l.side = QString::fromLatin1(side);
    l.price = 1.08 + 0.001 * double(index);
    return l;
}

// Layers are numbered by their place in the list, so gridLayers[i].index equals i and tests can
// reach a layer by the number its row shows. The symbol is EURUSD unless a test changes it, which
// is why prices are expected with five decimals.
GridSession sessionWith(GridSessionStatus status, QList<GridLayerStatus> layers,
                        bool hosted = false)
{
    GridSession s(QStringLiteral("g1"), 0);
    s.symbol = QStringLiteral("EURUSD");
    s.status = status;
    s.hosted = hosted;
    for (qsizetype i = 0; i < layers.size(); ++i)
        s.gridLayers << layer(i, layers.at(i));
    return s;
}

// "pause resume cancel close host delete" with a "*" after each enabled one.
QString buttonsOf(const GridSession &s, int ordersInFlight)
{
    QStringList shown;
    // Drops the five characters of "grid_" where a key has them, so "grid_pause" that is enabled
    // becomes "pause*". The order of the buttons stays in the text, so a button that moves fails
    // the comparison as well as one that appears or changes state.
    for (const GridCard::Button &b : GridCard::buttons(s, ordersInFlight))
        shown << b.key.mid(b.key.startsWith(QLatin1String("grid_")) ? 5 : 0) +
                     (b.enabled ? QStringLiteral("*") : QString());
    return shown.join(QLatin1Char(' '));
}

// Stands in for the live quote that the new-grid dialog is given as a function. The 0 returned for
// other symbols means "no price", which the GBPUSD cases use to get an empty band.
double fixedPrice(const QString &symbol)
{
    if (symbol == QLatin1String("XAUUSD"))
        return 4571.05;
    if (symbol == QLatin1String("EURUSD"))
        return 1.16929;
    if (symbol == QLatin1String("USDCHF"))
        return 0.80024;
    return 0;
}

// Leaves the target unset on purpose: a target of 0 becomes an empty field, so an editor row that
// names no target ends in co_err_target.
ConditionalOrder newOrder()
{
    ConditionalOrder order;
    order.symbol = QStringLiteral("XAUUSD");
    return order;
}

} // namespace

class TestAutomationLabels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void gridButtons_data();
    void gridButtons();
    void profitLine_data();
    void profitLine();
    void cardLines();
    void layerRowsLeaveOutIdleLayers();
    void hostedLayersShowAsTheServiceTradesThem();
    void pricesWithTheSymbolsDigits_data();
    void pricesWithTheSymbolsDigits();

    void proposal_data();
    void proposal();
    void readingFields_data();
    void readingFields();
    void draftFromFields();
    void symbolChangeRefillsTheBand();

    void editorChecks_data();
    void editorChecks();
    void editorKeepsWhatWasCheckedBeforeAFailure();
    void editorKeepsIdAndStatusOfAnExistingOrder();
    void serviceHeldOrderTakesOnlyWhatTheServiceLearns();
    void editorFieldsOfAnOrder();
    void statusLabelsAndDetail();

    void symbolGroups();
    void categoryKeys_data();
    void categoryKeys();

    void pacerRebuildsAtOnceThenOnceMore();

private:
    // Declared before the language service so that it is destroyed after it: members go in reverse
    // order, and the service must not outlive the application data it was created on.
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<LanguageService> _language;
};

// Qt Test runs this once before the other slots, so each test finds the language service in place.
void TestAutomationLabels::initTestCase()
{
    _appData = std::make_unique<TempAppData>();
    _language = std::make_unique<LanguageService>();
    // The expected texts, such as "Floating:" and "Stopped by hand", are English, so the locale is
    // fixed here and not taken from the machine.
    _language->setLocale(QStringLiteral("en"));
}

// ---- Grid card ----

void TestAutomationLabels::gridButtons_data()
{
    // Values in a row are matched to columns by position: session, expected buttons, then the
    // number of orders in flight.
    QTest::addColumn<GridSession>("session");
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<int>("ordersInFlight");
    using S = GridSessionStatus;
    using L = GridLayerStatus;
    // Baseline for the rows below. Idle layers leave nothing to cancel or close, delete waits
    // until the grid is stopped, and no retry button is listed while no layer is in error.
    QTest::newRow("running, nothing ordered")
        << sessionWith(S::running, {L::idle, L::idle})
        << "pause* resume cancel_all close_all host* delete" << 0;
    // An order sent whose answer is not known may stand on the account: it can still be closed.
    QTest::newRow("running, nothing known but an order on its way")
        << sessionWith(S::running, {L::idle, L::idle})
        << "pause* resume cancel_all close_all* host* delete" << 1;
    // Same session as the later "stopped with a layer in error" row, but with one order in flight.
    // That count alone turns close_all on, while delete stays enabled because the grid is stopped.
    QTest::newRow("stopped with an order on its way")
        << sessionWith(S::stopped, {L::error})
        << "pause resume cancel_all retry_failed close_all* host delete*" << 1;
    QTest::newRow("running with a pending and an open layer")
        << sessionWith(S::running, {L::pending, L::open})
        << "pause* resume cancel_all* close_all* host* delete" << 0;
    QTest::newRow("only idle and closed layers")
        << sessionWith(S::running, {L::idle, L::closed})
        << "pause* resume cancel_all close_all host* delete" << 0;
    // One open layer and no pending one: there is a position to close but no order to cancel, so
    // the two buttons differ. Pausing also swaps which of pause and resume is enabled.
    QTest::newRow("paused with an open layer")
        << sessionWith(S::paused, {L::open}) << "pause resume* cancel_all close_all* host* delete"
        << 0;
    // A layer in error adds the retry button, placed between cancel_all and close_all. The pending
    // layer beside it is enough to enable both cancel_all and close_all, with no layer open.
    QTest::newRow("a layer in error shows retry")
        << sessionWith(S::running, {L::error, L::pending})
        << "pause* resume cancel_all* retry_failed* close_all* host* delete" << 0;
    QTest::newRow("stopped with a layer in error: retry disabled")
        << sessionWith(S::stopped, {L::error})
        << "pause resume cancel_all retry_failed close_all host delete*" << 0;
    // On a hosted session "unhost" takes the place of "host", and retry is listed but disabled
    // even though the grid is running.
    QTest::newRow("hosted with a layer in error: retry disabled")
        << sessionWith(S::running, {L::error}, true)
        << "pause* resume cancel_all retry_failed close_all unhost* delete" << 0;
    // Stopping disables the hosting button in its hosted form too, and only delete remains
    // enabled.
    QTest::newRow("hosted and stopped") << sessionWith(S::stopped, {L::closed}, true)
                                        << "pause resume cancel_all close_all unhost delete*" << 0;
}

void TestAutomationLabels::gridButtons()
{
    QFETCH(GridSession, session);
    QFETCH(QString, buttons);
    QFETCH(int, ordersInFlight);
    QCOMPARE(buttonsOf(session, ordersInFlight), buttons);
    // The danger mark depends on the action alone, so it is checked on disabled buttons as well:
    // closing all and removing carry it, the others do not.
    for (const GridCard::Button &b : GridCard::buttons(session, ordersInFlight))
        QCOMPARE(b.danger, b.action == Action::closeAll || b.action == Action::remove);
}

void TestAutomationLabels::profitLine_data()
{
    QTest::addColumn<double>("realized");
    QTest::addColumn<double>("floatingProfit"); // of one open buy layer at 1.0 lots
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rising");
    QTest::newRow("zero") << 0.0 << 0.0 << "Floating: +0.00  ·  Realised: +0.00" << true;
    // The minus sign survives rounding to "-0.00", and the line counts as not rising. Exactly
    // zero, in the row above, shows "+0.00" and counts as rising.
    QTest::newRow("a hair below zero")
        << 1.5 << -0.004 << "Floating: -0.00  ·  Realised: +1.50" << false;
    // The tone follows the floating part: the realised loss does not stop the line from rising.
    // The double nearest to 2.255 lies slightly below it, so two decimals give -2.25 and not
    // -2.26.
    QTest::newRow("loss realized, floating gain")
        << -2.255 << 12.346 << "Floating: +12.35  ·  Realised: -2.25" << true;
}

void TestAutomationLabels::profitLine()
{
    QFETCH(double, realized);
    QFETCH(double, floatingProfit);
    QFETCH(QString, text);
    QFETCH(bool, rising);
    GridSession s = sessionWith(GridSessionStatus::running, {GridLayerStatus::open});
    // With contract size 1, 1 lot and a fill at 100, the floating profit of a buy layer is the bid
    // minus 100. A bid of 112.346 therefore gives 12.346, shown as "+12.35".
    s.contractSize = 1;
    s.lots = 1;
    s.gridLayers[0].filledPrice = 100;
    s.gridLayers[0].realizedProfit = realized;
    s.gridLayers[0].profitOrderId = QStringLiteral("p1"); // the service reported the profit
    const double bid = 100 + floatingProfit;
    // The ask is set 0.5 above the bid so that a buy layer valued at the wrong side would show a
    // profit 0.5 too high.
    const GridCard::ProfitLine line = GridCard::profitLine(s, bid, bid + 0.5);
    QCOMPARE(line.text, text);
    QCOMPARE(line.rising, rising);
}

void TestAutomationLabels::cardLines()
{
    // The session has no layer objects, yet the band line says "5×1.00": it takes the number of
    // layers from the layers field and the size from lots, not from the list.
    GridSession s = sessionWith(GridSessionStatus::stopped, {});
    s.lower = 1.08;
    s.upper = 101.5;
    s.layers = 5;
    s.lots = 1;
    QCOMPARE(GridCard::bandLine(s), QStringLiteral("1.08000~101.50000 · 5×1.00"));
    // No stop price has been set at this point, so the line ends in "-" in place of a number.
    s.stopReason = QStringLiteral("manual");
    QCOMPARE(GridCard::stopLine(s), std::optional<QString>("Stopped by hand · at -"));
    s.stopReason = QStringLiteral("circuit");
    s.stopPrice = 0.5;
    QCOMPARE(GridCard::stopLine(s), std::optional<QString>("Stop loss fired · at 0.50000"));
    s.stopReason = QStringLiteral("expired");
    s.validUntil = 1700438400; // Monday 2023-11-20 00:00 UTC
    // An expired grid shows the time its validity ended instead of a stop price, although
    // stopPrice is still 0.5 here. The expected text is built with gridValidLabel so that it holds
    // whatever time zone the test runs in.
    QCOMPARE(GridCard::stopLine(s),
             std::optional<QString>("Expired · until " + gridValidLabel(s.validUntil)));
    // The two lines exclude each other by status. While stopped there is a stop line and no
    // validity line, even with validUntil set; switching the status to running below reverses
    // that, even with a stop reason still stored.
    QCOMPARE(GridCard::validityLine(s), std::nullopt);
    s.status = GridSessionStatus::running;
    QVERIFY(GridCard::validityLine(s)->startsWith("Validity: this week · until "));
    QCOMPARE(GridCard::stopLine(s), std::nullopt);
    // The second argument is an offset from UTC in hours. Midnight UTC on 20 November becomes
    // 08:00 at +8 and falls on the previous day, 19:00, at -5, so the date has to move along with
    // the hour.
    QCOMPARE(gridValidLabelAt(1700438400, 8), QStringLiteral("11-20 08:00"));
    QCOMPARE(gridValidLabelAt(1700438400, -5), QStringLiteral("11-19 19:00"));
    QCOMPARE(gridValidLabelAt(std::nullopt, 8), QStringLiteral("-"));
    // A reason outside the known ones gets an empty label, not its raw key.
    QCOMPARE(gridStopReasonLabel("other"), QString());
}

void TestAutomationLabels::hostedLayersShowAsTheServiceTradesThem()
{
    using L = GridLayerStatus;
    // Every local layer has a status the service's record contradicts, so a status left over from
    // before the hand-over would change the counts checked below.
    GridSession s =
        sessionWith(GridSessionStatus::running, {L::cancelled, L::cancelled, L::error}, true);
    s.gridLayers[0].orderNumber = QStringLiteral("ZD1"); // cancelled here before the hand-over
    s.gridLayers[2].error = QStringLiteral("no margin");
    // Layers are matched by their index field. "filled" and "tp_pending" both count as open, and
    // "pending" stays pending, which gives two open and one pending. Index 9 has no local layer
    // and the last entry is not an object; both are passed over, so the session keeps its three
    // layers.
    const Json record{{"id", "7"},
                      {"grid_layers",
                       {{{"index", 0}, {"status", "filled"}, {"filled_price", 1.08}},
                        {{"index", 1}, {"status", "tp_pending"}, {"cycles", 2}},
                        {{"index", 2}, {"status", "pending"}},
                        {{"index", 9}, {"status", "pending"}},
                        "not a layer"}}};
    const GridSession shown = GridCard::asTraded(s, record);
    QCOMPARE(GridCard::countsLine(shown), QStringLiteral("Open: 2  Pending: 1"));
    QCOMPARE(shown.gridLayers.size(), 3);
    QCOMPARE(shown.gridLayers[0].filledPrice, 1.08);
    QCOMPARE(shown.gridLayers[1].cycles, 2);
    const QList<GridCard::LayerRow> rows = GridCard::layerRows(shown);
    // The first layer's old order number and the third one's old error are gone from the rows,
    // since they describe what happened before the service took over.
    QCOMPARE(rows[0].tail, QString());
    QCOMPARE(rows[2].tail, QString());
    // A record without layers leaves the session as it is.
    QCOMPARE(GridCard::asTraded(s, Json{{"id", "7"}}), s);
}

void TestAutomationLabels::layerRowsLeaveOutIdleLayers()
{
    using L = GridLayerStatus;
    // One layer of each kind that matters to the rows: the idle one gets no row, so four layers
    // give three rows.
    GridSession s =
        sessionWith(GridSessionStatus::running, {L::idle, L::closed, L::error, L::open});
    s.gridLayers[2].error = QStringLiteral("no margin");
    s.gridLayers[3].orderNumber = QStringLiteral("N-7");
    // An error text left on a layer that is open again. The row must show the order number and not
    // this text, because the error is shown only while the layer's status is error.
    s.gridLayers[3].error = QStringLiteral("old");
    s.gridLayers[3].side = QStringLiteral("sell");
    s.gridLayers[3].cycles = 2;
    const QList<GridCard::LayerRow> rows = GridCard::layerRows(s);
    QCOMPARE(rows.size(), 3);
    // The number comes from the layer's index and not from the row's place: the first row is "#1"
    // because layer 0 is idle and left out.
    QCOMPARE(rows[0].index, QStringLiteral("#1"));
    QCOMPARE(rows[0].tail, QString());
    QCOMPARE(rows[1].status, QStringLiteral("Error"));
    QCOMPARE(rows[1].statusTone, GridCard::Tone::falling);
    QCOMPARE(rows[1].tail, QStringLiteral("no margin"));
    QCOMPARE(rows[2].side, QStringLiteral("Sell"));
    QVERIFY(rows[2].sell);
    QVERIFY(!rows[0].sell);
    QCOMPARE(rows[2].statusTone, GridCard::Tone::rising);
    QCOMPARE(rows[2].cycles, QStringLiteral("×2"));
    QCOMPARE(rows[2].tail, QStringLiteral("N-7"));
    QCOMPARE(rows[2].price, QStringLiteral("1.08300"));
    // Only one layer has completed cycles here, so the title's count equals that layer's 2.
    QCOMPARE(GridCard::layersTitle(s), QStringLiteral("Layers · cycles: 2"));
}

void TestAutomationLabels::pricesWithTheSymbolsDigits_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("text");
    QTest::newRow("EURUSD, 5 digits") << "EURUSD" << 1.13884 << "1.13884";
    // Cards always use the symbol's own digits. The new-grid dialog goes by the size of the price
    // instead and proposes three decimals for EURUSD, so the two formats must not be merged.
    QTest::newRow("EURUSD above 1 keeps all five") << "EURUSD" << 1.1703 << "1.17030";
    QTest::newRow("USDJPY, 3 digits") << "USDJPY" << 158.81234 << "158.812";
    QTest::newRow("XAUUSD, 2 digits") << "XAUUSD" << 4571.054 << "4571.05";
    QTest::newRow("NATGAS, 4 digits") << "NATGAS" << 2.77812 << "2.7781";
    QTest::newRow("DJ30, 1 digit") << "DJ30" << 52993.84 << "52993.8";
    QTest::newRow("not in the table: 5") << "ABCXYZ" << 0.8 << "0.80000";
}

void TestAutomationLabels::pricesWithTheSymbolsDigits()
{
    QFETCH(QString, symbol);
    QFETCH(double, price);
    // Stopped, so that there is a stop line to read, and with an open layer, since an idle one
    // would have no row.
    GridSession s = sessionWith(GridSessionStatus::stopped, {GridLayerStatus::open});
    s.symbol = symbol;
    s.gridLayers[0].price = price;
    s.lower = price;
    s.upper = price;
    s.layers = 1;
    s.lots = 1;
    s.stopReason = QStringLiteral("circuit");
    s.stopPrice = price;
    QFETCH(QString, text);
    // The same price goes through the layer row, both ends of the band and the stop line, so one
    // of them formatted with other digits fails for that symbol.
    QCOMPARE(GridCard::layerRows(s).value(0).price, text);
    QCOMPARE(GridCard::bandLine(s), text + QLatin1Char('~') + text + QStringLiteral(" · 1×1.00"));
    QVERIFY(GridCard::stopLine(s)->endsWith(QStringLiteral(" at ") + text));
}

// ---- New-grid dialog ----

void TestAutomationLabels::proposal_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("shownSymbol");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("stopBuy");
    QTest::addColumn<QString>("stopSell");
    // The expected texts are the price times 0.97 and 1.03 for the band, and times 0.95 and 1.05
    // for the stops. For 4571.05 that is 4433.9185, 4708.1815, 4342.4975 and 4799.6025, each
    // rounded to two decimals.
    QTest::newRow("2 decimals from 100") << "XAUUSD"
                                         << "XAUUSD"
                                         << "4433.92"
                                         << "4708.18"
                                         << "4342.50"
                                         << "4799.60";
    // The same percentages with three decimals: 1.16929 × 0.97 is 1.1342, shown as "1.134", and ×
    // 1.05 is 1.2278, shown as "1.228".
    QTest::newRow("3 decimals from 1") << "EURUSD"
                                       << "EURUSD"
                                       << "1.134"
                                       << "1.204"
                                       << "1.111"
                                       << "1.228";
    QTest::newRow("5 decimals below 1") << "USDCHF"
                                        << "USDCHF"
                                        << "0.77623"
                                        << "0.82425"
                                        << "0.76023"
                                        << "0.84025";
    QTest::newRow("outside the table: the first symbol") << "NOPE"
                                                         << "EURUSD"
                                                         << "1.134"
                                                         << "1.204"
                                                         << "1.111"
                                                         << "1.228";
    QTest::newRow("no price: empty band") << "GBPUSD"
                                          << "GBPUSD"
                                          << ""
                                          << ""
                                          << ""
                                          << "";
}

void TestAutomationLabels::proposal()
{
    QFETCH(QString, symbol);
    QFETCH(QString, shownSymbol);
    // The price is looked up for the symbol the form settles on: "NOPE" is replaced by EURUSD, and
    // the band expected for it is EURUSD's.
    const GridDraftForm form = GridDraftForm::initial(symbol, fixedPrice);
    QCOMPARE(form.symbol, shownSymbol);
    QTEST(form.lower, "lower");
    QTEST(form.upper, "upper");
    QTEST(form.stopBuy, "stopBuy");
    QTEST(form.stopSell, "stopSell");
    // These defaults do not depend on the price, so they hold for the row with an empty band too.
    QCOMPARE(form.step, QStringLiteral("0.5"));
    QCOMPARE(form.layers, QStringLiteral("5"));
    QCOMPARE(form.lots, QStringLiteral("0.01"));
    QCOMPARE(form.mode, GridMode::both);
    QVERIFY(form.closeOnStop);
}

void TestAutomationLabels::readingFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("price"); // 0: invalid
    QTest::addColumn<qint64>("layers");
    QTest::newRow("comma as decimal separator") << "1,0850" << 1.085 << qint64(0);
    QTest::newRow("blanks around") << "  2.5 " << 2.5 << qint64(0);
    QTest::newRow("whole number") << " 7 " << 7.0 << qint64(7);
    // The layer count is read as a whole number only: "5.0" is a valid price but gives 0 layers.
    QTest::newRow("layers 5.0 read as 0") << "5.0" << 5.0 << qint64(0);
    QTest::newRow("zero") << "0" << 0.0 << qint64(0);
    // Only the price reader rejects a negative number. The layer reader passes -3 on, so its
    // result still needs a range check before use as a count.
    QTest::newRow("negative") << "-3" << 0.0 << qint64(-3);
    // Qt's text-to-double conversion accepts "nan", so a successful conversion alone does not make
    // a price.
    QTest::newRow("not a number") << "nan" << 0.0 << qint64(0);
    QTest::newRow("text") << "abc" << 0.0 << qint64(0);
    QTest::newRow("empty") << "" << 0.0 << qint64(0);
}

void TestAutomationLabels::readingFields()
{
    QFETCH(QString, text);
    QFETCH(double, price);
    // An empty result counts as 0 here, which lets the table hold plain doubles.
    QCOMPARE(GridDraft::readPrice(text).value_or(0), price);
    QTEST(GridDraft::readLayers(text), "layers");
}

void TestAutomationLabels::draftFromFields()
{
    GridDraftForm form = GridDraftForm::initial(QStringLiteral("EURUSD"), fixedPrice);
    // Blanks and lower case are put in to show that the draft trims the symbol and writes it in
    // capitals.
    form.symbol = QStringLiteral(" eurusd ");
    form.lower = QStringLiteral("1,0");
    form.upper = QStringLiteral("2.0");
    form.step = QStringLiteral("0.5");
    form.layers = QStringLiteral("5");
    form.lots = QStringLiteral("0.1");
    form.stopBuy = QString();
    form.stopSell = QStringLiteral("2.2");
    form.mode = GridMode::buy;
    form.closeOnStop = false;
    const GridSession s = form.buildDraft(12345);
    QCOMPARE(s.id, QString());
    QCOMPARE(s.symbol, QStringLiteral("EURUSD"));
    QCOMPARE(s.lower, 1.0);
    QCOMPARE(s.upper, 2.0);
    // The step field is a percentage of the middle of the band, and the draft holds it as a price
    // distance: the middle of 1.0 and 2.0 is 1.5, and 0.5 % of that is 0.0075. The comparison
    // allows for the rounding of binary fractions.
    QVERIFY(qAbs(s.step - 0.0075) < 1e-12);
    QCOMPARE(s.layers, qint64(5));
    QCOMPARE(s.lots, 0.1);
    // An empty stop field becomes no stop at all, which differs from a stop at 0.
    QCOMPARE(s.stopLoss, std::nullopt);
    QCOMPARE(s.stopLossSell, std::optional(2.2)); // hidden in buy mode, and still travels
    QCOMPARE(s.mode, GridMode::buy);
    QVERIFY(!s.closeOnStop);
    // The validity passed to buildDraft is stored as it is; the form has no field for it.
    QCOMPARE(s.validUntil, std::optional<qint64>(12345));
    QCOMPARE(s.status, GridSessionStatus::running);
    QVERIFY(gridPreviewText(s).endsWith(QStringLiteral("1.0~2.0 · 5 layers · step 0.0075")));

    form.upper = QStringLiteral("0.5"); // below lower: no middle, no step
    QCOMPARE(form.buildDraft(0).step, 0.0);
}

void TestAutomationLabels::symbolChangeRefillsTheBand()
{
    GridDraftForm form = GridDraftForm::initial(QStringLiteral("EURUSD"), fixedPrice);
    // Each value differs from the form's defaults (0.5, 5, 0.01, both, true), so a symbol change
    // that reset one of them would show.
    form.step = QStringLiteral("1");
    form.layers = QStringLiteral("9");
    form.lots = QStringLiteral("0.2");
    form.mode = GridMode::sell;
    form.closeOnStop = false;
    form.onSymbolChanged(QStringLiteral("XAUUSD"), fixedPrice);
    QCOMPARE(form.symbol, QStringLiteral("XAUUSD"));
    // The reference price moves with the symbol, and the band and both stops are worked out again
    // from it.
    QCOMPARE(form.reference, 4571.05);
    QCOMPARE(QStringList({form.lower, form.upper, form.stopBuy, form.stopSell}),
             QStringList({"4433.92", "4708.18", "4342.50", "4799.60"}));
    QCOMPARE(QStringList({form.step, form.layers, form.lots}), QStringList({"1", "9", "0.2"}));
    QCOMPARE(form.mode, GridMode::sell);
    QVERIFY(!form.closeOnStop);

    // A text no refill would produce. It must survive the two calls below, as choosing the same
    // symbol again or an empty one must not wipe out what the user typed.
    form.lower = QStringLiteral("typed");
    form.onSymbolChanged(QStringLiteral("XAUUSD"), fixedPrice); // the same: nothing changes
    form.onSymbolChanged(QString(), fixedPrice);
    QCOMPARE(form.lower, QStringLiteral("typed"));

    form.onSymbolChanged(QStringLiteral("GBPUSD"), fixedPrice); // no price: emptied
    QCOMPARE(form.symbol, QStringLiteral("GBPUSD"));
    QCOMPARE(QStringList({form.lower, form.upper, form.stopBuy, form.stopSell}),
             QStringList({"", "", "", ""}));
    // Without a price for the new symbol the reference keeps its last value, that of XAUUSD, so it
    // does not always belong to the symbol shown.
    QCOMPARE(form.reference, 4571.05);
}

// ---- Conditional-order editor ----

void TestAutomationLabels::editorChecks_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("changes"); // field=value
    // No value means every check passed; otherwise it holds the key of the message for the failed
    // check.
    QTest::addColumn<std::optional<QString>>("failure");
    const auto none = std::optional<QString>();
    const auto key = [](const char *k) { return std::optional<QString>(k); };
    const int price = int(TriggerKind::priceCross);
    const int average = int(TriggerKind::indicatorCross);
    const int time = int(TriggerKind::timeAt);
    QTest::newRow("a valid price order") << price << QStringList{"target=2000"} << none;
    QTest::newRow("no symbol") << price << QStringList{"symbol= ", "target=1"}
                               << key("co_err_symbol");
    QTest::newRow("lots empty") << price << QStringList{"lots=", "target=1"} << key("co_err_lots");
    // Unlike the grid dialog, which reads "1,0850" as 1.085, this editor does not accept a comma
    // in the lots.
    QTest::newRow("lots with a comma")
        << price << QStringList{"lots=0,5", "target=1"} << key("co_err_lots");
    QTest::newRow("no target") << price << QStringList{} << key("co_err_target");
    // The fast average must be strictly shorter than the slow one, so equal periods fail. The next
    // row shows that it must also be above 0, since 0 is shorter than 5 and still fails.
    QTest::newRow("fast 20 slow 20")
        << average << QStringList{"fast=20", "slow=20"} << key("co_err_ma");
    QTest::newRow("fast 0 slow 5")
        << average << QStringList{"fast=0", "slow=5"} << key("co_err_ma");
    QTest::newRow("fast 5 slow 20") << average << QStringList{"fast=5", "slow=20"} << none;
    QTest::newRow("once a minute ago") << time << QStringList{"once=-60"} << key("co_err_past");
    QTest::newRow("once in an hour") << time << QStringList{"once=3600"} << none;
    // A daily order ignores the one-time date, so the same -60 seconds that fail above pass here.
    QTest::newRow("daily, in the past today") << time << QStringList{"daily", "once=-60"} << none;
    QTest::newRow("limit without a price")
        << price << QStringList{"target=1", "type=limit"} << key("co_err_limit");
    QTest::newRow("limit at 0") << price << QStringList{"target=1", "type=limit", "limit=0"}
                                << key("co_err_limit");
    // For a buy the take profit has to lie above the stop loss; 2000 against 2010 fails. The pair
    // is compared only when both are set, so the rows with a single one pass.
    QTest::newRow("buy with tp under sl")
        << price << QStringList{"target=1", "sl=2010", "tp=2000"} << key("co_err_sltp");
    QTest::newRow("sell with both at 1.1")
        << price << QStringList{"target=1", "side=sell", "sl=1.1", "tp=1.1"} << key("co_err_sltp");
    QTest::newRow("only a stop loss") << price << QStringList{"target=1", "sl=2010"} << none;
    QTest::newRow("only a take profit") << price << QStringList{"target=1", "tp=1"} << none;
}

void TestAutomationLabels::editorChecks()
{
    QFETCH(int, kind);
    QFETCH(QStringList, changes);
    QFETCH(std::optional<QString>, failure);
    // A fixed time is used both to fill the fields and to check them, so the offsets in the rows,
    // such as 3600 seconds ahead, do not depend on how long the test takes.
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0));
    ConditionalOrder working = newOrder();
    CoEditorFields fields = CoEditorFields::of(working, now);
    fields.kind = TriggerKind(kind);
    // Valid lots are set before the row's changes are applied, so a row fails on lots only when it
    // asks for that.
    fields.lots = QStringLiteral("0.05");
    for (const QString &change : changes) {
        const QString name = change.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first "="; a bare "daily" has no value and just switches the
        // flag on.
        const QString value = change.section(QLatin1Char('='), 1);
        if (name == "symbol")
            fields.symbol = value;
        else if (name == "lots")
            fields.lots = value;
        else if (name == "target")
            fields.target = value;
        else if (name == "fast")
            fields.fast = value;
        else if (name == "slow")
            fields.slow = value;
        else if (name == "once")
            fields.onceAt = now.addSecs(value.toInt());
        else if (name == "daily")
            fields.daily = true;
        else if (name == "type")
            fields.orderType = value;
        else if (name == "limit")
            fields.limitPrice = value;
        else if (name == "sl")
            fields.sl = value;
        else if (name == "tp")
            fields.tp = value;
        else if (name == "side")
            fields.side = value;
    }
    // The id maker is passed in, so a new order gets the known id "co1" instead of one that
    // changes with each run.
    const auto answer =
        coApplyFields(working, fields, true, now, [] { return QStringLiteral("co1"); });
    QCOMPARE(answer, failure);
    // Looked at only after success, because a failed call may leave the order partly changed.
    if (!failure) {
        QCOMPARE(working.id, QStringLiteral("co1"));
        QCOMPARE(working.status, TriggerStatus::armed);
        QCOMPARE(working.kind, TriggerKind(kind));
    }
}

void TestAutomationLabels::editorKeepsWhatWasCheckedBeforeAFailure()
{
    const QDateTime now = QDateTime::currentDateTime();
    ConditionalOrder working = newOrder();
    working.target = 1500;
    CoEditorFields fields = CoEditorFields::of(working, now);
    fields.kind = TriggerKind::timeAt;
    fields.symbol = QStringLiteral("eurusd");
    fields.lots = QStringLiteral("0.3");
    // The time check is the one that fails. Kind, symbol and lots are written to the order before
    // it runs, so the order keeps them after the failure; a caller that needs the old values has
    // to work on a copy.
    fields.onceAt = now.addSecs(-120);
    QCOMPARE(coApplyFields(working, fields, true, now), std::optional<QString>("co_err_past"));
    QCOMPARE(working.kind, TriggerKind::timeAt);
    QCOMPARE(working.symbol, QStringLiteral("EURUSD"));
    QCOMPARE(working.lots, 0.3);
    QCOMPARE(working.id, QString()); // no id before every check passed
    fields.onceAt = now.addSecs(600);
    QCOMPARE(coApplyFields(working, fields, true, now), std::nullopt);
    QCOMPARE(working.target, 1500.0); // a price order made a time order keeps its target
    QCOMPARE(working.onceAtEpoch, std::optional(now.addSecs(600).toSecsSinceEpoch()));
    QVERIFY(working.id.startsWith(QLatin1String("co")));
    // The id is "co", then the milliseconds in base 36, then the second number in decimal:
    // 1700000000000 is "loyw3v28", so the whole id is "coloyw3v2842".
    const QString id = coNewId(1700000000000, 42);
    QCOMPARE(id, QStringLiteral("co") + QString::number(1700000000000, 36) + QStringLiteral("42"));
}

void TestAutomationLabels::editorKeepsIdAndStatusOfAnExistingOrder()
{
    const QDateTime now = QDateTime::currentDateTime();
    ConditionalOrder done = newOrder();
    done.id = QStringLiteral("co-old");
    done.status = TriggerStatus::done;
    done.target = 2000;
    CoEditorFields fields = CoEditorFields::of(done, now);
    fields.lots = QStringLiteral("0.2");
    // With false for a new order, neither the id nor the status is touched: editing the lots of a
    // finished order does not arm it again.
    QCOMPARE(coApplyFields(done, fields, false, now), std::nullopt);
    QCOMPARE(done.id, QStringLiteral("co-old"));
    QCOMPARE(done.status, TriggerStatus::done);
    QCOMPARE(done.lots, 0.2);
}

void TestAutomationLabels::serviceHeldOrderTakesOnlyWhatTheServiceLearns()
{
    const QDateTime now = QDateTime::currentDateTime();
    ConditionalOrder held = newOrder();
    held.id = QStringLiteral("cloud_9");
    // The id the service gave the order marks it as held there, and that changes which fields an
    // edit may alter.
    held.cloudId = QStringLiteral("9");
    held.kind = TriggerKind::priceCross;
    held.target = 2000;
    held.direction = QStringLiteral("above");
    CoEditorFields fields = CoEditorFields::of(held, now);
    // From here the fields differ from the order in both kinds of value: kind, time, symbol, side,
    // direction and order type must be ignored, while target, lots, stop loss and take profit must
    // be taken.
    fields.kind = TriggerKind::timeAt;
    fields.onceAt = now.addSecs(-3600); // would fail, were it taken
    fields.symbol = QStringLiteral("EURUSD");
    fields.side = QStringLiteral("sell");
    fields.direction = QStringLiteral("below");
    fields.orderType = QStringLiteral("limit");
    fields.target = QStringLiteral("2100");
    fields.lots = QStringLiteral("0.4");
    fields.sl = QStringLiteral("1990");
    fields.tp = QStringLiteral("2200");
    QVERIFY(coHeldByService(held));
    // Ignored fields are not checked either. The time an hour ago and the limit type without a
    // price would each fail on an order kept locally.
    QCOMPARE(coApplyFields(held, fields, false, now), std::nullopt);
    QCOMPARE(held.kind, TriggerKind::priceCross);
    QCOMPARE(held.symbol, QStringLiteral("XAUUSD"));
    QCOMPARE(held.side, QStringLiteral("buy"));
    QCOMPARE(held.direction, QStringLiteral("above"));
    QCOMPARE(held.orderType, QStringLiteral("market"));
    QCOMPARE(held.onceAtEpoch, std::nullopt);
    QCOMPARE(held.target, 2100.0);
    QCOMPARE(held.lots, 0.4);
    QCOMPARE(held.sl, std::optional(1990.0));
    QCOMPARE(held.tp, std::optional(2200.0));
    // The values that are taken still go through their checks: an emptied target is refused.
    fields.target = QString();
    QCOMPARE(coApplyFields(held, fields, false, now), std::optional<QString>("co_err_target"));
}

void TestAutomationLabels::editorFieldsOfAnOrder()
{
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0));
    ConditionalOrder order = newOrder();
    order.lots = 1;
    // The hour can be read but the minute cannot. The whole time then falls back to 9:00 instead
    // of keeping the 7, and the order still counts as daily because its text is not empty.
    order.dailyHHmm = QStringLiteral("7:x");
    CoEditorFields f = CoEditorFields::of(order, now);
    QCOMPARE(f.target, QString()); // 0: empty
    QCOMPARE(f.lots, QStringLiteral("1.0"));
    QVERIFY(f.daily);
    QCOMPARE(f.dailyHour, 9); // unreadable part
    QCOMPARE(f.dailyMinute, 0);
    // An order without a one-time date is offered one ten minutes ahead, so the proposed time is
    // not already in the past.
    QCOMPARE(f.onceAt, now.addSecs(600));
    order.dailyHHmm = QStringLiteral("21:05");
    order.target = 1.0850;
    order.sl = 1.08;
    f = CoEditorFields::of(order, now);
    // Hour and minute are plain numbers without padding, so 21:05 reads back as "21:5".
    QCOMPARE(QString("%1:%2").arg(f.dailyHour).arg(f.dailyMinute), QStringLiteral("21:5"));
    QCOMPARE(f.target, QStringLiteral("1.085"));
    QCOMPARE(f.sl, QStringLiteral("1.08"));
    QCOMPARE(f.tp, QString());
}

void TestAutomationLabels::statusLabelsAndDetail()
{
    // The label is a translation key, not the shown text; the detail line puts it through the
    // translator it is given.
    QCOMPARE(coStatusLabel(TriggerStatus::armed), QStringLiteral("co_armed"));
    QCOMPARE(coStatusLabel(TriggerStatus::disabled), QStringLiteral("co_disabled"));
    QCOMPARE(coStatusColor(TriggerStatus::armed), Colors::rising());
    QCOMPARE(coStatusColor(TriggerStatus::paused), Colors::warning);
    QCOMPARE(coStatusColor(TriggerStatus::fired), Colors::warning);
    QCOMPARE(coStatusColor(TriggerStatus::disabled), Colors::falling());
    ConditionalOrder order = newOrder();
    order.lots = 2;
    order.status = TriggerStatus::fired;
    // Built from local time, as the detail line shows local time, so "03-14 09:30" is expected in
    // any time zone.
    order.firedEpoch = QDateTime(QDate(2026, 3, 14), QTime(9, 30)).toSecsSinceEpoch();
    order.lastError = QStringLiteral("no margin");
    order.note = QStringLiteral("gold");
    const auto t = [](const QString &key) { return LanguageService::tt(key); };
    // The parts come in a fixed order: kind, lots with two decimals, status, time fired, last
    // error, note.
    QCOMPARE(coDetailLine(order, t),
             QStringLiteral("Price · 2.00 lots · Fired · 03-14 09:30 · no margin · gold"));
}

// ---- Symbol groups ----

void TestAutomationLabels::symbolGroups()
{
    const SymbolGroups groups = groupedSymbols();
    QStringList categories;
    qsizetype symbols = 0;
    for (const auto &[category, list] : groups) {
        categories << category;
        symbols += list.size();
    }
    QCOMPARE(categories, QStringList({"forex", "metal", "energy", "crypto", "indices", "stock"}));
    // Together with the order check below, this shows that grouping neither drops nor repeats a
    // symbol.
    QCOMPARE(symbols, qsizetype(ZolnSymbols::all().size()));
    QCOMPARE(groups.first().second.first(), QStringLiteral("EURUSD"));
    QStringList inOrder;
    for (const auto &[category, list] : groups)
        inOrder << list;
    // Joining the groups must give back the table row by row. A symbol added to the table away
    // from its category's block would be moved by the grouping and fail here.
    QStringList table;
    for (const ZolnSymbol &row : ZolnSymbols::all())
        table << row.symbol;
    QCOMPARE(inOrder, table); // the table lists its categories in blocks
}

void TestAutomationLabels::categoryKeys_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("key");
    QTest::newRow("forex") << "forex"
                           << "forex";
    // Metal and stock have translation keys that differ from the category's own name; the other
    // known categories use the name itself.
    QTest::newRow("metal") << "metal"
                           << "metals";
    QTest::newRow("energy") << "energy"
                            << "energy";
    QTest::newRow("crypto") << "crypto"
                            << "crypto";
    QTest::newRow("indices") << "indices"
                             << "indices";
    QTest::newRow("stock") << "stock"
                           << "market_stocks";
    // A category without a key of its own falls back to "all", and so does a known name in other
    // capitals, as the next row shows.
    QTest::newRow("unknown") << "bonds"
                             << "all";
    QTest::newRow("case matters") << "Forex"
                                  << "all";
}

void TestAutomationLabels::categoryKeys()
{
    QFETCH(QString, category);
    QTEST(catKey(category), "key");
}

// ---- Pacing ----

void TestAutomationLabels::pacerRebuildsAtOnceThenOnceMore()
{
    // The pacer is given the time in milliseconds and reads no clock itself, so the test needs no
    // waiting. Rebuilds are kept 300 ms apart.
    RefreshPacer pacer;
    qint64 later = -1;
    QVERIFY(pacer.admit(1000, &later));
    QVERIFY(!pacer.admit(1100, &later));
    // The first rebuild was at 1000, so the next may come at 1300. A refusal at 1100 reports the
    // 200 ms left, and one at 1299 reports 1.
    QCOMPARE(later, qint64(200));
    QVERIFY(!pacer.admit(1299, &later));
    QCOMPARE(later, qint64(1));
    // Records the postponed rebuild, which runs without asking admit. The interval then counts
    // from 1300: at 1500 there are 100 ms left, and 1600, exactly 300 later, is admitted.
    pacer.ran(1300);
    QVERIFY(!pacer.admit(1500, &later));
    QCOMPARE(later, qint64(100));
    QVERIFY(pacer.admit(1600, &later));
    QVERIFY(pacer.admit(500, &later)); // the clock went back: no wait
}

QTEST_MAIN(TestAutomationLabels)
#include "tst_automation_labels.moc"
