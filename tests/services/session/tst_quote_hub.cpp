// The quote hub: receivers called one by one whatever another throws, the price alerts joined
// while any of their owners lives, and the hub's own poll of the watched symbols, which serves
// only while the quote list does not poll.
#include "services/session/quote_hub.h"

#include "async_wait.h"

#include <QTest>

#include <memory>
#include <stdexcept>

class TstQuoteHub : public QObject {
    Q_OBJECT
private slots:
    void receiversAreIsolated();
    void ownedReceiverStaysWhileAnOwnerLives();
    void watchPollServesWhileTheListIsSilent_data();
    void watchPollServesWhileTheListIsSilent();
};

// The two throwing receivers throw different things, a std::runtime_error and a plain int. A hub
// that caught only std::exception would let the int through, and the fourth receiver would not be
// called.
void TstQuoteHub::receiversAreIsolated()
{
    QuoteHub hub;
    QStringList calls;
    hub.join("first", [&](const PriceMap &, const PriceMap &) {
        calls << "first";
        throw std::runtime_error("broken engine");
    });
    hub.join("second", [&](const PriceMap &bids, const PriceMap &asks) {
        calls << QStringLiteral("second %1/%2").arg(bids.value("EURUSD")).arg(asks.value("EURUSD"));
    });
    hub.join("third", [&](const PriceMap &, const PriceMap &) {
        calls << "third";
        throw 42;
    });
    hub.join("fourth", [&](const PriceMap &, const PriceMap &) { calls << "fourth"; });
    hub.dispatch({{"EURUSD", 1.1}}, {{"EURUSD", 1.2}});
    // The list also fixes the order, which is that of joining, and the text 1.1/1.2 shows that the
    // bids come first and the asks second.
    QCOMPARE(calls, (QStringList{"first", "second 1.1/1.2", "third", "fourth"}));
    // A throwing receiver stays; the alerts are no receiver of their own: only a terminal panel
    // joins them.
    QCOMPARE(hub.names(), (QStringList{"first", "second", "third", "fourth"}));
}

void TstQuoteHub::ownedReceiverStaysWhileAnOwnerLives()
{
    QuoteHub hub;
    int heard = 0;
    const auto alerts = [&heard](const PriceMap &, const PriceMap &) { ++heard; };
    auto mainPanel = std::make_unique<QObject>();
    auto copy = std::make_unique<QObject>();
    // Both owners join under one name with the same callback. The hub has to hold one receiver
    // with two owners; two receivers would raise the count to 2 on the first dispatch.
    hub.join("alerts", mainPanel.get(), alerts);
    hub.join("alerts", copy.get(), alerts);
    hub.dispatch({{"EURUSD", 1.1}}, {});
    QCOMPARE(heard, 1); // once, however many owners hold it

    // One owner leaves while the other lives, so the receiver stays and the next dispatch takes
    // the count from 1 to 2.
    hub.leave("alerts", copy.get());
    hub.dispatch({{"EURUSD", 1.1}}, {});
    QCOMPARE(heard, 2);
    QCOMPARE(hub.names(), QStringList{"alerts"});

    // No leave call is made for the last owner, so the hub has to notice the destroyed object by
    // itself. The count then stays at 2 and the name is no longer listed.
    mainPanel.reset(); // gone without leaving
    hub.dispatch({{"EURUSD", 1.1}}, {});
    QCOMPARE(heard, 2);
    QVERIFY(hub.names().isEmpty());
}

void TstQuoteHub::watchPollServesWhileTheListIsSilent_data()
{
    QTest::addColumn<QString>("list"); // "polls", "stopped", "gone"
    QTest::addColumn<QStringList>("watched");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("batch"); // "" for none

    // The watched symbol is in lower case and the answer's key in upper case, so a batch for
    // EURUSD also shows that the two are matched whatever their case.
    const QStringList grid{"eurusd"};
    QTest::newRow("list polls") << "polls" << grid << true << 0 << "";
    QTest::newRow("list stopped") << "stopped" << grid << true << 1 << "EURUSD 1.1/1.1002";
    QTest::newRow("list poller gone") << "gone" << grid << true << 1 << "EURUSD 1.1/1.1002";
    QTest::newRow("nothing watched") << "stopped" << QStringList() << true << 0 << "";
    // The request still goes out and is counted, but an empty answer gives the receiver nothing.
    QTest::newRow("price map failed") << "stopped" << grid << false << 1 << "";
    QTest::newRow("watched symbol without a quote")
        << "stopped" << QStringList{"USDCHF"} << true << 1 << "";
}

void TstQuoteHub::watchPollServesWhileTheListIsSilent()
{
    QFETCH(QString, list);
    QFETCH(QStringList, watched);
    QFETCH(bool, answered);
    QFETCH(int, requests);
    QFETCH(QString, batch);

    QuoteHub hub;
    QStringList batches;
    // The last argument tells the hub which symbols this receiver watches. The callback writes one
    // text per bid, so a symbol passed on without being watched would show up as an extra batch.
    hub.join(
        "grid",
        [&](const PriceMap &bids, const PriceMap &asks) {
            for (auto it = bids.begin(); it != bids.end(); ++it)
                batches << QStringLiteral("%1 %2/%3")
                               .arg(it.key())
                               .arg(it.value())
                               .arg(asks.value(it.key()));
        },
        [watched] { return watched; });
    int asked = 0;
    hub.startWatchPoll([&asked, answered]() -> QCoro::Task<std::optional<Json>> {
        ++asked;
        if (!answered)
            co_return std::nullopt;
        // The bid of EURUSD is a number and its ask a text, and both must arrive as numbers to
        // give 1.1/1.1002. XAUUSD is watched in no row, so it must be filtered out.
        co_return Json{{"EURUSD", {{"bid", 1.1}, {"ask", "1.1002"}}},
                       {"XAUUSD", {{"bid", 2000.0}, {"ask", 2000.5}}}};
    });
    QVERIFY(hub.watchPollRuns());
    auto poller = std::make_unique<QObject>();
    // In each row the list starts out polling. The "stopped" row withdraws that by a call, while
    // "gone" only destroys the poller, which must free the hub's own poll just the same.
    hub.setListPolling(poller.get(), true);
    if (list == QLatin1String("stopped"))
        hub.setListPolling(poller.get(), false);
    else if (list == QLatin1String("gone"))
        poller.reset();

    // One round is run directly and awaited, so the counts below are read after it has ended.
    QVERIFY(waitWithin(hub.pollWatched()));
    QCOMPARE(asked, requests);
    QCOMPARE(batches, batch.isEmpty() ? QStringList() : QStringList{batch});
    hub.stopWatchPoll();
    QVERIFY(!hub.watchPollRuns());
}

QTEST_GUILESS_MAIN(TstQuoteHub)
#include "tst_quote_hub.moc"
