// The position dialogs with real clicks and keys: the close dialog's rows, decision and refusals,
// the trailing-stop dialog's answers and colours, the pending-order edit dialog, and the
// stop-loss and take-profit dialog against the service double (what it sends, its refusals, and
// that it stays up while its change is under way). Every confirm acts once.
#include "base/app_globals.h"
#include "double_click.h"
#include "services/desktop/language_service.h"
#include "services/trade/trade_api_service.h"
#include "shot_probes.h"
#include "ui/colors.h"
#include "ui/notice.h"
#include "widgets/terminal/close_dialog.h"
#include "widgets/terminal/modify_dialog.h"
#include "widgets/terminal/pending_edit_dialog.h"
#include "widgets/terminal/trailing_stop_dialog.h"

#include "async_wait.h"
#include "double_session.h"
#include "real_wheel.h"
#include "request_lines.h"
#include "signed_in.h"
#include "test_env.h"
#include "top_level.h"
#include "trade_api_fixture.h"
#include "view_shot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

// Drives the four position dialogs with mouse and key events and checks their texts, colours,
// notices and answers. The service double and its token are made once for the class, while each
// case gets a new window and a reset trading state. The close dialog answers through two
// callbacks, gathered in a CloseCalls. The other three answer through a coroutine task: a case
// starts the task, finds the dialog it put up, acts on it, and then waits for the result. Cases
// that count modify requests clear the double's log before they open the dialog.
Q_DECLARE_METATYPE(Json)

namespace {

// What the close dialog handed back.
struct CloseCalls {
    // Whole closes are counted and part closes keep their lots, so both a wrong number of calls
    // and a wrong amount show up in a check.
    int full = 0;
    QList<double> partial;
    // Adds both kinds, so a press that closed the whole position and a part as well gives 2 where
    // a case expects 1.
    int count() const { return full + int(partial.size()); }
};

// A missing label gives false, so a renamed child fails the check around this call instead of
// being dereferenced.
bool drawnIn(QLabel *label, const QColor &colour)
{
    return label && paintsIn(label, colour);
}

// Several cases rest on these values: 0.5 lots is the most that can be closed, sl 1.08 fills the
// stop-loss field of the modify dialog, and tp 0.0 leaves its take-profit field empty. Changing
// one means changing the texts expected further down.
Json positionMap(double lots = 0.5)
{
    return Json{{"orderNo", "ORD-1"},  {"apiOrderId", "41"},     {"time", "2026-12-16T09:30"},
                {"symbol", "EURUSD"},  {"type", "buy"},          {"lots", lots},
                {"openPrice", 1.0845}, {"currentPrice", 1.0852}, {"sl", 1.08},
                {"tp", 0.0},           {"profit", 35.0}};
}

} // namespace

// Qt Test runs initTestCase once, and init and cleanup around each data row, so rows share the
// double, the language and the token but not a window or a position. A slot ending in _data
// supplies the rows for the slot of the same name.
class TstPositionDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closeDialogShowsThePosition();
    void closeDialogDecides_data();
    void closeDialogDecides();
    void closeDialogConfirmsOnce_data();
    void closeDialogConfirmsOnce();
    void closeDialogWithoutLotsOrProfit();
    void trailingDialogAnswers_data();
    void trailingDialogAnswers();
    void trailingDialogColours_data();
    void trailingDialogColours();
    void pendingEditDialogStaysAndConfirmsOnce();
    void modifyDialogSendsWhatIsFilled_data();
    void modifyDialogSendsWhatIsFilled();
    void modifyDialogRefusesInput_data();
    void modifyDialogRefusesInput();
    void modifyDialogKeepsItsTextsAfterARefusal();
    void modifyDialogStaysUpWhileItSubmits();
    void modifyDialogWithoutOrderIdReportsAFailure();
    void modifyDialogClosedBesideItAnswersFalse();
    void wheelChangesNoField();

private:
    CloseDialog *_openClose(const Json &position, CloseCalls &calls);
    Json _placed(); // a position of the double's trader, as the terminal maps it
    Json _modifyRequests();

    // Members are destroyed in reverse order of declaration, so the double and the language
    // service are gone before the temporary app data made ahead of them.
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<QWidget> _window;
    QString _token;
    // Looks keys up in _language through this object at the time of each call, so _language has to
    // exist as long as a dialog may still translate something.
    Translate _t;
};

void TstPositionDialogs::initTestCase()
{
    _appData = std::make_unique<TempAppData>();
    _double = std::make_unique<ServiceDouble>();
    QVERIFY(_double->start());
    _language = std::make_unique<LanguageService>();
    // The locale is fixed because one case compares with the literal label "Lots"; most other
    // texts are compared through _t and would follow the language.
    _language->setLocale(QStringLiteral("en"));
    _t = [this](const QString &key) { return _language->t(key); };
    // Needs the running double. The same token then places the orders and signs in the sessions
    // handed to the modify dialog.
    _token = doubleToken(*_double);
    QVERIFY(!_token.isEmpty());
}

void TstPositionDialogs::init()
{
    _window = std::make_unique<QWidget>();
    _window->resize(900, 600);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    // A fault or an open position left by one row would change the answers in the next, so both
    // are cleared here rather than at the end of a case, which a failed check can cut short.
    QVERIFY(_double->clearFaults());
    QVERIFY(_double->control("POST", "/_double/trading/reset").is_object());
}

void TstPositionDialogs::cleanup()
{
    _window.reset(); // its dialogs go with it
}

// Returns null when the dialog is not exposed in time. The callbacks hold the caller's CloseCalls
// by reference, so they may run only while that object exists.
CloseDialog *TstPositionDialogs::_openClose(const Json &position, CloseCalls &calls)
{
    CloseDialog *dialog = close_dialog::showCloseDialog(
        _window.get(), position, _t, [&calls] { ++calls.full; },
        [&calls](double lots) { calls.partial << lots; });
    if (!QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    return dialog;
}

void TstPositionDialogs::closeDialogShowsThePosition()
{
    CloseCalls calls;
    CloseDialog *dialog = _openClose(positionMap(), calls);
    QVERIFY(dialog);
    QCOMPARE(dialog->lotsField()->text(), QStringLiteral("0.50"));
    QCOMPARE(dialog->findChild<QLabel *>("closeSymbol")->text(), QStringLiteral("EURUSD"));
    auto *direction = dialog->findChild<QLabel *>("closeDirection");
    QCOMPARE(direction->text(), _t("buy"));
    QVERIFY(drawnIn(direction, Colors::rising()));
    QCOMPARE(dialog->findChild<QLabel *>("closeLots")->text(), QStringLiteral("0.50"));
    // The lots' row is named as the trade table's column, not by the unit after a figure.
    QStringList labels;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        labels << label->text();
    QVERIFY2(labels.contains(QStringLiteral("Lots")), qPrintable(labels.join(QLatin1Char('|'))));
    // Prices in the symbol's decimals, as every other view shows them.
    QCOMPARE(dialog->findChild<QLabel *>("closeOpenPrice")->text(), QStringLiteral("1.08450"));
    QCOMPARE(dialog->findChild<QLabel *>("closeCurrentPrice")->text(), QStringLiteral("1.08520"));
    auto *profit = dialog->findChild<QLabel *>("closeProfit");
    QCOMPARE(profit->text(), QStringLiteral("+35.00"));
    QVERIFY(drawnIn(profit, Colors::rising()));
    // Asks for more than four pixels in the falling colour per pixel of width, for example over
    // 400 on a button 100 wide. That takes a filled button; a thin outline in the colour is not
    // enough.
    QVERIFY(pixelsNear(dialog->confirmButton(), Colors::falling(), 6) >
            dialog->confirmButton()->width() * 4);
    saveShot(dialog, QStringLiteral("close_dialog"));

    // Three decimals of lots, because rounding to two would offer 0.01 or 0.02: a part of the
    // position, or more than it holds. The profit does round to two, from -3.456 to -3.46.
    Json sell = positionMap(0.015);
    sell["type"] = "sell";
    sell["profit"] = -3.456;
    // The first dialog is still open, so the second gets its own record and the calls of the two
    // cannot be mixed up.
    CloseCalls other;
    CloseDialog *second = _openClose(sell, other);
    QCOMPARE(second->lotsField()->text(), QStringLiteral("0.015"));
    QCOMPARE(second->findChild<QLabel *>("closeLots")->text(), QStringLiteral("0.015"));
    QVERIFY(drawnIn(second->findChild<QLabel *>("closeDirection"), Colors::falling()));
    QCOMPARE(second->findChild<QLabel *>("closeProfit")->text(), QStringLiteral("-3.46"));
    QVERIFY(drawnIn(second->findChild<QLabel *>("closeProfit"), Colors::falling()));
    // Confirming what it offers closes the whole position, never a rounded part of it.
    QTest::mouseClick(second->confirmButton(), Qt::LeftButton);
    QCOMPARE(other.full, 1);
    QVERIFY(other.partial.isEmpty());
}

// An empty "typed" leaves the field as it opened, "clear" empties it, and anything else is typed
// into the emptied field. "open" means the dialog refuses and stays up. A notice is a translation
// key, with an optional literal tail from the colon on.
void TstPositionDialogs::closeDialogDecides_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("notice");
    QTest::newRow("unchanged: whole") << ""
                                      << "full"
                                      << "";
    QTest::newRow("0.3: part") << "0.3"
                               << "partial"
                               << "";
    // This row and the next enclose the tolerance above the open size: 0.00009 too much still
    // counts as the whole position, while 0.0002 too much is refused.
    QTest::newRow("0.50009: whole") << "0.50009"
                                    << "full"
                                    << "";
    QTest::newRow("0.5002: refused") << "0.5002"
                                     << "open"
                                     << "exceeds_position_lots: 0.50";
    QTest::newRow("empty: refused") << "clear"
                                    << "open"
                                    << "enter_valid_lots";
    // The letters do get into the field, as the case later finds "abc" still there, so it is the
    // confirm that has to refuse them.
    QTest::newRow("letters: refused") << "abc"
                                      << "open"
                                      << "enter_valid_lots";
    QTest::newRow("negative: refused") << "-1"
                                       << "open"
                                       << "enter_valid_lots";
}

void TstPositionDialogs::closeDialogDecides()
{
    QFETCH(QString, typed);
    QFETCH(QString, outcome);
    QFETCH(QString, notice);
    CloseCalls calls;
    CloseDialog *dialog = _openClose(positionMap(), calls);
    QVERIFY(dialog);
    if (!typed.isEmpty()) {
        // The field opens with 0.50 in it, which must not mix with the typed text.
        dialog->lotsField()->clear();
        if (typed != QLatin1String("clear"))
            QTest::keyClicks(dialog->lotsField(), typed);
    }
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    if (outcome == QLatin1String("open")) {
        QVERIFY(dialog->isVisible());
        QCOMPARE(calls.count(), 0);
        QLabel *shown = currentNotice(_window.get());
        QVERIFY(shown);
        // Splits the expected notice at its colon: "exceeds_position_lots: 0.50" gives the key
        // "exceeds_position_lots", and the tail ": 0.50" is put behind the translation. Without a
        // colon the key is the whole text and the tail is empty.
        const QString key = notice.section(QLatin1Char(':'), 0, 0);
        QCOMPARE(shown->text(), _t(key) + notice.mid(key.size()));
        QCOMPARE(shown->property("kind").toInt(), int(NoticeKind::Failure));
        QCOMPARE(shown->property("seconds").toInt(), 1);
        // A refusal leaves the typed text in place, so the user can correct it.
        QCOMPARE(dialog->lotsField()->text(), typed == QLatin1String("clear") ? QString() : typed);
        return;
    }
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(calls.count(), 1);
    // With the total already known to be 1, one whole close also rules out a part close. That
    // matters for 0.50009, which must not be passed on as an amount.
    if (outcome == QLatin1String("full"))
        QCOMPARE(calls.full, 1);
    else
        QCOMPARE(calls.partial, QList<double>{typed.toDouble()});
}

void TstPositionDialogs::closeDialogConfirmsOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("double click") << "double click";
    QTest::newRow("doubled Enter") << "doubled Enter";
    QTest::newRow("two presses at once") << "two presses";
}

void TstPositionDialogs::closeDialogConfirmsOnce()
{
    QFETCH(QString, how);
    CloseCalls calls;
    CloseDialog *dialog = _openClose(positionMap(), calls);
    QVERIFY(dialog);
    // Becomes null when the dialog is deleted. Waiting for that, and not just for the dialog to
    // hide, leaves time for a late second call to be counted.
    const QPointer<CloseDialog> alive(dialog);
    if (how == QLatin1String("double click")) {
        doubleClick(dialog->confirmButton());
    } else if (how == QLatin1String("doubled Enter")) {
        // The second Enter goes to the same field after the first has already confirmed, so the
        // dialog itself has to ignore it.
        QTest::keyClick(dialog->lotsField(), Qt::Key_Return);
        QTest::keyClick(dialog->lotsField(), Qt::Key_Return);
    } else {
        // click() runs its handlers before it returns and no events are processed between the two,
        // so the second press arrives before a deferred deletion could remove the dialog.
        dialog->confirmButton()->click();
        dialog->confirmButton()->click();
    }
    QTRY_VERIFY(!alive); // deleted: nothing of it can call again
    QCOMPARE(calls.count(), 1);
    QCOMPARE(calls.full, 1);
}

// Each missing value has its own fallback: the field and the limit take 0.00 while the lots' row
// reads 0.10, so typing 0.01 is refused as more than 0.00. A missing profit reads 0.00 without a
// sign, in the rising colour.
void TstPositionDialogs::closeDialogWithoutLotsOrProfit()
{
    Json map = positionMap();
    map.erase("lots");
    map.erase("profit");
    CloseCalls calls;
    CloseDialog *dialog = _openClose(map, calls);
    QVERIFY(dialog);
    QCOMPARE(dialog->lotsField()->text(), QStringLiteral("0.00"));
    QCOMPARE(dialog->findChild<QLabel *>("closeLots")->text(), QStringLiteral("0.10"));
    QCOMPARE(dialog->findChild<QLabel *>("closeProfit")->text(), QStringLiteral("0.00"));
    QVERIFY(drawnIn(dialog->findChild<QLabel *>("closeProfit"), Colors::rising()));
    dialog->lotsField()->setText(QStringLiteral("0.01"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QCOMPARE(currentNotice(_window.get())->text(), _t("exceeds_position_lots") + ": 0.00");

    // Cancel and a tap beside the dialog close it without a call.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isVisible());
    CloseDialog *again = _openClose(positionMap(), calls);
    // The point is in the dialog's own coordinates, 20 pixels left of and above its corner, so the
    // press lands beside it.
    QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(-20, -20));
    QTRY_VERIFY(!again->isVisible());
    QCOMPARE(calls.count(), 0);
}

// The field opens with 50, and 50 is also the answer when the text is empty or not a whole number,
// as with 12.5. A negative whole number passes through unchanged. No row answers -1000, which
// leaves it free to mean that the dialog was dismissed.
void TstPositionDialogs::trailingDialogAnswers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer"); // -1000: nothing
    QTest::newRow("untouched") << ""
                               << "confirm" << 50;
    QTest::newRow("cleared") << "clear"
                             << "confirm" << 50;
    QTest::newRow("120") << "120"
                         << "confirm" << 120;
    QTest::newRow("-5") << "-5"
                        << "confirm" << -5;
    QTest::newRow("12.5") << "12.5"
                          << "confirm" << 50;
    QTest::newRow("doubled Enter") << "80"
                                   << "enter twice" << 80;
    QTest::newRow("double click") << "80"
                                  << "double click" << 80;
    QTest::newRow("cancel") << "80"
                            << "cancel" << -1000;
    QTest::newRow("tap beside it") << "80"
                                   << "outside" << -1000;
}

void TstPositionDialogs::trailingDialogAnswers()
{
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(int, answer);
    int answers = 0;
    // Passes the dialog's answer through and counts how often the task finishes. A coroutine
    // lambda reads its captures from the lambda object, so counted and answers must both outlive
    // the task; that is why they are declared before it.
    auto counted =
        [&answers](QCoro::Task<std::optional<int>> task) -> QCoro::Task<std::optional<int>> {
        const std::optional<int> points = co_await std::move(task);
        ++answers;
        co_return points;
    };
    // A QCoro task starts running when it is created, so the dialog comes up now, while its answer
    // is still pending.
    auto task =
        counted(trailing_stop_dialog::showTrailingStopDialog(_window.get(), positionMap(), _t));
    TrailingStopDialog *dialog = nullptr;
    // The assignment is repeated until the dialog is found; the inner parentheses mark it as
    // intended.
    QTRY_VERIFY((dialog = shownDialog<TrailingStopDialog>(_window.get())));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->pointsField()->text(), QStringLiteral("50"));
    if (!typed.isEmpty()) {
        dialog->pointsField()->clear();
        if (typed != QLatin1String("clear"))
            QTest::keyClicks(dialog->pointsField(), typed);
    }
    if (how == QLatin1String("confirm"))
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    else if (how == QLatin1String("enter twice")) {
        // Key_Enter is the keypad's key, where the other cases press Key_Return; both have to
        // confirm.
        QTest::keyClick(dialog->pointsField(), Qt::Key_Enter);
        QTest::keyClick(dialog->pointsField(), Qt::Key_Enter);
    } else if (how == QLatin1String("double click"))
        doubleClick(dialog->confirmButton());
    else if (how == QLatin1String("cancel"))
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    else
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(-20, -20));
    // Two optionals are nested here: the outer one is empty when the wait runs out, the inner one
    // when the dialog was dismissed. Only the inner one is turned into -1000 below.
    const auto result = waitWithin(std::move(task), 5000);
    QVERIFY(result.has_value());
    QCOMPARE(answers, 1);
    QCOMPARE(result->value_or(-1000), answer);
}

// Zero counts as a gain, so it gets a plus sign and the rising colour. The last row has a side
// written in Chinese, which must be coloured like a buy although it is not the word "buy".
void TstPositionDialogs::trailingDialogColours_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("profit");
    QTest::addColumn<bool>("upIsRed");
    QTest::addColumn<bool>("sideRises");
    QTest::addColumn<QString>("profitText");
    QTest::newRow("sell at a loss") << "sell" << -3.456 << false << false << "-3.46";
    QTest::newRow("buy at zero") << "buy" << 0.0 << false << true << "+0.00";
    QTest::newRow("buy, rising drawn red") << "buy" << 2.0 << true << true << "+2.00";
    QTest::newRow("Chinese long side") << "做多" << 1.0 << false << true << "+1.00";
}

void TstPositionDialogs::trailingDialogColours()
{
    QFETCH(QString, type);
    QFETCH(double, profit);
    QFETCH(bool, upIsRed);
    const bool before = ::upIsRed;
    ::upIsRed = upIsRed;
    // The flag is global and a failed check returns early, so the guard puts it back on every way
    // out; otherwise later cases would compare against swapped colours.
    const auto restore = qScopeGuard([before] { ::upIsRed = before; });
    Json map = positionMap();
    map["type"] = JsonText::toStd(type);
    map["profit"] = profit;
    // Lives on the stack although it has a parent: it is destroyed when the case returns, before
    // cleanup deletes the window, so the window never tries to delete it.
    TrailingStopDialog dialog(_window.get(), map, _t);
    auto *direction = dialog.findChild<QLabel *>("trailingDirection");
    const bool side = type == QLatin1String("buy") || type == QLatin1String("sell");
    QCOMPARE(direction->text(), side ? _t(type) : type); // the service's sides are translated
    QFETCH(bool, sideRises);
    QVERIFY(drawnIn(direction, sideRises ? Colors::rising() : Colors::falling()));
    auto *pnl = dialog.findChild<QLabel *>("trailingProfit");
    QTEST(pnl->text(), "profitText");
    QVERIFY(drawnIn(pnl, profit >= 0 ? Colors::rising() : Colors::falling()));
    // Shows that the flag really took effect; the checks above compare with Colors::rising(),
    // which changes along with it.
    if (upIsRed)
        QCOMPARE(Colors::rising(), Colors::red);
    // A position without any fields must still give a dialog, with "-" for the symbol and +0.00
    // for the profit.
    Json bare = Json::object();
    TrailingStopDialog empty(_window.get(), bare, _t);
    QCOMPARE(empty.findChild<QLabel *>("trailingSymbol")->text(), QStringLiteral("-"));
    QCOMPARE(empty.findChild<QLabel *>("trailingProfit")->text(), QStringLiteral("+0.00"));
}

void TstPositionDialogs::pendingEditDialogStaysAndConfirmsOnce()
{
    // The stop loss of 0.0 means none is set and must open as an empty field, while 1.05 and 1.2
    // open as they are written here.
    const PendingEdit edit = PendingEdit::fromRow(Json{{"orderNo", "ORD-9"},
                                                       {"apiOrderId", "9"},
                                                       {"symbol", "EURUSD"},
                                                       {"type", "buy_limit"},
                                                       {"lots", 0.2},
                                                       {"price", 1.05},
                                                       {"sl", 0.0},
                                                       {"tp", 1.2}});
    int answers = 0;
    auto counted = [&answers](QCoro::Task<std::optional<PendingEditTexts>> task)
        -> QCoro::Task<std::optional<PendingEditTexts>> {
        const auto texts = co_await std::move(task);
        ++answers;
        co_return texts;
    };
    auto task = counted(
        pending_edit_dialog::showPendingEditDialog(_window.get(), edit, PendingEditTexts::of(edit),
                                                   QStringLiteral("modify_pending_note"), _t));
    PendingEditDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<PendingEditDialog>(_window.get())));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->priceField()->text(), QStringLiteral("1.05"));
    QCOMPARE(dialog->stopLossField()->text(), QString());
    QCOMPARE(dialog->takeProfitField()->text(), QStringLiteral("1.2"));
    QCOMPARE(dialog->findChild<QLabel *>("pendingKind")->text(), _t("buy_limit"));
    QCOMPARE(dialog->findChild<QLabel *>("pendingLots")->text(), "0.20" + _t("lots_unit"));
    QVERIFY(drawnIn(dialog->findChild<QLabel *>("pendingNote"), Colors::falling()));
    saveShot(dialog, QStringLiteral("pending_edit_dialog"));

    // Tried both ways, as a press delivered to the dialog outside its box and as one on the window
    // behind it.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(-20, -20));
    QTest::mouseClick(_window.get(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(dialog->isVisible()); // a tap beside it does not close it
    dialog->priceField()->clear();
    QTest::keyClicks(dialog->priceField(), QStringLiteral("1.07"));
    QTest::keyClick(dialog->priceField(), Qt::Key_Return);
    QTest::keyClick(dialog->priceField(), Qt::Key_Return);
    const auto result = waitWithin(std::move(task), 5000);
    // The first half rules out a timeout, the second a dismissed dialog; the texts may be read
    // only when both hold.
    QVERIFY(result && *result);
    QCOMPARE(answers, 1);
    QCOMPARE((*result)->price, QStringLiteral("1.07"));
    // The take profit was not touched, so it has to come back exactly as the dialog first showed
    // it.
    QCOMPARE((*result)->takeProfit, QStringLiteral("1.2"));
}

// Places a market order on the double and maps the answer. A refused order gives a null Json,
// which callers catch with is_object() before they open a dialog.
Json TstPositionDialogs::_placed()
{
    Json body = marketOrderBody(1001, "simulated");
    const Json answer = awaited(TradeApiService::instance().createOrder(body, _token));
    if (!answer.value("success", false))
        return Json();
    Json map = Position::fromApi(answer["data"]).toMap();
    // Without stop loss and take profit both fields open empty, so a request holds just what the
    // case itself fills in.
    map["sl"] = 0.0;
    map["tp"] = 0.0;
    return map;
}

// Keeps the order of the double's log, so the first element is the earliest modify request since
// the log was last cleared.
Json TstPositionDialogs::_modifyRequests()
{
    Json found = Json::array();
    for (const Json &entry : _double->requests())
        if (JsonText::fromStd(entry.value("path", "")).endsWith("/modify"))
            found.push_back(entry);
    return found;
}

// The bodies are compared byte for byte, so the order of the keys counts too: take_profit stands
// before stop_loss. An empty field is left out of the body, whereas a typed 0 is sent as 0.0 and
// removes the level.
void TstPositionDialogs::modifyDialogSendsWhatIsFilled_data()
{
    QTest::addColumn<QString>("stopLoss");
    QTest::addColumn<QString>("takeProfit");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("take profit alone") << ""
                                       << "1.9" << QByteArray(R"({"take_profit":1.9})");
    QTest::newRow("both") << "0.5"
                          << "1.9" << QByteArray(R"({"take_profit":1.9,"stop_loss":0.5})");
    QTest::newRow("0 removes the stop loss") << "0"
                                             << "" << QByteArray(R"({"stop_loss":0.0})");
}

void TstPositionDialogs::modifyDialogSendsWhatIsFilled()
{
    QFETCH(QString, stopLoss);
    QFETCH(QString, takeProfit);
    const Json position = _placed();
    QVERIFY(position.is_object());
    QVERIFY(_double->clearRequests());
    auto task = modify_dialog::showModifyDialog(_window.get(), position, _t,
                                                [this] { return signedInDemo(_token); });
    ModifyDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<ModifyDialog>(_window.get())));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    dialog->stopLossField()->setText(stopLoss);
    dialog->takeProfitField()->setText(takeProfit);
    doubleClick(dialog->confirmButton()); // sends once
    // The outer optional tells whether the task ended in time, the bool inside whether the change
    // was accepted.
    const auto accepted = waitWithin(std::move(task), 10000);
    QVERIFY(accepted.has_value());
    QVERIFY(*accepted);
    QTRY_COMPARE(currentNotice(_window.get())->text(), _t("order_modified"));
    QCOMPARE(currentNotice(_window.get())->property("kind").toInt(), int(NoticeKind::Accent));
    QCOMPARE(requestLinesUpToNow(*_double).filter("/modify").size(), 1);
    const Json sent = _modifyRequests();
    QCOMPARE(sent.size(), size_t(1));
    QTEST(QByteArray::fromStdString(sent[0]["body"].get<std::string>()), "body");
}

// A single blank counts as empty. The comma is not taken as a decimal point, a sign is refused,
// and the last row has the digits missing before one point and after the other.
void TstPositionDialogs::modifyDialogRefusesInput_data()
{
    QTest::addColumn<QString>("stopLoss");
    QTest::addColumn<QString>("takeProfit");
    QTest::addColumn<QString>("key");
    QTest::newRow("both empty") << ""
                                << " "
                                << "enter_sl_or_tp";
    QTest::newRow("comma") << "1,08"
                           << ""
                           << "invalid_price";
    QTest::newRow("sign") << ""
                          << "-1"
                          << "invalid_price";
    QTest::newRow("point without digits") << ".5"
                                          << "1."
                                          << "invalid_price";
}

void TstPositionDialogs::modifyDialogRefusesInput()
{
    QFETCH(QString, stopLoss);
    QFETCH(QString, takeProfit);
    QFETCH(QString, key);
    QVERIFY(_double->clearRequests());
    // Built directly instead of through showModifyDialog, so no task waits for an answer. The
    // window is its parent and deletes it in cleanup.
    auto *dialog =
        new ModifyDialog(_window.get(), positionMap(), _t, [this] { return signedInDemo(_token); });
    dialog->present();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->stopLossField()->text(), QStringLiteral("1.08"));
    QCOMPARE(dialog->takeProfitField()->text(), QString());
    dialog->stopLossField()->setText(stopLoss);
    dialog->takeProfitField()->setText(takeProfit);
    QTest::keyClick(dialog->takeProfitField(), Qt::Key_Return);
    QCOMPARE(currentNotice(_window.get())->text(), _t(key));
    QCOMPARE(currentNotice(_window.get())->property("kind").toInt(), int(NoticeKind::Failure));
    QVERIFY(dialog->isVisible());
    // Checked straight after the key press: bad input is refused before any submission begins, so
    // there is no answer to wait for.
    QVERIFY(!dialog->isSubmitting());
    QVERIFY(requestLinesUpToNow(*_double).filter("/modify").isEmpty());
}

void TstPositionDialogs::modifyDialogKeepsItsTextsAfterARefusal()
{
    const Json position = _placed();
    QVERIFY(position.is_object());
    QVERIFY(_double->clearRequests());
    auto task = modify_dialog::showModifyDialog(_window.get(), position, _t,
                                                [this] { return signedInDemo(_token); });
    ModifyDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<ModifyDialog>(_window.get())));
    // A stop loss above the price of a buy: the double refuses it.
    dialog->stopLossField()->setText(QStringLiteral("9.5"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // Submitting ends when the refusal arrives. The dialog must then be usable again, with the
    // typed price and the button's normal caption back.
    QTRY_VERIFY(!dialog->isSubmitting());
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->stopLossField()->text(), QStringLiteral("9.5"));
    QCOMPARE(dialog->confirmButton()->text(), _t("confirm_modify"));
    QCOMPARE(currentNotice(_window.get())->text(),
             _t("modify_failed") + ": stop loss on the wrong side of the price");
    QCOMPARE(currentNotice(_window.get())->property("kind").toInt(), int(NoticeKind::Failure));

    // The button works again.
    dialog->stopLossField()->setText(QStringLiteral("0.5"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // This is still the task from the first press: a refusal by the service does not finish it,
    // and the accepted change does.
    const auto accepted = waitWithin(std::move(task), 10000);
    QVERIFY(accepted && *accepted);
    // One refused and one accepted request; the count also shows that the second press really sent
    // something.
    QCOMPARE(_modifyRequests().size(), size_t(2));
}

void TstPositionDialogs::modifyDialogStaysUpWhileItSubmits()
{
    const Json position = _placed();
    QVERIFY(position.is_object());
    // Holds back one answer for 1500 ms, so that the presses below fall while the change is under
    // way.
    QVERIFY(_double->setFault("/api/v1/demo/orders/{orderId}/modify", "stall",
                              {{"delay_ms", 1500}, {"count", 1}}));
    QVERIFY(_double->clearRequests());
    auto task = modify_dialog::showModifyDialog(_window.get(), position, _t,
                                                [this] { return signedInDemo(_token); });
    ModifyDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<ModifyDialog>(_window.get())));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    dialog->stopLossField()->setText(QStringLiteral("0.5"));
    QTest::keyClick(dialog->stopLossField(), Qt::Key_Return);
    QVERIFY(dialog->isSubmitting());
    QCOMPARE(dialog->confirmButton()->text(), _t("modifying"));
    saveShot(dialog, QStringLiteral("modify_dialog_submitting"));

    // Neither a second press, Enter, Esc, cancel nor a tap beside it interferes.
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QTest::keyClick(dialog->stopLossField(), Qt::Key_Return);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(-20, -20));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QVERIFY(dialog->isVisible());

    const auto accepted = waitWithin(std::move(task), 10000);
    // True although Esc and cancel were pressed meanwhile: the caller learns how the change ended
    // and not that someone tried to leave.
    QVERIFY(accepted && *accepted); // the answer reaches the caller
    QCOMPARE(requestLinesUpToNow(*_double).filter("/modify").size(), 1);
}

// Without an order id there is no order to address, so nothing is sent. Unlike bad input, which
// keeps the dialog open for a correction, this ends the task with false and a failure notice.
void TstPositionDialogs::modifyDialogWithoutOrderIdReportsAFailure()
{
    Json map = positionMap();
    map["apiOrderId"] = "";
    QVERIFY(_double->clearRequests());
    auto task = modify_dialog::showModifyDialog(_window.get(), map, _t,
                                                [this] { return signedInDemo(_token); });
    ModifyDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<ModifyDialog>(_window.get())));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    const auto accepted = waitWithin(std::move(task), 5000);
    QVERIFY(accepted.has_value());
    QVERIFY(!*accepted);
    QLabel *notice = currentNotice(_window.get());
    QCOMPARE(notice->text(), _t("modify_failed") + ": " + _t("position_without_order_id"));
    QVERIFY(!notice->text().contains(_t("order_modified")));
    QCOMPARE(notice->property("kind").toInt(), int(NoticeKind::Failure));
    QVERIFY(requestLinesUpToNow(*_double).filter("/modify").isEmpty());
}

// The same press beside the dialog that is ignored during a submission dismisses it here, and the
// caller gets false instead of waiting on.
void TstPositionDialogs::modifyDialogClosedBesideItAnswersFalse()
{
    auto task = modify_dialog::showModifyDialog(_window.get(), positionMap(), _t,
                                                [this] { return signedInDemo(_token); });
    ModifyDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<ModifyDialog>(_window.get())));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(-20, -20));
    const auto accepted = waitWithin(std::move(task), 5000);
    QVERIFY(accepted.has_value());
    QVERIFY(!*accepted);
}

// A wheel over the fields of each position dialog, none of them focused, leaves every value.
void TstPositionDialogs::wheelChangesNoField()
{
    // Runs the same steps on any of the dialog types. It waits for the deletion so that the next
    // lookup cannot find the previous dialog. A failed check inside returns from the lambda alone,
    // but still marks the case as failed.
    const auto check = [this](auto *shown) {
        QVERIFY(shown);
        QPointer<ModalDialog> dialog(shown);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(changedByWheel(dialog), QStringList());
        dialog->reject();
        QTRY_VERIFY(!dialog);
    };
    CloseCalls calls;
    check(_openClose(positionMap(), calls));
    // Dismissing the close dialog must run neither callback.
    QCOMPARE(calls.count(), 0);
    // The tasks are kept in variables until the case ends and are not awaited; rejecting the
    // dialog is what completes them. Each dialog is up as soon as its show call returns, so it can
    // be looked up without a retry.
    auto trailing = trailing_stop_dialog::showTrailingStopDialog(_window.get(), positionMap(), _t);
    check(shownDialog<TrailingStopDialog>(_window.get()));
    const PendingEdit edit = PendingEdit::fromRow(Json{{"orderNo", "ORD-9"},
                                                       {"apiOrderId", "9"},
                                                       {"symbol", "EURUSD"},
                                                       {"type", "buy_limit"},
                                                       {"lots", 0.2},
                                                       {"price", 1.05}});
    auto pending = pending_edit_dialog::showPendingEditDialog(
        _window.get(), edit, PendingEditTexts::of(edit), QStringLiteral("modify_pending_note"), _t);
    check(shownDialog<PendingEditDialog>(_window.get()));
    auto modify = modify_dialog::showModifyDialog(_window.get(), positionMap(), _t,
                                                  [this] { return signedInDemo(_token); });
    check(shownDialog<ModifyDialog>(_window.get()));
}

// Supplies main() with an application object for the widgets. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstPositionDialogs)
#include "tst_position_dialogs.moc"
