#include "base/line_text.h"

#include <QTest>

// A text from the service kept for one line: a huge one is cut before anything keeps or lays it
// out, and never inside what a reader sees as one character.
class TestLineText : public QObject {
    Q_OBJECT
private slots:
    void cut_data();
    void cut();
};

void TestLineText::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("max");
    QTest::addColumn<QString>("expected");

    QTest::newRow("short text stays") << "EURUSD" << qsizetype(10) << "EURUSD";
    QTest::newRow("exactly the limit stays") << "0123456789" << qsizetype(10) << "0123456789";
    QTest::newRow("one past it is cut") << "0123456789A" << qsizetype(10) << "012345678…";
    // U+1F600 is two UTF-16 units: cutting between them would leave half a character.
    QTest::newRow("surrogate pair at the cut")
        << QString("01234567") + QString::fromUtf8("\xF0\x9F\x98\x80") + "xyz" << qsizetype(10)
        << "01234567…";
    // "é" written as e + U+0301: the mark belongs to the letter before it.
    QTest::newRow("combining mark at the cut")
        << QString("0123456e") + QChar(0x0301) + "xyz" << qsizetype(9) << "0123456…";
    QTest::newRow("Arabic is cut at a letter")
        << QString::fromUtf8("تم رفض الصفقة بسبب الحد اليومي") << qsizetype(8)
        << QString::fromUtf8("تم رفض …");
}

void TestLineText::cut()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, max);
    QFETCH(QString, expected);
    const QString shown = LineText::cut(text, max);
    QCOMPARE(shown, expected);
    QVERIFY(shown.size() <= max);
}

QTEST_GUILESS_MAIN(TestLineText)
#include "tst_line_text.moc"
