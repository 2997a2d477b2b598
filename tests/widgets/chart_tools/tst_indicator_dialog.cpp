// The indicator dialog with real clicks: every catalogue code handed on with its default period,
// colour and style, the categories kept collapsed or open for the whole process, the period
// fallback, and a tap beside the dialog adding nothing.
#include "services/desktop/language_service.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"
#include "widgets/chart_tools/indicator_dialog.h"

#include "base/app_globals.h"
#include "shot_probes.h"
#include "test_env.h"
#include "top_level.h"
#include "view_shot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// One opened dialog with the indicators it handed on. The dialog pointer is good only until the
// dialog closes, while the list can still be read afterwards.
struct Opening {
    IndicatorDialog *dialog = nullptr;
    // Shared with the callback inside the dialog, so the list lives as long as either side needs
    // it and copies of an Opening see the same entries.
    std::shared_ptr<QList<IndicatorDef>> added = std::make_shared<QList<IndicatorDef>>();
};

QPushButton *button(QWidget *dialog, const QString &name)
{
    return dialog->findChild<QPushButton *>(name);
}

// Codes of the rows in open categories, in the order of the object tree, which callers compare as
// a sequence. A row scrolled out of view still counts, since isVisible() only asks whether it is
// shown within its parents.
QStringList shownRows(QWidget *dialog)
{
    QStringList codes;
    for (QPushButton *row : dialog->findChildren<QPushButton *>())
        if (row->objectName().startsWith(QLatin1String("indicatorRow_")) && row->isVisible())
            codes << row->objectName().mid(13);
    return codes;
}

} // namespace

// The cases share the set of collapsed categories, which outlives each dialog, so a case that
// depends on it either runs first or sets it itself. There is no cleanup slot: each case closes
// the dialog it opened.
class TestIndicatorDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void firstOpeningShowsEveryCategoryCollapsed(); // first: the collapsed set lives per process
    void everyCodeAddsItsDefaults_data();
    void everyCodeAddsItsDefaults();
    void unknownPreselectionOpensNothing_data();
    void unknownPreselectionOpensNothing();
    void categoriesStayOpenForTheProcess();
    void periodFallback_data();
    void periodFallback();
    void choosingARowResetsThePeriod();
    void colourAndStyleAreHandedOn();
    void tapBesideTheDialogAddsNothing();
    void periodIsTheIndicatorsNotTheCharts();
    void screenshots();

private:
    // Without a value nothing is preselected, as from the menu bar; with a code the dialog starts
    // on that indicator.
    Opening open(std::optional<QString> preselect);
    void checkTrendRowsShown(IndicatorDialog *dialog);
    // Presses the add button and waits until the dialog is no longer shown. Callers read only
    // opening.added afterwards, not the dialog.
    void add(const Opening &opening);

    // Declared before the window, so it is destroyed after it and outlives the widgets there.
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<QWidget> _window;
};

void TestIndicatorDialog::initTestCase()
{
    _language = std::make_unique<LanguageService>();
    _window = std::make_unique<QWidget>();
    _window->resize(1000, 700);
    _window->show();
}

Opening TestIndicatorDialog::open(std::optional<QString> preselect)
{
    Opening opening;
    // The lambda captures this shared pointer and not the local Opening, which is gone once the
    // function returns.
    auto added = opening.added;
    indicator_dialog::showIndicatorDialog(
        _window.get(), [added](const IndicatorDef &def) { added->append(def); }, preselect);
    // The dialog is not returned by the call, so it is looked up among the shown windows. An
    // earlier one must be closed by then, or the lookup could find that instead.
    opening.dialog = shownTopLevel<IndicatorDialog>(QStringLiteral("indicatorDialog"));
    if (opening.dialog)
        (void)QTest::qWaitForWindowExposed(opening.dialog);
    return opening;
}

void TestIndicatorDialog::add(const Opening &opening)
{
    QTest::mouseClick(button(opening.dialog, QStringLiteral("addButton")), Qt::LeftButton);
    QTRY_VERIFY(!shownTopLevel<IndicatorDialog>(QStringLiteral("indicatorDialog")));
}

void TestIndicatorDialog::firstOpeningShowsEveryCategoryCollapsed()
{
    const Opening opening = open(std::nullopt);
    QVERIFY(opening.dialog);
    // MA is the choice even though its category is closed and its row not shown; the period of 20
    // checked below belongs to it.
    QCOMPARE(opening.dialog->state().selected(), IndicatorType::ma);
    QVERIFY(shownRows(opening.dialog).isEmpty());
    // The counts add up to 29, the number of rows in the table of the next case.
    const QList<std::pair<QString, QString>> counts = {{"trend", "12"},
                                                       {"oscillator", "9"},
                                                       {"trendDir", "2"},
                                                       {"volatility", "3"},
                                                       {"volume", "3"}};
    for (const auto &[key, count] : counts) {
        QPushButton *header = button(opening.dialog, QStringLiteral("categoryHeader_") + key);
        QVERIFY2(header, qPrintable(key));
        QCOMPARE(header->findChild<QLabel *>(QStringLiteral("categoryCount"))->text(), count);
    }
    QCOMPARE(opening.dialog->findChild<QLineEdit *>(QStringLiteral("periodField"))->text(),
             QStringLiteral("20"));
    opening.dialog->reject();
}

void TestIndicatorDialog::everyCodeAddsItsDefaults_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("period");
    // Plain C strings, because newRow() takes its name as one and the code serves as that name.
    const QList<std::tuple<const char *, const char *, int>> rows = {
        {"MA", "trend", 20},
        {"EMA", "trend", 20},
        {"SMMA", "trend", 20},
        {"LWMA", "trend", 20},
        {"DEMA", "trend", 20},
        {"TEMA", "trend", 20},
        {"BOLL", "trend", 20},
        {"RSI", "oscillator", 14},
        {"MACD", "oscillator", 12},
        {"Stochastic", "oscillator", 14},
        {"KDJ", "oscillator", 14},
        {"Williams%R", "oscillator", 14},
        {"CCI", "oscillator", 20},
        {"ROC", "oscillator", 10},
        {"Momentum", "oscillator", 10},
        {"PSAR", "trendDir", 2},
        {"ADX", "trendDir", 14},
        {"ATR", "volatility", 14},
        {"BBWd", "volatility", 20},
        {"OBV", "volume", 14},
        {"MFI", "volume", 14},
        {"Donchian", "trend", 20},
        {"Ichimoku", "trend", 9},
        {"Envelopes", "trend", 20},
        {"StdDev", "volatility", 20},
        {"VP", "volume", 30},
        {"AO", "oscillator", 5},
        {"VWAP", "trend", 20},
        {"Supertrend", "trend", 10},
    };
    // Ties the table to the catalogue: an indicator added there fails here until its category and
    // default period are listed too.
    QCOMPARE(rows.size(), IndicatorCatalogue::entries().size());
    for (const auto &[code, category, period] : rows)
        QTest::newRow(code) << QString::fromLatin1(code) << QString::fromLatin1(category) << period;
}

void TestIndicatorDialog::everyCodeAddsItsDefaults()
{
    QFETCH(QString, code);
    QFETCH(QString, category);
    QFETCH(int, period);
    const Opening opening = open(code);
    QVERIFY(opening.dialog);
    // The preselected entry's category is open and its row marked.
    QVERIFY(shownRows(opening.dialog).contains(code));
    QCOMPARE(IndicatorCatalogue::entry(opening.dialog->state().selected()).category, category);
    auto *row = button(opening.dialog, QStringLiteral("indicatorRow_") + code);
    // Bold type on the code is how the dialog marks the chosen row.
    QCOMPARE(row->findChild<QLabel *>(QStringLiteral("indicatorCode"))->font().bold(), true);
    QCOMPARE(opening.dialog->findChild<QLineEdit *>(QStringLiteral("periodField"))->text(),
             QString::number(period));
    add(opening);
    QCOMPARE(opening.added->size(), 1);
    // Only the code and the period differ between indicators; the first colour and a solid line
    // are the start for each of them.
    QCOMPARE(opening.added->first(), IndicatorDef(code, period, 0xFF7B68EE, false));
}

void TestIndicatorDialog::unknownPreselectionOpensNothing_data()
{
    QTest::addColumn<QString>("preselect");
    // Codes are matched with their case, so "ma" is as unknown as "XYZ" and the dialog stays on
    // its normal start, MA.
    QTest::newRow("lower case") << "ma";
    QTest::newRow("unknown") << "XYZ";
    QTest::newRow("empty") << "";
}

void TestIndicatorDialog::unknownPreselectionOpensNothing()
{
    QFETCH(QString, preselect);
    // A copy and not a reference: _allCatKeys() gives access to the live set, and comparing that
    // with itself would prove nothing.
    const QSet<QString> before = IndicatorDialogState::_allCatKeys();
    const Opening opening = open(preselect);
    QCOMPARE(opening.dialog->state().selected(), IndicatorType::ma);
    QCOMPARE(IndicatorDialogState::_allCatKeys(), before);
    add(opening);
    // Colour and style are left to the defaults of IndicatorDef, so this also checks that the
    // dialog starts with the same ones.
    QCOMPARE(opening.added->first(), IndicatorDef(QStringLiteral("MA"), 20));
}

void TestIndicatorDialog::categoriesStayOpenForTheProcess()
{
    // The set holds the collapsed categories, so naming all five closes everything and makes the
    // case independent of those before it.
    IndicatorDialogState::_allCatKeys() = {"trend", "oscillator", "trendDir", "volatility",
                                           "volume"};
    // Preselecting RSI takes "oscillator" out of the set. Closing without adding must not put it
    // back.
    Opening opening = open(QStringLiteral("RSI"));
    opening.dialog->reject();
    QTRY_VERIFY(!shownTopLevel<IndicatorDialog>(QStringLiteral("indicatorDialog")));
    // From the menu bar: nothing preselected, the oscillators still open, MA chosen.
    opening = open(std::nullopt);
    QCOMPARE(opening.dialog->state().selected(), IndicatorType::ma);
    QCOMPARE(opening.dialog->findChild<QLineEdit *>(QStringLiteral("periodField"))->text(),
             QStringLiteral("20"));
    // The nine oscillators in the order of the catalogue, where AO comes last. The chosen MA is
    // missing because its category is closed.
    QCOMPARE(shownRows(opening.dialog),
             (QStringList{"RSI", "MACD", "Stochastic", "KDJ", "Williams%R", "CCI", "ROC",
                          "Momentum", "AO"}));
    // Taps on headers open and close; the next opening sees what this one left.
    QTest::mouseClick(button(opening.dialog, QStringLiteral("categoryHeader_oscillator")),
                      Qt::LeftButton);
    // With the oscillators closed and this category opened, only its two rows can remain.
    QTest::mouseClick(button(opening.dialog, QStringLiteral("categoryHeader_trendDir")),
                      Qt::LeftButton);
    QTRY_COMPARE(shownRows(opening.dialog), (QStringList{"PSAR", "ADX"}));
    opening.dialog->reject();
    QTRY_VERIFY(!shownTopLevel<IndicatorDialog>(QStringLiteral("indicatorDialog")));
    // A new dialog, so what it shows can only come from the shared set.
    opening = open(std::nullopt);
    QCOMPARE(shownRows(opening.dialog), (QStringList{"PSAR", "ADX"}));
    opening.dialog->reject();
}

void TestIndicatorDialog::periodFallback_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("period");
    // The fallback is a fixed 14 and not the default of the indicator. MACD starts at 12, so the
    // two can be told apart.
    QTest::newRow("cleared MACD falls back to 14, not 12") << "MACD"
                                                           << "" << 14;
    QTest::newRow("blanks around 30") << "MA"
                                      << "  30 " << 30;
    // VP starts at 30 and AO in the next row at 5, so a 14 in either shows that text which is not
    // a whole number takes the fixed fallback. "1.5" is not cut down to 1.
    QTest::newRow("letters") << "VP"
                             << "abc" << 14;
    QTest::newRow("a decimal point") << "AO"
                                     << "1.5" << 14;
    // A number that can be read is passed on without a range check, so whoever receives the
    // definition can get zero or a negative period.
    QTest::newRow("zero is handed on") << "RSI"
                                       << "0" << 0;
    QTest::newRow("negative is handed on") << "RSI"
                                           << "-3" << -3;
}

void TestIndicatorDialog::periodFallback()
{
    QFETCH(QString, code);
    QFETCH(QString, typed);
    QFETCH(int, period);
    const Opening opening = open(code);
    auto *field = opening.dialog->findChild<QLineEdit *>(QStringLiteral("periodField"));
    field->selectAll();
    // Empties the field explicitly. For the row that types nothing, keyClicks() alone would leave
    // the default period in place.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
    add(opening);
    QCOMPARE(opening.added->first().period(), period);
    QCOMPARE(opening.added->first().type(), code);
}

void TestIndicatorDialog::choosingARowResetsThePeriod()
{
    const Opening opening = open(QStringLiteral("BOLL"));
    auto *field = opening.dialog->findChild<QLineEdit *>(QStringLiteral("periodField"));
    field->selectAll();
    // The old text is selected, so the first key replaces it and the field reads 50, which differs
    // from the defaults of both BOLL and EMA.
    QTest::keyClicks(field, QStringLiteral("50"));
    QTest::mouseClick(button(opening.dialog, QStringLiteral("swatch_2")), Qt::LeftButton);
    // The EMA row can be clicked because preselecting BOLL opened the category they share.
    QTest::mouseClick(button(opening.dialog, QStringLiteral("indicatorRow_EMA")), Qt::LeftButton);
    QCOMPARE(field->text(), QStringLiteral("20"));
    add(opening);
    // The period goes back to the default of the new row, while the colour picked before the
    // change is kept.
    QCOMPARE(opening.added->first(), IndicatorDef(QStringLiteral("EMA"), 20, 0xFFFF1744, false));
}

void TestIndicatorDialog::colourAndStyleAreHandedOn()
{
    const Opening opening = open(QStringLiteral("KDJ"));
    QTest::mouseClick(button(opening.dialog, QStringLiteral("swatch_3")), Qt::LeftButton);
    QTest::mouseClick(button(opening.dialog, QStringLiteral("dashedLine")), Qt::LeftButton);
    // The tick moves to the picked swatch and leaves swatch_0, the one chosen at the start.
    QCOMPARE(button(opening.dialog, QStringLiteral("swatch_3"))->text(), QStringLiteral("✓"));
    QCOMPARE(button(opening.dialog, QStringLiteral("swatch_0"))->text(), QString());
    add(opening);
    // The period was not touched, so it is the default of KDJ, 14. The last argument is the dashed
    // style.
    QCOMPARE(opening.added->first(), IndicatorDef(QStringLiteral("KDJ"), 14, 0xFFFFA500, true));
}

void TestIndicatorDialog::tapBesideTheDialogAddsNothing()
{
    const Opening opening = open(QStringLiteral("CCI"));
    // Connected before the click so that the signal cannot be missed.
    QSignalSpy finished(opening.dialog, &QDialog::finished);
    // The point lies outside the dialog's rectangle, above and to the left, but the event is sent
    // to the dialog itself.
    QTest::mouseClick(opening.dialog, Qt::LeftButton, {}, QPoint(-20, -20));
    QPointer<IndicatorDialog> dialog(opening.dialog);
    QTRY_COMPARE(finished.count(), 1);
    // The result tells a dismissal from an accepted dialog, which a check for closing alone would
    // not.
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QTRY_VERIFY(!dialog); // and gone, with the only way to hand an indicator on
    QVERIFY(opening.added->isEmpty());
}

void TestIndicatorDialog::periodIsTheIndicatorsNotTheCharts()
{
    // Arabic names a chart's period (its time frame) and an indicator's period (its bar count)
    // with different words.
    TempAppData appData;
    _language->setLocale(QStringLiteral("ar"));
    const Opening opening = open(QStringLiteral("RSI"));
    QVERIFY(opening.dialog);
    // The texts are collected while the dialog is still in Arabic; the checks follow after the
    // language is set back.
    QStringList shown;
    for (QLabel *label : opening.dialog->findChildren<QLabel *>())
        if (label->isVisible())
            shown << label->text();
    // Set back before the checks on the texts, because a failing check leaves the function and
    // would otherwise run the later cases in Arabic.
    _language->setLocale(QStringLiteral("en"));
    opening.dialog->reject();
    QTRY_VERIFY(!shownTopLevel<IndicatorDialog>(QStringLiteral("indicatorDialog")));
    // contains() looks for a label with exactly this text. On failure the message lists the labels
    // that were shown.
    QVERIFY2(shown.contains(QStringLiteral("الفترة")), qPrintable(shown.join(QLatin1Char('|'))));
    QVERIFY(!shown.contains(QStringLiteral("الإطار الزمني")));
}

void TestIndicatorDialog::screenshots()
{
    for (const bool dark : {true, false}) {
        // Set before the dialog opens, so that it is built and drawn in the wanted theme.
        isDarkUi = dark;
        // Every category collapsed, as at the first opening: the tap below opens the trend.
        IndicatorDialogState::_allCatKeys() = {"trend", "oscillator", "trendDir", "volatility",
                                               "volume"};
        const Opening opening = open(QStringLiteral("Williams%R"));
        QVERIFY(opening.dialog);
        // Preselecting Williams%R opened the oscillators only, so this tap is what brings up the
        // trend rows checked in the picture.
        QTest::mouseClick(button(opening.dialog, QStringLiteral("categoryHeader_trend")),
                          Qt::LeftButton);
        QTRY_VERIFY(shownRows(opening.dialog).contains(QStringLiteral("MA")));
        checkTrendRowsShown(opening.dialog);
        // A failed check in the helper leaves only the helper, so the failure is asked for here to
        // stop before the picture is saved.
        if (QTest::currentTestFailed())
            return;
        saveShot(opening.dialog, dark ? "indicator_dialog_dark" : "indicator_dialog_light");
        opening.dialog->reject();
        QTRY_VERIFY(!shownTopLevel<IndicatorDialog>(QStringLiteral("indicatorDialog")));
    }
    isDarkUi = true;
}

// Compares one grabbed picture of the dialog with the places of its widgets, all turned into
// dialog coordinates. It expects the trend category to be open already.
void TestIndicatorDialog::checkTrendRowsShown(IndicatorDialog *dialog)
{
    // The picture shows the opened trend rows that lie in the list's view, each with its code
    // written on it, and the colour swatches in their colours.
    const QImage shot = grabbed(dialog);
    QWidget *view = dialog->findChild<QScrollArea *>(QStringLiteral("indicatorList"))->viewport();
    const QRect shownArea = placeIn(dialog, view, view->rect());
    int inView = 0;
    for (const IndicatorEntry &entry : IndicatorCatalogue::membersOf(QStringLiteral("trend"))) {
        QPushButton *row = button(dialog, QStringLiteral("indicatorRow_") + entry.code);
        // Every trend row must be shown, including those scrolled out of view; only the check of
        // the pixels is limited to the visible part.
        QVERIFY2(row && row->isVisible(), qPrintable(entry.code));
        auto *code = row->findChild<QLabel *>(QStringLiteral("indicatorCode"));
        const QRect written = placeIn(dialog, code, code->rect());
        // A label that is cut off at the edge is skipped as well, since part of its ink would be
        // missing.
        if (!shownArea.contains(written))
            continue;
        // The background is read from the row itself, 2 from its right edge at half height, where
        // the code is not written. Ink is then what differs from it.
        const QColor ground = pixelOf(shot, dialog, row, {row->width() - 2, row->height() / 2});
        QVERIFY2(inkedPixels(shot, written, ground) > 10, qPrintable(entry.code));
        ++inView;
    }
    // Without a lower limit, a list that shows no row at all would skip every check above and
    // still pass.
    QVERIFY(inView >= 3);
    for (int i = 0; i < int(IndicatorCatalogue::palette.size()); ++i) {
        QPushButton *swatch = button(dialog, QStringLiteral("swatch_%1").arg(i));
        // Read 6 from the left edge and not in the middle, where the tick of the chosen swatch
        // could cover the colour.
        QCOMPARE(pixelOf(shot, dialog, swatch, {6, swatch->height() / 2}).rgba(),
                 IndicatorCatalogue::palette[std::size_t(i)]);
    }
}

// Supplies main() with the QApplication that widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestIndicatorDialog)
#include "tst_indicator_dialog.moc"
