// The pending-order edit dialog: the order's new price, stop loss and take profit. It only
// collects the texts; the action cancels the old order and places the new one.
#pragma once

#include "widgets/terminal/position_actions.h"
#include "widgets/terminal/position_dialog.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLineEdit;

class PendingEditDialog : public PositionDialog {
    Q_OBJECT
public:
    // `texts` prefill the fields; `noteKey` is the note below them (the retry after a failed
    // placement says that the old order is gone already).
    PendingEditDialog(QWidget *context, const PendingEdit &edit, const PendingEditTexts &texts,
                      const QString &noteKey, Translate t);

    QLineEdit *priceField() const { return _price; }
    QLineEdit *stopLossField() const { return _stopLoss; }
    QLineEdit *takeProfitField() const { return _takeProfit; }
    QPushButton *confirmButton() const { return _confirmButton; }
    // The texts once confirmed; it outlives the dialog.
    std::shared_ptr<std::optional<PendingEditTexts>> answer() const { return _answer; }

    // Marks the dialog confirmed and closes it; acts once.
    void _confirm();

private:
    QLineEdit *_price;
    QLineEdit *_stopLoss;
    QLineEdit *_takeProfit;
    QPushButton *_confirmButton;
    std::shared_ptr<std::optional<PendingEditTexts>> _answer =
        std::make_shared<std::optional<PendingEditTexts>>();
};

namespace pending_edit_dialog {

// Completes with the field texts after confirm, with nothing after cancel. A tap beside the
// dialog does not close it.
QCoro::Task<std::optional<PendingEditTexts>> showPendingEditDialog(QWidget *context,
                                                                   PendingEdit edit,
                                                                   PendingEditTexts texts,
                                                                   QString noteKey, Translate t);

} // namespace pending_edit_dialog
