// The account's figures as the trade and history tabs paint them, read back from the painted
// text: lots as the service holds them, the history of a cancelled order, the labels of every
// pending order type, figures the service sent out of range, and a loss that keeps its minus in
// Arabic.
#include "services/desktop/language_service.h"
#include "ui/right_to_left.h"
#include "widgets/terminal/history_tab.h"
#include "widgets/terminal/order_poll.h"
#include "widgets/terminal/records/terminal_look.h"
#include "widgets/terminal/terminal_parts.h"
#include "widgets/terminal/trade_tab.h"

#include "painted_texts.h"
#include "test_env.h"
#include "view_shot.h"

#include <QLabel>
#include <QListView>
#include <QTest>

// Checks the terminal's tabs, summary bar and journal by what they paint, not by what their models
// hold. A test builds service-style maps, makes a Shown for the language, then builds the widget,
// hands it its data, shows it, waits for exposure and reads text back. The record tests find a
// cell by splitting the row's rectangle with the column weights or widths and passing it to
// shownIn(), which every text reading goes through. Shown switches the layout direction of the
// whole application, so it has to exist before the widget and outlive it.
Q_DECLARE_METATYPE(Json)

using namespace TerminalLook;

namespace {

// A sound buy position that tests bend one key at a time. It has no stop loss or take profit,
// which is why those columns are expected to read "-". The order number is "N" plus the id, and
// 10:00 UTC is expected on screen as 18:00, eight hours on.
Json order(const char *id, const char *symbol, double lots)
{
    return Json{{"id", id},
                {"order_number", std::string("N") + id},
                {"symbol", symbol},
                {"side", "buy"},
                {"lots", lots},
                {"open_price", 1.08},
                {"current_price", 1.09},
                {"profit", 12.5},
                {"swap_total", 0.0},
                {"created_at", "2026-01-02T10:00:00Z"}};
}

// Expects an array of order maps and keeps their order, so the first map is the first position
// handed to the tab.
QList<Position> positions(const Json &orders)
{
    QList<Position> list;
    for (const Json &map : orders)
        list << Position::fromApi(map);
    return list;
}

// The text painted inside `cell` (a rectangle as laid out), its runs read from left to right as
// they stand on the screen; the marks that only steer direction are left out.
QString shownIn(QWidget *surface, const QRect &cell)
{
    // Cells are computed left to right even in Arabic; this turns the rectangle into the place
    // where it is really painted.
    const QRect onScreen = RightToLeft::onScreen(surface, cell);
    QList<PaintedText> runs;
    // A run belongs to the cell that holds its centre, so text that overhangs a border slightly is
    // still counted once, in one cell. Blank runs are dropped, and a cell with no text gives an
    // empty string.
    for (const PaintedText &run : paintedTexts(surface))
        if (onScreen.contains(run.box.center().toPoint()) && !run.text.trimmed().isEmpty())
            runs << run;
    // Paint order need not be screen order, most of all in mixed-direction text, so the left edges
    // decide the sequence.
    std::sort(runs.begin(), runs.end(), [](const PaintedText &a, const PaintedText &b) {
        return a.box.left() < b.box.left();
    });
    QString text;
    // Runs are joined with nothing between them: a space in the result was painted inside a run.
    // Invisible direction marks are skipped, since otherwise a figure that looks right would not
    // compare equal to its plain text.
    for (const PaintedText &run : runs)
        for (const QChar c : run.text)
            if (c.category() != QChar::Other_Format)
                text += c;
    return text;
}

// Taken from tradeColumns() itself, so a changed weight needs no edit here. A changed column order
// does, because the tests address columns by index.
std::vector<int> tradeWeights()
{
    std::vector<int> weights;
    for (const TradeColumn &column : tradeColumns())
        weights.push_back(column.weight);
    return weights;
}

// The history columns have fixed widths rather than weights, so they go through fixedColumns() and
// not weightedColumns().
std::vector<int> historyWidths()
{
    std::vector<int> widths;
    for (const HistoryColumn &column : historyColumns())
        widths.push_back(column.width);
    return widths;
}

// The text of column `column` of row `row` of the trade tab, as painted.
QString tradeCell(TradeTab &tab, int row, int column)
{
    // visualRect() answers in viewport coordinates, so the viewport, not the list, is the surface
    // whose text is read.
    const QRect rect = tab.list()->visualRect(tab.model().index(row));
    return shownIn(tab.list()->viewport(), weightedColumns(rect, tradeWeights()).at(column));
}

// The text of columns `first` to `last` of row `row` of the trade tab, as painted.
QString tradeCells(TradeTab &tab, int row, int first, int last)
{
    const QRect rect = tab.list()->visualRect(tab.model().index(row));
    const auto columns = weightedColumns(rect, tradeWeights());
    // The union spans from the first column to the last, including whatever lies between. It is
    // for text that is painted across a border, whose centre might fall in either column.
    return shownIn(tab.list()->viewport(), columns.at(first).united(columns.at(last)));
}

QString historyCell(QListView *list, int row, int column)
{
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    return shownIn(list->viewport(), fixedColumns(rect, historyWidths()).at(column));
}

// Zero-based positions in tradeColumns(), to be kept in step with it. The columns before these are
// used as bare numbers: 1 is the opening time and 2 the symbol.
constexpr int typeColumn = 3, directionColumn = 4, lotColumn = 5, openColumn = 6, currentColumn = 7,
              slColumn = 8, tpColumn = 9, profitColumn = 10, swapColumn = 11, actionColumn = 12;

// Puts a language and its reading direction in force for one scope. Tests declare it before the
// widget, so it is destroyed after it.
struct Shown {
    explicit Shown(const char *code)
    {
        language.setLocale(QString::fromLatin1(code));
        qApp->setLayoutDirection(language.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    }
    // Runs even when a failed check returns early from the test, so an Arabic case cannot leave
    // the next test mirrored.
    ~Shown() { qApp->setLayoutDirection(Qt::LeftToRight); }
    Translate t() const
    {
        // The function captures this object's address, not a copy of the language, so it must not
        // be called once the Shown is gone.
        return [this](const QString &key) { return language.t(key); };
    }
    LanguageService language;
};

} // namespace

// Qt Test runs initTestCase() first and then the private slots in order. A slot ending in _data
// feeds its rows to the slot of the same name, which runs once for each row.
class TstRecordsShown : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void lotsAsTheServiceHoldsThem_data();
    void lotsAsTheServiceHoldsThem();
    void pendingOrderTypesAndLots();
    void pendingRowsUnderTheirTitles();
    void stopPriceShowsWholeWhereItsWordDoesNotFit();
    void directionInTheLanguage_data();
    void directionInTheLanguage();
    void figuresOutOfRangeShowAsMissing_data();
    void figuresOutOfRangeShowAsMissing();
    void historyOfACancelledOrder();
    void figuresReadLeftToRightInArabic();
    void summaryFiguresReadLeftToRightInArabic();
    void journalFiguresReadLeftToRightInArabic();

private:
    // A member rather than a local of initTestCase(), so that it lasts through every test.
    std::unique_ptr<TempAppData> _appData;
};

void TstRecordsShown::initTestCase()
{
    _appData = std::make_unique<TempAppData>();
}

void TstRecordsShown::lotsAsTheServiceHoldsThem_data()
{
    // A column can carry Json because the type is declared to Qt's meta-type system near the top.
    QTest::addColumn<Json>("orders");
    QTest::addColumn<QString>("shown"); // the lots of the first row
    // Json::array keeps even a single order inside an array, which positions() walks element by
    // element.
    QTest::newRow("half a hundredth") << Json::array({order("1", "EURUSD", 0.005)}) << "0.005";
    QTest::newRow("a tenth keeps two decimals")
        << Json::array({order("1", "EURUSD", 0.1)}) << "0.10";
    QTest::newRow("whole lots") << Json::array({order("1", "EURUSD", 3)}) << "3.00";
    // Two decimals are the least shown, not the most: 0.1 is padded to 0.10, while 1.23456 keeps
    // all five.
    QTest::newRow("many decimals") << Json::array({order("1", "EURUSD", 1.23456)}) << "1.23456";
    // The group's total: the sum as written, not 0.10500000000000001 or 0.11.
    QTest::newRow("group of 0.1 and 0.005")
        << Json::array({order("1", "EURUSD", 0.1), order("2", "EURUSD", 0.005)}) << "0.105";
    // In doubles this sum is 0.30000000000000004. It has to come out as 0.3 and then be padded to
    // 0.30.
    QTest::newRow("group of 0.1 and 0.2")
        << Json::array({order("1", "EURUSD", 0.1), order("2", "EURUSD", 0.2)}) << "0.30";
}

void TstRecordsShown::lotsAsTheServiceHoldsThem()
{
    QFETCH(Json, orders);
    const Shown english("en");
    TradeTab tab(english.t());
    tab.resize(1280, 200);
    TradeTabState state;
    state.positions = positions(orders);
    tab.showState(state);
    tab.show();
    // Row rectangles and painted text depend on a finished layout, so nothing is read before the
    // window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    // Row 0 is the position itself, or the group's row with the total when two orders share a
    // symbol. QTEST compares with the data column named "shown".
    QTEST(tradeCell(tab, 0, lotColumn), "shown");
}

void TstRecordsShown::pendingOrderTypesAndLots()
{
    const Shown english("en");
    TradeTab tab(english.t());
    tab.resize(1280, 300);
    TradeTabState state;
    int id = 0;
    // The type is the outer loop and the side the inner one, so rows come in buy and sell pairs,
    // in the order of the expected list below.
    for (const char *type : {"stop", "stop_limit", "limit", "iceberg"})
        for (const char *side : {"buy", "sell"})
            state.pending << _pendingFromApi(Json{{"id", ++id},
                                                  {"symbol", "EURUSD"},
                                                  {"side", side},
                                                  {"order_type", type},
                                                  {"lots", 0.2},
                                                  {"price", 1.05}},
                                             8);
    tab.showState(state);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    // A type without a label of its own, here iceberg, shows as side, underscore and type, so the
    // order is still identifiable.
    const QStringList expected{"Buy Stop",  "Sell Stop",  "Buy Stop Limit", "Sell Stop Limit",
                               "Buy Limit", "Sell Limit", "buy_iceberg",    "sell_iceberg"};
    QCOMPARE(tab.model().rowCount(), 1 + expected.size()); // the heading, then the rows
    // The model's row is one further on than the list's, because of the heading. The whole row is
    // read at once, so this checks which words appear and not their columns.
    for (int row = 0; row < expected.size(); ++row) {
        const QRect rect = tab.list()->visualRect(tab.model().index(row + 1));
        const QString shown = shownIn(tab.list()->viewport(), rect);
        QVERIFY2(shown.contains(expected[row]) && shown.contains(QLatin1String("0.20")),
                 qPrintable(shown));
        // A label missing from the language would surface as its key, such as buy_stop_limit,
        // which contains "_stop".
        QVERIFY2(!shown.contains(QLatin1String("_stop")), qPrintable(shown));
    }
}

void TstRecordsShown::pendingRowsUnderTheirTitles()
{
    const Shown english("en");
    TradeTab tab(english.t());
    tab.resize(1280, 300);
    // The price doubles as the id, which gives the three orders distinct ids: 1.16, 1.161 and
    // 2000. Two orders built with the same price would share one.
    const auto pending = [](const char *symbol, const char *type, double price) {
        return Json{{"id", price},        {"order_number", "P1"},
                    {"symbol", symbol},   {"side", "buy"},
                    {"order_type", type}, {"lots", 0.2},
                    {"price", price},     {"created_at", "2026-01-02T10:00:00Z"}};
    };
    // The order's own price and its stop price differ, 1.161 and 1.165, so a swap of the two
    // columns would be noticed.
    Json stopLimit = pending("EURUSD", "stop_limit", 1.161);
    stopLimit["side"] = "sell";
    stopLimit["stop_price"] = 1.165;
    stopLimit["stop_loss"] = 1.17;
    stopLimit["take_profit"] = 1.15;
    TradeTabState state;
    state.positions = {Position::fromApi(order("1", "EURUSD", 0.1))};
    state.pending = {_pendingFromApi(pending("EURUSD", "limit", 1.16), 8),
                     _pendingFromApi(stopLimit, 8),
                     _pendingFromApi(pending("XAUUSD", "limit", 2000), 8)};
    tab.showState(state);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    saveShot(&tab, QStringLiteral("trade_pending_rows"));
    // Row 0 the position, row 1 the heading, then the pending rows, each figure in its column.
    QCOMPARE(tradeCell(tab, 0, slColumn), QStringLiteral("-"));
    QCOMPARE(tradeCell(tab, 0, tpColumn), QStringLiteral("-"));
    QCOMPARE(tradeCell(tab, 2, 2), QStringLiteral("EURUSD"));
    // The type's label names the side: it takes the direction's column too.
    QCOMPARE(tradeCells(tab, 2, typeColumn, directionColumn), QStringLiteral("Buy Limit"));
    QCOMPARE(tradeCell(tab, 2, lotColumn), QStringLiteral("0.20"));
    // Decimals follow the symbol: 1.16 on EURUSD shows five, while 2000 on XAUUSD further down
    // shows two.
    QCOMPARE(tradeCell(tab, 2, openColumn), QStringLiteral("1.16000"));
    // A plain limit order has nothing to put in this column, so the cell is empty rather than "-".
    QCOMPARE(tradeCell(tab, 2, currentColumn), QString());
    QCOMPARE(tradeCell(tab, 2, slColumn), QStringLiteral("-"));
    QCOMPARE(tradeCell(tab, 2, tpColumn), QStringLiteral("-"));
    QCOMPARE(tradeCells(tab, 3, typeColumn, directionColumn), QStringLiteral("Sell Stop Limit"));
    QCOMPARE(tradeCell(tab, 3, openColumn), QStringLiteral("1.16100"));
    // A stop limit order uses the current price's column for its trigger, with a word before it to
    // tell it from a market price.
    QCOMPARE(tradeCell(tab, 3, currentColumn), QStringLiteral("Stop 1.16500"));
    QCOMPARE(tradeCell(tab, 3, slColumn), QStringLiteral("1.17000"));
    QCOMPARE(tradeCell(tab, 3, tpColumn), QStringLiteral("1.15000"));
    QCOMPARE(tradeCell(tab, 4, openColumn), QStringLiteral("2000.00"));
    // The actions stand where a position's do, the status after them.
    const QRect actions =
        weightedColumns(tab.list()->visualRect(tab.model().index(2)), tradeWeights())
            .at(actionColumn);
    QVERIFY(actions.contains(tab.actionRect(2, QStringLiteral("modify_pending")).center()));
    // Only the left edges are compared, so the two buttons may differ in width but must start at
    // the same place.
    QCOMPARE(tab.actionRect(2, QStringLiteral("modify_pending")).left(),
             tab.actionRect(0, QStringLiteral("modify")).left());
    // Text is read from left to right, so ending with the status means that it stands to the right
    // of the actions.
    QVERIFY2(tradeCell(tab, 2, actionColumn).endsWith(QLatin1String("Pending")),
             qPrintable(tradeCell(tab, 2, actionColumn)));
}

void TstRecordsShown::stopPriceShowsWholeWhereItsWordDoesNotFit()
{
    const Shown chinese("zh_CN");
    TradeTab tab(chinese.t());
    tab.resize(1280, 200);
    Json stopLimit{
        {"id", 7},        {"order_number", "P7"},       {"symbol", "EURUSD"},
        {"side", "sell"}, {"order_type", "stop_limit"}, {"lots", 0.1},
        {"price", 1.101}, {"stop_price", 1.102},        {"created_at", "2026-01-02T10:00:00Z"}};
    TradeTabState state;
    state.pending = {_pendingFromApi(stopLimit, 8)};
    tab.showState(state);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    // Row 0 the heading, row 1 the order.
    QCOMPARE(tradeCell(tab, 1, openColumn), QStringLiteral("1.10100"));
    const QString trigger = tradeCell(tab, 1, currentColumn);
    // Only the end is checked: the word before the price may be shortened or absent, but no digit
    // of the price may be lost.
    QVERIFY2(trigger.endsWith(QLatin1String("1.10200")), qPrintable(trigger));
}

void TstRecordsShown::directionInTheLanguage_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("buy");
    QTest::addColumn<QString>("sell");
    QTest::addColumn<QString>("takeProfit"); // the column's title, over the pending row's level
    QTest::newRow("Chinese") << "zh_CN"
                             << "买"
                             << "卖"
                             << "止盈";
    QTest::newRow("Arabic") << "ar"
                            << "شراء"
                            << "بيع"
                            << "جني الأرباح";
    QTest::newRow("English") << "en"
                             << "BUY"
                             << "SELL"
                             << "Take Profit";
}

void TstRecordsShown::directionInTheLanguage()
{
    QFETCH(QString, code);
    // The temporary byte array lives until the end of this statement, long enough for the
    // constructor to read the code from it.
    const Shown shown(code.toLatin1().constData());
    TradeTab tab(shown.t());
    tab.resize(1280, 200);
    Json sell = order("2", "GBPUSD", 0.1);
    sell["side"] = "sell";
    // Starts from the position's map and adds the keys of a pending order. The keys that are left
    // over, such as open_price, must not disturb the row.
    Json pending = order("3", "EURUSD", 0.1);
    pending["order_type"] = "limit";
    pending["price"] = 1.05;
    pending["take_profit"] = 1.2;
    TradeTabState state;
    // Different symbols keep the two positions from being grouped, so rows 0 and 1 are the
    // positions, row 2 is the heading and row 3 the pending order.
    state.positions = {Position::fromApi(order("1", "EURUSD", 0.1)), Position::fromApi(sell)};
    state.pending = {_pendingFromApi(pending, 8)};
    tab.showState(state);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    // The code in the name keeps one language's picture from overwriting another's.
    saveShot(&tab, QStringLiteral("trade_direction_") + code);
    QTEST(tradeCell(tab, 0, directionColumn), "buy");
    QTEST(tradeCell(tab, 1, directionColumn), "sell");
    // The level stands under its translated title, with no label of its own.
    QCOMPARE(tradeCell(tab, 3, tpColumn), QStringLiteral("1.20000"));
    // The title is looked up by its key, not read from the painted header.
    QTEST(shown.language.t(QStringLiteral("take_profit")), "takeProfit");
}

void TstRecordsShown::figuresOutOfRangeShowAsMissing_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Json>("value");
    QTest::addColumn<int>("column");
    // Each row names the key to spoil, the value put there and the column that must then show "-".
    QTest::newRow("negative lots") << "lots" << Json(-5.0) << lotColumn;
    // 1e308 is still a finite double, so a check for infinity alone would let it through and the
    // cell would have to hold 309 digits.
    QTest::newRow("lots of 309 digits") << "lots" << Json(1e308) << lotColumn;
    // JSON has no number for infinity or not-a-number, so such values can only arrive as text.
    QTest::newRow("lots as the text inf") << "lots" << Json("inf") << lotColumn;
    QTest::newRow("negative open price") << "open_price" << Json(-1.08) << openColumn;
    QTest::newRow("open price as the text nan") << "open_price" << Json("nan") << openColumn;
    QTest::newRow("absurd stop loss") << "stop_loss" << Json(1e300) << slColumn;
    QTest::newRow("profit of 309 digits") << "profit" << Json(-1e308) << profitColumn;
    QTest::newRow("swap as the text -inf") << "swap_total" << Json("-inf") << swapColumn;
}

void TstRecordsShown::figuresOutOfRangeShowAsMissing()
{
    QFETCH(QString, key);
    QFETCH(Json, value);
    QFETCH(int, column);
    const Shown english("en");
    TradeTab tab(english.t());
    tab.resize(1280, 200);
    Json map = order("1", "EURUSD", 0.1);
    // Replaces the sound value from order(), or adds the key where order() has none, as with
    // stop_loss.
    map[JsonText::toStd(key)] = value;
    TradeTabState state;
    state.positions = {Position::fromApi(map)};
    tab.showState(state);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QCOMPARE(tradeCell(tab, 0, column), QStringLiteral("-"));
    // The position stays, and so do its other figures.
    QCOMPARE(tradeCell(tab, 0, 2), QStringLiteral("EURUSD"));
    QCOMPARE(tradeCell(tab, 0, currentColumn), QStringLiteral("1.09000"));
}

void TstRecordsShown::historyOfACancelledOrder()
{
    const Shown english("en");
    HistoryTab tab(english.t());
    tab.resize(1100, 200);
    // As the service lists an order cancelled before it filled: no open or close price, no profit.
    const Json cancelled{{"id", 7},
                         {"order_number", "ZD7"},
                         {"symbol", "EURUSD"},
                         {"side", "sell"},
                         {"order_type", "limit"},
                         {"lots", 0.005},
                         {"price", 1.2},
                         {"status", "cancelled"},
                         {"swap_total", 0.0},
                         {"created_at", "2026-01-02T10:00:00Z"},
                         {"closed_at", "2026-01-02T12:00:00Z"}};
    // The later rows are copies with a few keys changed, so all three share order number ZD7 and
    // both times.
    Json closed = cancelled;
    closed["id"] = 8;
    closed["side"] = "buy";
    closed["lots"] = 0.1;
    closed["status"] = "closed";
    closed["open_price"] = 1.08;
    closed["close_price"] = 1.09;
    closed["profit"] = 100.0;
    Json unknownSide = closed;
    unknownSide["id"] = 9;
    unknownSide.erase("side");
    unknownSide["lots"] = 1.23456; // as many decimals as the service holds, none left out
    // The 8 moves UTC times on by eight hours, 10:00 to 18:00 and 12:00 to 20:00. "D1" comes back
    // in the ninth column of the rows.
    tab.showState(HistoryTabState{{cancelled, closed, unknownSide}, false, std::nullopt, 8, "D1"});
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    auto *list = tab.findChild<QListView *>();
    // historyCell() dereferences the list, so the test has to stop here if none was found.
    QVERIFY(list);
    saveShot(&tab, QStringLiteral("history_cancelled"));
    // The price of 1.2 the order was placed at must not pass for an opening price, so both price
    // columns read "-". The last column gives the status, where a closed order has its profit.
    const QStringList cancelledRow{"EURUSD", "Sell",        "0.005",       "-",
                                   "-",      "01-02 18:00", "01-02 20:00", "ZD7",
                                   "D1",     "+0.00",       "Cancelled"};
    const QStringList closedRow{"EURUSD",      "Buy", "0.10", "1.08000", "1.09000", "01-02 18:00",
                                "01-02 20:00", "ZD7", "D1",   "+0.00",   "+100.00"};
    // Both expected rows have eleven entries, one for each column checked, so one index serves
    // them both.
    for (int column = 0; column < cancelledRow.size(); ++column) {
        QCOMPARE(historyCell(list, 0, column), cancelledRow[column]);
        QCOMPARE(historyCell(list, 1, column), closedRow[column]);
    }
    // Without a side the row says so rather than guess one.
    QCOMPARE(historyCell(list, 2, 1), QStringLiteral("-"));
    QCOMPARE(historyCell(list, 2, 2), QStringLiteral("1.23456"));
}

void TstRecordsShown::figuresReadLeftToRightInArabic()
{
    const Shown arabic("ar");
    QVERIFY(qApp->isRightToLeft());
    TradeTab tab(arabic.t());
    tab.resize(1280, 200);
    Json map = order("1", "EURUSD", 0.1);
    map["profit"] = -13.8;
    TradeTabState state;
    // The two XAUUSD positions collapse into one group, so row 1 is the group's row and its lots
    // are 0.2 + 0.3 = 0.50.
    state.positions = {Position::fromApi(map), Position::fromApi(order("2", "XAUUSD", 0.2)),
                       Position::fromApi(order("3", "XAUUSD", 0.3))};
    tab.showState(state);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    saveShot(&tab, QStringLiteral("trade_arabic"));
    // In right-to-left text a leading minus can be carried to the other end, as 13.80-, which is
    // what this guards against.
    QCOMPARE(tradeCell(tab, 0, profitColumn), QStringLiteral("-13.80"));
    QCOMPARE(tradeCell(tab, 0, 1), QStringLiteral("01-02 18:00"));
    QCOMPARE(tradeCell(tab, 0, lotColumn), QStringLiteral("0.10"));
    // A word of the language keeps its own direction, and a group's expand mark stays where a
    // right-to-left reader starts, beside the control it opens, pointing the way the row reads.
    QCOMPARE(tradeCell(tab, 0, 3), arabic.language.t(QStringLiteral("buy")));
    // Spaces are removed so that the gap between symbol and mark does not matter. Since text is
    // read from the left, the mark coming last means that it stands on the right.
    QCOMPARE(tradeCell(tab, 1, 0).remove(QLatin1Char(' ')), QStringLiteral("XAUUSD◂"));
    QCOMPARE(tradeCell(tab, 1, lotColumn), QStringLiteral("0.50"));
}

void TstRecordsShown::summaryFiguresReadLeftToRightInArabic()
{
    const Shown arabic("ar");
    AccountSummaryBar bar(arabic.t());
    bar.resize(1280, 24);
    Json map = order("1", "EURUSD", 0.1);
    map["profit"] = -13.8;
    // The loss comes off the balance: 150 - 13.8 = 136.2, and over a margin of 100 that makes a
    // level of 136.2%. The balance itself stays at 150.00.
    bar.showSummary(AccountSummary::of(150, 100, {Position::fromApi(map)}));
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // A label is a cell of its own here, so its full rectangle is passed.
    const auto shown = [](QLabel *label) { return shownIn(label, label->rect()); };
    // Starting with the figure means that it stands at the left end of the label, with its minus
    // in front and anything else to its right.
    QVERIFY2(shown(bar.cell("floating_pnl")).startsWith(QLatin1String("-13.80")),
             qPrintable(shown(bar.cell("floating_pnl"))));
    QVERIFY2(shown(bar.cell("margin_level")).startsWith(QLatin1String("136.2%")),
             qPrintable(shown(bar.cell("margin_level"))));
    QVERIFY2(shown(bar.cell("balance")).startsWith(QLatin1String("150.00")),
             qPrintable(shown(bar.cell("balance"))));
}

void TstRecordsShown::journalFiguresReadLeftToRightInArabic()
{
    const Shown arabic("ar");
    JournalTab tab(arabic.t());
    tab.resize(900, 200);
    // Any translated word would do here; it puts right-to-left text next to the figures, which is
    // what could reorder them.
    const QString login = arabic.t()(QStringLiteral("funding_deposit"));
    // The word comes after a time, after a date and time, and first in the line, so the figures
    // are tried on either side of it.
    tab.showLines({QStringLiteral("[01:35:27] ") + login + QStringLiteral(": D-1001"),
                   QStringLiteral("[2026-12-18 09:21] ") + login + QStringLiteral(" +10000.00"),
                   login + QStringLiteral(" EURUSD 0.15 @1.16844 #ZD100005")});
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    saveShot(&tab, QStringLiteral("journal_arabic"));
    QListView *list = tab.list();
    const auto line = [list](int row) {
        return shownIn(list->viewport(), list->visualRect(list->model()->index(row, 0)));
    };
    // Each time, date, amount, account and order number reads as it was written, wherever the
    // words of the line put it.
    const QStringList wanted[] = {
        {QStringLiteral("[01:35:27]"), QStringLiteral("D-1001")},
        {QStringLiteral("[2026-12-18 09:21]"), QStringLiteral("+10000.00")},
        {QStringLiteral("EURUSD 0.15 @1.16844 #ZD100005")}};
    // shownIn() gives the characters in screen order, so finding a chunk whole proves that its
    // parts were neither reversed nor split by other words.
    for (int row = 0; row < 3; ++row)
        for (const QString &chunk : wanted[row])
            QVERIFY2(line(row).contains(chunk), qPrintable(line(row)));
    // The time stamp stands where a right-to-left reader starts.
    QVERIFY2(line(0).endsWith(QLatin1String("[01:35:27]")), qPrintable(line(0)));
}

// Supplies the application object that Shown reaches through qApp. The include after it brings in
// the meta-object code, which a Q_OBJECT class defined in a source file needs.
QTEST_MAIN(TstRecordsShown)
#include "tst_records_shown.moc"
