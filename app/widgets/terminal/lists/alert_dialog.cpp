/*
 * Builds the form for a new or an existing price alert and sends it to the service. The presence
 * of alertId decides between adding and editing throughout. Choices in the two boxes are written
 * to _values as they are made, while the price is read from its field only when submit() runs.
 * submit() is a coroutine: it checks the input and the login, blocks further sends, waits for the
 * answer, and then either closes the dialog or reopens it for another try.
 */
#include "widgets/terminal/lists/alert_dialog.h"

#include "services/trade/trade_api_service.h"
#include "services/trade/zoln_symbols.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "ui/icons.h"
#include "ui/notice.h"
#include "widgets/terminal/lists/alert_records.h"
#include "widgets/terminal/lists/envelope_text.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AlertDialog::AlertDialog(QWidget *context, Translate t, ShellSession &session,
                         AlertDialogValues values)
    : ModalDialog(context, Outside::Closes), _t(std::move(t)), _session(session),
      _sessionAlive(&session), _values(std::move(values))
{
    const bool editing = _values.alertId.has_value();
    setObjectName(editing ? QStringLiteral("editAlertDialog") : QStringLiteral("addAlertDialog"));
    setFixedWidth(280);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(10);
    column->addWidget(DialogParts::titleBar(
        Icons::label(Icon::AlarmClock, Colors::accent, 16),
        _t(editing ? QStringLiteral("edit_price_alert") : QStringLiteral("add_price_alert"))));

    auto *form = new QFormLayout;
    form->setContentsMargins(16, 0, 16, 0);
    _symbol = new QComboBox(this);
    _symbol->setObjectName(QStringLiteral("alertSymbol"));
    for (const ZolnSymbol &row : ZolnSymbols::all())
        _symbol->addItem(row.symbol);
    _symbol->setCurrentIndex(_symbol->findText(_values.symbol)); // -1: a symbol not listed
    _price = new QLineEdit(_values.priceText, this);
    _price->setObjectName(QStringLiteral("alertPrice"));
    _price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _direction = new QComboBox(this);
    _direction->setObjectName(QStringLiteral("alertDirection"));
    // The label is translated, while the item data keeps the fixed word that is sent to the
    // service.
    _direction->addItem(_t(QStringLiteral("above")), QStringLiteral("above"));
    _direction->addItem(_t(QStringLiteral("below")), QStringLiteral("below"));
    _direction->setCurrentIndex(_values.direction == QLatin1String("below") ? 1 : 0);
    form->addRow(_t(QStringLiteral("symbol")), _symbol);
    form->addRow(_t(QStringLiteral("target_price")), _price);
    form->addRow(_t(QStringLiteral("direction")), _direction);
    column->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 0);
    buttons->addStretch();
    _cancel = DialogParts::textButton(_t(QStringLiteral("cancel")));
    _cancel->setObjectName(QStringLiteral("alertCancel"));
    _submit =
        DialogParts::accentButton(_t(editing ? QStringLiteral("update") : QStringLiteral("add")));
    _submit->setObjectName(QStringLiteral("alertSubmit"));
    buttons->addWidget(_cancel);
    buttons->addWidget(_submit);
    column->addLayout(buttons);

    // The activated signal comes only from a user's choice, not from setCurrentIndex. A symbol
    // missing from the list therefore stays in _values and is sent as it was unless another one is
    // picked.
    connect(_symbol, &QComboBox::activated, this,
            [this](int index) { _values.symbol = _symbol->itemText(index); });
    connect(_direction, &QComboBox::activated, this,
            [this](int index) { _values.direction = _direction->itemData(index).toString(); });
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The returned task is dropped on purpose: a QCoro task starts at once and goes on without an
    // owner.
    connect(_submit, &QPushButton::clicked, this, [this] { submit(); });
}

QCoro::Task<> AlertDialog::submit()
{
    // The session is held as a reference, which cannot tell whether it still exists; the QPointer
    // beside it can, and is asked before _session is used.
    if (_sending || !_sessionAlive)
        co_return;
    const std::optional<double> price = AlertRecords::parsePriceText(_price->text());
    if (!price) {
        showNotice(this, _t(QStringLiteral("enter_valid_price")), NoticeKind::Failure, 1);
        co_return;
    }
    const LoginSnapshot login = _session.login();
    const bool editing = _values.alertId.has_value();
    // An edit goes to the user id stored when the dialog was opened, a new alert to the current
    // login's; the token is the current one in both cases.
    const std::optional<qint64> userId = editing ? _values.userId : login.userId;
    // Nothing is sent and no notice appears; the dialog stays open.
    if (!login.signedInUser() || !userId)
        co_return;
    // There is no co_await between the check of _sending and this line, so two presses cannot both
    // get through. The flag also stops direct calls of submit(), which a disabled button would
    // not.
    _sending = true;
    _submit->setEnabled(false);
    QPointer<AlertDialog> self(this);
    const TradeApiService &api = TradeApiService::instance();
    Json answer;
    if (editing)
        answer =
            co_await api.updatePriceAlert(*userId, QString::number(*_values.alertId),
                                          _values.symbol, _values.direction, login.token, *price);
    else
        answer = co_await api.createPriceAlert(*userId, _values.symbol, _values.direction,
                                               login.token, *price);
    // The dialog may have been deleted or closed during the wait, so self is tested before any
    // member is touched. An answer that comes after closing is dropped, without a notice or
    // saved().
    if (!self || !isVisible())
        co_return;
    _sending = false;
    _submit->setEnabled(true);
    if (TradeApiService::succeeded(answer)) {
        // Emitted before accept(), so directly connected receivers run while the dialog still
        // exists.
        emit saved();
        accept();
        co_return;
    }
    // The form keeps its values and the button works again, so the user can correct and resend.
    showNotice(
        this,
        EnvelopeText::failure(
            _t, editing ? QStringLiteral("update_failed") : QStringLiteral("add_failed"), answer),
        NoticeKind::Failure, 1);
}
