// The trailing-stop dialog: asks for the distance in points by which the stop loss of an open
// position is set behind its current price. It changes nothing itself.
#pragma once

#include "widgets/terminal/position_dialog.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLineEdit;

class TrailingStopDialog : public PositionDialog {
    Q_OBJECT
public:
    TrailingStopDialog(QWidget *context, const Json &position, Translate t);

    QLineEdit *pointsField() const { return _points; }
    QPushButton *confirmButton() const { return _confirmButton; }
    // The distance once confirmed; it outlives the dialog.
    std::shared_ptr<std::optional<int>> answer() const { return _answer; }

    // Closes the dialog with the typed distance (50 for a text that is no whole number).
    void _onConfirm();

private:
    QLineEdit *_points;
    QPushButton *_confirmButton;
    std::shared_ptr<std::optional<int>> _answer = std::make_shared<std::optional<int>>();
};

namespace trailing_stop_dialog {

// Completes with the distance after confirm, with nothing after cancel or a tap beside it.
QCoro::Task<std::optional<int>> showTrailingStopDialog(QWidget *context, Json position,
                                                       Translate t);

} // namespace trailing_stop_dialog
