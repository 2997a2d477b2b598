// In Arabic the custom-painted lists and tables mirror as a whole: the first column stands at
// the right, no two cells run into each other, each header stands over its own column, and a
// click lands where the cell is shown.
#include "fake_shell.h"
#include "painted_texts.h"
#include "services/automation/trigger_engine.h"
#include "services/desktop/language_service.h"
#include "test_env.h"
#include "widgets/automation/conditional_orders_tab.h"
#include "widgets/market/market_watch.h"
#include "widgets/terminal/history_tab.h"
#include "widgets/terminal/records/terminal_look.h"
#include "widgets/terminal/records/terminal_records.h"
#include "widgets/terminal/trade_tab.h"
#include "zoln_desktop_app.h"

#include <QLayout>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

double centre(const PaintedText &run)
{
    return run.box.center().x();
}

// The texts painted in the band of `row` (a row or the header), sorted from the right, which is
// where a right-to-left reader starts. A text of mixed direction is painted in chunks that touch
// exactly: they count as one.
QList<PaintedText> fromTheRight(const QList<PaintedText> &texts, const QRect &row)
{
    QList<PaintedText> band = runsInBand(texts, row.top(), row.bottom());
    std::reverse(band.begin(), band.end());
    return band;
}

// The column header of a table (a plain widget type, so found by its class).
CellsHeader *headerOf(QWidget *table)
{
    for (QWidget *child : table->findChildren<QWidget *>())
        if (auto *header = dynamic_cast<CellsHeader *>(child))
            return header;
    return nullptr;
}

// The header's titles as painted: a title cut short counts by the part that is shown.
bool sameTitles(const QList<PaintedText> &painted, const CellsHeader *header)
{
    QStringList titles = header->titles();
    titles.removeAll(QString());
    if (titles.size() != painted.size())
        return false;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        QString shown = painted[i].text;
        shown.remove(QChar(0x2026)).remove(QChar(0x200D));
        if (!titles[i].startsWith(shown))
            return false;
    }
    return true;
}

QStringList textsOf(const QList<PaintedText> &runs)
{
    QStringList texts;
    for (const PaintedText &run : runs)
        texts << run.text;
    return texts;
}

// Neighbours that touch or overlap: two cells that read as one.
QStringList runTogether(const QList<PaintedText> &band)
{
    QStringList faults;
    for (qsizetype i = 0; i + 1 < band.size(); ++i)
        if (band[i + 1].box.right() + 2 > band[i].box.left())
            faults << QStringLiteral("\"%1\" runs into \"%2\"").arg(band[i + 1].text, band[i].text);
    return faults;
}

// Each title stands nearer to the cell of its own column than to any other cell.
QStringList headersOffTheirColumns(const QList<PaintedText> &titles,
                                   const QList<PaintedText> &cells)
{
    QStringList faults;
    for (qsizetype i = 0; i < titles.size() && i < cells.size(); ++i)
        for (qsizetype j = 0; j < cells.size(); ++j)
            if (j != i && qAbs(centre(titles[i]) - centre(cells[j])) <
                              qAbs(centre(titles[i]) - centre(cells[i])))
                faults << QStringLiteral("\"%1\" stands over \"%2\", not \"%3\"")
                              .arg(titles[i].text, cells[j].text, cells[i].text);
    return faults;
}

Json positionOrder()
{
    return Json{{"id", "o1"},
                {"order_number", "10001"},
                {"symbol", "EURUSD"},
                {"side", "buy"},
                {"lots", 0.1},
                {"open_price", 1.08},
                {"current_price", 1.09},
                {"stop_loss", 1.07},
                {"take_profit", 1.1},
                {"profit", 100.0},
                {"swap_total", 0.0},
                {"created_at", "2026-01-02T10:00:00"}};
}

} // namespace

class TestRightToLeft : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void quoteListMirrors();
    void tradeTableMirrors();
    void historyTableMirrors();
    void conditionalRowsMirror();

private:
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ZolnDesktopApp> _root;
};

void TestRightToLeft::initTestCase()
{
    _appData = std::make_unique<TempAppData>();
    _root = std::make_unique<ZolnDesktopApp>();
    _root->start();
    _root->language().setLocale(QStringLiteral("ar"));
    QCOMPARE(qApp->layoutDirection(), Qt::RightToLeft);
}

void TestRightToLeft::cleanupTestCase()
{
    _root.reset();
    _appData.reset();
}

void TestRightToLeft::quoteListMirrors()
{
    TradingServices services;
    services.products = []() -> QCoro::Task<Json> { co_return Json::array(); };
    services.marketPrices = []() -> QCoro::Task<std::optional<Json>> {
        co_return Json{{"EURUSD", {{"bid", 1.15805}, {"ask", 1.15815}}}};
    };
    MarketWatch view({}, {}, nullptr, services);
    view.resize(320, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCoro::waitFor(view.poller().poll());
    auto *header = view.findChild<QWidget *>(QStringLiteral("mwHeader"));
    auto *rows = view.findChild<QWidget *>(QStringLiteral("mwRows"));
    QVERIFY(header && rows);
    int position = -1;
    for (int i = 0; i < view.shownRows().size(); ++i)
        if (view.shownRows()[i].symbol == QLatin1String("EURUSD"))
            position = i;
    QVERIFY(position >= 0);

    const QList<PaintedText> row =
        fromTheRight(paintedTexts(rows), QRect(0, position * 24, rows->width(), 24));
    QCOMPARE(textsOf(row), QStringList({"☆", "EURUSD", "1.15805", "1.15815"}));
    QStringList faults = runTogether(row);
    const QList<PaintedText> titles = fromTheRight(paintedTexts(header), header->rect());
    QCOMPARE(textsOf(titles),
             QStringList({LanguageService::tt("symbol"), LanguageService::tt("bid"),
                          LanguageService::tt("ask")}));
    faults << runTogether(titles) << headersOffTheirColumns(titles, row.mid(1));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));

    // Clicks land where the star and the titles are shown.
    QTest::mouseClick(rows, Qt::LeftButton, {}, row[0].box.center().toPoint());
    QVERIFY(view.favorites().contains(QStringLiteral("EURUSD")));
    QTest::mouseClick(header, Qt::LeftButton, {}, titles[1].box.center().toPoint());
    QCOMPARE(view.settings().sortKey, QStringLiteral("bid"));
}

void TestRightToLeft::tradeTableMirrors()
{
    TradeTab tab([](const QString &key) { return LanguageService::tt(key); });
    tab.resize(1280, 200); // as wide as the main window
    TradeTabState state;
    state.positions = {Position::fromApi(positionOrder())};
    state.expandedSymbols = {QStringLiteral("EURUSD")};
    tab.showState(state);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    CellsHeader *header = headerOf(&tab);
    QVERIFY(header);
    QWidget *viewport = tab.list()->viewport();

    const QList<PaintedText> titles = fromTheRight(paintedTexts(header), header->rect());
    QVERIFY2(sameTitles(titles, header), qPrintable(textsOf(titles).join('|')));
    QCOMPARE(tab.model().rowCount(), 1); // a symbol's only position stands alone
    const QRect positionRow = tab.list()->visualRect(tab.model().index(0, 0));
    const QList<PaintedText> row = fromTheRight(paintedTexts(viewport), positionRow);
    QVERIFY2(row.size() >= 6, qPrintable(textsOf(row).join('|')));
    QCOMPARE(row.first().text, QStringLiteral("10001")); // the first column at the right
    QStringList faults = runTogether(titles);
    faults << runTogether(row);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));

    // A row's action is where it is drawn: the click there asks for it.
    QSignalSpy asked(&tab, &TradeTab::actionRequested);
    const QRect close = tab.actionRect(0, QStringLiteral("close"));
    QVERIFY(!close.isEmpty());
    QVERIFY(close.center().x() < viewport->width() / 2); // the actions lie at the left end
    QTest::mouseClick(viewport, Qt::LeftButton, {}, close.center());
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().first().toString(), QStringLiteral("close"));
}

void TestRightToLeft::historyTableMirrors()
{
    HistoryTab tab([](const QString &key) { return LanguageService::tt(key); });
    tab.resize(1100, 200);
    Json closed = positionOrder();
    closed["close_price"] = 1.09;
    closed["closed_at"] = "2026-01-02T12:00:00";
    tab.showState(HistoryTabState{{closed}, false, std::nullopt, 8, QStringLiteral("D1")});
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    CellsHeader *header = headerOf(&tab);
    auto *list = tab.findChild<QListView *>();
    QVERIFY(header && list);
    const QList<PaintedText> titles = fromTheRight(paintedTexts(header), header->rect());
    QVERIFY2(sameTitles(titles, header), qPrintable(textsOf(titles).join('|')));
    const QList<PaintedText> row =
        fromTheRight(paintedTexts(list->viewport()), list->visualRect(list->model()->index(0, 0)));
    QVERIFY2(row.size() >= 6, qPrintable(textsOf(row).join('|')));
    QCOMPARE(row.first().text, QStringLiteral("EURUSD")); // the first column at the right
    QStringList faults = runTogether(titles);
    faults << runTogether(row);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void TestRightToLeft::conditionalRowsMirror()
{
    QTemporaryDir dir;
    TriggerEngine engine(dir.filePath(QStringLiteral("conditional_orders.json")));
    engine.accountNumber = QStringLiteral("D-1001");
    ConditionalOrder order;
    order.id = QStringLiteral("co1");
    order.symbol = QStringLiteral("XAUUSD");
    order.target = 2000;
    order.lots = 0.05;
    order.status = TriggerStatus::armed;
    order.createdEpoch = 100;
    engine.upsert(order);
    FakeSession session;
    session.setSignedIn(1001, QStringLiteral("D-1001"));
    ConditionalOrdersTab tab(QStringLiteral("XAUUSD"), session, &engine);
    tab.resize(900, 300);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QTRY_VERIFY(tab.row(QStringLiteral("co1")));
    QWidget *row = tab.row(QStringLiteral("co1"));
    QTRY_VERIFY(row->isVisible());
    // Its chunks in the order they are laid out: from the right, none over another.
    QList<QRect> chunks;
    for (int i = 0; i < row->layout()->count(); ++i)
        if (QWidget *chunk = row->layout()->itemAt(i)->widget(); chunk && chunk->isVisible())
            chunks << chunk->geometry();
    QVERIFY(chunks.size() >= 3);
    for (qsizetype i = 0; i + 1 < chunks.size(); ++i)
        QVERIFY2(chunks[i + 1].right() < chunks[i].left(),
                 qPrintable(QStringLiteral("chunk %1 at %2..%3, chunk %4 at %5..%6")
                                .arg(i)
                                .arg(chunks[i].left())
                                .arg(chunks[i].right())
                                .arg(i + 1)
                                .arg(chunks[i + 1].left())
                                .arg(chunks[i + 1].right())));
}

QTEST_MAIN(TestRightToLeft)
#include "tst_right_to_left.moc"
