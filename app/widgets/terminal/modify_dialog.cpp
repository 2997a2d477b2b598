/*
 * Lets the trader change the stop loss and take profit of a position, and sends the change itself.
 * `_submitModify` runs the whole course: check the input, send, and close on success or stay open
 * on a refusal. When the answer leaves the outcome unknown, `_lookUp` settles it first.
 * `_submitting` and `_checking` mark the two waits, and while either is set a further press does
 * nothing. Notices that must outlive the dialog go to `_noticeContext`, the widget it was opened
 * from.
 */
#include "widgets/terminal/modify_dialog.h"

#include "services/account/terminal_log_bridge.h"
#include "services/session/order_doubts.h"
#include "services/trade/trade_api_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "ui/notice.h"
#include "widgets/terminal/position_actions.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ModifyDialog::ModifyDialog(QWidget *context, Json position, Translate t, LoginSource login)
    : PositionDialog(context, Outside::Closes, std::move(t), 360), _position(std::move(position)),
      _noticeContext(context), _login(std::move(login))
{
    setObjectName(QStringLiteral("modifyDialog"));
    using namespace PositionMap;
    addTitle(QStringLiteral("✎"), Colors::accent, _t(QStringLiteral("modify_order")));
    const bool buy = isBuy(_position);
    // The last argument is what the row shows when the position lacks the field; it is for display
    // and is not sent.
    addRow(_t(QStringLiteral("symbol")), get(_position, "symbol", QStringLiteral("EURUSD")),
           QStringLiteral("modifySymbol"));
    addRow(_t(QStringLiteral("direction")),
           _t(buy ? QStringLiteral("buy") : QStringLiteral("sell")),
           QStringLiteral("modifyDirection"), buy ? Colors::rising() : Colors::falling());
    addRow(_t(QStringLiteral("lot")), lotsText(_position, QStringLiteral("0.10")),
           QStringLiteral("modifyLots"));
    addRow(_t(QStringLiteral("open_price")), get(_position, "openPrice", QStringLiteral("0.00000")),
           QStringLiteral("modifyOpenPrice"));
    addDivider();

    const QString zero =
        QStringLiteral(" (") + _t(QStringLiteral("zero_to_cancel")) + QStringLiteral(")");
    body()->addWidget(DialogParts::label(_t(QStringLiteral("stop_loss")) + zero, 12,
                                         PositionDialogLook::secondary()));
    // Filled with the level the position has now, so a trader who changes one field sends the
    // other as it stood.
    _slCtrl = numberField(QStringLiteral("stopLossField"), QStringLiteral("0.00000"),
                          levelText(_position, "sl"));
    body()->addWidget(_slCtrl);
    body()->addWidget(DialogParts::label(_t(QStringLiteral("take_profit")) + zero, 12,
                                         PositionDialogLook::secondary()));
    _tpCtrl = numberField(QStringLiteral("takeProfitField"), QStringLiteral("0.00000"),
                          levelText(_position, "tp"));
    body()->addWidget(_tpCtrl);

    _confirmButton = addButtons(_t(QStringLiteral("cancel")), _t(QStringLiteral("confirm_modify")),
                                Colors::accent);
    connect(_confirmButton, &QPushButton::clicked, this, [this] { _submitModify(); });
    _slCtrl->setFocus();
}

// Must be called in pairs around the request: a dialog left held could not be closed. The confirm
// button stays enabled, and the guard in `_submitModify` stops its presses.
void ModifyDialog::_setSubmitting(bool submitting)
{
    _submitting = submitting;
    // Held while the change is under way: its answer must reach the caller.
    setHeld(submitting);
    cancelButton()->setEnabled(!submitting);
    _confirmButton->setText(
        _t(submitting ? QStringLiteral("modifying") : QStringLiteral("confirm_modify")));
}

// Unlike `_setSubmitting`, this neither holds the dialog nor disables the cancel button.
void ModifyDialog::_setChecking(bool checking)
{
    // The change may have been made: it cannot go again until the look-up tells. The trader may
    // still leave; the trade tab shows the levels the service holds.
    _checking = checking;
    _confirmButton->setText(
        _t(checking ? QStringLiteral("outcome_checking") : QStringLiteral("confirm_modify")));
}

// Without a symbol the text is just " SL/TP".
QString ModifyDialog::_levelsText() const
{
    return PositionMap::get(_position, "symbol", QString()) + QStringLiteral(" SL/TP");
}

// Leaves the dialog open with both fields as typed, so the trader can correct them and send again.
void ModifyDialog::_refuse(const Json &answer)
{
    const Translate t = [this](const QString &key) { return _t(key); };
    showNotice(_noticeContext,
               _t(QStringLiteral("modify_failed")) + QStringLiteral(": ") +
                   ActionAnswers::reasonOf(answer, t),
               NoticeKind::Failure);
}

// Both arguments are taken by value: they live in the coroutine's frame, where references could
// dangle during the wait. After the wait nothing of the dialog is used, so the look-up can finish
// even when the dialog is gone; the caller tests for that itself.
QCoro::Task<OrderCheck> ModifyDialog::_lookUp(OrderAsk ask, LoginSnapshot sentWith)
{
    QPointer<ModifyDialog> self(this);
    showNotice(this, _t(QStringLiteral("outcome_checking")), NoticeKind::Plain);
    OrderDoubt doubt =
        OrderDoubt::of(std::move(ask), sentWith,
                       _t(QStringLiteral("modify_order")) + QLatin1Char(' ') + _levelsText());
    // Named before the wait: a lambda temporary of a co_await's full-expression is destroyed
    // twice by GCC 12.
    std::function<void()> unread = [self] {
        // May run after the trader has left, so the dialog must both exist and be visible before a
        // notice is put on it.
        if (self && self->isVisible())
            showNotice(self, self->_t(QStringLiteral("outcome_unchecked")), NoticeKind::Plain);
    };
    const OrderCheck check =
        co_await OrderDoubts::shared().lookUp(std::move(doubt), std::move(unread));
    co_return check;
}

QCoro::Task<> ModifyDialog::_submitModify()
{
    if (_submitting || _checking)
        co_return;
    // The id names the order in the request and in the look-up, so it is checked before the fields
    // are read.
    const QString orderId = PositionMap::get(_position, "apiOrderId", QString());
    if (orderId.isEmpty()) {
        // Nothing could be sent: the user is told so, never that the change went through.
        const QPointer<QWidget> context = _noticeContext;
        // Text and context are taken before `reject()`, so nothing of the dialog is read once it
        // has closed.
        const QString text = _t(QStringLiteral("modify_failed")) + QStringLiteral(": ") +
                             _t(QStringLiteral("position_without_order_id"));
        reject();
        showNotice(context, text, NoticeKind::Failure);
        co_return;
    }
    // Both fields are read together, and an error in either stops the change: one level is not
    // sent without the other.
    const LevelInput levels = readLevels(_slCtrl->text(), _tpCtrl->text());
    if (!levels.errorKey.isEmpty()) {
        showNotice(_noticeContext, _t(levels.errorKey), NoticeKind::Failure);
        co_return;
    }
    _setSubmitting(true);
    // Read once and used for both the request and a look-up, so a change of login in between
    // cannot send the look-up to another account. Without a source an empty snapshot is used.
    const LoginSnapshot login = _login ? _login() : LoginSnapshot();
    QPointer<ModifyDialog> self(this);
    // Mind the order of the arguments: the token stands between the stop loss and the take profit.
    const Json answer = co_await TradeApiService::instance().modifyOrder(
        orderId, login.wireAccountType(), levels.stopLoss, login.token, levels.takeProfit);
    if (!self)
        co_return;
    // Releases the hold before a look-up starts. `_checking` is set before control returns to the
    // event loop, so no press can slip in between.
    _setSubmitting(false);
    ServiceOutcome outcome = TradeApiService::outcomeOf(answer);
    if (outcome == ServiceOutcome::unknown) {
        _setChecking(true);
        OrderAsk ask = OrderAsk::modify(orderId, levels.stopLoss, levels.takeProfit);
        const OrderCheck check = co_await _lookUp(std::move(ask), login);
        // With the outcome still not known, `_checking` stays set on purpose of the guard above:
        // this dialog sends no second change, and the trader can only leave it.
        if (!self || check.found == OrderCheck::Found::notKnown)
            co_return;
        _setChecking(false);
        // From here a looked-up outcome takes the same path as a direct answer: done closes the
        // dialog, refused keeps it open.
        outcome =
            check.found == OrderCheck::Found::done ? ServiceOutcome::done : ServiceOutcome::refused;
        if (outcome == ServiceOutcome::refused)
            TerminalLogBridge::add(
                _t(QStringLiteral("modify_failed")) + QStringLiteral(": ") + _levelsText(), false);
    }
    if (outcome == ServiceOutcome::done) {
        const QPointer<QWidget> context = _noticeContext;
        const QString text = _t(QStringLiteral("order_modified"));
        // `accept()` is what makes `showModifyDialog` complete with true.
        accept();
        showNotice(context, text, NoticeKind::Accent);
        co_return;
    }
    _refuse(answer);
}

namespace modify_dialog {

// Completes when the dialog closes, not after one request: a refused change followed by an
// accepted one yields a single true.
QCoro::Task<bool> showModifyDialog(QWidget *context, Json position, Translate t, LoginSource login)
{
    auto *dialog = new ModifyDialog(context, std::move(position), std::move(t), std::move(login));
    dialog->present();
    const int result = co_await awaitDialog(dialog);
    co_return result == QDialog::Accepted;
}

} // namespace modify_dialog
