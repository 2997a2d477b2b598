// The drawing-objects dialog with real clicks: the objects of its symbol and period only, hide
// and show all, clear, delete and the eye by identity, the style dialog's "ok" and outside click,
// the list's height and locate scroll (a row in view stays under the pointer), the labels, and the
// dialog opened from a chart area.
#include "widgets/chart_tools/draw_objects_dialog.h"

#include "json_compare.h"
#include "screens/chart_dialog_wiring.h"
#include "services/desktop/language_service.h"
#include "top_level.h"
#include "view_shot.h"
#include "widgets/chart/chart_area.h"
#include "widgets/chart/painter/chart_drawings.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Builds one drawing record. The "text" key is added only when a text is passed, and "visible" is
// never set, so a fresh record relies on the default of being shown. The start point is the same
// for every record, so two of the same type, tab and text have equal contents.
Json object(const char *type, const char *symbol, const char *period, const char *text = nullptr)
{
    Json r{{"type", type}, {"start", {{"x", 10.0}, {"y", 20.0}}}};
    if (text)
        r["text"] = text;
    r["symbol"] = symbol;
    r["period"] = period;
    return r;
}

// EURUSD H1 objects between objects of other tabs.
Json mixedList()
{
    // The cases below count on these indices: EURUSD H1 sits at 1, 2 and 4, while index 0 is left
    // out by its period and index 3 by its symbol. Dialog row 0, 1 and 2 therefore stand for list
    // index 1, 2 and 4.
    return Json::array({object("trendline", "EURUSD", "M15"), object("hline", "EURUSD", "H1"),
                        object("note", "EURUSD", "H1", "stop here"),
                        object("vline", "GBPUSD", "H1"), object("measure", "EURUSD", "H1")});
}

// Rows from top to bottom, so that an index here is the row a user would count to. The pointers
// hold only until the dialog rebuilds its list, so cases fetch the rows again after an edit.
QList<QWidget *> rowsOf(QDialog *dialog)
{
    QList<QWidget *> rows;
    // findChildren also returns rows that are hidden; isVisibleTo drops those but keeps rows that
    // are merely scrolled out of view.
    for (QWidget *row : dialog->findChildren<QWidget *>(QStringLiteral("drawObjectRow")))
        if (row->isVisibleTo(dialog))
            rows.append(row);
    // findChildren follows the object tree, not the layout, so the order comes from the y
    // position.
    std::sort(rows.begin(), rows.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    return rows;
}

// Finds a part of one row by its object name. Searching from the row and not from the dialog
// matters because every row uses the same names. The result is null when the row has no such
// child.
template <typename T> T *in(QWidget *row, const char *name)
{
    return row->findChild<T *>(QString::fromLatin1(name));
}

QString labelOf(QWidget *row)
{
    return in<QLabel>(row, "drawObjectLabel")->text();
}

// A scroll of the list is still under way.
bool scrolling(QScrollArea *list)
{
    // A finished animation may still exist as a child, so its state is asked and not just its
    // presence.
    for (QAbstractAnimation *animation : list->findChildren<QAbstractAnimation *>())
        if (animation->state() == QAbstractAnimation::Running)
            return true;
    return false;
}

// Counts the records of one tab in the whole list, including those the dialog does not show. Each
// record must carry both keys, as those from object() do.
std::size_t countOf(const Json &list, const char *symbol, const char *period)
{
    return std::size_t(std::count_if(list.begin(), list.end(), [&](const Json &r) {
        return r["symbol"] == symbol && r["period"] == period;
    }));
}

} // namespace

// Qt Test runs the private slots in the order of declaration, with cleanup() after each case and
// each data row. The cases share one parent window and one language service, and read what the
// dialog reported from _changes and _located.
class TestDrawObjectsDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void typeLabels_data();
    void typeLabels();
    void listsOnlyItsSymbolAndPeriod();
    void emptyChartDisablesTheHeader();
    void showAndHideAllAndClear();
    void eyeAndDeleteActOnTheirOwnObject();
    void styleOkWritesAndSavesOnce();
    void styleOutsideClickWritesWithoutSaving();
    void listHeightAndLocateScroll_data();
    void listHeightAndLocateScroll();
    void locateThenDeleteHitsTheRowUnderThePointer();
    void openedFromTheChartArea();

private:
    // The dialog works on the caller's list itself and not on a copy: cases insert into the list
    // while the dialog is open and expect its next click to find the moved record.
    DrawObjectsDialog *open(Json &list, const char *symbol = "EURUSD", const char *period = "H1");

    std::unique_ptr<QWidget> _window;
    std::unique_ptr<LanguageService> _language;
    // Number of calls to the dialog's change callback since the last cleanup(). Cases compare it
    // with exact values to prove that one action reports once.
    int _changes = 0;
    // Copies of the records passed to the locate callback, in the order of the clicks.
    QList<Json> _located;
};

void TestDrawObjectsDialog::initTestCase()
{
    ChartDialogWiring::install(); // the chart opens its dialogs as in the main window
    // Must exist before the first dialog, whose labels are compared with texts from
    // LanguageService::tt().
    _language = std::make_unique<LanguageService>();
    _window = std::make_unique<QWidget>();
    _window->resize(900, 700);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

void TestDrawObjectsDialog::cleanup()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            dialog->reject();
    // Gone, not only closed: a dialog holds the list of the case that opened it.
    const auto dialogsLeft = [] {
        // topLevelWidgets() returns a new list by value, so it is kept in a variable; calling it
        // once for begin and once for end would pair iterators of two different lists.
        const QWidgetList all = QApplication::topLevelWidgets();
        return std::any_of(all.cbegin(), all.cend(),
                           [](QWidget *widget) { return qobject_cast<QDialog *>(widget); });
    };
    // The retry runs the event loop, which is what lets deferred deletions happen. The shared
    // window is a plain QWidget and so does not keep this waiting.
    QTRY_VERIFY(!dialogsLeft());
    // Reset after the dialogs are gone, so a callback made while one closes cannot count towards
    // the next case.
    _changes = 0;
    _located.clear();
}

// Opens the dialog over the shared window with callbacks that only record. It returns null when
// the window is not exposed in time, so callers check the result before they click.
DrawObjectsDialog *TestDrawObjectsDialog::open(Json &list, const char *symbol, const char *period)
{
    // showFor() takes the period before the symbol, the reverse of open(). Both are strings, so a
    // swap would compile and simply list the wrong tab.
    auto *dialog = DrawObjectsDialog::showFor(
        _window.get(), list, [this] { ++_changes; }, [this](const Json &r) { _located.append(r); },
        QString::fromLatin1(period), QString::fromLatin1(symbol));
    if (!QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    return dialog;
}

void TestDrawObjectsDialog::typeLabels_data()
{
    // "kind" is the record's type and "label" the expected result. Angle brackets in the label
    // mean that the text went through the translator, and a label without them was returned as it
    // stood.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("label");
    QTest::newRow("measure has its own key") << "measure"
                                             << "<measure_tool>";
    QTest::newRow("trend line") << "trendline"
                                << "<trendline>";
    QTest::newRow("arrow down") << "arrow_down"
                                << "<arrow_down>";
    QTest::newRow("unknown kind, untranslated") << "spiral"
                                                << "spiral";
    // This is the label that a record without a "type" ends up with, as the next case shows in a
    // real row.
    QTest::newRow("a missing kind") << "?"
                                    << "?";
}

void TestDrawObjectsDialog::typeLabels()
{
    QFETCH(QString, kind);
    QFETCH(QString, label);
    // A translator that marks its key instead of translating it, so the case sees which key was
    // asked for and does not depend on a language.
    const auto t = [](const QString &key) { return QLatin1Char('<') + key + QLatin1Char('>'); };
    QCOMPARE(DrawObjectsDialog::typeLabel(kind, t), label);
}

void TestDrawObjectsDialog::listsOnlyItsSymbolAndPeriod()
{
    Json list = mixedList();
    // Index 5 has the right symbol and period but no "type". It must still be listed, since
    // otherwise the user could not delete it.
    list.push_back(Json{{"start", {{"x", 1}, {"y", 1}}}, {"symbol", "EURUSD"}, {"period", "H1"}});
    DrawObjectsDialog *dialog = open(list);
    QVERIFY(dialog);
    // _current() gives indices into the full list, not row numbers: 0 and 3 belong to other tabs,
    // and 5 is the record without a type.
    QCOMPARE(dialog->_current(), (QList<int>{1, 2, 4, 5}));
    const QList<QWidget *> rows = rowsOf(dialog);
    QCOMPARE(rows.size(), 4);
    // Expected labels come from the live translation, so the case holds in whichever language is
    // set.
    const auto t = [](const QString &key) { return LanguageService::tt(key); };
    QCOMPARE(labelOf(rows[0]), t(QStringLiteral("hline")));
    QCOMPARE(labelOf(rows[1]), t(QStringLiteral("note")) + QStringLiteral(" · stop here"));
    QCOMPARE(labelOf(rows[2]), t(QStringLiteral("measure_tool")));
    QCOMPARE(labelOf(rows[3]), QStringLiteral("?"));
    QCOMPARE(dialog->width(), DrawObjectsDialog::dialogWidth);
    saveShot(dialog, QStringLiteral("draw_objects_dialog"));
}

void TestDrawObjectsDialog::emptyChartDisablesTheHeader()
{
    Json list = mixedList();
    // The list itself has five records, but none for XAUUSD M5. Empty therefore means empty for
    // this tab, not an empty list.
    DrawObjectsDialog *dialog = open(list, "XAUUSD", "M5");
    QVERIFY(dialog);
    QVERIFY(rowsOf(dialog).isEmpty());
    QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("drawObjectsEmpty"))->isVisible());
    for (const char *name : {"drawObjectsShowAll", "drawObjectsHideAll", "drawObjectsClear"})
        QVERIFY(!dialog->findChild<QPushButton *>(QString::fromLatin1(name))->isEnabled());
    saveShot(dialog, QStringLiteral("draw_objects_dialog_empty"));
}

void TestDrawObjectsDialog::showAndHideAllAndClear()
{
    Json list = mixedList();
    DrawObjectsDialog *dialog = open(list);
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("drawObjectsHideAll")),
                      Qt::LeftButton);
    QCOMPARE(_changes, 1); // once for the whole tab
    // Only indices 1, 2 and 4 may turn hidden; the records of the other two tabs must stay
    // visible.
    for (const Json &r : list)
        QCOMPARE(DrawObjects::visible(r), !(r["symbol"] == "EURUSD" && r["period"] == "H1"));
    QCOMPARE(rowsOf(dialog).size(), 3); // rebuilt, still listed
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("drawObjectsShowAll")),
                      Qt::LeftButton);
    QCOMPARE(_changes, 2);
    for (const Json &r : list)
        QVERIFY(DrawObjects::visible(r));

    // Clear acts on the click itself, with no question in between: the change count is checked
    // straight after it. Of five records, the two of other tabs remain.
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("drawObjectsClear")),
                      Qt::LeftButton);
    QCOMPARE(_changes, 3);
    QCOMPARE(countOf(list, "EURUSD", "H1"), std::size_t(0));
    QCOMPARE(countOf(list, "EURUSD", "M15"), std::size_t(1));
    QCOMPARE(countOf(list, "GBPUSD", "H1"), std::size_t(1));
    QTRY_VERIFY(rowsOf(dialog).isEmpty());
    QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("drawObjectsClear"))->isEnabled());
}

void TestDrawObjectsDialog::eyeAndDeleteActOnTheirOwnObject()
{
    Json list = mixedList();
    DrawObjectsDialog *dialog = open(list);
    QVERIFY(dialog);
    // Taken before the insertion, so the row was built while the note had index 2. The insertion
    // moves it to 3, and a row that remembered its index would hide the hline that now sits at 2.
    QWidget *noteRow = rowsOf(dialog)[1];
    // The chart's list changes under the open dialog: an object is drawn in front of them all.
    list.insert(list.begin(), object("rectangle", "EURUSD", "H1"));
    QTest::mouseClick(in<QToolButton>(noteRow, "drawObjectEye"), Qt::LeftButton);
    QCOMPARE(list[3]["type"], Json("note"));
    QCOMPARE(list[3]["visible"], Json(false)); // a record without "visible" was shown
    QVERIFY(!list[2].contains("visible"));
    QCOMPARE(_changes, 1);

    noteRow = rowsOf(dialog)[2]; // rebuilt: the new rectangle is listed first
    // section() returns what follows the first separator, here the drawing's own text, so the
    // check does not depend on the translated type name.
    QCOMPARE(labelOf(noteRow).section(QStringLiteral(" · "), 1), QStringLiteral("stop here"));
    // The same shift again before the delete: the note moves from 3 to 4 and the list grows to
    // seven records, so six must be left.
    list.insert(list.begin(), object("ellipse", "EURUSD", "H1"));
    QTest::mouseClick(in<QToolButton>(noteRow, "drawObjectDelete"), Qt::LeftButton);
    QCOMPARE(_changes, 2);
    QCOMPARE(list.size(), std::size_t(6));
    for (const Json &r : list)
        QVERIFY(r["type"] != "note");

    // The delete rebuilt the list, so the ellipse put in front is now the first row although the
    // dialog was not told of it when it was inserted.
    QTest::mouseClick(in<QToolButton>(rowsOf(dialog)[0], "drawObjectLocate"), Qt::LeftButton);
    QCOMPARE(_located.size(), 1);
    QCOMPARE(_located[0]["type"], Json("ellipse"));
    QVERIFY(DrawObjects::sameObject(_located[0], list[0]));
    QVERIFY(dialog->isVisible()); // locating leaves the dialog open
    // Still two: locating is not an edit and must not call the change callback.
    QCOMPARE(_changes, 2);
}

void TestDrawObjectsDialog::styleOkWritesAndSavesOnce()
{
    Json list = mixedList();
    DrawObjectsDialog *dialog = open(list);
    QVERIFY(dialog);
    // Row 2 is the measure object, at index 4 now and at 5 after the insertion further down.
    QTest::mouseClick(in<QToolButton>(rowsOf(dialog)[2], "drawObjectStyle"), Qt::LeftButton);
    ModalDialog *style = nullptr;
    // The style dialog is looked up again on each retry until it exists. The inner parentheses
    // show that the assignment inside the condition is intended.
    QTRY_VERIFY(
        (style = dialog->findChild<ModalDialog *>(QStringLiteral("drawObjectStyleDialog"))));
    QVERIFY(QTest::qWaitForWindowExposed(style));
    QCOMPARE(style->width(), DrawObjectsDialog::styleDialogWidth);
    saveShot(style, QStringLiteral("draw_objects_style"));
    list.insert(list.begin(), object("rectangle", "EURUSD", "H1")); // while the style dialog waits
    QTest::mouseClick(style->findChild<QPushButton *>(QStringLiteral("styleSwatch_sell")),
                      Qt::LeftButton);
    QTest::mouseClick(style->findChild<QPushButton *>(QStringLiteral("styleWidth2")),
                      Qt::LeftButton);
    QCOMPARE(_changes, 0); // each tap writes, only "ok" tells the chart
    QTest::mouseClick(style->findChild<QPushButton *>(QStringLiteral("styleOk")), Qt::LeftButton);
    QCOMPARE(_changes, 1);
    QCOMPARE(list[5]["type"], Json("measure"));
    // The colour is stored as a positive number. 0xFFD50000 is above the largest 32-bit signed
    // value, so the expected value is built from a 64-bit integer.
    QCOMPARE(list[5]["color"], Json(qint64(0xFFD50000)));
    QCOMPARE(list[5]["width"], Json(2.0));
    // The inserted rectangle took index 0 and pushed the others back by one; it must not pick up
    // the style.
    QVERIFY(!list[0].contains("color"));
    QTRY_VERIFY(!style->isVisible());
    QVERIFY(dialog->isVisible());
}

void TestDrawObjectsDialog::styleOutsideClickWritesWithoutSaving()
{
    Json list = mixedList();
    DrawObjectsDialog *dialog = open(list);
    QVERIFY(dialog);
    QTest::mouseClick(in<QToolButton>(rowsOf(dialog)[0], "drawObjectStyle"), Qt::LeftButton);
    ModalDialog *style = nullptr;
    QTRY_VERIFY(
        (style = dialog->findChild<ModalDialog *>(QStringLiteral("drawObjectStyleDialog"))));
    QVERIFY(QTest::qWaitForWindowExposed(style));
    QTest::mouseClick(style->findChild<QPushButton *>(QStringLiteral("styleWidth3")),
                      Qt::LeftButton);
    // The position is relative to the style dialog, so -20, -20 lies above and to the left of it.
    // The event goes to the dialog itself, as a press outside its rectangle.
    QTest::mouseClick(style, Qt::LeftButton, {}, QPoint(-20, -20));
    QTRY_VERIFY(!style->isVisible());
    // The width tapped before the close stays in the record, although the chart was not told of a
    // change.
    QCOMPARE(list[1]["width"], Json(3.0));
    QCOMPARE(_changes, 0);
    QVERIFY(dialog->isVisible()); // only the style dialog closes
}

void TestDrawObjectsDialog::listHeightAndLocateScroll_data()
{
    QTest::addColumn<int>("objects");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("locate");
    QTest::addColumn<int>("offset"); // -1: the largest offset
    // A row is 34 high. Eight rows take 8 * 34 = 272 and fit, while nine would take 306 and are
    // held to the limit of 280.
    QTest::newRow("eight rows fit") << 8 << 272 << 1 << 0;
    QTest::newRow("nine rows scroll") << 9 << 280 << 1 << 0;
    // A row out of view is brought to 60 below the top: row 10 starts at 340, so the offset is 340
    // - 60 = 280. Twenty rows allow up to 680 - 280 = 400, so nothing is cut off.
    QTest::newRow("row 10 of 20") << 20 << 280 << 10 << 280;
    // Twelve rows take 408, so the bar ends at 408 - 280 = 128 and the wanted 280 is held to that.
    QTest::newRow("row 10 of 12, past the end") << 12 << 280 << 10 << -1;
    QTest::newRow("row 4 in view stays") << 20 << 280 << 4 << 0;
    // Row 7 spans 238 to 272 and is wholly inside 280. Row 8 spans 272 to 306, is cut at the
    // bottom and so scrolls to 272 - 60 = 212.
    QTest::newRow("last row in full view stays") << 20 << 280 << 7 << 0;
    QTest::newRow("row cut at the bottom") << 20 << 280 << 8 << 8 * 34 - 60;
}

void TestDrawObjectsDialog::listHeightAndLocateScroll()
{
    QFETCH(int, objects);
    QFETCH(int, height);
    QFETCH(int, locate);
    QFETCH(int, offset);
    Json list = Json::array();
    for (int k = 0; k < objects; ++k)
        list.push_back(object("trendline", "EURUSD", "H1"));
    DrawObjectsDialog *dialog = open(list);
    QVERIFY(dialog);
    auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("drawObjectsList"));
    QCOMPARE(scroll->height(), height);
    QScrollBar *bar = scroll->verticalScrollBar();
    QWidget *row = rowsOf(dialog)[locate];
    // The click is delivered to the button itself, so it also works for a row that starts below
    // the visible part of the list.
    QTest::mouseClick(in<QToolButton>(row, "drawObjectLocate"), Qt::LeftButton);
    const int expected = offset < 0 ? bar->maximum() : offset;
    // Guards the row that expects the largest offset: if the bar could reach 280, that case would
    // no longer test the limit.
    QVERIFY(offset < 0 ? bar->maximum() < 280 : true);
    QCOMPARE(_located.size(), 1);
    QTRY_VERIFY(!scrolling(scroll)); // a scroll that was started has ended
    QCOMPARE(bar->value(), expected);
}

void TestDrawObjectsDialog::locateThenDeleteHitsTheRowUnderThePointer()
{
    Json list = Json::array();
    // The number becomes the text that tells the otherwise equal records apart. The byte array
    // lives until the end of the statement, long enough for object() to copy the characters.
    for (int k = 0; k < 20; ++k)
        list.push_back(object("note", "EURUSD", "H1", QByteArray::number(k).constData()));
    DrawObjectsDialog *dialog = open(list);
    QVERIFY(dialog);
    auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("drawObjectsList"));
    QWidget *row = rowsOf(dialog)[4];
    QCOMPARE(labelOf(row).section(QStringLiteral(" · "), 1), QStringLiteral("4"));
    auto *bin = in<QToolButton>(row, "drawObjectDelete");
    // Kept in dialog coordinates and taken before the locate click, so it stays put even if the
    // list below it moves.
    const QPoint pointer = bin->mapTo(dialog, bin->rect().center());
    QTest::mouseClick(in<QToolButton>(row, "drawObjectLocate"), Qt::LeftButton);
    QCOMPARE(_located.size(), 1);
    QTRY_VERIFY(!scrolling(scroll));
    // The trader moves to the bin beside the target and clicks where the pointer is.
    auto *under = qobject_cast<QToolButton *>(dialog->childAt(pointer));
    QVERIFY(under);
    // The click goes to whichever button lies under the old pointer position. Had the list
    // scrolled, that would be missing or belong to another row.
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(dialog, pointer));
    QCOMPARE(_changes, 1);
    QCOMPARE(list.size(), std::size_t(19));
    for (const Json &r : list)
        QVERIFY2(r["text"] != "4", "the located drawing is still there");
    // The neighbours are checked by name, because a count of 19 alone would also fit the deletion
    // of the wrong row.
    for (int k : {3, 5})
        QVERIFY(std::any_of(list.begin(), list.end(),
                            [k](const Json &r) { return r["text"] == std::to_string(k); }));
}

void TestDrawObjectsDialog::openedFromTheChartArea()
{
    // The default key has to mean EURUSD M15, the tab of both stored records, since both are
    // expected as rows.
    ChartAreaKey key;
    QList<Json> saves;
    ChartAutoStore store;
    Json state{{"drawObjects", Json::array({object("trendline", "EURUSD", "M15"),
                                            object("hline", "EURUSD", "M15")})}};
    store.load = [state]() -> QCoro::Task<std::optional<Json>> { co_return state; };
    // The lambda refers to the local list, which is declared before the area and so outlives it.
    store.save = [&saves](Json s) { saves.append(std::move(s)); };
    ChartFeed feed;
    feed.klinePage = [](QString, std::optional<qint64>, QString, int) -> QCoro::Task<KlinePage> {
        co_return KlinePage{};
    };
    feed.quote = [](QString) -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; };
    ChartTimings timings;
    // An hour is far longer than the case runs, so neither timer fires and disturbs the counted
    // saves.
    timings.quotePoll = 1h;
    timings.refetchDelay = 1h;
    auto area = std::make_unique<ChartArea>(key, *_language, nullptr, feed, store, timings);
    area->resize(800, 500);
    area->show();
    ChartAreaModel &model = area->model();
    // The stored state arrives through a coroutine, so the case waits for both objects before it
    // asks for the dialog.
    QTRY_COMPARE(model.drawObjects().size(), std::size_t(2));
    // Raises the request directly on the model. The wiring installed in initTestCase() answers it
    // and opens the dialog.
    emit model.drawObjectsDialogRequested();
    DrawObjectsDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownTopLevel<DrawObjectsDialog>(QStringLiteral("drawObjectsDialog"))));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(rowsOf(dialog).size(), 2);
    // Loading and opening may have saved already, so only the difference made by the click is
    // checked.
    const auto savesBefore = saves.size();
    QTest::mouseClick(in<QToolButton>(rowsOf(dialog)[1], "drawObjectEye"), Qt::LeftButton);
    QCOMPARE(model.drawObjects()[1]["visible"], Json(false)); // the chart's own list
    QCOMPARE(saves.size(), savesBefore + 1);
    // Compares the whole record: the eye adds "visible" and must leave the other keys as they
    // were.
    QCOMPARE(saves.last()["drawObjects"][1], (Json{{"type", "hline"},
                                                   {"start", {{"x", 10.0}, {"y", 20.0}}},
                                                   {"symbol", "EURUSD"},
                                                   {"period", "M15"},
                                                   {"visible", false}}));
    QTest::mouseClick(in<QToolButton>(rowsOf(dialog)[0], "drawObjectLocate"), Qt::LeftButton);
    // Checked before it is dereferenced below. Here locating reaches the chart as its highlighted
    // object.
    QVERIFY(model.highlightedObject());
    QVERIFY(DrawObjects::sameObject(*model.highlightedObject(), model.drawObjects()[0]));
    // The dialog goes with the chart area whose list it edits.
    QPointer<DrawObjectsDialog> guard(dialog);
    area.reset();
    // Either outcome will do, deleted or only hidden. The QPointer turns null on deletion, so the
    // visibility is never asked of a dead dialog.
    QTRY_VERIFY(!guard || !guard->isVisible());
}

QTEST_MAIN(TestDrawObjectsDialog)
#include "tst_draw_objects_dialog.moc"
