/*
 * Checks how TerminalLogBridge passes each log line to the sinks that owner objects have
 * registered, and how OwnedSlot hands a single callback from one owner to another. The bridge is
 * reached through static calls, so its sink list outlives a test; each test therefore removes or
 * destroys its owners, and cleanup() checks that none is left. Sinks made by recorder() append to
 * a vector local to the test and tag each entry, so one comparison covers receiver, text, flag and
 * order. The slot tests use a local OwnedSlot, except the one that goes through the shared
 * terminalCloseHook().
 */
#include "services/account/terminal_hooks.h"
#include "services/account/terminal_log_bridge.h"

#include <QTest>

#include <memory>
#include <stdexcept>

namespace {
// A slot of the kind several panels fill in turn.
using QuoteSlot = std::function<void(const PriceMap &bids, const PriceMap &asks)>;

// One received line. The defaulted equality lets QCOMPARE check a whole vector at once, and the
// member order matters because the tests fill it with plain braces.
struct Line {
    QString journal;
    QString text;
    bool allowDuplicate;
    bool operator==(const Line &other) const = default;
};

// A journal that records what reaches it.
TerminalLogBridge::Sink recorder(std::vector<Line> &lines, const QString &journal)
{
    // The vector is captured by reference and the tag by copy: lines must outlive the sink, while
    // journal may be a temporary.
    return [&lines, journal](const QString &text, bool allowDuplicate) {
        lines.push_back({journal, text, allowDuplicate});
    };
}
} // namespace

class TestTerminalLogBridge : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void lineWithoutSinkIsDropped();
    void everySinkReceivesInRegistrationOrder();
    void removeSinkTakesOnlyTheFirstOfItsOwner();
    void callUsesTheListAsItWasAtTheCall();
    void destroyedOwnerIsNeverCalled();
    void sinkFailureReachesTheCaller();
    void slotIsEmptiedOnlyByItsOwner();
    void slotOfDestroyedOwnerIsEmpty();
    void slotGivesBackToThePreviousOwner();
};

void TestTerminalLogBridge::cleanup()
{
    // destroyedOwnerIsNeverCalled() never calls removeSink(), so this also requires that a sink no
    // longer counts once its owner is destroyed.
    QCOMPARE(TerminalLogBridge::sinkCount(), 0); // every test removes or destroys what it added
}

void TestTerminalLogBridge::lineWithoutSinkIsDropped()
{
    TerminalLogBridge::add(QStringLiteral("nobody listens"));
    // A journal that comes later is not handed the line written before it.
    std::vector<Line> lines;
    // Declared after lines, so if a failed check returns early the owner dies before the vector
    // its sink writes to.
    QObject panel;
    TerminalLogBridge::addSink(&panel, recorder(lines, "panel"));
    TerminalLogBridge::add(QStringLiteral("order placed"));
    // add() was called without the flag, so the expected true pins its default.
    QCOMPARE(lines, (std::vector<Line>{{"panel", "order placed", true}}));
    TerminalLogBridge::removeSink(&panel);
}

void TestTerminalLogBridge::everySinkReceivesInRegistrationOrder()
{
    std::vector<Line> lines;
    QObject panel, detached;
    TerminalLogBridge::addSink(&panel, recorder(lines, "panel"));
    TerminalLogBridge::addSink(&detached, recorder(lines, "detached"));

    TerminalLogBridge::add(QStringLiteral("order placed"), false);
    TerminalLogBridge::add(QStringLiteral("grid event"));

    // Both sinks get the first line before either gets the second, and the false of the first line
    // does not carry over to the next.
    const std::vector<Line> expected{{"panel", "order placed", false},
                                     {"detached", "order placed", false},
                                     {"panel", "grid event", true},
                                     {"detached", "grid event", true}};
    QCOMPARE(lines, expected);
    TerminalLogBridge::removeSink(&panel);
    TerminalLogBridge::removeSink(&detached);
}

void TestTerminalLogBridge::removeSinkTakesOnlyTheFirstOfItsOwner()
{
    std::vector<Line> lines;
    QObject panel, stranger;
    TerminalLogBridge::addSink(&panel, recorder(lines, "first"));
    TerminalLogBridge::addSink(&panel, recorder(lines, "second"));

    TerminalLogBridge::removeSink(&stranger); // never added: nothing changes
    QCOMPARE(TerminalLogBridge::sinkCount(), 2);
    // Removal goes by owner but takes one sink per call, the oldest first. "first" goes, "second"
    // still receives "x", and the owner needs another call below.
    TerminalLogBridge::removeSink(&panel);
    TerminalLogBridge::add(QStringLiteral("x"));
    QCOMPARE(lines, (std::vector<Line>{{"second", "x", true}}));
    TerminalLogBridge::removeSink(&panel);
}

void TestTerminalLogBridge::callUsesTheListAsItWasAtTheCall()
{
    std::vector<Line> lines;
    QObject first, second, late;
    // This sink changes the list while add() is still going through it. "one" must still reach
    // second, which was just removed, and must not reach late, which was just added.
    TerminalLogBridge::addSink(&first, [&](const QString &text, bool allowDuplicate) {
        lines.push_back({"first", text, allowDuplicate});
        TerminalLogBridge::removeSink(&second); // the running call still reaches it
        TerminalLogBridge::addSink(&late, recorder(lines, "late"));
    });
    TerminalLogBridge::addSink(&second, recorder(lines, "second"));

    TerminalLogBridge::add(QStringLiteral("one"));
    QCOMPARE(lines, (std::vector<Line>{{"first", "one", true}, {"second", "one", true}}));
    // With first gone, late is the only sink left. Otherwise the callback would run again for
    // "two" and register late a second time.
    TerminalLogBridge::removeSink(&first);
    TerminalLogBridge::add(QStringLiteral("two"));
    QCOMPARE(lines.back(), (Line{"late", "two", true}));
    TerminalLogBridge::removeSink(&late);
}

void TestTerminalLogBridge::destroyedOwnerIsNeverCalled()
{
    std::vector<Line> lines;
    auto panel = std::make_unique<QObject>();
    TerminalLogBridge::addSink(panel.get(), recorder(lines, "panel"));
    // The owner dies without calling removeSink(), as a panel that is simply closed would.
    panel.reset();
    TerminalLogBridge::add(QStringLiteral("after close"));
    QVERIFY(lines.empty());
}

void TestTerminalLogBridge::sinkFailureReachesTheCaller()
{
    std::vector<Line> lines;
    QObject failing, next;
    TerminalLogBridge::addSink(&failing,
                               [](const QString &, bool) { throw std::runtime_error("full"); });
    TerminalLogBridge::addSink(&next, recorder(lines, "next"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, TerminalLogBridge::add(QStringLiteral("x")));
    // The exception ends the delivery: next was registered after failing, so the line never got to
    // it.
    QVERIFY(lines.empty());
    TerminalLogBridge::removeSink(&failing);
    TerminalLogBridge::removeSink(&next);
}

void TestTerminalLogBridge::slotIsEmptiedOnlyByItsOwner()
{
    OwnedSlot<QuoteSlot> quotes;
    QObject oldPanel, newPanel;
    PriceMap seen;
    // The old panel stores the bids and the new one the asks, so the value in seen tells which
    // callback ran: 1.1 for the old, 1.2 for the new.
    quotes.set(&oldPanel, [&](const PriceMap &bids, const PriceMap &) { seen = bids; });
    quotes.set(&newPanel, [&](const PriceMap &, const PriceMap &asks) { seen = asks; });

    quotes.clear(&oldPanel); // the old panel closes after the new one took the slot
    const auto listener = quotes.get();
    QVERIFY(listener.has_value());
    (*listener)({{"EURUSD", 1.1}}, {{"EURUSD", 1.2}});
    QCOMPARE(seen.value("EURUSD"), 1.2);

    quotes.clear(&newPanel);
    QVERIFY(quotes.isEmpty());
}

void TestTerminalLogBridge::slotOfDestroyedOwnerIsEmpty()
{
    auto panel = std::make_unique<QObject>();
    // The coroutine is never started here; the test only asks whether the slot holds an owner.
    terminalCloseHook().set(panel.get(), [](QString) -> QCoro::Task<CloseShortcutAnswer> {
        co_return CloseShortcutAnswer::Shown;
    });
    QVERIFY(terminalCloseHook().holds(panel.get()));
    panel.reset();
    QVERIFY(terminalCloseHook().isEmpty()); // the main window then treats it as offline
}

void TestTerminalLogBridge::slotGivesBackToThePreviousOwner()
{
    OwnedSlot<QuoteSlot> quotes;
    QObject mainPanel, detachedPanel;
    QString seen;
    // name is copied into the returned callback because that callback outlives the call, while
    // seen stays a reference so the test can read the result.
    const auto recordAs = [&seen](QString name) {
        return [&seen, name](const PriceMap &, const PriceMap &) { seen = name; };
    };
    quotes.set(&mainPanel, recordAs("main"));
    quotes.set(&detachedPanel, recordAs("detached"));
    QVERIFY(quotes.holds(&detachedPanel));
    QVERIFY(!quotes.holds(&mainPanel));

    // The detached copy closes: the main panel receives the next batch without re-installing.
    quotes.clear(&detachedPanel);
    QVERIFY(quotes.holds(&mainPanel));
    (*quotes.get())({{"EURUSD", 1.1}}, {});
    QCOMPARE(seen, QStringLiteral("main"));

    // Installing again moves an owner to the top instead of stacking it twice.
    quotes.set(&detachedPanel, recordAs("detached"));
    // From bottom to top the owners were main, detached; this call makes them detached, main.
    // Clearing main then uncovers detached, and clearing that leaves nothing.
    quotes.set(&mainPanel, recordAs("main again"));
    quotes.clear(&mainPanel);
    (*quotes.get())({{"EURUSD", 1.1}}, {});
    QCOMPARE(seen, QStringLiteral("detached"));
    quotes.clear(&detachedPanel);
    QVERIFY(quotes.isEmpty());

    // A destroyed owner below the top never comes back.
    {
        // gone is destroyed at the closing brace while mainPanel covers it, so clearing mainPanel
        // afterwards must find an empty slot and not the callback of a dead object.
        QObject gone;
        quotes.set(&gone, recordAs("gone"));
        quotes.set(&mainPanel, recordAs("main"));
    }
    quotes.clear(&mainPanel);
    QVERIFY(quotes.isEmpty());
}

QTEST_GUILESS_MAIN(TestTerminalLogBridge)
#include "tst_terminal_log_bridge.moc"
