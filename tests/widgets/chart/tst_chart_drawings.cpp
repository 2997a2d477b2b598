// Drawing objects on the chart canvas with real mouse events: each tool placed, grabbed and moved;
// the hit test's reach; the note prompt; objects kept per symbol and period; a kind the chart does
// not know kept and left unpainted; the highlight by identity; the painted geometry and texts.
#include "chart_rows.h"
#include "widgets/chart/chart_area.h"
#include "widgets/chart/chart_canvas.h"
#include "widgets/chart/painter/chart_drawing_painter.h"
#include "widgets/chart/painter/chart_drawings.h"

#include "json_compare.h"
#include "services/desktop/language_service.h"
#include "shot_probes.h"
#include "top_level.h"
#include "ui/modal_dialog.h"
#include "view_shot.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The one clock of these tests: the candles are built from it and the chart's timings return it,
// so data and chart agree on the present in each run.
constexpr qint64 nowMs = 1'800'000'000'000;

// The value rises evenly with the index, from 1.08 at index 0 to 1.08595 at index 119, so the data
// is the same in each run.
Json rows(int count)
{
    return m15Rows(nowMs, count, [](int i) { return 1.08 + 0.00005 * i; });
}

// Answers with the same 120 candles each time and reports no further page, so the history stays at
// this one page.
QCoro::Task<KlinePage> page()
{
    KlinePage answer;
    answer.candles = rows(120);
    answer.hasMore = false;
    co_return answer;
}

// A feed without a network. The page request ignores its arguments, so each symbol and period gets
// identical candles, and a quote request yields nothing. A tab switch thus changes which drawings
// are shown, not the data below them.
ChartFeed feed()
{
    ChartFeed f;
    f.klinePage = [](QString, std::optional<qint64>, QString, int) { return page(); };
    f.quote = [](QString) -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; };
    return f;
}

// The chart state store of a test: what it hands at start, and every state saved.
struct Store {
    std::optional<Json> stored;
    QList<Json> saves;
    // Both callbacks capture this, so the Store must outlive the chart that holds them. The tests
    // declare the Store first, which makes the chart go first.
    ChartAutoStore autoStore()
    {
        ChartAutoStore s;
        // A copy: QCoro moves from a named value it returns.
        s.load = [this]() -> QCoro::Task<std::optional<Json>> {
            co_return std::optional<Json>(stored);
        };
        // Saves are only recorded and never copied into stored, so a test that wants to reload a
        // saved state has to hand it over itself.
        s.save = [this](Json state) { saves.append(std::move(state)); };
        return s;
    }
};

// Builds the move by hand because a drag needs the held button in the event's buttons state, while
// its own button is NoButton, as for any move. sendEvent delivers it before returning, so the
// event can live on the stack.
void sendMove(QWidget *canvas, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
}

// Press at `from`, drag with the button held to `to`, release there.
void drag(QWidget *canvas, QPoint from, QPoint to)
{
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    // A drag gets an intermediate position, as from a real pointer. The sum is made a QPointF
    // before it is halved, which keeps half pixels: (10, 20) to (30, 45) passes through (20,
    // 32.5).
    sendMove(canvas, QPointF(from + to) / 2, Qt::LeftButton);
    sendMove(canvas, to, Qt::LeftButton);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
}

// A missing point becomes (-1, -1), a place no test draws at, so the comparison fails with
// readable values instead of reading an empty optional.
QPointF pointOf(const Json &record, const char *key)
{
    return DrawObjects::point(record, key).value_or(QPointF(-1, -1));
}

// Writes the record key by key instead of going through DrawObjects::placed, so it can also
// describe a type outside the known kinds, and it has an end only when one is given.
Json record(const char *type, QPointF start, std::optional<QPointF> end = std::nullopt)
{
    Json r{{"type", type}, {"start", DrawObjects::pointJson(start)}};
    if (end)
        r["end"] = DrawObjects::pointJson(*end);
    r["symbol"] = "EURUSD";
    r["period"] = "M15";
    return r;
}

// Paints one record through the painter's static entry, with no candles or other objects around
// it. The context keeps a pointer to input, which therefore has to live until the call returns.
QImage paintAlone(const Json &object, const ChartPaintInput &input, bool preview = false)
{
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    // On a transparent ground, a pixel with alpha above zero can only come from the object.
    // paintedPixels and the alpha checks rely on this.
    image.fill(Qt::transparent);
    QPainter p(&image);
    ChartObjectContext context;
    context.scale = {1.0, 0.1, 280};
    context.input = &input;
    context.isPreview = preview;
    ChartDrawingPainter::paintObject(p, object, context);
    return image;
}

int paintedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

// A frame painted as the canvas paints it.
QImage frameOf(const ChartPaintInput &input, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The ground is filled first: a fresh QImage holds undefined pixels, and these frames are
    // compared pixel by pixel with the canvas.
    image.fill(input.background);
    ChartPainter painter;
    // Drawing objects reach the frame through this hook, so a frame that is to match the canvas
    // needs it set before paint.
    painter.setObjectHook(&ChartDrawingPainter::paintObject);
    QPainter p(&image);
    painter.paint(p, size, input);
    return image;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds each test from the slot
// of the same name ending in _data. The tests share only the language service and the key; stores
// and charts are local to each test, so no drawing passes from one to the next.
class TestChartDrawings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void eachToolIsPlacedWithTheMouse_data();
    void eachToolIsPlacedWithTheMouse();
    void eachKindIsGrabbedAndMoved_data();
    void eachKindIsGrabbedAndMoved();
    void hitTestReach_data();
    void hitTestReach();
    void notePrompt_data();
    void notePrompt();
    void objectsBelongToTheirSymbolAndPeriod();
    void unknownKindIsKeptAndPaintsNothing();
    void highlightGoesByIdentityForTwoSeconds();
    void recordsAreStoredWithoutTheirIdentity();
    void drawingsComeBackOnTheirTabAfterARestart();
    void geometryAndTexts();
    void eachKindPaints_data();
    void eachKindPaints();
    void chartWithEveryKindScreenshot();

private:
    std::unique_ptr<ChartArea> make(Store &store);

    // Charts receive this by reference, so it has to outlive them; they are locals of the tests
    // and it is a member.
    std::unique_ptr<LanguageService> _language;
    ChartAreaKey _key;
};

// Runs once before the first test. make() dereferences the service, so no chart can be built
// before this.
void TestChartDrawings::initTestCase()
{
    _language = std::make_unique<LanguageService>();
}

// Builds and shows a chart on the given store. The caller must keep the store alive longer than
// the returned chart, which still saves its state when it is destroyed.
std::unique_ptr<ChartArea> TestChartDrawings::make(Store &store)
{
    ChartTimings timings;
    // An hour is far longer than a test runs, so neither the quote poll nor the refetch fires
    // between two checks.
    timings.quotePoll = 1h;
    timings.nowMs = [] { return nowMs; };
    timings.refetchDelay = 1h;
    auto area = std::make_unique<ChartArea>(_key, *_language, nullptr, feed(), store.autoStore(),
                                            std::move(timings));
    // The tests click at fixed pixels, as far out as (900, 400), so the window needs a fixed size
    // that holds them all.
    area->resize(1000, 600);
    area->show();
    return area;
}

void TestChartDrawings::eachToolIsPlacedWithTheMouse_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("hasEnd");
    // The rows come from the list of kinds, so a new kind is tested without a new row. Every tool
    // of this table except text is expected to store an end, the level, vertical and arrow tools
    // included.
    for (const QString &tool : DrawObjects::kinds())
        if (tool != QLatin1String("note")) // placed through its prompt, below
            QTest::newRow(qPrintable(tool)) << tool << (tool != QLatin1String("text"));
}

void TestChartDrawings::eachToolIsPlacedWithTheMouse()
{
    QFETCH(QString, tool);
    QFETCH(bool, hasEnd);
    Store store;
    auto area = make(store);
    ChartAreaModel &model = area->model();
    // Input waits for the tab to load; before that the stored state may not have been applied yet.
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    model.setDrawTool(tool);
    QCOMPARE(area->canvas()->cursor().shape(), Qt::PointingHandCursor);
    // Counted after loading and after choosing the tool, so the check below measures only what the
    // press, move and release save.
    const int savesBefore = int(store.saves.size());
    QWidget *canvas = area->canvas();
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(200, 150));
    sendMove(canvas, QPointF(400, 250), Qt::LeftButton);
    // While the button is held the preview follows the pointer.
    QCOMPARE(ChartCanvas::paintInput(model, std::nullopt).drawEnd, QPointF(400, 250));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(400, 250));

    QCOMPARE(model.drawObjects().size(), std::size_t(1));
    const Json &placed = model.drawObjects()[0];
    QCOMPARE(DrawObjects::type(placed), tool);
    QCOMPARE(pointOf(placed, "start"), QPointF(200, 150));
    QCOMPARE(placed.contains("end"), hasEnd);
    if (hasEnd)
        QCOMPARE(pointOf(placed, "end"), QPointF(400, 250));
    // The symbol and period come from the active tab, not from the pointer; a fresh chart starts
    // on EURUSD M15.
    QCOMPARE(placed["symbol"], Json("EURUSD"));
    QCOMPARE(placed["period"], Json("M15"));
    if (tool == QLatin1String("text"))
        QCOMPARE(placed["text"], Json("Text"));
    QCOMPARE(placed.contains("channelOffset"), tool == QLatin1String("channel"));
    // A tool serves for one object: after the release it falls back to none, the points in
    // progress are cleared and the cursor returns to the arrow. The next object needs setDrawTool
    // again.
    QCOMPARE(model.drawTool(), QStringLiteral("none"));
    QVERIFY(!model.drawStart() && !model.drawEnd());
    QCOMPARE(area->canvas()->cursor().shape(), Qt::ArrowCursor);
    // The whole gesture makes exactly one save; the move while the button is held makes none.
    QCOMPARE(int(store.saves.size()), savesBefore + 1);

    // A click without moving places an object whose points coincide.
    model.setDrawTool(tool);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(600, 300));
    QCOMPARE(model.drawObjects().size(), std::size_t(2));
    QCOMPARE(pointOf(model.drawObjects()[1], "start"), QPointF(600, 300));
    if (hasEnd)
        QCOMPARE(pointOf(model.drawObjects()[1], "end"), QPointF(600, 300));
}

void TestChartDrawings::eachKindIsGrabbedAndMoved_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QPoint>("grab");
    QTest::addColumn<QString>("handle");
    // Placed from (200, 150) to (400, 250) (one-point kinds keep only the start).
    for (const QString &tool : DrawObjects::kinds()) {
        // Each grab lies a little off its target but within the 10 pixel reach: y 158 is 8 below
        // the level at 150, x 192 is 8 left of the line at 200, and (206, 156) and (394, 244) are
        // about 8.5 from the start and the end.
        if (tool == QLatin1String("hline"))
            QTest::newRow("hline, anywhere on its level") << tool << QPoint(700, 158) << "start";
        else if (tool == QLatin1String("vline"))
            QTest::newRow("vline, anywhere along it") << tool << QPoint(192, 420) << "start";
        else if (tool == QLatin1String("text") || tool == QLatin1String("note") ||
                 tool.startsWith(QLatin1String("arrow")))
            QTest::newRow(qPrintable(tool)) << tool << QPoint(206, 156) << "start";
        else
            QTest::newRow(qPrintable(tool + QStringLiteral(", by its end")))
                << tool << QPoint(394, 244) << "end";
    }
}

void TestChartDrawings::eachKindIsGrabbedAndMoved()
{
    QFETCH(QString, tool);
    QFETCH(QPoint, grab);
    QFETCH(QString, handle);
    // The object is loaded from the store instead of drawn, so this test depends on loading and
    // grabbing but not on placing.
    Json state{{"drawObjects",
                Json::array(
                    {tool == QLatin1String("note")
                         ? DrawObjects::noteRecord({200, 150}, QStringLiteral("n"),
                                                   QStringLiteral("EURUSD"), QStringLiteral("M15"))
                         : DrawObjects::placed(tool, {200, 150}, {400, 250},
                                               QStringLiteral("EURUSD"), QStringLiteral("M15"))})}};
    Store store;
    store.stored = state;
    auto area = make(store);
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    // The list is awaited separately, since loaded tab data does not by itself prove that the
    // stored drawings have arrived.
    QTRY_COMPARE(model.drawObjects().size(), std::size_t(1));
    // A copy, because the drag changes the record in the model and the old points are needed
    // afterwards.
    const Json before = model.drawObjects()[0];
    const int savesBefore = int(store.saves.size());

    drag(area->canvas(), grab, QPoint(500, 320));
    const Json &after = model.drawObjects()[0];
    // The grabbed point lands exactly on the release position; the few pixels between pointer and
    // point at the press are not kept. For hline, a grab at (700, 158) still ends with its start
    // at (500, 320).
    QCOMPARE(pointOf(after, qPrintable(handle)), QPointF(500, 320));
    const char *other = handle == QLatin1String("start") ? "end" : "start";
    // Not each kind has a second point, so its presence is compared first and its value only where
    // it exists.
    QCOMPARE(after.contains(other), before.contains(other));
    if (before.contains(other))
        QCOMPARE(after[other], before[other]); // only the grabbed point moves
    QCOMPARE(model.barOffset(), 0);            // a grab is not a pan
    QCOMPARE(int(store.saves.size()), savesBefore + 1);
}

void TestChartDrawings::hitTestReach_data()
{
    QTest::addColumn<Json>("list");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("handle");
    const Json hline = record("hline", {100, 200});
    const Json trend = record("trendline", {100, 100}, QPointF(500, 300));
    // Both variants are copies of the trend line with one key changed, so a miss at its exact
    // start can only be due to that key.
    Json hidden = trend;
    hidden["visible"] = false;
    Json otherTab = trend;
    otherTab["period"] = "H1";
    // The reach includes its limit: 200 - 190 = 10 is a hit, while 200 - 189.5 = 10.5 in the next
    // row misses. The x of 900 is far from the start's 100, as only the height counts for a level.
    QTest::newRow("10 px above a level")
        << Json::array({hline}) << QPointF(900, 190) << 0 << "start";
    QTest::newRow("10.5 px above a level")
        << Json::array({hline}) << QPointF(900, 189.5) << -1 << "";
    QTest::newRow("vline by its x")
        << Json::array({record("vline", {300, 50})}) << QPointF(309, 500) << 0 << "start";
    // The offset of 6 across and 8 down is a distance of exactly 10, which still hits.
    QTest::newRow("trend line start") << Json::array({trend}) << QPointF(106, 108) << 0 << "start";
    QTest::newRow("trend line end") << Json::array({trend}) << QPointF(500, 290) << 0 << "end";
    // (300, 200) lies exactly on the line, yet nothing is hit: a trend line is grabbed by its two
    // points, not along its length.
    QTest::newRow("middle of a trend line")
        << Json::array({trend}) << QPointF(300, 200) << -1 << "";
    // Both starts are equally far from the pointer, about 1.4 pixels, so distance cannot decide
    // and the later entry in the list wins.
    QTest::newRow("newest of two overlapping")
        << Json::array({trend, record("rectangle", {102, 102}, QPointF(50, 50))})
        << QPointF(101, 101) << 1 << "start";
    QTest::newRow("hidden object") << Json::array({hidden}) << QPointF(100, 100) << -1 << "";
    QTest::newRow("object of another period")
        << Json::array({otherTab}) << QPointF(100, 100) << -1 << "";
    // A type the chart cannot paint still has its start tested like that of other records.
    QTest::newRow("unknown kind by its points")
        << Json::array({record("spiral", {40, 40})}) << QPointF(42, 42) << 0 << "start";
}

void TestChartDrawings::hitTestReach()
{
    QFETCH(Json, list);
    QFETCH(QPointF, at);
    QFETCH(int, index);
    QFETCH(QString, handle);
    const auto hit =
        DrawObjects::hitTest(list, at, QStringLiteral("EURUSD"), QStringLiteral("M15"));
    // An index of -1 in the table means that no hit is expected; the handle column is then not
    // looked at.
    QCOMPARE(hit.has_value(), index >= 0);
    if (hit)
        QCOMPARE(*hit, (DrawObjects::Hit{index, handle}));
}

void TestChartDrawings::notePrompt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("stored"); // empty: nothing placed
    QTest::newRow("ok keeps the trimmed text") << "  buy zone  "
                                               << "ok"
                                               << "buy zone";
    QTest::newRow("enter confirms") << "tp"
                                    << "enter"
                                    << "tp";
    QTest::newRow("only blanks add nothing") << "   "
                                             << "ok"
                                             << "";
    QTest::newRow("cancel") << "tp"
                            << "cancel"
                            << "";
    QTest::newRow("click beside it") << "tp"
                                     << "outside"
                                     << "";
}

void TestChartDrawings::notePrompt()
{
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(QString, stored);
    Store store;
    auto area = make(store);
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    model.setDrawTool(QStringLiteral("note"));
    const int savesBefore = int(store.saves.size());
    // The drag shows that a note takes the press position and drops the release: the checks below
    // want (300, 120) and no end.
    drag(area->canvas(), QPoint(300, 120), QPoint(320, 140));
    ModalDialog *prompt = nullptr;
    // The prompt may appear only once the event loop runs, so it is polled for; the inner
    // parentheses hold the assignment whose result is tested.
    QTRY_VERIFY((prompt = shownTopLevel<ModalDialog>(QStringLiteral("notePromptDialog"))));
    QVERIFY(model.drawStart()); // the drawing stays in progress while the prompt is open
    auto *field = prompt->findChild<QLineEdit *>(QStringLiteral("noteText"));
    // The field has to take the focus by itself, so that a user can type without clicking into it
    // first.
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, typed);
    // The last branch clicks at (-20, -20) in the dialog's own coordinates, which is above and to
    // the left of its corner and so outside it.
    if (how == "ok")
        QTest::mouseClick(prompt->findChild<QPushButton *>(QStringLiteral("noteOk")),
                          Qt::LeftButton);
    else if (how == "enter")
        QTest::keyClick(field, Qt::Key_Return);
    else if (how == "cancel")
        QTest::mouseClick(prompt->findChild<QPushButton *>(QStringLiteral("noteCancel")),
                          Qt::LeftButton);
    else
        QTest::mouseClick(prompt, Qt::LeftButton, {}, QPoint(-20, -20));
    // Each way of closing ends the drawing in progress, cancelling included; otherwise the next
    // press would meet a leftover start.
    QTRY_VERIFY(!model.drawStart());
    QCOMPARE(model.drawTool(), QStringLiteral("none"));
    QCOMPARE(model.drawObjects().size(), std::size_t(stored.isEmpty() ? 0 : 1));
    // A rejected note changes nothing, so it must not cause a save either.
    QCOMPARE(int(store.saves.size()), savesBefore + (stored.isEmpty() ? 0 : 1));
    if (stored.isEmpty())
        return;
    const Json &note = model.drawObjects()[0];
    QCOMPARE(note["type"], Json("note"));
    QCOMPARE(note["text"], Json(stored.toStdString()));
    QCOMPARE(pointOf(note, "start"), QPointF(300, 120));
    QVERIFY(!note.contains("end"));
}

void TestChartDrawings::objectsBelongToTheirSymbolAndPeriod()
{
    Store store;
    auto area = make(store);
    ChartAreaModel &model = area->model();
    QWidget *canvas = area->canvas();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    model.setDrawTool(QStringLiteral("trendline"));
    drag(canvas, QPoint(200, 150), QPoint(400, 250));
    QCOMPARE(ChartCanvas::paintInput(model, std::nullopt).drawObjects.size(), std::size_t(1));

    // A failed check inside this lambda leaves only the lambda; the failure is recorded, but the
    // test goes on with its next step.
    const auto showsNothingAndGrabsNothing = [&] {
        QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
        QVERIFY(ChartCanvas::paintInput(model, std::nullopt).drawObjects.empty());
        const Json before = model.drawObjects();
        drag(canvas, QPoint(200, 150), QPoint(260, 300)); // on its start: a pan here
        // The full lists are compared, so a grab that moved the invisible object would show up
        // although nothing is painted.
        QCOMPARE(model.drawObjects(), before);
        QVERIFY(!model._hitTestDrawObject(QPointF(200, 150)));
    };
    // First the symbol stays and only the period differs, then the period is M15 again and only
    // the symbol differs. An object must match in both to be shown or grabbed.
    model.switchPeriod(QStringLiteral("H1"));
    showsNothingAndGrabsNothing();
    model.switchSymbol(QStringLiteral("GBPUSD"));
    model.switchPeriod(QStringLiteral("M15"));
    showsNothingAndGrabsNothing();
    QCOMPARE(model.drawObjects().size(), std::size_t(1)); // kept in the chart's list

    model.openSymbol(QStringLiteral("EURUSD")); // the first tab, still on M15
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    QCOMPARE(model.activePeriod(), QStringLiteral("M15"));
    // The pans before moved the window, never the object: it stays at its pixels.
    QCOMPARE(pointOf(ChartCanvas::paintInput(model, std::nullopt).drawObjects[0], "start"),
             QPointF(200, 150));
}

void TestChartDrawings::unknownKindIsKeptAndPaintsNothing()
{
    Json spiral = record("spiral", {120, 80}, QPointF(300, 200));
    // A key the chart has no use for, to show that the record is kept whole and not rebuilt from
    // known fields.
    spiral["turns"] = 3;
    Store store;
    store.stored = Json{{"drawObjects", Json::array({spiral})}};
    auto area = make(store);
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    QTRY_COMPARE(model.drawObjects().size(), std::size_t(1));
    QCOMPARE(model.exportWorkspaceState()["drawObjects"], Json::array({spiral}));

    const ChartPaintInput input = ChartCanvas::paintInput(model, std::nullopt);
    // The record does pass the filter by symbol and period, so it is the painter that draws
    // nothing for it.
    QCOMPARE(input.drawObjects.size(), std::size_t(1));
    QCOMPARE(paintedPixels(paintAlone(input.drawObjects[0], input)), 0);
    QCOMPARE(paintedPixels(paintAlone(Json{{"type", "trendline"}}, input)), 0); // no points
    // The whole canvas looks as it does without it.
    ChartPainter painter;
    painter.setObjectHook(&ChartDrawingPainter::paintObject);
    QImage with(800, 400, QImage::Format_ARGB32_Premultiplied);
    QImage without = with;
    // Both images are filled before painting, because their pixels start undefined and the
    // comparison covers every one of them.
    with.fill(Qt::black);
    without.fill(Qt::black);
    {
        // The block ends the QPainter, so the image is finished before it is compared.
        QPainter p(&with);
        painter.paint(p, with.size(), input);
    }
    // The second input differs from the first in its object list alone, so any differing pixel
    // would come from the unknown record.
    ChartPaintInput empty = input;
    empty.drawObjects = Json::array();
    {
        QPainter p(&without);
        painter.paint(p, without.size(), empty);
    }
    QCOMPARE(with, without);
}

void TestChartDrawings::highlightGoesByIdentityForTwoSeconds()
{
    Store store;
    auto area = make(store);
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    QWidget *canvas = area->canvas();
    // Two lines with the same contents, one over the other.
    for (int k = 0; k < 2; ++k) {
        // The tool is chosen anew in each round because placing resets it. The second press falls
        // on the first line's start, yet it draws a new line: a chosen tool goes before a grab.
        model.setDrawTool(QStringLiteral("trendline"));
        drag(canvas, QPoint(100, 60), QPoint(500, 60));
    }
    QEvent leave(QEvent::Leave); // no crosshair over the line
    QApplication::sendEvent(canvas, &leave);
    const Json first = model.drawObjects()[0];
    const Json second = model.drawObjects()[1];
    // The two records have equal points, kind and tab; only their identity tells them apart, which
    // the rest of the test builds on.
    QVERIFY(!DrawObjects::sameObject(first, second));

    // (300, 60) is the middle of both lines. Each call grabs the canvas afresh, so it shows the
    // highlight as it is at that moment.
    const auto pixel = [&] { return canvas->grab().toImage().pixelColor(300, 60); };
    QVERIFY(pixel() != QColor(Qt::white));
    // The second line is painted on top, so its highlight is visible on the canvas directly.
    model._highlightDrawObject(second);
    QVERIFY(DrawObjects::sameObject(*model.highlightedObject(), second));
    QCOMPARE(pixel(), QColor(Qt::white));
    // Another highlight moves it at once. Its twin, painted later, covers it: had the twin been
    // recognised by its equal contents, it would be white too.
    model._highlightDrawObject(first);
    QVERIFY(DrawObjects::sameObject(*model.highlightedObject(), first));
    QVERIFY(pixel() != QColor(Qt::white));
    // The input carries the highlight along. Painting each record alone takes away the covering,
    // so the line hidden below its twin can be checked too.
    const ChartPaintInput input = ChartCanvas::paintInput(model, std::nullopt);
    QCOMPARE(paintAlone(first, input).pixelColor(300, 60), QColor(Qt::white));
    // White has equal blue and green and would fail this, whereas the default colour has a blue of
    // 238 against a green of 104.
    const QColor twin = paintAlone(second, input).pixelColor(300, 60);
    QVERIFY(twin.alpha() > 0 && twin.blue() > twin.green()); // in its own colour
    // The highlight ends by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!model.highlightedObject(), 6000);
}

void TestChartDrawings::recordsAreStoredWithoutTheirIdentity()
{
    Store store;
    auto area = make(store);
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    model.setDrawTool(QStringLiteral("channel"));
    drag(area->canvas(), QPoint(10, 20), QPoint(30, 45));
    // In memory the record has a positive id; the comparisons below cover the whole record, so an
    // id left in the saved or exported state would fail them.
    QVERIFY(DrawObjects::idOf(model.drawObjects()[0]) > 0);
    const Json expected = Json::array({Json{{"type", "channel"},
                                            {"start", {{"x", 10.0}, {"y", 20.0}}},
                                            {"end", {{"x", 30.0}, {"y", 45.0}}},
                                            {"symbol", "EURUSD"},
                                            {"period", "M15"},
                                            {"channelOffset", 40.0}}});
    QCOMPARE(store.saves.last()["drawObjects"], expected);
    QCOMPARE(model.exportWorkspaceState()["drawObjects"], expected);
}

void TestChartDrawings::drawingsComeBackOnTheirTabAfterARestart()
{
    Store store;
    Json saved;
    {
        auto area = make(store);
        ChartAreaModel &model = area->model();
        QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
        model.setDrawTool(QStringLiteral("rectangle"));
        drag(area->canvas(), QPoint(50, 60), QPoint(150, 120));
        model._switchTab(1); // GBPUSD H1
        QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
        model.setDrawTool(QStringLiteral("hline"));
        // Start and end of the drag coincide, which is enough for a level.
        drag(area->canvas(), QPoint(70, 90), QPoint(70, 90));
        // The first tab is active again before the chart closes; the restarted one is checked on
        // that tab first.
        model._switchTab(0);
        saved = model.drawObjects();
    } // disposed: the last state is saved
    Store restarted;
    // The last save is the one made on destruction. A second store receives it, so the new chart's
    // saves do not mix with the old ones.
    restarted.stored = store.saves.last();
    auto area = make(restarted);
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    // The kept list still has the ids of the first run, which are not stored, so it is brought
    // into its file form before comparing.
    QTRY_COMPARE(model.drawObjects(), DrawObjects::forFile(saved));
    // Evaluated at each call, because the visible objects change with the active tab.
    const auto shown = [&] { return ChartCanvas::paintInput(model, std::nullopt).drawObjects; };
    QCOMPARE(shown().size(), std::size_t(1));
    QCOMPARE(shown()[0]["type"], Json("rectangle"));
    QVERIFY(model._hitTestDrawObject(QPointF(150, 120))); // and it can be grabbed again
    model._switchTab(1);
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    QCOMPARE(shown().size(), std::size_t(1));
    QCOMPARE(shown()[0]["type"], Json("hline"));
}

void TestChartDrawings::geometryAndTexts()
{
    // A measure whose end lies below its start: the falling difference, with its own minus.
    QCOMPARE(DrawObjects::measureLabel(1.08675, 1.08555, 5), QStringLiteral("-0.00120 (-0.11%)"));
    // The percentage is relative to the start: 0.5 of 1.0 is 50%. A rise gets an explicit plus
    // sign.
    QCOMPARE(DrawObjects::measureLabel(1.0, 1.5, 5), QStringLiteral("+0.50000 (+50.00%)"));
    // With a start of zero there is nothing to divide by, and the percentage is given as zero. The
    // digits argument applies to the difference only; the percentage has two decimals in all three
    // cases.
    QCOMPARE(DrawObjects::measureLabel(0.0, 2.0, 2), QStringLiteral("+2.00 (+0.00%)"));

    // The first argument is the tip and the second the direction, with y growing downwards. The
    // shaft starts 24 pixels behind the tip, 100 - 24 = 76, and the barbs start 18 behind and 4.2
    // to either side.
    const auto down = DrawObjects::arrowLines({100, 100}, {0, 1});
    QCOMPARE(down.shaft, QLineF(100, 76, 100, 100)); // pointing down: the shaft above the tip
    QCOMPARE(down.barb1.p1(), QPointF(95.8, 82));
    QCOMPARE(down.barb2.p1(), QPointF(104.2, 82));
    QCOMPARE(down.barb1.p2(), QPointF(100, 100));
    QCOMPARE(DrawObjects::arrowLines({100, 100}, {0, -1}).shaft.p1(), QPointF(100, 124));

    // The levels count from the second height back to the first: 0% is at 200, 100% at 100, and
    // 23.6% at 200 - 0.236 * 100 = 176.4.
    const auto levels = DrawObjects::fibonacciLevels(100, 200);
    const double ys[] = {200, 176.4, 161.8, 138.2, 100};
    const char *labels[] = {"0.0%", "23.6%", "38.2%", "61.8%", "100.0%"};
    for (int k = 0; k < 5; ++k) {
        // The heights are computed in floating point, so they are compared with a relative
        // tolerance; none of them is zero, where such a comparison would not work.
        QVERIFY(qFuzzyCompare(levels[k].y, ys[k]));
        QCOMPARE(levels[k].label, QString::fromLatin1(labels[k]));
    }
    // Defaults of a bare record.
    const Json bare{{"type", "trendline"}, {"color", "red"}, {"visible", "no"}};
    // The name "red" is not accepted as a colour here, so the default applies just as it does for
    // the missing width and offset.
    QCOMPARE(DrawObjects::colour(bare), QColor::fromRgba(0xFF7B68EE));
    QCOMPARE(DrawObjects::width(bare), 1.5);
    QCOMPARE(DrawObjects::channelOffset(bare), 40.0);
    // Only the boolean false hides an object; the text "no" leaves it visible.
    QVERIFY(DrawObjects::visible(bare));
}

void TestChartDrawings::eachKindPaints_data()
{
    QTest::addColumn<Json>("object");
    QTest::addColumn<QPoint>("inked"); // a pixel the kind covers
    for (const QString &kind : DrawObjects::kinds()) {
        Json object = kind == QLatin1String("note")
                          ? DrawObjects::noteRecord({60, 60}, QStringLiteral("hi"),
                                                    QStringLiteral("EURUSD"), QStringLiteral("M15"))
                          : DrawObjects::placed(kind, {60, 60}, {200, 160},
                                                QStringLiteral("EURUSD"), QStringLiteral("M15"));
        // A wider stroke than the default, so the probed pixel is covered even when the line
        // passes slightly beside its centre.
        object["width"] = 3.0;
        QPoint inked(130, 110); // the middle of the trend line
        // Some probes show more than ink: x 301 lies beyond the end at 200, so a level and the
        // fibonacci lines must run on past it, and y 1 does the same for the vertical. The channel
        // is probed on its second line, 110 + 40 = 150 at the middle.
        if (kind == QLatin1String("hline"))
            inked = QPoint(301, 60);
        else if (kind == QLatin1String("vline"))
            inked = QPoint(60, 1);
        else if (kind == QLatin1String("fibonacci"))
            inked = QPoint(301, 160);
        else if (kind == QLatin1String("rectangle") || kind == QLatin1String("measure"))
            inked = QPoint(130, 60);
        else if (kind == QLatin1String("text") || kind == QLatin1String("note"))
            inked = QPoint(61, 61);
        else if (kind == QLatin1String("channel"))
            inked = QPoint(130, 150);
        else if (kind == QLatin1String("arrow_up"))
            inked = QPoint(60, 75); // the shaft below the point, the head pointing up at it
        else if (kind == QLatin1String("arrow_down"))
            inked = QPoint(60, 45);
        else if (kind == QLatin1String("ellipse"))
            inked = QPoint(130, 60);
        else if (kind == QLatin1String("triangle"))
            inked = QPoint(130, 60);
        QTest::newRow(qPrintable(kind)) << object << inked;
    }
}

void TestChartDrawings::eachKindPaints()
{
    QFETCH(Json, object);
    QFETCH(QPoint, inked);
    // A default input is enough, since these kinds leave their marks without any candles.
    ChartPaintInput input;
    const QImage image = paintAlone(object, input);
    QVERIFY2(qAlpha(image.pixel(inked)) > 0, "the kind leaves its mark where it is drawn");
    // The probe is mirrored at the point's height of 60: 75 for arrow_up becomes 120 - 75 = 45,
    // which must be empty. An arrow drawn the wrong way round would fail here.
    if (DrawObjects::type(object).startsWith(QLatin1String("arrow"))) {
        // Nothing on the other side of the point.
        const QPoint mirrored(inked.x(), 2 * 60 - inked.y());
        QCOMPARE(qAlpha(image.pixel(mirrored)), 0);
    }
    Json hidden = object;
    hidden["visible"] = false;
    // Hidden objects are left out by the painter's layer, not here: the record paints alike.
    QCOMPARE(paintAlone(hidden, input), image);
    // The preview is drawn at alpha 150.
    const QImage preview = paintAlone(object, input, true);
    // Text is exempt from the comparison; for the other kinds the preview has to be fainter at the
    // same pixel.
    QVERIFY(qAlpha(preview.pixel(inked)) < qAlpha(image.pixel(inked)) ||
            DrawObjects::type(object) == QLatin1String("text"));
}

void TestChartDrawings::chartWithEveryKindScreenshot()
{
    Store store;
    Json list = Json::array();
    int k = 0;
    for (const QString &kind : DrawObjects::kinds()) {
        // Five to a row, 180 apart and 140 down, each object at most 120 by 90, so neighbours'
        // boxes stay apart. The integer division picks the row: k = 7 gives column 2 and row 1, at
        // (400, 180).
        const double x = 40 + (k % 5) * 180;
        const double y = 40 + (k / 5) * 140;
        list.push_back(kind == QLatin1String("note")
                           ? DrawObjects::noteRecord({x, y}, QStringLiteral("Buy zone"),
                                                     QStringLiteral("EURUSD"),
                                                     QStringLiteral("M15"))
                           : DrawObjects::placed(kind, {x, y}, {x + 120, y + 90},
                                                 QStringLiteral("EURUSD"), QStringLiteral("M15")));
        ++k;
    }
    store.stored = Json{{"drawObjects", list}};
    auto area = make(store);
    ChartAreaModel &model = area->model();
    QTRY_VERIFY_WITH_TIMEOUT(model.tabLoaded(), 5000);
    // The count is written out, so a new kind needs this number and the final 14 raised.
    QTRY_COMPARE(model.drawObjects().size(), std::size_t(13));
    model.setDrawTool(QStringLiteral("rectangle"));
    ChartCanvas *canvas = area->canvas();
    // The third row holds only three objects, the last starting at x 400, so the preview gets a
    // free place at its right end.
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(760, 330));
    sendMove(canvas, QPointF(900, 400), Qt::LeftButton); // a preview in progress

    // Each kind and the preview leave pixels of their own: the canvas differs from the same
    // frame painted without that one record.
    const QImage shot = grabbed(canvas);
    // The canvas's own hover position goes in, so that whatever depends on the pointer is the same
    // in the repainted frames.
    const ChartPaintInput shown = ChartCanvas::paintInput(model, canvas->gestures().hoverPos());
    // First the repainted frame must equal the canvas exactly. Only then can the differences below
    // be put down to the record left out.
    QCOMPARE(differingPixels(shot, frameOf(shown, canvas->size())), 0);
    for (const QString &kind : DrawObjects::kinds()) {
        ChartPaintInput without = shown;
        without.drawObjects = Json::array();
        for (const Json &object : shown.drawObjects)
            if (DrawObjects::type(object) != kind)
                without.drawObjects.push_back(object);
        // Each kind occurs once, so exactly one record is missing from the frame.
        QCOMPARE(without.drawObjects.size(), shown.drawObjects.size() - 1);
        QVERIFY2(differingPixels(shot, frameOf(without, canvas->size())) > 20, qPrintable(kind));
    }
    ChartPaintInput unfinished = shown;
    // Without a start there is no drawing in progress, so this frame lacks just the preview.
    unfinished.drawStart.reset();
    QVERIFY(differingPixels(shot, frameOf(unfinished, canvas->size())) > 20);
    // The shot is taken before the release, while the preview is still on the canvas.
    saveShot(area.get(), QStringLiteral("chart_every_drawing"));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(900, 400));
    // The release turns the preview into an object: 13 loaded and 1 placed.
    QCOMPARE(model.drawObjects().size(), std::size_t(14));
}

// The Q_OBJECT class is defined in this source file and not in a header, so its moc code has to be
// included after it.
QTEST_MAIN(TestChartDrawings)
#include "tst_chart_drawings.moc"
