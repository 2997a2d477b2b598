/*
 * Lays out one position with an amount field that starts at its whole size, and turns the confirm
 * press into a full or a partial close. The constructor reads each row from the stored copy of the
 * position. _confirm reads the field again and has decideClose judge it against the same maxLots
 * value that filled it. A refused amount leaves the dialog open for another try. An accepted one
 * sets _decided, closes the dialog and then runs the matching callback.
 */
#include "widgets/terminal/close_dialog.h"

#include "services/trade/lots_text.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "ui/notice.h"
#include "widgets/terminal/position_actions.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CloseDialog::CloseDialog(QWidget *context, Json position, Translate t, FullClose onFull,
                         PartialClose onPartial)
    : PositionDialog(context, Outside::Closes, std::move(t), 360), _position(std::move(position)),
      _noticeContext(context), _onFull(std::move(onFull)), _onPartial(std::move(onPartial))
{
    setObjectName(QStringLiteral("closeDialog"));
    using namespace PositionMap;
    // From here on the members _position and _t are read, because the parameters behind them have
    // already been moved from.
    addTitle(QStringLiteral("✕"), Colors::falling(), _t(QStringLiteral("confirm_close_position")));
    const bool buy = isBuy(_position);
    addRow(_t(QStringLiteral("symbol")), get(_position, "symbol", QStringLiteral("EURUSD")),
           QStringLiteral("closeSymbol"));
    addRow(_t(QStringLiteral("direction")),
           _t(buy ? QStringLiteral("buy") : QStringLiteral("sell")),
           QStringLiteral("closeDirection"), buy ? Colors::rising() : Colors::falling());
    addRow(_t(QStringLiteral("lot")), lotsText(_position, QStringLiteral("0.10")),
           QStringLiteral("closeLots"));
    addRow(_t(QStringLiteral("open_price")),
           priceText(_position, "openPrice", QStringLiteral("0.00000")),
           QStringLiteral("closeOpenPrice"));
    addRow(_t(QStringLiteral("current_price")),
           priceText(_position, "currentPrice", QStringLiteral("0.00000")),
           QStringLiteral("closeCurrentPrice"));
    addDivider();

    // The field starts at the position's full lots, so confirming it untouched asks for the whole
    // amount.
    _lotsCtrl = numberField(QStringLiteral("closeLotsField"), _t(QStringLiteral("close_all_lots")),
                            Lots::text(maxLots(_position)));
    auto *lotsRow = new QHBoxLayout;
    lotsRow->addWidget(DialogParts::label(_t(QStringLiteral("close_lots")), 13));
    lotsRow->addStretch();
    _lotsCtrl->setFixedWidth(140);
    lotsRow->addWidget(_lotsCtrl);
    body()->addLayout(lotsRow);
    addDivider();

    // The colour is decided from the same text that is shown, so the two cannot disagree.
    const QString profit = profitText(_position);
    addRow(_t(QStringLiteral("expected_profit")), profit, QStringLiteral("closeProfit"),
           profitRises(profit) ? Colors::rising() : Colors::falling(), true);

    _confirmButton = addButtons(_t(QStringLiteral("cancel")),
                                _t(QStringLiteral("confirm_close_position")), Colors::falling());
    connect(_confirmButton, &QPushButton::clicked, this, &CloseDialog::_confirm);
    // With the prefilled amount selected, the first key typed replaces it instead of adding to it.
    _lotsCtrl->setFocus();
    _lotsCtrl->selectAll();
}

void CloseDialog::_confirm()
{
    if (_decided)
        return;
    const double max = PositionMap::maxLots(_position);
    const CloseDecision decision = decideClose(_lotsCtrl->text(), max);
    if (decision.kind == CloseDecision::Invalid) {
        showNotice(_noticeContext, _t(QStringLiteral("enter_valid_lots")), NoticeKind::Failure, 1);
        return;
    }
    if (decision.kind == CloseDecision::Exceeds) {
        showNotice(_noticeContext,
                   _t(QStringLiteral("exceeds_position_lots")) + QStringLiteral(": ") +
                       Lots::text(max),
                   NoticeKind::Failure, 1);
        return;
    }
    // Set only after both refusals have returned, so a refused amount can be corrected and
    // confirmed again.
    _decided = true;
    // The dialog may be deleted once it has closed: the callback is taken out first.
    const FullClose full = _onFull;
    const PartialClose partial = _onPartial;
    accept();
    // Only locals are used after accept(), since the members may be gone. A callback that was not
    // given is skipped, and the dialog has then closed without any action.
    if (decision.kind == CloseDecision::Partial) {
        if (partial)
            partial(decision.lots);
    } else if (full) {
        full();
    }
}

namespace close_dialog {

CloseDialog *showCloseDialog(QWidget *context, Json position, Translate t,
                             CloseDialog::FullClose onFull, CloseDialog::PartialClose onPartial)
{
    auto *dialog = new CloseDialog(context, std::move(position), std::move(t), std::move(onFull),
                                   std::move(onPartial));
    dialog->present();
    return dialog;
}

} // namespace close_dialog
