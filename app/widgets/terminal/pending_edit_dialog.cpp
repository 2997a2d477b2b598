/*
 * Builds the form for changing a pending order and hands back its texts unparsed. The coroutine
 * creates the dialog, takes a share of its answer slot, presents it and waits. Confirming fills
 * the slot before it accepts, so an accepted result comes with texts; with another result the slot
 * is not read.
 */
#include "widgets/terminal/pending_edit_dialog.h"

#include "services/trade/lots_text.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PendingEditDialog::PendingEditDialog(QWidget *context, const PendingEdit &edit,
                                     const PendingEditTexts &texts, const QString &noteKey,
                                     Translate t)
    : PositionDialog(context, Outside::Stays, std::move(t), 360)
{
    setObjectName(QStringLiteral("pendingEditDialog"));
    addTitle(QStringLiteral("✎"), Colors::accent, _t(QStringLiteral("modify_pending")));

    auto *line = new QHBoxLayout;
    line->setSpacing(14);
    QLabel *symbol = DialogParts::label(edit.symbol, 13, {}, QFont::DemiBold);
    symbol->setObjectName(QStringLiteral("pendingSymbol"));
    // A side other than exactly "buy" takes the falling colour.
    const QColor sideColour =
        edit.side == QLatin1String("buy") ? Colors::rising() : Colors::falling();
    // "buy limit" as the trade list names it (限价买入); a kind without a name of its own keeps
    // its order type after the translated side.
    const QString kindKey = edit.side + QLatin1Char('_') + edit.orderType;
    // A translation equal to its key counts as a missing name. For "buy_stop_limit" the label then
    // becomes the translated "buy" followed by " stop_limit".
    const QString named = _t(kindKey);
    QLabel *kind = DialogParts::label(
        named != kindKey ? named : _t(edit.side) + QLatin1Char(' ') + edit.orderType, 13,
        sideColour);
    kind->setObjectName(QStringLiteral("pendingKind"));
    QLabel *lots =
        DialogParts::label(Lots::text(edit.lots) + _t(QStringLiteral("lots_unit")), 13,
                           PositionDialogLook::secondary());
    lots->setObjectName(QStringLiteral("pendingLots"));
    line->addWidget(symbol);
    line->addWidget(kind);
    line->addWidget(lots);
    line->addStretch();
    body()->addLayout(line);
    addDivider();

    // Each call appends a label and its input to the body, so the order of the calls is the order
    // on the screen.
    const auto field = [this](const QString &labelKey, const QString &name, const QString &text) {
        body()->addWidget(DialogParts::label(_t(labelKey), 12, PositionDialogLook::secondary()));
        QLineEdit *input = numberField(name, QString(), text);
        body()->addWidget(input);
        return input;
    };
    _price = field(QStringLiteral("order_price"), QStringLiteral("pendingPriceField"), texts.price);
    _stopLoss =
        field(QStringLiteral("stop_loss"), QStringLiteral("pendingStopLossField"), texts.stopLoss);
    _takeProfit = field(QStringLiteral("take_profit"), QStringLiteral("pendingTakeProfitField"),
                        texts.takeProfit);

    QLabel *note = DialogParts::label(_t(noteKey), 11, Colors::falling());
    note->setObjectName(QStringLiteral("pendingNote"));
    note->setWordWrap(true);
    body()->addWidget(note);

    _confirmButton =
        addButtons(_t(QStringLiteral("cancel")), _t(QStringLiteral("confirm")), Colors::accent);
    // The base class connects only the cancel button; what confirming means is settled here.
    connect(_confirmButton, &QPushButton::clicked, this, &PendingEditDialog::_confirm);
    // With the old price selected, the first key typed replaces it.
    _price->setFocus();
    _price->selectAll();
}

void PendingEditDialog::_confirm()
{
    // This asks whether the slot holds a value, not whether the texts are filled: three empty
    // fields still count as confirmed.
    if (*_answer)
        return; // confirmed already: a second press or Enter sends nothing more
    *_answer = PendingEditTexts{_price->text(), _stopLoss->text(), _takeProfit->text()};
    // Comes after the slot is filled, because accepting ends the wait of the coroutine that reads
    // it.
    accept();
}

namespace pending_edit_dialog {

QCoro::Task<std::optional<PendingEditTexts>> showPendingEditDialog(QWidget *context,
                                                                   PendingEdit edit,
                                                                   PendingEditTexts texts,
                                                                   QString noteKey, Translate t)
{
    auto *dialog = new PendingEditDialog(context, edit, texts, noteKey, std::move(t));
    // Taken before the wait, so that the slot lives on through this share and the dialog need not
    // exist when the answer is read.
    const auto answer = dialog->answer();
    dialog->present();
    const int result = co_await awaitDialog(dialog);
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    const std::optional<PendingEditTexts> confirmed = *answer;
    co_return confirmed;
}

} // namespace pending_edit_dialog
