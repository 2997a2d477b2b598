/*
 * Builds a settings form over one provider's stored preferences and sends the edited values back.
 * The constructor shows a spinner and starts _loadCurrent(), whose answer goes through entryFor()
 * and formFrom() into _form; _endLoading() then swaps the spinner for the form or an error text.
 * The form's rows write straight into _form, and _save() checks it with checkForm(), sends it with
 * sendPrefs() and closes the dialog on success. The loading and saving flags and the load error
 * steer the buttons, so _refresh() has to run after a change to one of them.
 */
#include "widgets/market/signal_follow_dialog.h"

#include "services/desktop/language_service.h"
#include "services/session/trading_services.h"
#include "services/trade/trade_api_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "ui/notice.h"
#include "widgets/shell/settings_panels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

namespace {

// The dialog's result codes; a click beside it or Esc ends it as QDialog::Rejected.
constexpr int kSaved = QDialog::Accepted;
// This is 2, as QDialog uses 0 for Rejected and 1 for Accepted, so outcomeOf() can tell the cancel
// button from a dialog that was dismissed.
constexpr int kCancelled = QDialog::Accepted + 1;

// Keeps only 0-9 and ".": whatever else is typed or pasted is dropped, the rest stays.
class NumberCharsValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Edits the text in place and answers Acceptable whatever came in, so the field takes the
    // filtered text instead of refusing the keystroke. The shape of the number is not judged here:
    // "1.2.3" passes and is left to checkForm().
    State validate(QString &input, int &pos) const override
    {
        QString kept;
        int keptPos = 0;
        for (int i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')) {
                kept += c;
                // The cursor moves back by the number of characters dropped before it: "1a2" with
                // the cursor at 2 becomes "12" with the cursor at 1.
                keptPos += i < pos ? 1 : 0;
            }
        }
        input = kept;
        pos = keptPos;
        return Acceptable;
    }
};

// A member that is there and not null.
const Json *present(const Json &object, const char *key)
{
    // The pointer leads into `object` and is valid only as long as that lives unchanged. An
    // explicit null counts as missing, so callers have one case to handle.
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A number as the reader delivered it (2, 0.05). The field keeps only digits and ".", so an
// exponent form ("1e-05") is spelled out first rather than losing its meaning there.
QString numberText(const Json &value)
{
    const QString text = JsonText::textOf(value);
    // Without this the validator would turn "1e-05" into "105"; written out it is "0.00001".
    if (value.is_number_float() && text.contains(QLatin1Char('e')))
        return QString::number(value.get<double>(), 'f', QLocale::FloatingPointShortest);
    return text;
}

// The first map of the answer's list whose provider id, written as text, is `providerId`.
const Json *entryFor(const Json &envelope, const QString &providerId)
{
    // The result points into `envelope`, which must outlive it. A missing or null list, or one
    // that is not an array, gives null, just like a list without the provider.
    const Json *list = present(envelope, "data");
    if (!list || !list->is_array())
        return nullptr;
    for (const Json &entry : *list) {
        const Json *id = entry.is_object() ? present(entry, "provider_id") : nullptr;
        // Comparing as text lets an id sent as the number 7 and one sent as the string "7" both
        // match "7".
        if (id && JsonText::textOf(*id) == providerId)
            return &entry;
    }
    return nullptr;
}

// Starts from the form's defaults and replaces only what the entry holds, so a missing or null lot
// stays "0.01" and a missing limit stays empty. `entry` must be an object, which entryFor() has
// checked.
SignalFollowForm formFrom(const Json &entry)
{
    SignalFollowForm form;
    // Only a JSON true switches this on; a missing member, null, 1 or "true" leaves it off.
    form.autoTrade = entry.value("auto_trade", Json()) == Json(true);
    form.useSignalSlTp = entry.value("use_signal_sl_tp", Json()) == Json(true);
    if (const Json *lot = present(entry, "default_lot"))
        form.defaultLot = numberText(*lot);
    if (const Json *amount = present(entry, "max_amount"))
        form.maxAmount = numberText(*amount);
    if (const Json *daily = present(entry, "max_daily_trades"))
        form.maxDailyTrades = JsonText::textOf(*daily);
    // The member may come under either spelling, and the first one wins when both hold a value.
    // With neither, the type stays unset and accountText() shows it as not fixed yet.
    const Json *account = present(entry, "follow_account_type");
    if (!account)
        account = present(entry, "followAccountType");
    if (account)
        form.followAccountType = JsonText::textOf(*account);
    return form;
}

// Empty for an envelope that succeeded; else the service's error text, or "operation_failed".
QString failureText(const Json &envelope)
{
    if (TradeApiService::succeeded(envelope))
        return {};
    const Json *error = envelope.is_object() ? present(envelope, "error") : nullptr;
    if (error && error->is_string() && !error->get<std::string>().empty())
        return JsonText::fromStd(error->get<std::string>());
    return LanguageService::tt(QStringLiteral("operation_failed"));
}

// Any type other than "real" is shown as simulated; only a missing one is shown as unlocked.
QString accountText(const std::optional<QString> &accountType)
{
    if (!accountType)
        return LanguageService::tt(QStringLiteral("follow_account_unlocked"));
    if (*accountType == QLatin1String("real"))
        return LanguageService::tt(QStringLiteral("account_real"));
    return LanguageService::tt(QStringLiteral("account_simulated"));
}

// The edited values as they are sent, or the key that refuses them.
struct CheckedPrefs {
    QString errorKey;
    double defaultLot = 0;
    std::optional<double> maxAmount;
    std::optional<qint64> maxDailyTrades;
};

// The caller must look at errorKey first: when it is set the numbers are not filled in and must
// not be sent.
CheckedPrefs checkForm(const SignalFollowForm &form)
{
    CheckedPrefs checked;
    if (const auto key = TradeApiService::validateSignalPrefs(form.defaultLot, form.maxAmount,
                                                              form.maxDailyTrades)) {
        checked.errorKey = *key;
        return checked;
    }
    const QString lot = form.defaultLot.trimmed();
    // An empty lot passes the shared check, but the update always carries lots: refuse it rather
    // than guess a size the user did not ask for.
    if (lot.isEmpty()) {
        checked.errorKey = QStringLiteral("invalid_lot");
        return checked;
    }
    checked.defaultLot = lot.toDouble();
    // An empty limit stays without a value instead of becoming 0, so that sendPrefs() can tell "no
    // limit entered" from a number. An amount of "" with a daily limit of "5" gives no amount and
    // 5 trades.
    if (const QString amount = form.maxAmount.trimmed(); !amount.isEmpty())
        checked.maxAmount = amount.toDouble();
    if (const QString daily = form.maxDailyTrades.trimmed(); !daily.isEmpty())
        checked.maxDailyTrades = daily.toLongLong();
    return checked;
}

// Read anew for each request, so a save uses the login of that moment and not the one from when
// the dialog opened. It is empty when no login function is set.
QString currentToken()
{
    const TradingServices &services = TradingServices::current();
    return services.login ? services.login().token : QString();
}

// The parameters are taken by value because they have to live in the coroutine across its wait,
// even if the dialog they came from is gone by then.
QCoro::Task<Json> sendPrefs(QString providerId, bool subscribed, SignalFollowForm form,
                            CheckedPrefs checked, QString token)
{
    const TradeApiService &api = TradeApiService::instance();
    // An update says separately whether each limit is absent: with no amount and a daily limit of
    // 5 the two flags are true and false. A new subscription hands over the bare optionals in
    // SignalPrefs instead.
    if (subscribed)
        co_return co_await api.updateSignalAutoTrade(providerId, form.autoTrade, checked.maxAmount,
                                                     !checked.maxAmount, !checked.maxDailyTrades,
                                                     checked.defaultLot, checked.maxDailyTrades,
                                                     token, form.useSignalSlTp);
    SignalPrefs prefs{form.autoTrade, checked.defaultLot, checked.maxAmount, checked.maxDailyTrades,
                      form.useSignalSlTp};
    co_return co_await api.saveSignalSubscription(Json(JsonText::toStd(providerId)), token, prefs);
}

// Maps the three ways to end the dialog: 1 gives true, 2 gives false, and the 0 of Esc or a click
// outside gives no value.
std::optional<bool> outcomeOf(int result)
{
    if (result == kSaved)
        return true;
    if (result == kCancelled)
        return false;
    return std::nullopt;
}

} // namespace

// The strings are coroutine parameters by value, so they stay valid while this waits for the
// dialog to end.
QCoro::Task<std::optional<bool>> SignalFollowDialog::show(QWidget *context, QString providerId,
                                                          QString providerName, bool subscribed)
{
    auto *dialog = new SignalFollowDialog(context, providerId, providerName, subscribed);
    dialog->present();
    const int result = co_await awaitDialog(dialog);
    co_return outcomeOf(result);
}

SignalFollowDialog::SignalFollowDialog(QWidget *context, QString providerId, QString providerName,
                                       bool subscribed)
    : ModalDialog(context, Outside::Closes), _providerId(std::move(providerId)),
      _providerName(std::move(providerName)), _subscribed(subscribed), _context(context)
{
    setObjectName(QStringLiteral("signalFollowDialog"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The title reads the member, since the parameter of nearly the same name has already been
    // moved from.
    outer->addWidget(DialogParts::titleBar(QStringLiteral("\u2699"),
                                           _t(QStringLiteral("signal_follow_settings")) +
                                               QStringLiteral(" — ") + _providerName));

    auto *content = new QWidget(this);
    content->setFixedWidth(430);
    _body = new QVBoxLayout(content);
    _body->setContentsMargins(20, 12, 20, 4);
    _body->setSpacing(4);
    _loadingArea = new QWidget(content);
    // The error text gets the same least height, so swapping one for the other hardly changes the
    // dialog.
    _loadingArea->setFixedHeight(120);
    auto *centre = new QVBoxLayout(_loadingArea);
    centre->addWidget(new BusyIndicator(28), 0, Qt::AlignCenter);
    _body->addWidget(_loadingArea);
    outer->addWidget(content);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 8, 16, 10); // clear of the notices shown over the bottom
    buttons->addStretch();
    _cancel = DialogParts::textButton(_t(QStringLiteral("cancel")));
    _cancel->setObjectName(QStringLiteral("followCancel"));
    // An auto-default button takes over Enter while it has the focus; switching that off leaves
    // Enter to the save button.
    _cancel->setAutoDefault(false);
    _saveButton = DialogParts::accentButton(_t(QStringLiteral("save")));
    _saveButton->setObjectName(QStringLiteral("followSave"));
    _saveButton->setDefault(true); // Enter in a field saves
    // The accent fill alone would look clickable while loading or saving.
    _saveButton->setStyleSheet(_saveButton->styleSheet() +
                               QStringLiteral(" QPushButton:disabled { background: %1; }")
                                   .arg(DialogParts::greyText().name()));
    _cancel->setStyleSheet(
        _cancel->styleSheet() +
        QStringLiteral(" QPushButton:disabled { color: %1; }").arg(DialogParts::greyText().name()));
    buttons->addWidget(_cancel);
    buttons->addWidget(_saveButton);
    outer->addLayout(buttons);
    connect(_cancel, &QPushButton::clicked, this, [this] { done(kCancelled); });
    connect(_saveButton, &QPushButton::clicked, this, [this] { _save(); });

    // Needs both buttons and _body, so it comes after they are made. It also has to precede the
    // load, because the coroutine starts running at once and goes on until its first wait.
    _refresh();
    _loadCurrent();
}

QString SignalFollowDialog::_t(const QString &key)
{
    return LanguageService::tt(key);
}

// Nobody awaits this task, so it runs on by itself after the constructor and watches the dialog
// through a QPointer.
QCoro::Task<> SignalFollowDialog::_loadCurrent()
{
    QPointer<SignalFollowDialog> self(this);
    const Json answer = co_await TradeApiService::instance().getSignalSubscriptions(currentToken());
    if (!self)
        co_return;
    const QString error = failureText(answer);
    // A good answer without this provider is not an error: the form then opens with its defaults,
    // such as a lot of "0.01".
    if (error.isEmpty())
        if (const Json *entry = entryFor(answer, _providerId))
            _form = formFrom(*entry);
    _endLoading(error);
}

// Ends loading for both outcomes. The flag and the error are set first because the choice of view
// and _refresh() read them, and loaded() is emitted last, when the view is in place and the size
// fitted.
void SignalFollowDialog::_endLoading(const QString &error)
{
    _loading = false;
    _loadError = error;
    delete _loadingArea; // its spinner stops with it
    _loadingArea = nullptr;
    // Shown at once, not on the next pass of the event loop, so the size fitted below holds it.
    QWidget *shown = _loadError.isEmpty() ? _buildForm() : _errorView();
    _body->addWidget(shown);
    shown->show();
    // The error view has no such field, so the focus stays where it was.
    if (auto *lot = shown->findChild<QLineEdit *>(QStringLiteral("followDefaultLot")))
        lot->setFocus();
    _refresh();
    emit loaded();
}

QWidget *SignalFollowDialog::_errorView() const
{
    // Without the current preferences a save would overwrite them with defaults: no form.
    QLabel *message = DialogParts::label(_loadError, 12, Colors::falling());
    message->setObjectName(QStringLiteral("followLoadError"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setMinimumHeight(120);
    return message;
}

// Runs after _form has been filled, because each row copies its starting value from there. The
// rows keep pointers to the members of _form, so that object may be assigned to but must not be
// moved elsewhere while the form exists.
QWidget *SignalFollowDialog::_buildForm()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (!_subscribed) {
        QLabel *hint =
            DialogParts::label(_t(QStringLiteral("subscribe_first_hint")), 11, Colors::accent);
        hint->setObjectName(QStringLiteral("followSubscribeHint"));
        hint->setWordWrap(true);
        column->addWidget(hint);
    }
    column->addWidget(_switchRow(QStringLiteral("signal_auto_trade"), &_form.autoTrade,
                                 QStringLiteral("followAutoTrade")));
    column->addWidget(_numRow(QStringLiteral("follow_default_lot"), QStringLiteral("0.01"),
                              &_form.defaultLot, QStringLiteral("followDefaultLot")));
    column->addWidget(_numRow(QStringLiteral("follow_max_amount"),
                              _t(QStringLiteral("follow_max_amount_hint")), &_form.maxAmount,
                              QStringLiteral("followMaxAmount")));
    column->addWidget(_numRow(QStringLiteral("follow_max_daily"),
                              _t(QStringLiteral("follow_daily_hint")), &_form.maxDailyTrades,
                              QStringLiteral("followMaxDaily")));
    column->addWidget(_switchRow(QStringLiteral("follow_use_sl_tp"), &_form.useSignalSlTp,
                                 QStringLiteral("followUseSlTp")));
    // Kept as a member so that _refresh() can show it while the switch above is off and hide it
    // while it is on; until this line has run the pointer is null and _refresh() skips it.
    _slTpNote = DialogParts::label(_t(QStringLiteral("follow_use_sl_tp_off_hint")), 10,
                                   DialogParts::greyText());
    _slTpNote->setObjectName(QStringLiteral("followSlTpNote"));
    _slTpNote->setWordWrap(true);
    column->addWidget(_slTpNote);
    QLabel *account =
        DialogParts::label(_t(QStringLiteral("follow_account_type")) + QStringLiteral(": ") +
                               accountText(_form.followAccountType),
                           11, DialogParts::greyText());
    account->setObjectName(QStringLiteral("followAccountType"));
    account->setContentsMargins(0, 8, 0, 0);
    column->addWidget(account);
    return form;
}

// `value` must outlive the field, as each change of the text is written through it; the callers
// pass members of _form.
QWidget *SignalFollowDialog::_numRow(const QString &labelKey, const QString &hint, QString *value,
                                     const QString &name)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(DialogParts::label(_t(labelKey), 12));
    texts->addWidget(DialogParts::label(hint, 10, DialogParts::greyText()));
    layout->addLayout(texts, 1);
    QLineEdit *field = SettingsControls::field(QString(), hint);
    field->setObjectName(name);
    field->setFixedWidth(120);
    field->setValidator(new NumberCharsValidator(field));
    // The validator is already set, so it filters this text too, and reading the field back keeps
    // value and display equal: "0.10 lots" becomes "0.10" in both.
    field->setText(*value);
    *value = field->text();
    connect(field, &QLineEdit::textChanged, this, [value](const QString &text) { *value = text; });
    layout->addWidget(field);
    return row;
}

QWidget *SignalFollowDialog::_switchRow(const QString &labelKey, bool *value, const QString &name)
{
    // The new state is stored before _refresh() runs, since the visibility of the note is worked
    // out from _form.
    return SettingsControls::switchRow(
        _t(labelKey), *value,
        [this, value](bool on) {
            *value = on;
            _refresh();
        },
        name);
}

// Derives the look of the note and the buttons from the current state and may be called at any
// time once the constructor has made its widgets. While loading, only saving is blocked; while
// saving, both buttons are; after a load error the save button is hidden and cancel still works.
void SignalFollowDialog::_refresh()
{
    if (_slTpNote)
        _slTpNote->setVisible(!_form.useSignalSlTp);
    _saveButton->setText(_saving ? _t(QStringLiteral("saving")) : _t(QStringLiteral("save")));
    _saveButton->setEnabled(!_loading && !_saving);
    _saveButton->setVisible(_loadError.isEmpty());
    _cancel->setEnabled(!_saving);
    // Starts at the widget whose layout holds the changed row: the form once it exists, before
    // that or after a load error the content area around _body.
    _fit(_slTpNote ? _slTpNote->parentWidget() : _body->parentWidget());
}

void SignalFollowDialog::_fit(QWidget *changed)
{
    // A row shown or hidden reaches the dialog's size only through posted layout requests, one
    // level per pass; tell each level now so the size fitted here is already the new one.
    for (QWidget *level = changed; level && level != this; level = level->parentWidget())
        level->updateGeometry();
    // Before the first showing there is no place on screen to preserve, so the size alone is set.
    if (!isVisible()) {
        adjustSize();
        return;
    }
    // Growing from its top-left corner would leave the dialog off the window's centre.
    const QPoint centre = geometry().center();
    adjustSize();
    // With a top edge at 100 and a height growing from 200 to 300, the centre stays at 199 and the
    // new top is 199 - 149 = 50, so the dialog grows by 50 both ways.
    move(centre - rect().center());
}

void SignalFollowDialog::_setSaving(bool on)
{
    _saving = on;
    _refresh();
}

void SignalFollowDialog::_refuse(const QString &text)
{
    showNotice(this, text, NoticeKind::Failure);
}

QCoro::Task<> SignalFollowDialog::_save()
{
    // Enter or a second click can ask for a save at a bad moment: before the preferences are
    // there, during a running save or after a failed load. Such a request is dropped silently.
    if (_loading || _saving || !_loadError.isEmpty())
        co_return;
    const CheckedPrefs checked = checkForm(_form);
    if (!checked.errorKey.isEmpty()) {
        _refuse(_t(checked.errorKey));
        co_return;
    }
    // Set before the wait, so that the check at the top stops a second request while this one is
    // out.
    _setSaving(true);
    QPointer<SignalFollowDialog> self(this);
    // The form is copied into the call, so what the user types during the wait is not part of this
    // save.
    const Json answer =
        co_await sendPrefs(_providerId, _subscribed, _form, checked, currentToken());
    if (!self)
        co_return;
    // Comes before the outcome is judged, so a refused save leaves the dialog open with its values
    // and the buttons usable for another try.
    _setSaving(false);
    const QString error = failureText(answer);
    if (!error.isEmpty()) {
        _refuse(error);
        co_return;
    }
    // Both are copied to locals before done(), so that nothing after it reads a member of a dialog
    // that closing may have destroyed. The notice goes to the opening widget, if that still
    // exists.
    const QPointer<QWidget> context = _context;
    const QString notice = _t(QStringLiteral("saved")) + QStringLiteral(" — ") + _providerName;
    done(kSaved);
    if (context)
        showNotice(context, notice, NoticeKind::Success, 2);
}
