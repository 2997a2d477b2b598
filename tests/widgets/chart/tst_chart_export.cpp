// The chart as a PNG on the desktop: painted by the canvas's own painter at pixel ratio 2.0 on a
// screen of ratio 1, never replacing an earlier export, and a file name that stays in the
// screenshots folder whatever the symbol holds.
#include "widgets/chart/chart_area.h"
#include "widgets/chart/chart_canvas.h"
#include "widgets/chart/chart_png_export.h"

#include "instant_chart_feed.h"
#include "services/desktop/language_service.h"
#include "shot_probes.h"
#include "test_env.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

// Each slot works in a temporary folder of its own. The two that go through a ChartArea also point
// USERPROFILE at it, as the export picks its folder itself; the others hand ChartPngExport a
// picture, a folder and a moment, so the resulting names can be foretold.
class TestChartExport : public QObject {
    Q_OBJECT
private slots:
    void pictureAtPixelRatioTwo();
    void twoExportsInOneSecondKeepBoth();
    void fileNameStaysInTheFolder_data();
    void fileNameStaysInTheFolder();
    void noCanvasNoFile();
};

void TestChartExport::pictureAtPixelRatioTwo()
{
    TempAppData appData;
    TempWorkingDir workingDir;
    // Has to be set before the export runs, since the path expected below is
    // Desktop/ZOLN_screenshots under this very folder.
    ScopedEnv profile("USERPROFILE", workingDir.path());
    LanguageService language;
    ChartAreaKey key;
    ChartArea area(key, language, nullptr, instantFeed(), ChartAutoStore{}, slowPoll());
    area.resize(640, 400);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // The candles are counted further down, so the bars must be in before the picture is taken.
    QVERIFY(QTest::qWaitFor([&] { return area.model().tabLoaded(); }, 5000));
    QCOMPARE(area.canvas()->devicePixelRatioF(), 1.0); // the screen's own ratio is not the export's

    const std::optional<QString> path = area.model().exportChartPng();
    QVERIFY(path);
    QCOMPARE(QFileInfo(*path).absolutePath(),
             QDir(workingDir.path()).absoluteFilePath("Desktop/ZOLN_screenshots"));
    QVERIFY(QFileInfo(*path).fileName().startsWith("ZOLN_EURUSD_M15_"));
    const QImage png = QImage(*path).convertToFormat(QImage::Format_ARGB32);
    // With the screen at ratio 1, a canvas of 600 by 300 must give 1200 by 600; an export at the
    // screen's ratio would give 600 by 300 and fail here.
    QCOMPARE(png.size(), area.canvas()->size() * 2);
    // The chart itself, at twice the size: the canvas's ground in the corners, and about four
    // times as many pixels of the rising candles (every bar of the feed rises) as on the screen.
    const QImage shown = grabbed(area.canvas());
    const QColor ground = shown.pixelColor(0, 0);
    QCOMPARE(png.pixelColor(0, 0), ground);
    // The far corner shows that the painting fills the doubled image and not just its top left
    // quarter.
    QCOMPARE(png.pixelColor(png.width() - 1, png.height() - 1),
             shown.pixelColor(shown.width() - 1, shown.height() - 1));
    const QColor rising = QColor::fromRgba(0xFF00C853);
    const auto risingPixels = [&](const QImage &image) {
        // A complement: inkedPixels gets the candle colour as its ground, and what it counts is
        // taken off the whole area.
        return image.width() * image.height() - inkedPixels(image, image.rect(), rising, 24);
    };
    const int onScreen = risingPixels(shown);
    const int inFile = risingPixels(png);
    // A floor, so that the ratio below isn't taken over a handful of pixels.
    QVERIFY2(onScreen > 100, qPrintable(QString::number(onScreen)));
    // Doubling both sides makes four times the area, but thin lines and edges don't scale exactly:
    // 200 pixels on the screen allow 601 to 999 in the file.
    QVERIFY2(inFile > 3 * onScreen && inFile < 5 * onScreen,
             qPrintable(QStringLiteral("%1 rising pixels in the file, %2 on the screen")
                            .arg(inFile)
                            .arg(onScreen)));
}

void TestChartExport::twoExportsInOneSecondKeepBoth()
{
    TempWorkingDir workingDir;
    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // One moment shared by both calls makes the names collide for certain, however fast the test
    // runs.
    const QDateTime now = QDateTime::currentDateTime();
    const auto first = ChartPngExport::write(picture, workingDir.path(), "EURUSD", "M15", now);
    // Another colour, so that an overwritten first file would show in its pixel.
    picture.fill(Qt::blue);
    const auto second = ChartPngExport::write(picture, workingDir.path(), "EURUSD", "M15", now);
    const auto third =
        ChartPngExport::write(picture, workingDir.path(), "EURUSD", "M15", now.addMSecs(1));
    QVERIFY(first && second && third);
    // The set drops equal paths, so three entries mean three names; the count of files at the end
    // shows that each was written.
    QCOMPARE(QSet<QString>({*first, *second, *third}).size(), 3);
    QCOMPARE(QImage(*first).pixelColor(0, 0), QColor(Qt::red)); // not replaced
    QVERIFY(second->endsWith("_2.png"));
    QCOMPARE(QDir(workingDir.path()).entryList(QDir::Files).size(), 3);
}

// `start` is the expected name up to the time stamp.
void TestChartExport::fileNameStaysInTheFolder_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("start");
    QTest::newRow("plain") << "EURUSD"
                           << "M15"
                           << "ZOLN_EURUSD_M15_";
    QTest::newRow("slash") << "EUR/USD"
                           << "H1"
                           << "ZOLN_EUR_USD_H1_";
    // Each pair of dots and each separator becomes one underscore, so the symbol turns into four
    // of them and x, behind the one that follows ZOLN.
    QTest::newRow("backslash and parent") << R"(..\..\x)"
                                          << "H1"
                                          << "ZOLN_____x_H1_";
    QTest::newRow("parent in the period") << "EURUSD"
                                          << "../.."
                                          << "ZOLN_EURUSD_____";
    // Windows reserves CON and NUL in either case and with an extension too, so the underscore
    // goes right behind the reserved part: nul.x becomes nul_.x.
    QTest::newRow("device name") << "CON"
                                 << "M1"
                                 << "ZOLN_CON__M1_";
    QTest::newRow("device name with a dot") << "nul.x"
                                            << "M1"
                                            << "ZOLN_nul_.x_M1_";
    QTest::newRow("control character") << QString("A\tB") << "M1"
                                       << "ZOLN_A_B_M1_";
    // Only a pair of dots is replaced; a single one stays.
    QTest::newRow("dot kept") << "US30.cash"
                              << "D1"
                              << "ZOLN_US30.cash_D1_";
}

void TestChartExport::fileNameStaysInTheFolder()
{
    QFETCH(QString, symbol);
    QFETCH(QString, period);
    QFETCH(QString, start);
    TempWorkingDir workingDir;
    // One level down, so a name that climbed out would appear beside shots, where the last
    // comparison would list it.
    const QString folder = workingDir.file("shots");
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    // One-digit hour, minute and second show the zero padding. The time is joined by hyphens, as
    // Windows allows no colon in a file name.
    const QDateTime at(QDate(2025, 1, 31), QTime(9, 5, 7, 123));
    QCOMPARE(ChartPngExport::fileName(symbol, period, at), start + "2025-01-31T09-05-07.123.png");
    const auto path = ChartPngExport::write(picture, folder, symbol, period, at);
    QVERIFY(path);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({QFileInfo(*path).fileName()}));
    QCOMPARE(QDir(workingDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"shots"}));
}

void TestChartExport::noCanvasNoFile()
{
    TempWorkingDir workingDir;
    ScopedEnv profile("USERPROFILE", workingDir.path());
    LanguageService language;
    ChartAreaKey key;
    ChartArea area(key, language, nullptr, instantFeed(), ChartAutoStore{}, slowPoll());
    // Without a shown canvas there is no picture, and the answer is nullopt.
    QCOMPARE(area.model().exportChartPng(), std::nullopt); // never shown
    // The folder must not be made for an export that yields nothing.
    QVERIFY(!QDir(workingDir.file("Desktop")).exists());
}

QTEST_MAIN(TestChartExport)
#include "tst_chart_export.moc"
