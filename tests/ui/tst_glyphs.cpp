// Every text the terminal shows draws with the fonts the project installs: the texts of the
// twelve language files and the symbol glyphs written into the views, in each face the views set
// them in (plain, semi-bold, bold, the journal's monospace, the italic of the risk warning). A
// character that no installed face of that style has would show as an empty box. The terminal's
// own icons draw in the colour they are given, so they follow the look.
#include "base/json.h"
#include "ui/font_coverage.h"
#include "ui/icons.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QTest>

namespace {

enum class Face { Plain, SemiBold, Bold, Monospace, Italic };

QFont fontOf(Face face)
{
    QFont font = QApplication::font();
    switch (face) {
    case Face::Plain:
        break;
    case Face::SemiBold:
        font.setWeight(QFont::DemiBold);
        break;
    case Face::Bold:
        font.setWeight(QFont::Bold);
        break;
    case Face::Monospace:
        font.setFamilies({QStringLiteral("monospace")}); // the journal's list
        break;
    case Face::Italic:
        font.setItalic(true);
        break;
    }
    return font;
}

// The font a view sets `text` in: italic stands upright where no italic face draws the text.
QFont shownFont(Face face, const QString &text)
{
    if (face == Face::Italic && !FontCoverage::italicDraws(fontOf(Face::Plain), text))
        return fontOf(Face::Plain);
    return fontOf(face);
}

// The characters of `text` that no installed face of that style draws.
QStringList missingGlyphs(Face face, const QString &text)
{
    const QFont font = shownFont(face, text);
    if (FontCoverage::draws(font, text))
        return {};
    QStringList missing;
    for (char32_t point : text.toUcs4()) {
        const QString character = QString::fromUcs4(&point, 1);
        if (!FontCoverage::draws(font, character))
            missing << QStringLiteral("U+%1 %2")
                           .arg(uint(point), 4, 16, QLatin1Char('0'))
                           .arg(character);
    }
    if (missing.isEmpty())
        missing << QStringLiteral("in its shaping");
    return missing;
}

const std::pair<const char *, Face> faces[] = {{"plain", Face::Plain},
                                               {"semi-bold", Face::SemiBold},
                                               {"bold", Face::Bold},
                                               {"monospace", Face::Monospace},
                                               {"italic", Face::Italic}};

// The characters outside ASCII of the string literals in one source file, with their lines.
QList<QPair<int, QString>> literalsBeyondAscii(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QPair<int, QString>> found;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QString &line = lines[n];
        bool inString = false;
        QString literal;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (!inString && c == QLatin1Char('/') && line.mid(i, 2) == QLatin1String("//"))
                break; // the rest is a comment
            if (inString && c == QLatin1Char('\\')) {
                ++i;
                continue;
            }
            if (c == QLatin1Char('"') && (inString || i == 0 || line[i - 1] != QLatin1Char('\''))) {
                if (inString && !literal.isEmpty())
                    found.append({n + 1, literal});
                inString = !inString;
                literal.clear();
                continue;
            }
            if (inString && c.unicode() >= 0x80)
                literal += c;
        }
    }
    return found;
}

} // namespace

Q_DECLARE_METATYPE(Icon)

class TestGlyphs : public QObject {
    Q_OBJECT
private slots:
    void coverageToldApart();
    void languageTextsDraw_data();
    void languageTextsDraw();
    void viewGlyphsDraw_data();
    void viewGlyphsDraw();
    void iconsDrawInTheirColour_data();
    void iconsDrawInTheirColour();
};

// The measure itself: a character that no font has is told from one that several have.
void TestGlyphs::coverageToldApart()
{
    const QFont plain = fontOf(Face::Plain);
    QVERIFY(FontCoverage::draws(plain, QStringLiteral("Bid 1.08500")));
    QVERIFY(FontCoverage::draws(plain, QStringLiteral("买入 شراء ซื้อ")));
    QVERIFY(!FontCoverage::draws(plain, QString(QChar(0x0378)))); // unassigned
    QVERIFY(!FontCoverage::draws(plain, QStringLiteral("Bid ") + QChar(0x0378)));
}

void TestGlyphs::languageTextsDraw_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("face");
    for (const char *code :
         {"zh_CN", "zh_TW", "en", "ja", "ko", "ar", "pt", "es", "th", "vi", "id", "ms"})
        for (const auto &[name, face] : faces)
            QTest::newRow((QByteArray(code) + ' ' + name).constData())
                << QString::fromLatin1(code) << int(face);
}

void TestGlyphs::languageTextsDraw()
{
    QFETCH(QString, code);
    QFETCH(int, face);
    QFile file(QStringLiteral(":/lib/translations/%1.json").arg(code));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const Json table = JsonText::parse(file.readAll());
    QVERIFY(table.is_object() && !table.empty());
    QStringList faults;
    for (const auto &[key, text] : table.items()) {
        const QStringList missing = missingGlyphs(Face(face), JsonText::textOf(text));
        if (!missing.isEmpty())
            faults << QString::fromStdString(key) + QStringLiteral(": ") + missing.join(' ');
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

void TestGlyphs::viewGlyphsDraw_data()
{
    QTest::addColumn<int>("face");
    for (const auto &[name, face] : faces)
        QTest::newRow(name) << int(face);
}

void TestGlyphs::viewGlyphsDraw()
{
    QFETCH(int, face);
    const QString app = QFINDTESTDATA("../../app");
    QVERIFY2(!app.isEmpty(), "the application's sources are not beside the tests");
    QStringList faults;
    int files = 0;
    QDirIterator it(app, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        for (const auto &[line, literal] : literalsBeyondAscii(path)) {
            const QStringList missing = missingGlyphs(Face(face), literal);
            if (!missing.isEmpty())
                faults << QStringLiteral("%1:%2 \"%3\": %4")
                              .arg(QDir(app).relativeFilePath(path))
                              .arg(line)
                              .arg(literal, missing.join(' '));
        }
    }
    QVERIFY(files > 100);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

void TestGlyphs::iconsDrawInTheirColour_data()
{
    QTest::addColumn<Icon>("icon");
    QTest::newRow("alarm clock") << Icon::AlarmClock;
    QTest::newRow("bell") << Icon::Bell;
    QTest::newRow("filled bell") << Icon::BellFilled;
    QTest::newRow("ringing bell") << Icon::BellRinging;
    QTest::newRow("megaphone") << Icon::Megaphone;
    QTest::newRow("pause") << Icon::Pause;
    QTest::newRow("play") << Icon::Play;
}

void TestGlyphs::iconsDrawInTheirColour()
{
    QFETCH(Icon, icon);
    for (const QColor colour : {QColor(0xFF, 0xA5, 0x00), QColor(0x7B, 0x68, 0xEE)}) {
        const QPixmap pixmap = Icons::pixmap(icon, colour, 16);
        QCOMPARE(pixmap.size(), QSize(32, 32));
        const QImage image = pixmap.toImage();
        int inColour = 0, other = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() < 255)
                    continue;
                (pixel.rgb() == colour.rgb() ? inColour : other) += 1;
            }
        // A drawing, not a speck, and nothing in another colour.
        QVERIFY2(inColour >= 40, qPrintable(QString::number(inColour)));
        QCOMPARE(other, 0);
    }
}

QTEST_MAIN(TestGlyphs)
#include "tst_glyphs.moc"
