// The order dialog's quote line in every language: each figure (margin, bid, ask) is one
// left-to-right run, its sign before its digits, and no figure runs out of the dialog.
#include "widgets/market/order_dialog.h"

#include "base/app_globals.h"
#include "painted_texts.h"
#include "services/desktop/language_service.h"
#include "services/desktop/theme_service.h"
#include "signed_in.h"
#include "test_env.h"
#include "view_shot.h"

#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QScopeGuard>
#include <QTest>

#include <memory>

namespace {

// Builds the services double that both tests hand to the dialog. The lambda holds the shared
// pointer itself, not a copy of the Json, so a test can overwrite the quote later and the next
// singlePrice call answers the new values. A null pointer gives the fixed pair 1.1525 and 1.15251.
TradingServices desk(std::shared_ptr<Json> quote = {})
{
    TradingServices s;
    s.login = [] { return signedInDemo(QStringLiteral("tok"), 7, QStringLiteral("D1")); };
    s.singlePrice = [quote](QString) -> QCoro::Task<std::optional<Json>> {
        co_return quote ? *quote : Json{{"bid", 1.1525}, {"ask", 1.15251}};
    };
    // Five digits is why the bid 1.1525 is expected on screen as "1.15250", with its trailing
    // zero.
    s.digits = [](const QString &) { return 5; };
    // A hedge lowers the margin: the preview answers a negative change, long enough to fill the
    // quote line.
    s.previewMargin = [](QString, QString, QString, QString, std::optional<qint64>,
                         double) -> QCoro::Task<Json> {
        co_return Json{{"success", true}, {"data", {{"margin_delta", -123456.78}}}};
    };
    return s;
}

} // namespace

// Both tests open an OrderDialog over desk() and wait for its first prices. One then reads the
// painted runs of two labels, the other swaps the quote and refreshes.
class TstOrderQuoteLine : public QObject {
    Q_OBJECT
private slots:
    void figuresReadLeftToRightAndWhole_data();
    void figuresReadLeftToRightAndWhole();
    void absurdQuoteKeepsTheLastPrices();
};

void TstOrderQuoteLine::figuresReadLeftToRightAndWhole_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::newRow("Chinese, dark") << "zh_CN" << true;
    QTest::newRow("English, light") << "en" << false;
    // Arabic reads right to left, so a sign or a currency mark could land on the wrong side of its
    // digits there. It runs in both themes.
    QTest::newRow("Arabic, dark") << "ar" << true;
    QTest::newRow("Arabic, light") << "ar" << false;
}

void TstOrderQuoteLine::figuresReadLeftToRightAndWhole()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    TempAppData appData;
    LanguageService languages;
    languages.setLocale(language);
    ThemeService theme;
    theme.setDark(dark);
    isDarkUi = dark;
    qApp->setPalette(theme.currentTheme().palette());
    qApp->setStyleSheet(theme.currentTheme().styleSheet());
    qApp->setLayoutDirection(languages.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    // These settings belong to the application and outlive a row. A failed QVERIFY returns early,
    // so a scope guard puts the layout direction and style sheet back instead of lines at the end.
    const auto restore = qScopeGuard([] {
        qApp->setLayoutDirection(Qt::LeftToRight);
        qApp->setStyleSheet({});
    });
    QWidget window;
    window.resize(800, 600);
    window.show();
    auto *dialog = new OrderDialog(&window, QStringLiteral("EURUSD"), {}, desk());
    dialog->present();
    // The answers come through coroutines, so both texts are polled until they arrive. Reading the
    // painted runs earlier could find a label without its figures.
    QTRY_COMPARE(dialog->askText(), QStringLiteral("1.15251"));
    QTRY_COMPARE(dialog->marginText(), QStringLiteral("$-123456.78"));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    saveShot(dialog, QStringLiteral("order_dialog_%1_%2").arg(language, dark ? "dark" : "light"));

    QStringList faults;
    for (const char *name : {"orderMarginLine", "orderInfo"}) {
        auto *line = dialog->findChild<QLabel *>(QString::fromLatin1(name));
        QVERIFY(line && line->isVisible());
        // The label's rectangle is moved into the dialog's coordinates first, because its own
        // geometry is relative to its parent.
        const QRect inDialog(line->mapTo(dialog, QPoint()), line->size());
        QVERIFY2(dialog->rect().contains(inDialog), name);
        // Each line of the label as it reads on screen, left to right.
        const QList<PaintedText> painted = paintedTexts(line);
        // The key is the vertical middle of a text line. QMap sorts its keys, so values() later
        // returns the lines from top to bottom.
        QMap<int, QString> lines;
        for (const PaintedText &run : painted) {
            // The first run with a given middle collects the whole line, and later runs with that
            // middle are skipped. For a middle of 20 the band is 18 to 22, which takes in runs
            // whose boxes differ slightly in height.
            const int middle = qRound(run.box.center().y());
            if (!lines.contains(middle))
                for (const PaintedText &chunk : runsInBand(painted, middle - 2, middle + 2)) {
                    lines[middle] += chunk.text;
                    if (chunk.box.left() < -0.5 || chunk.box.right() > line->width() + 0.5)
                        faults << QStringLiteral("\"%1\" runs out of %2").arg(chunk.text, name);
                }
        }
        // The bar between lines keeps the search from finding a figure whose halves stand on two
        // different lines.
        const QString shown = QStringList(lines.values()).join(QLatin1Char('|'));
        QStringList figures{QStringLiteral("$-123456.78")};
        if (QByteArray(name) == "orderInfo")
            figures << QStringLiteral("1.15250") << QStringLiteral("1.15251");
        for (const QString &figure : figures)
            if (!shown.contains(figure))
                faults << QStringLiteral("%1 shows no \"%2\": %3").arg(name, figure, shown);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    dialog->close();
}

void TstOrderQuoteLine::absurdQuoteKeepsTheLastPrices()
{
    TempAppData appData;
    auto quote = std::make_shared<Json>(Json{{"bid", 1.1525}, {"ask", 1.15251}});
    QWidget window;
    window.show();
    auto *dialog = new OrderDialog(&window, QStringLiteral("EURUSD"), {}, desk(quote));
    dialog->present();
    QTRY_COMPARE(dialog->askText(), QStringLiteral("1.15251"));
    *quote = Json{{"bid", 1.7e308}, {"ask", 1e13}};
    // Waiting for the refresh itself means the comparisons run after the new quote was handled.
    // 1.7e308 is close to the largest double and 1e13 is no plausible price either, so bid, ask
    // and label must still show the earlier values.
    QCoro::waitFor(dialog->refreshQuote());
    QCOMPARE(dialog->bidText(), QStringLiteral("1.15250"));
    QCOMPARE(dialog->askText(), QStringLiteral("1.15251"));
    QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("orderInfo"))->text().contains("1.15251"));
    dialog->close();
}

QTEST_MAIN(TstOrderQuoteLine)
#include "tst_order_quote_line.moc"
