// The window kernels give the same results in two lanes as in four, to the last bit: the bars are
// cut into parts alike whatever the width of the lanes, so a processor without the wide lanes
// draws the same chart. Seeded random walks, one on a coarse grid whose flat windows are mended.
#include "indicator_runner.h"
#include "widgets/chart/indicators/indicator_kernels.h"

#include <QTest>

#include <array>
#include <cstring>
#include <limits>

using namespace IndicatorTest;
namespace K = IndicatorKernels;

Q_DECLARE_METATYPE(IndicatorTest::Walk)

namespace {

using Lines = std::array<std::vector<double>, 3>;

// Runs the kernel of `operation` in the lanes that `tag` names, over every bar it has a result
// for; the entries before stay NaN.
template <class Tag>
Lines computed(Tag tag, const QString &operation, const Bars &bars, std::size_t window)
{
    const std::size_t length = bars.size();
    Lines lines;
    for (std::vector<double> &line : lines)
        line.assign(length, std::numeric_limits<double>::quiet_NaN());
    const double *closes = bars.closes.data();
    double *out = lines[0].data();
    if (operation == "sma")
        means(tag, closes, length, window, out);
    else if (operation == "lwma")
        weightedMeans(tag, closes, length, window, out);
    else if (operation == "awesomeOsc")
        awesome(tag, bars.highs.data(), bars.lows.data(), length, out);
    else if (operation == "boll")
        bands(tag, closes, length, window, out, lines[1].data(), lines[2].data());
    else if (operation == "stddev")
        deviations(tag, closes, length, window, out);
    else if (operation == "bbWd")
        widths(tag, closes, length, window, out);
    else if (operation == "roc")
        ratesOfChange(tag, closes, length, window, out);
    else if (operation == "momentum")
        changes(tag, closes, length, window, out);
    return lines;
}

} // namespace

class TestIndicatorLanes : public QObject {
    Q_OBJECT
private slots:
    void sameInEveryWidth_data();
    void sameInEveryWidth();
};

void TestIndicatorLanes::sameInEveryWidth_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("window");
    QTest::addColumn<Walk>("walk");
    for (const char *operation :
         {"sma", "lwma", "awesomeOsc", "boll", "stddev", "bbWd", "roc", "momentum"}) {
        const QList<int> windows =
            QString(operation) == "awesomeOsc" ? QList<int>{34} : QList<int>{1, 2, 14, 20, 300};
        for (const int window : windows)
            for (const auto &[walk, name] :
                 {std::pair{Walk::smooth, "smooth"}, {Walk::coarse, "coarse"}})
                QTest::addRow("%s n=%d %s", operation, window, name) << operation << window << walk;
    }
}

void TestIndicatorLanes::sameInEveryWidth()
{
#ifdef INDICATOR_KERNELS_AVX
    if (!K::hasFourLanes())
        QSKIP("this processor has two lanes only");
    QFETCH(QString, operation);
    QFETCH(int, window);
    QFETCH(Walk, walk);
    // shorter than a part, a few parts past the last four runs, many runs
    for (const std::size_t length :
         {std::size_t(window) + 40, std::size_t(window) + 475, std::size_t(window) + 5000}) {
        const Bars bars = randomBars(length, unsigned(length) + unsigned(window), walk);
        const Lines narrow = computed(K::Narrow::Tag{}, operation, bars, std::size_t(window));
        const Lines wide = computed(K::Wide::Tag{}, operation, bars, std::size_t(window));
        for (std::size_t k = 0; k < narrow.size(); ++k)
            for (std::size_t i = 0; i < length; ++i)
                QVERIFY2(std::memcmp(&narrow[k][i], &wide[k][i], sizeof(double)) == 0,
                         qPrintable(QStringLiteral("length %1, output %2, bar %3: %4 against %5")
                                        .arg(length)
                                        .arg(k)
                                        .arg(i)
                                        .arg(narrow[k][i], 0, 'g', 17)
                                        .arg(wide[k][i], 0, 'g', 17)));
    }
#else
    QSKIP("built without the wide lanes");
#endif
}

QTEST_GUILESS_MAIN(TestIndicatorLanes)
#include "tst_indicator_lanes.moc"
