// What a view starts after its first frame: after the paint when it is shown, and still when it
// never is.
#include "test_env.h"
#include "ui/first_paint.h"

#include <QPainter>
#include <QTest>
#include <QWidget>

namespace {

class CountingView : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::darkGray);
    }
};

} // namespace

class TestFirstPaint : public QObject {
    Q_OBJECT
private slots:
    void runsOnceAfterThePaint()
    {
        CountingView view;
        int runs = 0, paintsSeenByRun = -1;
        afterFirstPaint(&view, [&] {
            ++runs;
            paintsSeenByRun = view.paints;
        });
        view.resize(200, 100);
        view.show();
        QTRY_COMPARE(runs, 1);
        QVERIFY(paintsSeenByRun >= 1);
        view.repaint();
        // A later watch of a view never painted ends by the same bound, after this one's.
        CountingView witness;
        bool witnessRan = false;
        afterFirstPaint(&witness, [&] { witnessRan = true; });
        QTRY_VERIFY_WITH_TIMEOUT(witnessRan, 5000);
        QCOMPARE(runs, 1);
    }

    void runsWhenTheViewIsNeverPainted()
    {
        CountingView view; // never shown, as a window minimised at start
        bool ran = false;
        afterFirstPaint(&view, [&] { ran = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ran, 5000);
        QCOMPARE(view.paints, 0);
    }

    void neverRunsForAViewGoneBeforeIt()
    {
        auto *view = new CountingView;
        bool ran = false;
        afterFirstPaint(view, [&] { ran = true; });
        delete view;
        CountingView witness;
        bool witnessRan = false;
        afterFirstPaint(&witness, [&] { witnessRan = true; });
        QTRY_VERIFY_WITH_TIMEOUT(witnessRan, 5000);
        QVERIFY(!ran);
    }
};

QTEST_MAIN(TestFirstPaint)
#include "tst_first_paint.moc"
