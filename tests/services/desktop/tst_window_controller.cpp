/*
 * Tests how the window title reaches either the host, over the "zoln.window" channel, or a plain
 * QWidget. WindowController is used through static functions, so what it remembers carries over
 * between tests; Detached clears its host and window at the end of each. HostChannel plays the
 * host: it records calls and gives the chosen answer once its messenger is attached. The calls are
 * read straight after setTitle(), with no event loop in between, so a message has to arrive within
 * the call.
 */
#include "debug_lines.h"
#include "services/desktop/language_service.h"
#include "services/desktop/window_controller.h"
#include "test_env.h"

#include "messenger.h"

#include <QTest>
#include <QWidget>

using vantric::MethodCall;
using vantric::MethodResult;

namespace {

// The host's end of the window channel: records each call and answers as it is told.
struct HostChannel {
    enum class Answer { Success, Error, Garbage, None };

    // The handlers capture this, so a HostChannel must stay at the address where it was built.
    explicit HostChannel(Answer answer = Answer::Success)
    {
        if (answer == Answer::None)
            return; // the channel has no handler: the messenger answers "not implemented"
        if (answer == Answer::Garbage) {
            // Set on the messenger itself, below MethodChannel, because a raw handler can reply
            // with bytes that are no encoded result.
            messenger.setMessageHandler(
                "zoln.window", [this](const vantric::Bytes &message, auto reply) {
                    calls.push_back(*vantric::MethodCodec::decodeCall(message));
                    reply({0xFF, 0x01});
                });
            return;
        }
        vantric::MethodChannel::setHandler(
            messenger, "zoln.window",
            [this, answer](const MethodCall &call, std::unique_ptr<MethodResult> result) {
                calls.push_back(call);
                if (answer == Answer::Error)
                    result->error("ARGUMENT_ERROR", "Expected string title");
                else
                    result->success();
            });
    }

    QStringList titles() const
    {
        QStringList out;
        for (const MethodCall &call : calls) {
            const auto *text =
                call.arguments ? std::get_if<std::string>(&call.arguments->value) : nullptr;
            // Anything but setTitle with a string becomes a placeholder instead of being dropped,
            // so a stray call makes the comparison fail.
            out << (call.method == "setTitle" && text ? QString::fromStdString(*text)
                                                      : QStringLiteral("<not a title>"));
        }
        return out;
    }

    vantric::LocalMessenger messenger;
    std::vector<MethodCall> calls;
};

// Every test starts without host and window, as a new process does.
struct Detached {
    ~Detached()
    {
        WindowController::setHostMessenger(nullptr);
        WindowController::setTarget(nullptr);
    }
};

} // namespace

// Makes the enum usable as a test data column. The macro specialises a Qt template, so it has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(HostChannel::Answer)

class TestWindowController : public QObject {
    Q_OBJECT
private slots:
    void titleTravelsToTheHostOnce();
    void titleBeforeTheHostIsSentWhenItAttaches();
    void languageChangeSetsTheHostsCaption();
    void answers_data();
    void answers();
    void withoutHostTheWindowTakesTheTitle();
};

void TestWindowController::titleTravelsToTheHostOnce()
{
    Detached detached;
    HostChannel host;
    WindowController::setHostMessenger(&host.messenger);
    // Attaching can send a title by itself, as the next test shows, so the record is emptied
    // before the one call that counts.
    host.calls.clear();
    // Text beyond ASCII checks the UTF-8 conversion to std::string and back.
    WindowController::setTitle(QStringLiteral("交易终端 é"));
    QCOMPARE(host.titles(), QStringList{QStringLiteral("交易终端 é")});
}

void TestWindowController::titleBeforeTheHostIsSentWhenItAttaches()
{
    Detached detached;
    // With neither host nor window the title is only remembered; attaching the host delivers it.
    WindowController::setTitle(QStringLiteral("early"));
    HostChannel host;
    WindowController::setHostMessenger(&host.messenger);
    QCOMPARE(host.titles(), QStringList{QStringLiteral("early")});
}

void TestWindowController::languageChangeSetsTheHostsCaption()
{
    TempAppData appData;
    Detached detached;
    HostChannel host;
    WindowController::setHostMessenger(&host.messenger);
    LanguageService language;
    // Drops what attaching and the new LanguageService may have sent, so that exactly one title
    // must follow from the change of locale.
    host.calls.clear();
    language.setLocale(QStringLiteral("en"));
    QCOMPARE(host.titles(), QStringList{language.t(QStringLiteral("app_title"))});
    // The host owns the caption: the portable window is not asked as well.
    QWidget window;
    WindowController::setTarget(&window);
    QVERIFY(window.windowTitle().isEmpty());
}

void TestWindowController::answers_data()
{
    QTest::addColumn<HostChannel::Answer>("answer");
    QTest::addColumn<QString>("debugLine"); // empty: none
    QTest::newRow("success") << HostChannel::Answer::Success << QString();
    // A host without a handler is passed over in silence; an error or an unreadable answer gets a
    // line.
    QTest::newRow("channel not implemented") << HostChannel::Answer::None << QString();
    QTest::newRow("argument error")
        << HostChannel::Answer::Error
        << QStringLiteral(
               "[WindowController] setTitle failed: ARGUMENT_ERROR Expected string title");
    QTest::newRow("unreadable answer")
        << HostChannel::Answer::Garbage
        << QStringLiteral("[WindowController] setTitle: the host's answer could not be read");
}

void TestWindowController::answers()
{
    QFETCH(HostChannel::Answer, answer);
    QFETCH(QString, debugLine);
    Detached detached;
    HostChannel host(answer);
    WindowController::setHostMessenger(&host.messenger);
    // Created after attaching, so a line caused by a title sent at that point is not counted.
    DebugLines log(QStringLiteral("WindowController"));
    WindowController::setTitle(QStringLiteral("ZOLN"));
    // The title is remembered whatever the host answers.
    QCOMPARE(WindowController::lastTitle(), QStringLiteral("ZOLN"));
    QCOMPARE(log.lines, debugLine.isEmpty() ? QStringList() : QStringList{debugLine});
}

void TestWindowController::withoutHostTheWindowTakesTheTitle()
{
    Detached detached;
    QWidget window;
    WindowController::setTitle(QStringLiteral("before"));
    // A window set later receives the remembered title at once; from then on setTitle() reaches it
    // directly.
    WindowController::setTarget(&window);
    QCOMPARE(window.windowTitle(), QStringLiteral("before"));
    WindowController::setTitle(QStringLiteral("after"));
    QCOMPARE(window.windowTitle(), QStringLiteral("after"));
}

QTEST_MAIN(TestWindowController)
#include "tst_window_controller.moc"
