/*
 * Asks for a trailing distance in points and hands it back to a waiting coroutine. The dialog
 * shows the position's symbol, direction and profit above one number field. Confirming writes the
 * distance into a shared answer and accepts the dialog; showTrailingStopDialog then wakes and
 * reads it. The answer is shared because it has to be readable after the dialog has closed.
 */
#include "widgets/terminal/trailing_stop_dialog.h"

#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "widgets/terminal/position_actions.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Decides only the colour of the direction. It looks for a part of the text in any letter case, so
// "BUY LIMIT" counts as a buy, and whatever does not match gets the falling colour.
bool looksLikeBuy(const QString &type)
{
    return type.toLower().contains(QLatin1String("buy")) || type.contains(QStringLiteral("买")) ||
           type.contains(QStringLiteral("多"));
}

} // namespace

TrailingStopDialog::TrailingStopDialog(QWidget *context, const Json &position, Translate t)
    : PositionDialog(context, Outside::Closes, std::move(t), 360)
{
    setObjectName(QStringLiteral("trailingStopDialog"));
    addTitle(QStringLiteral("⇅"), Colors::accent, _t(QStringLiteral("trailing_stop")));
    addRow(_t(QStringLiteral("symbol")), PositionMap::get(position, "symbol"),
           QStringLiteral("trailingSymbol"));
    const QString type = PositionMap::get(position, "type");
    // The two sides of the service read in the user's language; any other text stays as it came.
    const bool known = type == QLatin1String("buy") || type == QLatin1String("sell");
    addRow(_t(QStringLiteral("direction")), known ? _t(type) : type,
           QStringLiteral("trailingDirection"),
           looksLikeBuy(type) ? Colors::rising() : Colors::falling());
    // A position that is no object shows a profit of 0 instead of being read. Zero takes the
    // rising colour.
    const double profit = TerminalNumbers::orZero(
        position.is_object()
            ? TerminalNumbers::read(position, "profit", TerminalNumbers::Field::Money)
            : 0.0);
    addRow(_t(QStringLiteral("current_pnl")), TerminalNumbers::signedFixed(profit),
           QStringLiteral("trailingProfit"), profit >= 0 ? Colors::rising() : Colors::falling());

    body()->addSpacing(4);
    body()->addWidget(DialogParts::label(_t(QStringLiteral("trailing_stop_points")), 13));
    _points = numberField(QStringLiteral("trailingPointsField"), QStringLiteral("50"),
                          QStringLiteral("50"));
    // Only a hint for on-screen keyboards: other characters can still be typed or pasted, so the
    // text is parsed again on confirm.
    _points->setInputMethodHints(Qt::ImhDigitsOnly);
    body()->addWidget(_points);
    QLabel *description = DialogParts::label(_t(QStringLiteral("trailing_stop_desc")), 11,
                                             PositionDialogLook::secondary());
    description->setObjectName(QStringLiteral("trailingDescription"));
    description->setWordWrap(true);
    body()->addWidget(description);

    _confirmButton =
        addButtons(_t(QStringLiteral("cancel")), _t(QStringLiteral("confirm")), Colors::accent);
    connect(_confirmButton, &QPushButton::clicked, this, &TrailingStopDialog::_onConfirm);
    _points->setFocus();
    // With the whole text selected, the first key typed replaces it.
    _points->selectAll();
}

void TrailingStopDialog::_onConfirm()
{
    if (*_answer)
        return; // confirmed already: a second press or Enter sends nothing more
    *_answer = trailingPoints(_points->text());
    accept();
}

namespace trailing_stop_dialog {

QCoro::Task<std::optional<int>> showTrailingStopDialog(QWidget *context, Json position, Translate t)
{
    auto *dialog = new TrailingStopDialog(context, position, std::move(t));
    // Taken before the wait, since the dialog may no longer exist after it. From there on only
    // this pointer is used.
    const std::shared_ptr<std::optional<int>> answer = dialog->answer();
    dialog->present();
    const int result = co_await awaitDialog(dialog);
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    const std::optional<int> points = *answer;
    co_return points;
}

} // namespace trailing_stop_dialog
