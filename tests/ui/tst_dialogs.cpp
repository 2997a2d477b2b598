// The shared notices and dialogs: lengths, colours, replacement, and how dialogs end.
#include "base/app_globals.h"
#include "painted_texts.h"
#include "shot_probes.h"
#include "test_env.h"
#include "ui/colors.h"
#include "ui/confirm_dialog.h"
#include "ui/dialog_parts.h"
#include "ui/notice.h"

#include <algorithm>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <qcoro/qcorotask.h>

namespace {

// Runs `task` until it ends, pumping events; the task's own result is handed back.
template <typename T> std::optional<T> runUntilDone(QCoro::Task<T> task, int deadlineMs = 3000)
{
    // An empty result means the deadline passed, which callers can tell from a task that answered
    // false.
    std::optional<T> result;
    bool done = false;
    // The coroutine reads its captures through this lambda object, so the lambda has a name and
    // stays in scope while the task is pumped.
    auto wrap = [&](QCoro::Task<T> t) -> QCoro::Task<> {
        result = co_await std::move(t);
        done = true;
    };
    auto running = wrap(std::move(task));
    if (!QTest::qWaitFor([&] { return done; }, deadlineMs))
        return std::nullopt;
    return result;
}

} // namespace

// Qt Test runs init before and cleanup after each test function, once per data row, so each row
// gets a new window. The temporary APPDATA folder is shared by the whole run.
class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void noticeColours_data();
    void noticeColours();
    void noticeLengthAndReplacement();
    void noticeIsPlainText();
    void noticeFiguresReadLeftToRightInRightToLeft();
    void confirmAnswers_data();
    void confirmAnswers();
    void dialogThatStaysIgnoresOutsideClick();
    void waitEndsWhenDialogIsDestroyed();
    void busyIndicatorTurnsOnlyWhileSeen();
    void clickAfterDismissingPopupsReachesWindow_data();
    void clickAfterDismissingPopupsReachesWindow();

private:
    TempAppData _appData;
    QWidget *_window = nullptr;
};

void TestDialogs::init()
{
    // This is a global that noticeColours changes, so it is reset on both sides of a test.
    upIsRed = false;
    _window = new QWidget;
    _window->resize(800, 600);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

void TestDialogs::cleanup()
{
    // Notices and dialogs parented to the window go with it, including those a failed test left
    // open.
    delete _window;
    _window = nullptr;
    upIsRed = false;
}

// The last two rows swap the colours: with up shown in red, success takes red and failure takes
// green.
void TestDialogs::noticeColours_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("red");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("success green") << int(NoticeKind::Success) << false << Colors::green;
    QTest::newRow("failure red") << int(NoticeKind::Failure) << false << Colors::red;
    QTest::newRow("success red when up is red") << int(NoticeKind::Success) << true << Colors::red;
    QTest::newRow("failure green when up is red")
        << int(NoticeKind::Failure) << true << Colors::green;
}

void TestDialogs::noticeColours()
{
    QFETCH(int, kind);
    QFETCH(bool, red);
    QFETCH(QColor, expected);
    upIsRed = red;
    QLabel *label = showNotice(_window, QStringLiteral("saved"), NoticeKind(kind), 2);
    QVERIFY(label);
    // The count must exceed four full rows of the label. At a width of 100 that is more than 400
    // pixels, while one-pixel lines along the top and bottom would give 200. The 6 is the colour
    // difference allowed, summed over the three channels.
    QVERIFY2(pixelsNear(label, expected, 6) > label->width() * 4,
             qPrintable(QString::number(pixelsNear(label, expected, 6))));
}

void TestDialogs::noticeLengthAndReplacement()
{
    auto *child = new QWidget(_window);
    QLabel *first = showNotice(child, QStringLiteral("first"), NoticeKind::Plain, 1);
    // A notice asked for on a child is parented to the window, which is why the next one, asked
    // for on the window itself, replaces it.
    QCOMPARE(first->parentWidget(), _window);
    QLabel *second = showNotice(_window, QStringLiteral("second"), NoticeKind::Plain, 1);
    QCOMPARE(currentNotice(_window), second);
    // The replaced label is read here, so it must be hidden at once but still exist.
    QVERIFY(first->isHidden());
    // The second notice was given one second, so it has to be gone within two.
    QTRY_VERIFY_WITH_TIMEOUT(currentNotice(_window) == nullptr, 2000);

    QLabel *plain = showNotice(_window, QStringLiteral("default"));
    QCOMPARE(plain->property("seconds").toInt(), Notice::defaultSeconds);
    QVERIFY(showNotice(nullptr, QStringLiteral("nowhere")) == nullptr);
}

void TestDialogs::noticeIsPlainText()
{
    QLabel *label = showNotice(_window, QStringLiteral("<b>bold</b>"), NoticeKind::Failure, 1);
    // In this format the tags are shown as typed characters and are not read as markup.
    QCOMPARE(label->textFormat(), Qt::PlainText);
}

void TestDialogs::noticeFiguresReadLeftToRightInRightToLeft()
{
    _window->setLayoutDirection(Qt::RightToLeft);
    // As the order dialog words it in Arabic: "market order sent: buy EURUSD 0.15 lots #ZD100005".
    QLabel *label =
        showNotice(_window, QStringLiteral("سوق تم إرسال الأمر: شراء EURUSD 0.15 لوت #ZD100005"),
                   NoticeKind::Success, 1);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    QString shown;
    // The runs come sorted from left to right, so the joined string is in the order seen on
    // screen, not the order of the source text. Its start is therefore the left end of the line.
    for (const PaintedText &run : runsInBand(paintedTexts(label), 0, label->height()))
        shown += run.text;
    // The order number keeps its "#" before it, at the end where the line ends, on the left.
    QVERIFY2(shown.startsWith(QLatin1String("#ZD100005")), qPrintable(shown));
}

// Each way of leaving the question other than the yes button must answer false.
void TestDialogs::confirmAnswers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes button") << "yes" << true;
    QTest::newRow("no button") << "no" << false;
    QTest::newRow("escape") << "escape" << false;
    QTest::newRow("click beside it") << "outside" << false;
}

void TestDialogs::confirmAnswers()
{
    QFETCH(QString, how);
    QFETCH(bool, answer);
    ConfirmRequest request{QStringLiteral("Exit"), QStringLiteral("Leave now?"),
                           QStringLiteral("Yes"), QStringLiteral("No"), true};
    // The task is kept while the test acts on the dialog; its answer is collected further down.
    auto task = confirm(_window, request);
    ModalDialog *dialog = nullptr;
    // The dialog is looked up repeatedly until it exists. The inner parentheses mark the
    // assignment inside the condition as intended.
    QTRY_VERIFY((dialog = _window->findChild<ModalDialog *>(QStringLiteral("confirmDialog"))));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto *yes = dialog->findChild<QPushButton *>(QStringLiteral("confirmYes"));
    // More than four rows' worth of pixels must have this colour, so the button's text alone in it
    // would hardly do.
    QVERIFY(pixelsNear(yes, Colors::falling(), 6) > yes->width() * 4);
    if (how == "yes")
        QTest::mouseClick(yes, Qt::LeftButton);
    if (how == "no")
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmNo")),
                          Qt::LeftButton);
    if (how == "escape")
        QTest::keyClick(dialog, Qt::Key_Escape);
    // The point is in the dialog's own coordinates, so it lies 20 pixels left of and above its
    // corner.
    if (how == "outside")
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(-20, -20));
    // The answer may already be there by now, in which case this returns without a long wait.
    const auto result = runUntilDone(std::move(task));
    QVERIFY(result.has_value());
    QCOMPARE(*result, answer);
}

void TestDialogs::dialogThatStaysIgnoresOutsideClick()
{
    auto *dialog = new ModalDialog(_window, ModalDialog::Outside::Stays);
    dialog->resize(200, 100);
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->present();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QVERIFY(dialog->isModal());
    // Two routes are tried: a click handed to the dialog but outside its area, and one on the
    // window that the modal dialog blocks. Neither may hide it or emit finished.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(-20, -20));
    QTest::mouseClick(_window, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(dialog->isVisible());
    QCOMPARE(finished.count(), 0);
    dialog->reject();
}

namespace {

// Counts the timer events of the widgets it watches.
class TimerTicks : public QObject {
public:
    // A widget without any counted event reads as 0.
    int of(QObject *watched) const { return _ticks.value(watched); }
    void clear() { _ticks.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++_ticks[watched];
        // Returning false passes the event on; swallowing it would keep the watched indicators
        // from handling their own timers.
        return false;
    }

private:
    QHash<QObject *, int> _ticks;
};

} // namespace

// The spinners of loading states that are not on screen (a list's page behind another) must not
// wake the program twenty times a second.
void TestDialogs::busyIndicatorTurnsOnlyWhileSeen()
{
    // One indicator sits on a page that can be hidden, the other directly on the window, where it
    // keeps turning throughout.
    auto *page = new QWidget(_window);
    auto *hidden = new BusyIndicator(24, page);
    auto *seen = new BusyIndicator(24, _window);
    seen->move(100, 0);
    TimerTicks ticks;
    hidden->installEventFilter(&ticks);
    seen->installEventFilter(&ticks);
    page->show();
    seen->show();
    QTRY_VERIFY(ticks.of(hidden) >= 2);

    page->hide();
    // Ticks from before the page was hidden must not count, so clearing comes after hide().
    ticks.clear();
    // The visible indicator serves as the clock: after three of its ticks, a hidden one still
    // running would have ticked too.
    QTRY_VERIFY(ticks.of(seen) >= 3);
    QCOMPARE(ticks.of(hidden), 0);

    page->show();
    // Showing the page again must restart the indicator without any call on it.
    QTRY_VERIFY(ticks.of(hidden) >= 2);
}

void TestDialogs::waitEndsWhenDialogIsDestroyed()
{
    auto *dialog = new ModalDialog(_window, ModalDialog::Outside::Stays);
    dialog->present();
    // The dialog is passed as a parameter, so the coroutine keeps its own copy of the pointer, and
    // the lambda has no captures to outlive.
    auto waiting = [](QDialog *d) -> QCoro::Task<int> { co_return co_await awaitDialog(d); };
    auto task = waiting(dialog);
    // QCoro tasks start at once, so the coroutine is already waiting on the dialog when it is
    // deleted. If the deletion did not wake it, runUntilDone would give up after 3 seconds with an
    // empty result.
    delete dialog; // the window went away before an answer
    const auto result = runUntilDone(std::move(task));
    QVERIFY(result.has_value());
    QCOMPARE(*result, int(QDialog::Rejected));
}

void TestDialogs::clickAfterDismissingPopupsReachesWindow_data()
{
    QTest::addColumn<int>("popups");
    QTest::addColumn<bool>("openedFromAnother"); // a dialog of another kind lies below them
    QTest::newRow("one") << 1 << false;
    QTest::newRow("two alerts met one after another") << 2 << false;
    QTest::newRow("three") << 3 << false;
    QTest::newRow("two over a dialog of another kind") << 2 << true;
}

void TestDialogs::clickAfterDismissingPopupsReachesWindow()
{
    QFETCH(int, popups);
    QFETCH(bool, openedFromAnother);
    // A QPointer turns null when its object is deleted, so the checks below hold whether a closed
    // dialog is just hidden or also destroyed.
    QPointer<ModalDialog> below;
    if (openedFromAnother) {
        below = new ModalDialog(_window, ModalDialog::Outside::Closes);
        below->setObjectName(QStringLiteral("orderDialog"));
        below->resize(400, 300);
        below->present();
        QVERIFY(QTest::qWaitForWindowExposed(below));
    }
    auto *button = new QPushButton(QStringLiteral("View"), _window);
    button->setGeometry(10, 10, 100, 30);
    button->show();
    // The spy counts clicks that get through to the window's own button, which tells a click taken
    // by a pop-up from one that passed it.
    QSignalSpy clicked(button, &QPushButton::clicked);
    QList<QPointer<ModalDialog>> open;
    for (int i = 0; i < popups; ++i) {
        auto *dialog = new ModalDialog(_window, ModalDialog::Outside::Closes);
        dialog->resize(200, 100);
        dialog->present();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        open << dialog;
    }
    // Clicks as the window system delivers them, through the window and its pop-ups.
    QWindow *window = _window->windowHandle();
    // This one click must close the whole stack, whether it holds one, two or three. The point is
    // within the 800 by 600 window and well away from the button.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(700, 550)); // beside the pop-ups
    QTRY_VERIFY(std::none_of(open.begin(), open.end(),
                             [](const QPointer<ModalDialog> &d) { return d && d->isVisible(); }));
    QCOMPARE(clicked.count(), 0); // the dismissing click is the pop-ups'
    if (below) {
        // One click for the stack, one for the dialog it was opened from, as with any two.
        QVERIFY(below->isVisible());
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(700, 550));
        QTRY_VERIFY(!below || !below->isVisible());
    }
    // The button is a direct child of the window, so its geometry is already in window
    // coordinates: the centre is 59, 24. A count of exactly one shows that no closed pop-up still
    // takes the mouse.
    QTest::mouseClick(window, Qt::LeftButton, {}, button->geometry().center());
    QCOMPARE(clicked.count(), 1);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
