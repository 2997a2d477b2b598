// The chart's header and quote rows as shown: the change, prices and indicator labels of the
// bars, the period chips, the bid and ask, and a row too narrow for them, in either direction.
#include "chart_view_feed.h"
#include "shot_probes.h"
#include "widgets/chart/chart_canvas.h"
#include "widgets/chart/chart_rows.h"

#include "base/app_globals.h"
#include "painted_texts.h"
#include "services/desktop/language_service.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using namespace chart_view;

namespace {

// The sideways-scrolling row that holds `label`.
QScrollArea *rowOf(QWidget *label)
{
    // Starts at the label itself and climbs, so the nearest scroll area wins; a label outside any
    // row gives null, which the callers check before use.
    for (QWidget *w = label; w; w = w->parentWidget())
        if (auto *row = qobject_cast<QScrollArea *>(w))
            return row;
    return nullptr;
}

} // namespace

// The texts are first checked on ChartRows alone, then on the labels of a real area, and last at
// widths too small for them. Every test that shows a chart makes its own feed and area through
// make, while the language, the key and the clock are shared.
class TestChartHeader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rowsTexts_data();
    void rowsTexts();
    void infoBarAndQuoteRowShowTheBars();
    void narrowInfoBarScrollsSidewaysOnTheWheel();
    void headerFiguresStayWhole_data();
    void headerFiguresStayWhole();

private:
    // The feed comes in by reference and the clock goes out by address. Each test declares its
    // feed before the area, so the feed is destroyed after it.
    std::unique_ptr<ChartArea> make(Feed &feed)
    {
        return shownChart(feed, _key, *_language, &_now, std::chrono::hours(1));
    }

    // Filled by initTestCase before the first test; make dereferences it without a check.
    std::unique_ptr<LanguageService> _language;
    ChartAreaKey _key;
    // A member and not a local of make, so its address stays valid as long as the charts use it.
    qint64 _now = nowMs;
};

void TestChartHeader::initTestCase()
{
    _language = std::make_unique<LanguageService>();
}

void TestChartHeader::rowsTexts_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("rising");
    // The percentage is taken of the first price: -0.02 / 1.12 is -1.786 %, shown as -1.79.
    QTest::newRow("fall") << 1.12 << 1.1 << "-0.02000 (-1.79%)" << false;
    // 0.00043 / 1.08512 is 0.0396 %, shown as 0.04. The plus sign stands before the amount only.
    QTest::newRow("rise") << 1.08512 << 1.08555 << "+0.00043 (0.04%)" << true;
    // No change at all takes the plus sign and the rising flag.
    QTest::newRow("flat counts as rising") << 1.1 << 1.1 << "+0.00000 (0.00%)" << true;
}

void TestChartHeader::rowsTexts()
{
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(QString, change);
    QFETCH(bool, rising);
    // The first bar has one price throughout, so the base of the change is plain; in the second
    // only the close varies from row to row.
    const CandleList bars = {{first, first, first, first, 0, 1, false},
                             {1.08512, 1.0859, 1.0847, last, 0, 2, false}};
    const ChartRows::Change c = ChartRows::change(bars);
    QCOMPARE(ChartRows::changeText(c, 5), change);
    QCOMPARE(c.rising, rising);
    QCOMPARE(ChartRows::pricesText(bars.last(), 5),
             QStringLiteral("O:1.08512  H:1.08590  L:1.08470  C:") + QString::number(last, 'f', 5));
    // With zero for both bid and ask the quote is made from the last price: the bid equals it and
    // the ask lies two units of the fifth decimal above, 1.08555 and 1.08557.
    const ChartRows::Quote q = ChartRows::quote(0, 0, 1.08555, 5);
    QCOMPARE(ChartRows::price(q.bid, 5), QStringLiteral("1.08555"));
    QCOMPARE(ChartRows::price(q.ask, 5), QStringLiteral("1.08557"));
    QCOMPARE(ChartRows::price(q.spread(), 5), QStringLiteral("0.00002"));
    QCOMPARE(ChartRows::indicatorLabel({IndicatorDef("MA", 20), IndicatorDef("RSI", 14)}),
             QStringLiteral("MA(20)  RSI(14)"));
    // No indicators give an empty label.
    QCOMPARE(ChartRows::indicatorLabel({}), QString());
}

void TestChartHeader::infoBarAndQuoteRowShowTheBars()
{
    Feed feed;
    feed.firstClose = 1.12;
    feed.lastClose = 1.1;
    // A late answer keeps the area loading while the first checks below run.
    feed.delayMs = 300;
    auto area = make(feed);
    ChartAreaModel &model = area->model();
    // While loading the rows show the placeholder bars, and the painter gets none.
    QVERIFY(!model.tabLoaded());
    QVERIFY(ChartCanvas::paintInput(model, std::nullopt).candles.isEmpty());
    QVERIFY(!area->findChild<QLabel *>("chartInfoPrices")->text().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    // The global is flipped just around the change that refreshes the labels, and put back before
    // any comparison can leave the method and carry it into later tests.
    upIsRed = true;
    model.addIndicator(IndicatorDef(QStringLiteral("MA"), 20));
    upIsRed = false;
    QCOMPARE(area->findChild<QLabel *>("chartInfoSymbol")->text(), QStringLiteral("EURUSD"));
    QCOMPARE(area->findChild<QLabel *>("chartInfoIndicators")->text(), QStringLiteral("MA(20)"));
    auto *change = area->findChild<QLabel *>("chartInfoChange");
    QCOMPARE(change->text(), QStringLiteral("-0.02000 (-1.79%)"));
    QVERIFY(paintsIn(change, QColor(0xFF, 0x17, 0x44))); // red also when up is red
    const QString bid = _language->t(QStringLiteral("bid"));
    // The last close is 1.1, so the bid reads 1.10000 and the ask, two units higher, 1.10002.
    QCOMPARE(area->findChild<QToolButton *>("chartBid")->text(), bid + QStringLiteral(" 1.10000"));
    QVERIFY(
        area->findChild<QToolButton *>("chartAsk")->text().endsWith(QStringLiteral(" 1.10002")));
    QVERIFY(area->findChild<QLabel *>("chartSpread")->text().endsWith(QStringLiteral(" 0.00002")));

    // The click has to reach both the model and the period label at once; neither is waited for.
    QTest::mouseClick(area->findChild<QToolButton *>("chartPeriod_H1"), Qt::LeftButton);
    QCOMPARE(model.activePeriod(), QStringLiteral("H1"));
    QCOMPARE(area->findChild<QLabel *>("chartInfoPeriod")->text(), QStringLiteral("H1"));
}

void TestChartHeader::narrowInfoBarScrollsSidewaysOnTheWheel()
{
    Feed feed;
    auto area = make(feed);
    QTRY_VERIFY_WITH_TIMEOUT(area->model().tabLoaded(), 5000);
    area->resize(420, 600);
    auto *prices = area->findChild<QLabel *>("chartInfoPrices");
    QScrollArea *row = rowOf(prices);
    QVERIFY(row);
    QWidget *viewport = row->viewport();
    // The label's right edge in the viewport's coordinates. It moves left as the row scrolls, so
    // it is worked out anew at each call.
    const auto pricesRight = [&] {
        return prices->mapTo(viewport, QPoint(prices->width(), 0)).x();
    };
    // Tried repeatedly, as the layout follows the resize only once events are handled.
    QTRY_VERIFY(pricesRight() > viewport->width()); // cut off at first
    // The bound ends the loop when the wheel moves nothing, and the check behind it then fails
    // instead of the test hanging.
    for (int turn = 0; turn < 40 && pricesRight() > viewport->width(); ++turn) {
        // A plain vertical notch, with no modifier: the row has to turn it into sideways movement.
        QWheelEvent down = wheelEvent(viewport, QPoint(0, -120), Qt::NoModifier);
        QApplication::sendEvent(viewport, &down);
    }
    QVERIFY(pricesRight() <= viewport->width());
    // 100 notches of 120 in one event, more than the 40 at most turned before, so the row must
    // stop at its start and not run past it.
    QWheelEvent up = wheelEvent(viewport, QPoint(0, 12000), Qt::NoModifier);
    QApplication::sendEvent(viewport, &up);
    QCOMPARE(row->horizontalScrollBar()->value(), 0);
}

// `allPrices` tells whether the width leaves room for the full prices text. With oscillators three
// labels compete for the same space, and the prices are cut before the labels are.
void TestChartHeader::headerFiguresStayWhole_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("oscillators");
    QTest::addColumn<bool>("allPrices");
    // The direction travels through an int column and is cast back in the test.
    const int rtl = int(Qt::RightToLeft), ltr = int(Qt::LeftToRight);
    QTest::newRow("right to left, the chart beside both side panels")
        << rtl << 760 << false << false;
    QTest::newRow("left to right, the chart beside both side panels")
        << ltr << 760 << false << false;
    QTest::newRow("right to left, room for all") << rtl << 1200 << false << true;
    QTest::newRow("right to left, three oscillators, no room for their labels")
        << rtl << 760 << true << false;
    QTest::newRow("left to right, three oscillators, no room for their labels")
        << ltr << 730 << true << false;
    // Some labels missing means that the prices are already down to their first field.
    QTest::newRow("right to left, three oscillators, room for some labels")
        << rtl << 850 << true << false;
    // All labels fit here and the prices may show more than one field, but still not the whole
    // text.
    QTest::newRow("left to right, three oscillators, room for the labels and more")
        << ltr << 1000 << true << false;
}

void TestChartHeader::headerFiguresStayWhole()
{
    QFETCH(int, direction);
    QFETCH(int, width);
    QFETCH(bool, oscillators);
    QFETCH(bool, allPrices);
    Feed feed;
    feed.firstClose = 1.12;
    feed.lastClose = 1.1;
    auto area = make(feed);
    QTRY_VERIFY_WITH_TIMEOUT(area->model().tabLoaded(), 5000);
    // Added before the resize, so the row is fitted with the labels already in it.
    if (oscillators)
        for (const char *code : {"MACD", "RSI", "CCI"})
            area->model().addIndicator(IndicatorDef(QString::fromLatin1(code), 14));
    area->setLayoutDirection(Qt::LayoutDirection(direction));
    area->resize(width, 600);
    auto *change = area->findChild<QLabel *>("chartInfoChange");
    auto *prices = area->findChild<QLabel *>("chartInfoPrices");
    QScrollArea *row = rowOf(change);
    QVERIFY(row);
    QWidget *viewport = row->viewport();
    // The fitting depends on this width, so nothing is read until the viewport has it.
    QTRY_COMPARE(viewport->width(), width);
    // What each figure paints, read left to right as it stands, and where.
    const auto read = [&](QLabel *label) {
        // A label may paint its text in several runs, and in a right-to-left layout their order
        // need not be the order on the screen. Sorting by the left edge gives the text as the eye
        // reads it.
        QList<PaintedText> runs = paintedTexts(label);
        std::sort(runs.begin(), runs.end(), [](const PaintedText &a, const PaintedText &b) {
            return a.box.left() < b.box.left();
        });
        QString text;
        QRectF box;
        for (const PaintedText &run : runs) {
            text += run.text;
            // The box starts out null, which united ignores, so the result spans just the runs.
            box = box.united(run.box);
        }
        // Moved into viewport coordinates, so that it can be held against the visible area.
        return std::pair(text, box.translated(label->mapTo(viewport, QPoint(0, 0))));
    };
    // The change never gives way: it has to be in view entirely at every width of the table.
    QTRY_VERIFY(viewport->rect().contains(read(change).second.toRect()));
    QCOMPARE(read(change).first, QStringLiteral("-0.02000 (-1.79%)"));
    // The prices give way by whole fields, the first always shown.
    const QString all = ChartRows::pricesText(ChartRows::change(area->model().candles()).last, 5);
    const auto [shown, box] = read(prices);
    QVERIFY2(!shown.isEmpty() && all.startsWith(shown), qPrintable(shown));
    // Being a prefix isn't enough, as "O:1.1" is one of "O:1.12000" too. The last field shown must
    // equal a whole field of the full text, which a cut inside a number would not.
    QVERIFY2(all.split("  ").contains(shown.split("  ").last()), qPrintable(shown));
    QVERIFY(viewport->rect().contains(box.toRect()));
    QCOMPARE(shown == all, allPrices);
    // The indicator labels give way next, also by whole labels, all of them if need be.
    if (oscillators) {
        auto *labels = area->findChild<QLabel *>("chartInfoIndicators");
        const QString every = ChartRows::indicatorLabel(area->model().indicators());
        const auto [names, at] = read(labels);
        QVERIFY2(every.startsWith(names), qPrintable(names));
        // Labels are dropped only once the prices have nothing more to give, so a shortened label
        // list goes with the first price field alone.
        if (names != every)
            QCOMPARE(shown, all.section(QStringLiteral("  "), 0, 0));
        // With every label gone there is neither a last name nor a box to check.
        if (!names.isEmpty()) {
            QVERIFY2(every.split("  ").contains(names.split("  ").last()), qPrintable(names));
            QVERIFY(viewport->rect().contains(at.toRect()));
        }
    }
}

QTEST_MAIN(TestChartHeader)
#include "tst_chart_header.moc"
