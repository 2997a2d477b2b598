#include "base/json.h"

#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QTest>

// The one parser of files and answers: a document nested past its depth is malformed, before
// anything copies or writes it (both recurse once per level).
class TestJson : public QObject {
    Q_OBJECT
private slots:
    void depth_data();
    void depth();
};

namespace {
QByteArray arrays(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}
QByteArray objects(int depth)
{
    return QByteArray(R"({"a":)").repeated(depth) + "1" + QByteArray(depth, '}');
}
} // namespace

void TestJson::depth_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error"); // empty: parsed

    QTest::newRow("arrays at the limit") << arrays(JsonText::kMaxDepth) << "";
    QTest::newRow("arrays one past it")
        << arrays(JsonText::kMaxDepth + 1) << "JSON nested too deeply";
    QTest::newRow("objects at the limit") << objects(JsonText::kMaxDepth) << "";
    QTest::newRow("objects one past it")
        << objects(JsonText::kMaxDepth + 1) << "JSON nested too deeply";
    QTest::newRow("100000 levels") << arrays(100000) << "JSON nested too deeply";
    QTest::newRow("deep inside a member") << R"({"prices":{"EURUSD":)" + arrays(100000) + "}}"
                                          << "JSON nested too deeply";
    QTest::newRow("brackets inside a string do not count")
        << R"({"a":")" + QByteArray(100000, '[') + R"("})"
        << "";
    QTest::newRow("deep after an escaped quote")
        << R"({"a":"\"[","b":)" + arrays(JsonText::kMaxDepth + 1) + "}"
        << "JSON nested too deeply";
    QTest::newRow("deep after an escaped backslash")
        << R"({"a":"\\","b":)" + arrays(JsonText::kMaxDepth + 1) + "}"
        << "JSON nested too deeply";
    QTest::newRow("wide, not deep") << "[" + QByteArray("[1],").repeated(100000) + "[1]]"
                                    << "";
    QTest::newRow("malformed stays malformed") << arrays(10).chopped(1) << "invalid JSON";
}

void TestJson::depth()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QString reason;
    const Json value = JsonText::parse(text, &reason);
    QCOMPARE(value.is_discarded(), !error.isEmpty());
    QCOMPARE(reason, error);
    if (error.isEmpty()) {
        const Json copy = value; // what overflowed the stack for a deep document
        QCOMPARE(copy, value);
    }
}

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
