// The chart properties dialog with real clicks: every opening starts from the values in force, "ok"
// hands the values over and "cancel" drops them, the colour picker marks the row's colour and
// changes it, a tap beside the picker changes nothing, and the time format and scale choices.
#include "services/desktop/language_service.h"
#include "widgets/chart_tools/chart_props_dialog.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"

#include "base/app_globals.h"
#include "shot_probes.h"
#include "top_level.h"
#include "ui/colors.h"
#include "view_shot.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <memory>

namespace {

// Searches all levels below the parent and gives null if there is no such button. Callers look a
// button up anew for each click and do not keep the pointer.
QPushButton *button(QWidget *parent, const QString &name)
{
    return parent->findChild<QPushButton *>(name);
}

// Builds the object name of a swatch from its colour: eight lower-case hex digits, filled with
// zeros on the left. 0xFF1A1A2E gives "pick_ff1a1a2e". The names only match if this format stays
// the same as the dialog's.
QString pickName(std::uint32_t argb)
{
    return QStringLiteral("pick_%1").arg(argb, 8, 16, QLatin1Char('0'));
}

// The swatches of the open picker that carry the accent mark.
QStringList marked(QWidget *picker)
{
    // All marked swatches are returned and not just the first, so comparing with a list of one
    // also proves that no second swatch is marked.
    QStringList names;
    for (QPushButton *swatch : picker->findChildren<QPushButton *>())
        if (swatch->property("marked").toBool())
            names << swatch->objectName();
    return names;
}

} // namespace

// The language service and the window are made once and shared by all the cases. A case therefore
// closes its dialogs and waits until they are gone, so that the next search by name cannot find an
// old one.
class TestChartPropsDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyOpeningStartsFromTheValuesInForce();
    void pickerMarksTheRowColourAndChangesIt();
    void tapBesidePickerChangesNothing();
    void candleColoursIgnoreRisingIsRed();
    void screenshots();

private:
    ChartPropsDialog *open(const ChartProperties &inForce = {});
    ModalDialog *openPicker(ChartPropsDialog *dialog, const QString &rowKey);
    void checkColourSamples(ChartPropsDialog *dialog);
    void checkChoices(ChartPropsDialog *dialog, const QString &prefix, const QStringList &choices,
                      const QString &chosen);
    void checkSwatches(ModalDialog *picker, std::uint32_t current);

    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<QWidget> _window;
    QList<ChartProperties> _applied; // what each "ok" handed over
};

void TestChartPropsDialog::initTestCase()
{
    _language = std::make_unique<LanguageService>();
    _window = std::make_unique<QWidget>();
    _window->resize(1000, 700);
    _window->show();
}

// The dialog is looked up by its object name among the top-level windows, and the result is null
// if none appeared. Only "ok" reaches the callback, which adds the values to the list, so the
// list's length counts the confirmations.
ChartPropsDialog *TestChartPropsDialog::open(const ChartProperties &inForce)
{
    chart_props_dialog::showChartPropsDialog(
        _window.get(), inForce, [this](const ChartProperties &values) { _applied << values; });
    auto *dialog = shownTopLevel<ChartPropsDialog>(QStringLiteral("chartPropsDialog"));
    if (dialog)
        (void)QTest::qWaitForWindowExposed(dialog);
    return dialog;
}

// Clicks the select button inside the row of that key, so the other rows' buttons of the same name
// are not hit. The picker is a top-level window of its own and is found the same way as the
// dialog.
ModalDialog *TestChartPropsDialog::openPicker(ChartPropsDialog *dialog, const QString &rowKey)
{
    QWidget *row = dialog->findChild<QWidget *>(QStringLiteral("colorRow_") + rowKey);
    QTest::mouseClick(button(row, QStringLiteral("selectButton")), Qt::LeftButton);
    auto *picker = shownTopLevel<ModalDialog>(QStringLiteral("colorPicker"));
    if (picker)
        (void)QTest::qWaitForWindowExposed(picker);
    return picker;
}

void TestChartPropsDialog::everyOpeningStartsFromTheValuesInForce()
{
    // The list belongs to the test object and outlives each case, so it is emptied before its
    // entries are counted.
    _applied.clear();
    ChartPropsDialog *dialog = open();
    QVERIFY(dialog);
    QCOMPARE(dialog->currentTab(), 0);
    QCOMPARE(dialog->width(), 402); // 400 and the 1 px edge on each side
    ModalDialog *picker = openPicker(dialog, QStringLiteral("chart_grid_color"));
    QTest::mouseClick(button(picker, pickName(0xFFFFA500)), Qt::LeftButton);
    // The colour may reach the dialog only after the picker has dealt with the click, so the
    // comparison is retried.
    QTRY_COMPARE(dialog->shown(&ChartProperties::grid), 0xFFFFA500u);
    auto *tabs = dialog->findChild<QTabBar *>(QStringLiteral("propsTabs"));
    // Clicked at the centre of the tab's own rectangle. Without a position the click would land in
    // the middle of the whole bar, whichever tab is there.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCOMPARE(dialog->currentTab(), 1);
    QTest::mouseClick(button(dialog, QStringLiteral("timeFormat_MM-dd HH:mm")), Qt::LeftButton);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    QTest::mouseClick(button(dialog, QStringLiteral("scaleMode_log")), Qt::LeftButton);
    QTRY_VERIFY(button(dialog, QStringLiteral("scaleMode_log"))->property("selected").toBool());
    // By now one value on each of the three pages has been changed, so cancelling has to drop a
    // colour, a time format and a scale mode together.
    QTest::mouseClick(button(dialog, QStringLiteral("cancelButton")), Qt::LeftButton);
    QTRY_VERIFY(!shownTopLevel<ChartPropsDialog>(QStringLiteral("chartPropsDialog")));
    QVERIFY(_applied.isEmpty()); // "cancel" drops the choices

    // Unchanged choices open as the look's own; "ok" hands over the new ones.
    dialog = open();
    // The grid is back at its default and not the orange picked before, so the cancelled choice
    // was not remembered for the next opening.
    QCOMPARE(dialog->shown(&ChartProperties::grid), 0xFF333333u);
    QCOMPARE(dialog->currentTab(), 0);
    picker = openPicker(dialog, QStringLiteral("chart_bg_color"));
    QTest::mouseClick(button(picker, pickName(0xFF1A1A2E)), Qt::LeftButton);
    QTRY_VERIFY(!shownTopLevel<ModalDialog>(QStringLiteral("colorPicker")));
    tabs = dialog->findChild<QTabBar *>(QStringLiteral("propsTabs"));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QVERIFY(button(dialog, QStringLiteral("timeFormat_HH:mm"))->property("selected").toBool());
    QTest::mouseClick(button(dialog, QStringLiteral("timeFormat_HH:mm:ss")), Qt::LeftButton);
    QTest::mouseClick(button(dialog, QStringLiteral("okButton")), Qt::LeftButton);
    QTRY_VERIFY(!shownTopLevel<ChartPropsDialog>(QStringLiteral("chartPropsDialog")));
    QCOMPARE(_applied.size(), 1);
    // Starts from the defaults and changes just the two values that were picked. Comparing the
    // whole struct then also proves that "ok" altered nothing else.
    ChartProperties wanted;
    wanted.background = 0xFF1A1A2E;
    wanted.timeFormat = QStringLiteral("HH:mm:ss");
    QCOMPARE(_applied.first(), wanted);

    // The next opening shows what is in force.
    wanted.scaleMode = QStringLiteral("log");
    dialog = open(wanted);
    QWidget *row = dialog->findChild<QWidget *>(QStringLiteral("colorRow_chart_bg_color"));
    QCOMPARE(row->findChild<QLabel *>(QStringLiteral("colorSample"))->property("argb").toUInt(),
             0xFF1A1A2Eu);
    tabs = dialog->findChild<QTabBar *>(QStringLiteral("propsTabs"));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QVERIFY(button(dialog, QStringLiteral("timeFormat_HH:mm:ss"))->property("selected").toBool());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    QVERIFY(button(dialog, QStringLiteral("scaleMode_log"))->property("selected").toBool());
    QVERIFY(!button(dialog, QStringLiteral("scaleMode_fixed"))->property("selected").toBool());
    dialog->reject();
    QTRY_VERIFY(!shownTopLevel<ChartPropsDialog>(QStringLiteral("chartPropsDialog")));
    // Still one entry: closing by reject hands over nothing, just like "cancel".
    QCOMPARE(_applied.size(), 1);
}

void TestChartPropsDialog::pickerMarksTheRowColourAndChangesIt()
{
    ChartPropsDialog *dialog = open();
    ModalDialog *picker = openPicker(dialog, QStringLiteral("chart_bg_color"));
    QVERIFY(picker);
    QCOMPARE(picker->findChild<QLabel *>(QStringLiteral("title"))->text(),
             _language->t(QStringLiteral("select")) +
                 _language->t(QStringLiteral("chart_bg_color")));
    // Counts the buttons in the whole picker, so there are exactly ten swatches and no further
    // button such as "ok" or "cancel". One click on a swatch both chooses and closes.
    QCOMPARE(picker->findChildren<QPushButton *>().size(), 10);
    QCOMPARE(marked(picker), QStringList{pickName(0xFF000000)});
    QTest::mouseClick(button(picker, pickName(0xFF1A1A2E)), Qt::LeftButton);
    QTRY_VERIFY(!shownTopLevel<ModalDialog>(QStringLiteral("colorPicker")));
    QCOMPARE(dialog->shown(&ChartProperties::background), 0xFF1A1A2Eu);
    QWidget *row = dialog->findChild<QWidget *>(QStringLiteral("colorRow_chart_bg_color"));
    // The value is already changed when the picker has gone, but the row's sample may be redrawn a
    // little later, so this one is retried.
    QTRY_COMPARE(row->findChild<QLabel *>(QStringLiteral("colorSample"))->property("argb").toUInt(),
                 0xFF1A1A2Eu);
    // Opened a second time to see that the mark has moved to the new colour and left black.
    picker = openPicker(dialog, QStringLiteral("chart_bg_color"));
    QCOMPARE(marked(picker), QStringList{pickName(0xFF1A1A2E)});
    picker->reject();
    dialog->reject();
    QTRY_VERIFY(!shownTopLevel<ChartPropsDialog>(QStringLiteral("chartPropsDialog")));
}

void TestChartPropsDialog::tapBesidePickerChangesNothing()
{
    ChartPropsDialog *dialog = open();
    ModalDialog *picker = openPicker(dialog, QStringLiteral("chart_candle_up"));
    // The point counts from the picker's top left corner, so -20, -20 lies above and to the left
    // of it. Such a tap closes the picker without choosing.
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(-20, -20));
    QTRY_VERIFY(!shownTopLevel<ModalDialog>(QStringLiteral("colorPicker")));
    QCOMPARE(dialog->shown(&ChartProperties::candleUp), 0xFF00C853u);
    dialog->reject();
    QTRY_VERIFY(!shownTopLevel<ChartPropsDialog>(QStringLiteral("chartPropsDialog")));
}

void TestChartPropsDialog::candleColoursIgnoreRisingIsRed()
{
    // The switch is on only while the dialog is being opened, which is when it takes its values.
    // It is put back before the comparisons, because a failed one leaves the function at once and
    // would pass the switch on to later cases.
    upIsRed = true;
    ChartPropsDialog *dialog = open();
    upIsRed = false;
    QCOMPARE(dialog->shown(&ChartProperties::candleUp), 0xFF00C853u);
    QCOMPARE(dialog->shown(&ChartProperties::candleDown), 0xFFFF1744u);
    dialog->reject();
    QTRY_VERIFY(!shownTopLevel<ChartPropsDialog>(QStringLiteral("chartPropsDialog")));
}

void TestChartPropsDialog::screenshots()
{
    for (const bool dark : {true, false}) {
        // Set before the dialog is opened, so that it is built in the look being photographed.
        isDarkUi = dark;
        const QString look = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        ChartPropsDialog *dialog = open();
        QVERIFY(dialog);
        checkColourSamples(dialog);
        saveShot(dialog, QStringLiteral("chart_props_colors") + look);
        auto *tabs = dialog->findChild<QTabBar *>(QStringLiteral("propsTabs"));
        // The page has to be in front before its check runs, since the check takes a picture of
        // the dialog and expects each entry to be visible.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        checkChoices(dialog, QStringLiteral("scaleMode_"), ChartProps::scaleModes(), "fixed");
        saveShot(dialog, QStringLiteral("chart_props_scale") + look);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        checkChoices(dialog, QStringLiteral("timeFormat_"), ChartProps::timeFormats(), "HH:mm");
        saveShot(dialog, QStringLiteral("chart_props_time") + look);
        // Back to the colour page, because the picker is opened by a click on a row there.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        ModalDialog *picker = openPicker(dialog, QStringLiteral("chart_grid_color"));
        QVERIFY(picker);
        checkSwatches(picker, dialog->shown(&ChartProperties::grid));
        saveShot(picker, QStringLiteral("chart_props_picker") + look);
        picker->reject();
        dialog->reject();
        QTRY_VERIFY(!shownTopLevel<ChartPropsDialog>(QStringLiteral("chartPropsDialog")));
        // A failed check inside a helper leaves only that helper. This test stops the loop, so the
        // second look is not run on top of a failure.
        if (QTest::currentTestFailed())
            return;
    }
    isDarkUi = true;
}

void TestChartPropsDialog::checkColourSamples(ChartPropsDialog *dialog)
{
    // Each colour row's sample shows that row's colour.
    const QImage shot = grabbed(dialog);
    const QList<QLabel *> samples = dialog->findChildren<QLabel *>(QStringLiteral("colorSample"));
    QCOMPARE(samples.size(), 4);
    for (QLabel *sample : samples) {
        QVERIFY(sample->isVisible());
        // The painted pixel is compared with the colour the sample claims to have, alpha included.
        // This catches a style sheet that covers the colour, which reading the property alone
        // would not.
        const QRgb shown = pixelOf(shot, dialog, sample, sample->rect().center()).rgba();
        QCOMPARE(shown, QRgb(sample->property("argb").toUInt()));
    }
}

void TestChartPropsDialog::checkChoices(ChartPropsDialog *dialog, const QString &prefix,
                                        const QStringList &choices, const QString &chosen)
{
    // Every choice of the shown page is written on it; only the chosen one is tinted.
    const QImage shot = grabbed(dialog);
    const auto ground = [&](QPushButton *entry) { // inside the border, left of the mark
        return pixelOf(shot, dialog, entry, {4, entry->height() / 2});
    };
    // Picks an entry that is known not to be chosen, to learn what an untinted background looks
    // like. If the first entry is the chosen one the last is taken, so the list needs at least two
    // entries.
    const QString other = choices.first() == chosen ? choices.last() : choices.first();
    const QColor plain = ground(button(dialog, prefix + other));
    for (const QString &choice : choices) {
        QPushButton *entry = button(dialog, prefix + choice);
        QVERIFY2(entry && entry->isVisible(), qPrintable(choice));
        // Three pixels are cut off on every side to keep the border out of the count. What then
        // differs from the ground is the writing itself, and more than 20 such pixels mean that
        // there is some.
        const QRect inside = placeIn(dialog, entry, entry->rect().adjusted(3, 3, -3, -3));
        QVERIFY2(inkedPixels(shot, inside, ground(entry)) > 20, qPrintable(choice));
        // Works in both directions: the chosen entry must differ from the plain background, and
        // each other entry must equal it.
        QCOMPARE(ground(entry) != plain, choice == chosen);
    }
}

void TestChartPropsDialog::checkSwatches(ModalDialog *picker, std::uint32_t current)
{
    // Each swatch in its colour; the ring of the row's colour in the accent.
    const QImage shot = grabbed(picker);
    // Runs over the dialog's own list of colours, so a changed colour is checked without touching
    // the test. A swatch is found by the name that pickName makes from its value.
    for (const std::uint32_t argb : ChartProps::pickerColours) {
        QPushButton *swatch = button(picker, pickName(argb));
        QVERIFY(swatch && swatch->isVisible());
        QCOMPARE(pixelOf(shot, picker, swatch, swatch->rect().center()).rgba(), QRgb(argb));
        // Taken at the left edge, halfway down, where the ring runs straight and the rounding of
        // the corners cannot blend in. It is the accent for the current colour and a middle grey
        // for the others.
        const QColor ring = pixelOf(shot, picker, swatch, {0, swatch->height() / 2});
        QCOMPARE(ring, argb == current ? Colors::accent : QColor(0x80, 0x80, 0x80));
    }
}

QTEST_MAIN(TestChartPropsDialog)
#include "tst_chart_props_dialog.moc"
