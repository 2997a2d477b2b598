/*
 * Fetches the user's accounts, picks the one that matches the login's type and shows its figures
 * in a small dialog. show() starts detailsFlow(), which puts up a loading dialog, waits for the
 * answer, closes the loading dialog and hands the answer to figuresFrom(). The outcome travels in
 * one AccountFigures: an empty error means the amounts are valid, and showFigures() chooses
 * between amounts and error text by that alone.
 */
#include "widgets/shell/account_details_dialog.h"

#include "services/desktop/language_service.h"
#include "services/trade/trade_api_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "ui/modal_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A member that is missing, null or not a JSON number counts as 0.
double numberOr0(const Json &record, const char *key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Shared by the loading dialog and the details, so the heading stays the same when one follows the
// other.
QLabel *detailsTitle()
{
    QLabel *title =
        DialogParts::label(tt("account_details"), 15, DialogParts::mainText(), QFont::DemiBold);
    title->setObjectName(QStringLiteral("dialogTitle"));
    return title;
}

// One row: the label at the left in grey, the value at the right.
QWidget *detailRow(const QString &label, const QString &value, const QString &name, int size)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->addWidget(DialogParts::label(label, size, DialogParts::greyText()));
    layout->addStretch(1);
    QLabel *shown = DialogParts::label(value, size, DialogParts::mainText(), QFont::Medium);
    shown->setObjectName(name);
    layout->addWidget(shown);
    return row;
}

// The number and type rows are shown in either case; a non-empty error takes the place of the five
// rows of figures.
void showFigures(QWidget *context, const AccountFigures &figures, bool isDemo,
                 const AccountDetails::Look &look)
{
    auto *dialog = new ModalDialog(context, ModalDialog::Outside::Closes);
    dialog->setObjectName(QStringLiteral("accountDetails"));
    dialog->setFixedWidth(300);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 16, 20, 12);
    column->addWidget(detailsTitle());
    column->addSpacing(6);
    const int size = look.textSize;
    column->addWidget(detailRow(tt("account_id"), figures.accountNumber, "account_id", size));
    column->addWidget(
        detailRow(tt("type"), isDemo ? tt("demo_account") : tt("real_account"), "type", size));
    if (figures.error.isEmpty()) {
        using AccountDetails::amountText;
        const QString &currency = figures.currency;
        // The key serves twice, as the translation key of the label and as the object name of the
        // value, so changing one changes the other.
        const auto amountRow = [&](const char *key, double amount) {
            column->addWidget(detailRow(tt(key), amountText(amount, currency), key, size));
        };
        amountRow("balance", figures.balance);
        amountRow("equity", figures.equity());
        amountRow("used_margin", figures.frozen);
        amountRow("free_margin", figures.available);
        column->addWidget(
            detailRow(tt("margin_level"), figures.marginLevel(), "margin_level", size));
    } else {
        // A failed read is said as such, never shown as an empty account.
        QLabel *error = DialogParts::label(figures.error, size, Colors::falling());
        error->setObjectName(QStringLiteral("errorLine"));
        error->setWordWrap(true);
        column->addWidget(error);
    }
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *close =
        DialogParts::textButton(LanguageService::tt(look.closeKey), Colors::accent);
    close->setObjectName(QStringLiteral("closeButton"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    actions->addWidget(close);
    column->addLayout(actions);
    dialog->present();
}

// A click outside does not close this one. It ends when detailsFlow() accepts it, so the caller
// has to keep the returned pointer.
ModalDialog *showLoading(QWidget *context)
{
    auto *loading = new ModalDialog(context, ModalDialog::Outside::Stays);
    loading->setObjectName(QStringLiteral("accountLoading"));
    loading->setFixedWidth(300);
    auto *column = new QVBoxLayout(loading);
    column->setContentsMargins(20, 16, 20, 16);
    column->addWidget(detailsTitle());
    auto *row = new QHBoxLayout;
    row->addWidget(new BusyIndicator(20));
    row->addWidget(DialogParts::label(tt("loading"), 12, DialogParts::greyText()));
    row->addStretch(1);
    column->addLayout(row);
    loading->present();
    return loading;
}

// A function set in AccountDetails::fetchAccounts takes the place of the service call. This is no
// coroutine itself and simply passes on the task it gets.
QCoro::Task<Json> fetchAccounts(qint64 userId, QString token)
{
    if (AccountDetails::fetchAccounts)
        return AccountDetails::fetchAccounts(userId, std::move(token));
    return TradeApiService::instance().getAccounts(userId, std::move(token));
}

// All parameters are by value, because show() returns at the first wait and its references may be
// dead when the answer arrives. Both widgets are held by QPointer for the same reason.
QCoro::Task<> detailsFlow(QPointer<QWidget> context, LoginSnapshot login, AccountDetails::Look look)
{
    // The loading dialog belongs to the window, not to the view that asked, so that it can still
    // be closed when that view has gone before the answer came.
    QPointer<ModalDialog> loading = showLoading(context);
    const Json envelope = co_await fetchAccounts(login.userId.value_or(0), login.token);
    // The loading dialog is closed before the context is checked; the other way round it would
    // stay open when the view has gone.
    if (loading)
        loading->accept();
    if (!context)
        co_return;
    const AccountFigures figures = AccountDetails::figuresFrom(envelope, login.wireAccountType());
    showFigures(context, figures, login.isDemo, look);
}

} // namespace

// Equity as a percentage of the frozen margin: 1500 over 400 gives "375.00%". Written as a negated
// comparison, the test catches zero, negative and NaN margins, so the division has a positive
// divisor.
QString AccountFigures::marginLevel() const
{
    if (!(frozen > 0))
        return QStringLiteral("---");
    return QString::number(equity() / frozen * 100, 'f', 2) + QLatin1Char('%');
}

// Returns either the figures of the first matching account or an error text. The order matters:
// the envelope is judged first, then its data is brought to one list, then that list is searched.
AccountFigures AccountDetails::figuresFrom(const Json &envelope, const QString &accountType)
{
    AccountFigures figures;
    const auto success = envelope.find("success");
    // Success must be the JSON boolean true; a missing member, a number or the string "true" is
    // treated as a failed read.
    if (!envelope.is_object() || success == envelope.end() || !success->is_boolean() ||
        !success->get<bool>()) {
        const auto error = envelope.is_object() ? envelope.find("error") : envelope.end();
        figures.error = error != envelope.end() && error->is_string() && !error->empty()
                            ? JsonText::fromStd(error->get<std::string>())
                            : tt("account_load_failed");
        return figures;
    }
    const Json data = envelope.value("data", Json());
    // Three shapes of data end up as one list: an array as it is, an object with an "accounts"
    // array through that array, and any other object as a single entry. Anything else leaves the
    // list empty and leads to the not-found error.
    Json entries = Json::array();
    if (data.is_array())
        entries = data;
    else if (data.is_object() && data.contains("accounts") && data["accounts"].is_array())
        entries = data["accounts"];
    else if (data.is_object())
        entries.push_back(data);
    for (const Json &entry : entries) {
        if (!entry.is_object())
            continue;
        // The type is compared as text with the login's wire type, so the accounts of another type
        // are passed over and never mixed into the figures.
        if (JsonText::textOf(entry.value("account_type", Json())) != accountType)
            continue;
        figures.balance = numberOr0(entry, "balance");
        figures.available = numberOr0(entry, "available");
        figures.frozen = numberOr0(entry, "frozen");
        // The number and the currency keep the defaults of AccountFigures when the entry does not
        // carry them.
        if (entry.contains("account_number"))
            figures.accountNumber = JsonText::textOf(entry["account_number"]);
        if (entry.contains("currency"))
            figures.currency = JsonText::textOf(entry["currency"]);
        return figures;
    }
    // Without this error a missing account would look like one with a balance of 0.
    figures.error = tt("account_not_found");
    return figures;
}

// An amount of 12.5 in "USD" gives "$12.5 USD"; the dollar sign is there for every currency.
QString AccountDetails::amountText(double amount, const QString &currency)
{
    return QLatin1Char('$') + JsonText::textOf(Json(amount)) + QLatin1Char(' ') + currency;
}

// The task is not awaited: it runs at once up to the request, so the loading dialog is up when
// this returns, and it finishes later from the event loop.
void AccountDetails::show(QWidget *context, LoginSnapshot login, const Look &look)
{
    detailsFlow(context, std::move(login), look);
}
