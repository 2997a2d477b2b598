/*
 * Shows the order form for one symbol, keeps its quote and margin estimate current, and sends the
 * order. showOrderDialog checks the login and opens the dialog; changes to the form's state end in
 * _rebuild, which restyles the widgets that _build created once. Confirming runs confirmOrder,
 * which may ask about slippage or an earlier order in doubt, then _submitOrder, which builds the
 * body, sends it and sorts the answer into placed, refused or unknown. An unknown outcome goes to
 * _settlePlaced, which has it looked up. The user can close the dialog during any of these waits,
 * so the coroutines hold a QPointer to it and test that before touching members again.
 */
#include "widgets/market/order_dialog.h"

#include "base/app_globals.h"
#include "services/account/terminal_log_bridge.h"
#include "services/desktop/language_service.h"
#include "services/desktop/settings_service.h"
#include "services/session/order_doubts.h"
#include "services/trade/lots_text.h"
#include "services/trade/market_api_service.h"
#include "services/trade/trade_api_service.h"
#include "ui/colors.h"
#include "ui/confirm_dialog.h"
#include "ui/notice.h"
#include "ui/right_to_left.h"
#include "ui/wheel_guard.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// These texts go into the lots field as they stand, and _rebuild compares them with the field's
// text, not its value. "0.10" in the field lights up its chip; "0.1" does not.
const QStringList kLotChips{QStringLiteral("0.01"), QStringLiteral("0.10"), QStringLiteral("0.50"),
                            QStringLiteral("1.00")};

// The style sheet for one button of a group where the chosen one is filled. `%1` appears twice in
// the chosen style and arg() replaces both, so border and fill share the colour. An unchosen
// button ignores `colour` and takes a border that suits the light or dark theme.
QString segmentStyle(bool chosen, const QColor &colour)
{
    if (!chosen)
        return QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 4px;"
                              " padding: 4px 10px; background: transparent; }")
            .arg(isDarkUi ? QStringLiteral("#3A3A55") : QStringLiteral("#C8C8D8"));
    return QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 4px;"
                          " padding: 4px 10px; background: %1; color: white; }")
        .arg(colour.name());
}

// "label: figure" of the quote line. The figure reads left to right in every language and stays
// on the line of its label; a line too long for the dialog breaks between items (or inside the
// words after a figure), never clips.
QString quoteItem(QString label, const QString &figure)
{
    return label.replace(QLatin1Char(' '), QChar::Nbsp) + QLatin1Char(':') + QChar(QChar::Nbsp) +
           RightToLeft::figuresLeftToRight(figure);
}

// The input hint only steers on-screen keyboards, and no validator is set, so the field can hold
// any text. The number is read from the text when it is needed.
QLineEdit *numberField(QWidget *parent, const QString &name, const QString &hint)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

} // namespace

// Returns null when the trader is not logged in for trading and a notice could say so; callers
// must allow for that. Otherwise it returns the dialog at once, without waiting for an order to be
// placed.
QDialog *showOrderDialog(QWidget *context, const QString &symbol, const OrderDialogOptions &options)
{
    const TradingServices &services = TradingServices::current();
    // A service left unset is an empty std::function, and calling one throws. The test falls back
    // to an empty login snapshot; the same pattern recurs wherever the login is read below.
    const LoginSnapshot login = services.login ? services.login() : LoginSnapshot();
    if (!login.canTrade()) {
        if (showNotice(context, LanguageService::tt(QStringLiteral("login_first_to_order")),
                       NoticeKind::Failure, 2))
            return nullptr;
        // Without a window for the notice the dialog opens; it refuses the order itself.
    }
    auto *dialog = new OrderDialog(context, symbol, options, services);
    // Sent before the dialog is presented, so listeners can connect to its signals before the user
    // can act on it.
    emit OrderDialogs::instance().opened(dialog);
    dialog->present();
    return dialog;
}

OrderDialogs &OrderDialogs::instance()
{
    // Created on first use and shared from then on, so a listener can connect before any dialog
    // exists.
    static OrderDialogs dialogs;
    return dialogs;
}

// The order of the steps matters. The digits must be known before _build, which shapes the price
// hint with them, and the fields must exist before the options fill them. The lots field is
// connected last, so that loading the default lots does not ask for a margin preview of its own;
// refreshMargin is called once by hand instead.
OrderDialog::OrderDialog(QWidget *context, const QString &symbol, const OrderDialogOptions &options,
                         TradingServices services)
    : ModalDialog(context, Outside::Stays), _services(std::move(services)), _context(context),
      _symbol(symbol)
{
    setObjectName(QStringLiteral("orderDialog"));
    setFixedWidth(360);
    _digits = _services.digits ? _services.digits(symbol) : 5;
    _side = OrderRules::sideOf(options.side.value_or(QStringLiteral("buy")));
    _build();
    WheelGuard::protect(this);
    if (options.sl)
        _stopLoss->setText(OrderRules::numberText(*options.sl));
    if (options.tp)
        _takeProfit->setText(OrderRules::numberText(*options.tp));
    if (options.entryPrice)
        _price->setText(OrderRules::numberText(*options.entryPrice));
    _rebuild();

    // Has no co_await inside, so it has run to its end when this line returns. The saved lots are
    // thus in the field before refreshMargin reads them.
    _loadDefaultLots();
    _quoteTimer.setInterval(3000);
    _quoteTimer.callOnTimeout(this, [this] { refreshQuote(); });
    _quoteTimer.start();
    // The timer first fires after three seconds; this call fetches the first quote without that
    // delay.
    refreshQuote();
    refreshMargin();
    // Typing, a chip and any later setText all arrive here, so the chip highlight and the margin
    // follow the field whatever changed it.
    connect(_lots, &QLineEdit::textChanged, this, [this] {
        _rebuild();
        refreshMargin();
    });
}

QString OrderDialog::_t(const QString &key) const
{
    return LanguageService::tt(key);
}

// Creates the widgets and connects them, once. Colours, visibility and the changing texts are left
// to _rebuild, which must run afterwards: the confirm button, for one, has no text until then.
void OrderDialog::_build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);

    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("＋ ") + _t(QStringLiteral("new_order")), this);
    title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
    auto *symbolLabel = new QLabel(_symbol, this);
    symbolLabel->setObjectName(QStringLiteral("orderSymbol"));
    // A QLabel otherwise guesses the format from the text and would render anything that looks
    // like markup.
    symbolLabel->setTextFormat(Qt::PlainText);
    symbolLabel->setStyleSheet(
        QStringLiteral("font-weight: 600; color: %1;").arg(Colors::accent.name()));
    auto *close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("orderClose"));
    close->setFlat(true);
    close->setFixedWidth(28);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(title);
    titleRow->addWidget(symbolLabel);
    titleRow->addStretch();
    titleRow->addWidget(close);
    column->addLayout(titleRow);

    auto *grid = new QGridLayout;
    grid->setColumnMinimumWidth(0, 76);
    grid->setHorizontalSpacing(8);
    // The grid row being filled. label() puts its text in column 0 and leaves `line` alone; the
    // field or segments that follow use the same row and move on. Calling label() after its field
    // would put the text one row too low.
    int line = 0;
    const auto label = [&](const char *key) {
        auto *text = new QLabel(_t(QString::fromLatin1(key)), this);
        grid->addWidget(text, line, 0);
        return text;
    };
    // The translation keys double as object names, so the buttons can be found by "buy" or
    // "order_type_limit" in any language.
    const auto segments = [&](QPushButton *&first, const char *firstKey, QPushButton *&second,
                              const char *secondKey) {
        auto *row = new QHBoxLayout;
        first = new QPushButton(_t(QString::fromLatin1(firstKey)), this);
        second = new QPushButton(_t(QString::fromLatin1(secondKey)), this);
        first->setObjectName(QString::fromLatin1(firstKey));
        second->setObjectName(QString::fromLatin1(secondKey));
        row->addWidget(first);
        row->addWidget(second);
        grid->addLayout(row, line++, 1);
    };
    label("type");
    segments(_marketButton, "order_type_market", _limitButton, "order_type_limit");
    connect(_marketButton, &QPushButton::clicked, this,
            [this] { _setType(OrderExecType::market); });
    connect(_limitButton, &QPushButton::clicked, this, [this] { _setType(OrderExecType::limit); });
    label("direction");
    segments(_buyButton, "buy", _sellButton, "sell");
    connect(_buyButton, &QPushButton::clicked, this, [this] { _setSide(QStringLiteral("buy")); });
    connect(_sellButton, &QPushButton::clicked, this, [this] { _setSide(QStringLiteral("sell")); });

    label("lot");
    _lots = numberField(this, QStringLiteral("orderLots"), QStringLiteral("0.50"));
    _lots->setText(QStringLiteral("0.50"));
    grid->addWidget(_lots, line++, 1);
    auto *chips = new QHBoxLayout;
    for (const QString &chip : kLotChips) {
        auto *button = new QPushButton(chip, this);
        button->setObjectName(QStringLiteral("chip_") + chip);
        // `chip` is captured by value, because the loop's reference is gone when the click comes.
        // Setting the text emits textChanged, which restyles the chips and refreshes the margin.
        connect(button, &QPushButton::clicked, this, [this, chip] { _lots->setText(chip); });
        chips->addWidget(button);
        _chips << button;
    }
    grid->addLayout(chips, line++, 1);
    _marginLine = new QLabel(this);
    _marginLine->setObjectName(QStringLiteral("orderMarginLine"));
    _marginLine->setTextFormat(Qt::PlainText);
    _marginLine->setWordWrap(true);
    grid->addWidget(_marginLine, line++, 0, 1, 2);

    // The price and the time in force sit in a box of their own, so that _rebuild can hide both
    // with one call for market orders. The first column repeats the outer grid's 76 px to keep the
    // labels aligned.
    _limitBox = new QWidget(this);
    auto *limitGrid = new QGridLayout(_limitBox);
    limitGrid->setContentsMargins(0, 0, 0, 0);
    limitGrid->setColumnMinimumWidth(0, 76);
    limitGrid->addWidget(new QLabel(_t(QStringLiteral("price")), _limitBox), 0, 0);
    // The hint shows the symbol's precision: 5 digits give "0.00000". The clamp keeps a negative
    // or huge digit count from making a nonsensical string.
    _price =
        numberField(_limitBox, QStringLiteral("orderPrice"),
                    QStringLiteral("0.") + QString(std::clamp(_digits, 0, 20), QLatin1Char('0')));
    limitGrid->addWidget(_price, 0, 1);
    limitGrid->addWidget(new QLabel(_t(QStringLiteral("time_in_force")), _limitBox), 1, 0);
    _tif = new QComboBox(_limitBox);
    _tif->setObjectName(QStringLiteral("orderTif"));
    // The order of the items is part of the logic: _submitOrder takes index 1 as a week and
    // anything else as a day.
    _tif->addItem(_t(QStringLiteral("tif_day")));
    _tif->addItem(_t(QStringLiteral("tif_week")));
    limitGrid->addWidget(_tif, 1, 1);
    grid->addWidget(_limitBox, line++, 0, 1, 2);

    label("stop_loss");
    _stopLoss = numberField(this, QStringLiteral("orderStopLoss"), _t(QStringLiteral("optional")));
    grid->addWidget(_stopLoss, line++, 1);
    label("take_profit");
    _takeProfit =
        numberField(this, QStringLiteral("orderTakeProfit"), _t(QStringLiteral("optional")));
    grid->addWidget(_takeProfit, line++, 1);
    column->addLayout(grid);
    for (QLineEdit *field : {_lots, _price, _stopLoss, _takeProfit})
        connect(field, &QLineEdit::returnPressed, this, [this] { confirmOrder(); });

    _info = new QLabel(this);
    _info->setObjectName(QStringLiteral("orderInfo"));
    _info->setTextFormat(Qt::PlainText);
    _info->setWordWrap(true);
    _info->setStyleSheet(QStringLiteral("color: grey; font-size: 11px;"));
    column->addWidget(_info);

    _doubtNote = new QLabel(_t(QStringLiteral("order_in_doubt_note")), this);
    _doubtNote->setObjectName(QStringLiteral("orderInDoubt"));
    _doubtNote->setTextFormat(Qt::PlainText);
    _doubtNote->setWordWrap(true);
    _doubtNote->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::falling().name()));
    column->addWidget(_doubtNote);

    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(_t(QStringLiteral("cancel")), this);
    cancel->setObjectName(QStringLiteral("orderCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    _confirm = new QPushButton(this);
    _confirm->setObjectName(QStringLiteral("orderConfirm"));
    connect(_confirm, &QPushButton::clicked, this, [this] { confirmOrder(); });
    buttons->addWidget(cancel);
    buttons->addWidget(_confirm, 1);
    column->addLayout(buttons);
    // Both accept and reject emit finished, so polling stops however the dialog closes. A quote
    // already on its way may still arrive; refreshQuote deals with that.
    connect(this, &QDialog::finished, this, [this] { _quoteTimer.stop(); });
    // The list of orders in doubt is shared, so another order's outcome can change whether the
    // note applies here. With the dialog as receiver, Qt drops the connection when the dialog is
    // destroyed.
    connect(&OrderDoubts::shared(), &OrderDoubts::changed, this, &OrderDialog::_rebuild);
}

void OrderDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        ModalDialog::keyPressEvent(event);
        return;
    }
    // The dialog's own handling would press a default button (the close mark, say) and throw the
    // form away. A field has confirmed already (returnPressed); anywhere else Enter does nothing.
    event->accept();
}

// Brings the widgets in line with the fields: type, side, margin, quote and the two busy flags. It
// creates nothing and starts no request, so it can be called after any change. It must not set the
// lots field, whose textChanged signal leads back here.
void OrderDialog::_rebuild()
{
    const bool buy = _side == QLatin1String("buy");
    const QColor sideColour = buy ? Colors::rising() : Colors::falling();
    _marketButton->setStyleSheet(segmentStyle(_type == OrderExecType::market, Colors::accent));
    _limitButton->setStyleSheet(segmentStyle(_type == OrderExecType::limit, Colors::accent));
    _buyButton->setStyleSheet(segmentStyle(buy, Colors::rising()));
    _sellButton->setStyleSheet(segmentStyle(!buy, Colors::falling()));
    const QString lots = _lots->text().trimmed();
    for (QPushButton *chip : _chips)
        chip->setStyleSheet(segmentStyle(chip->text() == lots, Colors::accent));
    // An empty margin text means there is no estimate and hides this line, while the info line
    // below shows "--" in its place.
    _marginLine->setVisible(!_marginText.isEmpty());
    _marginLine->setText(quoteItem(_t(QStringLiteral("est_margin")), _marginText));
    _marginLine->setStyleSheet(QStringLiteral("color: %1;")
                                   .arg(_marginText == QLatin1String("--")
                                            ? QStringLiteral("grey")
                                            : Colors::accent.name()));
    _limitBox->setVisible(_type == OrderExecType::limit);
    // Hidden while this dialog's own order is being looked up: the form still describes that very
    // order, and the button already says that it is being checked.
    _doubtNote->setVisible(!_checking && showsDoubt());
    _info->setText(
        QStringList{quoteItem(_t(QStringLiteral("est_margin")),
                              _marginText.isEmpty() ? QStringLiteral("--") : _marginText),
                    quoteItem(_t(QStringLiteral("bid")), _bidText),
                    quoteItem(_t(QStringLiteral("ask")), _askText)}
            .join(QStringLiteral("   ")));
    // Checking is tested first because _submitting stays set during the lookup, so both flags are
    // true then.
    _confirm->setText(_checking ? _t(QStringLiteral("outcome_checking"))
                      : _submitting
                          ? _t(QStringLiteral("submitting"))
                          : OrderRules::joinWords(_t(QStringLiteral("confirm")), _t(_side)));
    _confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white;"
                                           " border: none; border-radius: 4px; padding: 7px; }")
                                .arg(sideColour.name()));
    // The width is fixed, but the limit box, margin line and doubt note come and go; the height
    // has to be fitted again each time.
    adjustSize();
}

// No new margin preview here: the request takes the symbol, side, account and lots, not the order
// type.
void OrderDialog::_setType(OrderExecType type)
{
    _type = type;
    _rebuild();
}

// The side is part of the margin request, so a real change asks for a new preview. Tapping the
// side already chosen returns early and costs no request.
void OrderDialog::_setSide(const QString &side)
{
    if (_side == side)
        return;
    _side = side;
    _rebuild();
    refreshMargin();
}

// The flag is what blocks a second order: the confirm button stays enabled and confirmOrder
// returns at once while it is set. Each path that leaves the dialog open for another try has to
// clear it, which _fail does for the failures.
void OrderDialog::_setSubmitting(bool on)
{
    _submitting = on;
    _rebuild();
}

// Changes what is shown, and blocks nothing itself; _submitting is still set and does that.
void OrderDialog::_setChecking(bool on)
{
    _checking = on;
    _rebuild();
}

// The form reduced to what is compared with the orders in doubt: symbol, side, type and lots.
// Price, stops and time in force are not filled in.
OrderAsk OrderDialog::_formAsk() const
{
    OrderAsk ask;
    ask.order.symbol = _symbol;
    ask.order.side = OrderRules::sideOf(_side);
    ask.order.orderType = orderTypeText(_type);
    ask.order.lots = OrderRules::lotsOf(_lots->text());
    return ask;
}

// The test of `userId` comes first because the call dereferences it; && stops there when nobody is
// signed in.
bool OrderDialog::showsDoubt() const
{
    const LoginSnapshot login = _services.login ? _services.login() : LoginSnapshot();
    return login.userId &&
           OrderDoubts::shared().holdsLike(_formAsk(), *login.userId, login.wireAccountType());
}

// Gives true at once when no order in doubt resembles the form, otherwise the trader's answer. The
// dialog may be gone when the answer comes, so the caller checks its own QPointer before going on.
QCoro::Task<bool> OrderDialog::_sendDespiteDoubt()
{
    if (!showsDoubt())
        co_return true;
    ConfirmRequest request;
    request.title = _t(QStringLiteral("order_in_doubt_title"));
    request.message = _t(QStringLiteral("order_in_doubt_confirm"));
    request.yesText = _t(QStringLiteral("confirm_order"));
    request.noText = _t(QStringLiteral("cancel"));
    request.outside = Outside::Stays;
    co_return co_await confirm(this, request);
}

// Puts the lots saved for this symbol in the field, or 0.5 when there are none. _reportPlaced
// saves them after each placed order with positive lots, so the next dialog for the symbol starts
// from the last size.
QCoro::Task<> OrderDialog::_loadDefaultLots()
{
    SettingsService &settings = SettingsService::instance();
    settings.load();
    const double lots = settings.getDefaultLotsFor(_symbol).value_or(0.5);
    _lots->setText(Lots::text(lots));
    co_return;
}

// A failed or malformed answer leaves the last figures standing instead of blanking them. Bid and
// ask are judged separately, so one can be updated while the other keeps its old text.
QCoro::Task<> OrderDialog::refreshQuote()
{
    if (!_services.singlePrice)
        co_return;
    QPointer<OrderDialog> self(this);
    const std::optional<Json> quote = co_await _services.singlePrice(_symbol);
    if (!self || !quote || !quote->is_object())
        co_return;
    // A price past what any symbol trades at would show a 300-digit text: it counts as missing.
    const auto priceText = [&](const char *key, QString &out) {
        const auto it = quote->find(key);
        // Fixed notation with the symbol's digits: 1.1 with 5 digits becomes "1.10000", so the
        // figure keeps its width from one quote to the next.
        if (it != quote->end() && it->is_number() && MarketApiService::isPrice(it->get<double>()))
            out = QString::number(it->get<double>(), 'f', std::clamp(_digits, 0, 20));
    };
    priceText("bid", _bidText);
    priceText("ask", _askText);
    _rebuild();
}

QCoro::Task<> OrderDialog::refreshMargin()
{
    // Counted up before the early return below, so that clearing the line also outdates a preview
    // still on its way. With request 1 pending for 0.50 lots, emptying the field makes this 2;
    // when answer 1 arrives, 1 no longer equals 2 and it is dropped.
    const quint64 request = ++_marginRequest;
    const double lots = OrderRules::lotsOf(_lots->text());
    const LoginSnapshot login = _services.login ? _services.login() : LoginSnapshot();
    if (lots <= 0 || !login.isLoggedIn || !login.userId || !_services.previewMargin) {
        _marginText.clear();
        _rebuild();
        co_return;
    }
    QPointer<OrderDialog> self(this);
    const Json answer =
        co_await _services.previewMargin(_symbol, OrderRules::sideOf(_side),
                                         login.wireAccountType(), login.token, login.userId, lots);
    // A newer preview was asked for meanwhile: this answer is for lots or a side no longer shown.
    if (!self || request != _marginRequest)
        co_return;
    _marginText = OrderRules::marginText(answer, _t(QStringLiteral("hedge_no_margin")));
    _rebuild();
}

// The steps from the click to sending: fetch a fresh price, question a limit price far from it,
// question a likely duplicate, then submit. A "no" to either question clears the busy flag and
// leaves the form as it was.
QCoro::Task<> OrderDialog::confirmOrder()
{
    if (_submitting)
        co_return;
    // Busy from the first click: a second click during the slippage question or the request
    // must not send a second order.
    _setSubmitting(true);
    QPointer<OrderDialog> self(this);
    const std::optional<Json> quote = co_await _services.marketPrice(_symbol);
    if (!self)
        co_return;
    // Kept apart from `mid` on purpose. `mid` may be a stand-by figure and serves the slippage
    // question alone; `liveMid` stays empty without a live quote and is what _submitOrder
    // receives.
    const std::optional<double> liveMid = quote ? OrderRules::midOf(*quote) : std::nullopt;
    const double mid = liveMid.value_or(_services.basePrice ? _services.basePrice(_symbol) : 1.085);
    // A market order carries no price of its own to compare. For a limit order, a price text that
    // gives no number skips the question as well.
    if (_type == OrderExecType::limit) {
        const std::optional<double> price = OrderRules::slippagePriceOf(_price->text());
        if (price && OrderRules::slippageNeedsConfirm(*price, mid, _digits)) {
            const double points = OrderRules::slippagePoints(*price, mid, _digits);
            ConfirmRequest request;
            request.title = QStringLiteral("⚠ ") + _t(QStringLiteral("slippage_warning"));
            // The translated sentence holds `{0}` where the distance goes, rounded to one decimal:
            // 12.34 points read 12.3.
            request.message = _t(QStringLiteral("slippage_warning_confirm"))
                                  .replace(QStringLiteral("{0}"), QString::number(points, 'f', 1));
            request.yesText = _t(QStringLiteral("confirm_order"));
            request.noText = _t(QStringLiteral("cancel"));
            request.outside = Outside::Stays;
            const bool yes = co_await confirm(this, request);
            if (!self)
                co_return;
            if (!yes) {
                _setSubmitting(false);
                co_return;
            }
        }
    }
    // The trader may mean a second order: the terminal asks, and decides neither way itself.
    const bool send = co_await _sendDespiteDoubt();
    if (!self)
        co_return;
    if (!send) {
        _setSubmitting(false);
        co_return;
    }
    co_await _submitOrder(liveMid);
}

// Frees the form first, so the trader can correct it and try again while the notice is up. It uses
// the dialog's members, so callers after a wait must know that the dialog still exists.
void OrderDialog::_fail(const QString &text)
{
    _setSubmitting(false);
    showNotice(this, text, NoticeKind::Failure);
}

// Checks that need no request come first; nothing has been sent until createOrder is called. After
// that point the outcome counts even if the dialog is closed, so placed and unknown orders are
// handled without testing `self`. The fields are read here, after the questions, and not at the
// click.
QCoro::Task<> OrderDialog::_submitOrder(std::optional<double> liveMid)
{
    if (OrderRules::lotsOf(_lots->text()) <= 0)
        co_return _fail(_t(QStringLiteral("enter_valid_lots")));
    // Read once and used for the known ids, the order and a later lookup. All three thus concern
    // the same account, even if the current login changes during a wait.
    const LoginSnapshot login = _services.login ? _services.login() : LoginSnapshot();
    if (!login.canTrade())
        co_return _fail(_t(QStringLiteral("login_first_to_order")));
    // A market order goes out at the live mid only; a made-up price would fill somewhere else.
    if (_type == OrderExecType::market && !liveMid)
        co_return _fail(_t(QStringLiteral("no_live_price")));

    OrderRules::OrderForm form;
    form.symbol = _symbol;
    form.side = _side;
    form.type = _type;
    form.tif = _tif->currentIndex() == 1 ? OrderTif::week : OrderTif::day;
    form.lotsText = _lots->text();
    form.priceText = _price->text();
    form.stopLossText = _stopLoss->text();
    form.takeProfitText = _takeProfit->text();
    // The 0 can only reach a limit order, since a market order without a live mid has returned
    // above.
    const OrderRules::OrderBody built =
        OrderRules::buildOrderBody(form, *login.userId, login.isDemo, liveMid.value_or(0));
    if (!built.errorKey.isEmpty())
        co_return _fail(_t(built.errorKey));
    if (!_services.createOrder)
        co_return _fail(_t(QStringLiteral("order_failed")));

    // Gathers what the messages need while the dialog is certain to exist; _reportPlaced and
    // _settlePlaced then work from this copy alone.
    PlacedOrder order;
    order.context = _context;
    order.symbol = _symbol;
    order.side = OrderRules::sideOf(_side);
    // The lots as they went out, written as everywhere else ("0.5" typed reads 0.50).
    order.lotsText = Lots::text(OrderRules::lotsOf(form.lotsText));
    order.market = _type == OrderExecType::market;
    // A copy in this frame: the dialog, and its services with it, may be gone after a wait.
    const TradingServices services = _services;
    QPointer<OrderDialog> self(this);
    // Ids listed before the order goes out are never its own (an order of another login).
    std::optional<QSet<QString>> known;
    if (services.knownOrderIds) {
        known =
            co_await services.knownOrderIds(*login.userId, login.wireAccountType(), login.token);
        if (!self)
            co_return;
        // Without them a lost answer could not be told from another login's order.
        if (!known)
            co_return _fail(_t(QStringLiteral("orders_unread_not_sent")));
    }
    const Json answer = co_await services.createOrder(built.body, login.token);

    switch (TradeApiService::outcomeOf(answer)) {
    case ServiceOutcome::done:
        // The order exists on the service whether or not the dialog is still open.
        _reportPlaced(self, order, OrderRules::orderNumberOf(answer));
        co_return;
    // Leaves the switch for the shared failure handling below it; the other two cases return on
    // their own.
    case ServiceOutcome::refused:
        break;
    case ServiceOutcome::unknown: {
        OrderAsk ask = OrderAsk::create(built.body, std::move(known));
        co_await _settlePlaced(self, std::move(ask), login, order, answer);
        co_return;
    }
    }
    if (!self)
        co_return;
    // Trying again with an ended login would fail too, so the form closes. The notice goes to the
    // context widget because the dialog is no longer there to carry it.
    if (OrderRules::isExpiredLogin(answer)) {
        reject();
        showNotice(_context, _t(QStringLiteral("token_expired_msg")), NoticeKind::Failure, 3);
        co_return;
    }
    _failOrder(answer);
}

void OrderDialog::_failOrder(const Json &answer)
{
    const QString reason = OrderRules::failureOf(answer);
    _fail(_t(QStringLiteral("order_failed")) + QStringLiteral(": ") +
          (reason.isEmpty() ? _t(QStringLiteral("order_failed")) : reason));
}

// One line for the log and the lookup: the translated side, the symbol and the lots with their
// unit attached. `side` serves as the translation key, so it has to be "buy" or "sell" and not
// display text.
QString OrderDialog::PlacedOrder::text() const
{
    return LanguageService::tt(side) + QLatin1Char(' ') + symbol + QLatin1Char(' ') + lotsText +
           LanguageService::tt(QStringLiteral("lots_unit"));
}

// Reached from a direct answer and from a later lookup alike. It relies on its arguments and
// shared services alone, so the log entry, the saved lots and the notice also happen when `dialog`
// is null. An empty `number` just drops the " #" suffix.
void OrderDialog::_reportPlaced(QPointer<OrderDialog> dialog, const PlacedOrder &order,
                                const QString &number)
{
    const QString suffix = number.isEmpty() ? QString() : QStringLiteral(" #") + number;
    const QString success = LanguageService::tt(QStringLiteral("order_success"));
    TerminalLogBridge::add(success + QStringLiteral(": ") + order.text() + suffix, false);
    const double lots = OrderRules::lotsOf(order.lotsText);
    if (lots > 0) {
        SettingsService::instance().load();
        SettingsService::instance().setDefaultLotsFor(order.symbol, lots);
    }
    if (dialog) {
        // The signal goes out before the dialog closes, so listeners have the order number before
        // finished arrives.
        emit dialog->orderPlaced(number);
        dialog->accept();
    }
    const QString placed =
        LanguageService::tt(order.market ? QStringLiteral("market_order_placed")
                                         : QStringLiteral("pending_order_placed"));
    const QString notice = placed + QStringLiteral(": ") + LanguageService::tt(order.side) +
                           QLatin1Char(' ') + order.symbol + QLatin1Char(' ') + order.lotsText +
                           LanguageService::tt(QStringLiteral("lots_unit")) + suffix;
    // Shown on the context widget, since the dialog has just been closed or was gone already. The
    // notice takes its colour from the side.
    showNotice(order.context, notice,
               order.side == QLatin1String("buy") ? NoticeKind::Rising : NoticeKind::Falling);
}

// Settles an order whose answer did not tell whether it was placed. The arguments come by value,
// so this coroutine's frame owns them throughout the wait, whatever happens to the dialog. If the
// order is found it is reported like any other success; if it surely was not placed, the form is
// freed with the original answer as the reason.
QCoro::Task<> OrderDialog::_settlePlaced(QPointer<OrderDialog> dialog, OrderAsk ask,
                                         LoginSnapshot login, PlacedOrder order, Json answer)
{
    if (dialog) {
        dialog->_setChecking(true);
        showNotice(dialog, LanguageService::tt(QStringLiteral("outcome_checking")),
                   NoticeKind::Plain);
    }
    OrderDoubt doubt = OrderDoubt::of(std::move(ask), login, order.text());
    // Named before the wait: GCC 12 destroys a lambda temporary of a co_await's full-expression
    // twice, and a QPointer so destroyed frees its guard under the others.
    std::function<void()> unread = [dialog] {
        if (dialog)
            showNotice(dialog, LanguageService::tt(QStringLiteral("outcome_unchecked")),
                       NoticeKind::Plain);
    };
    const OrderCheck check =
        co_await OrderDoubts::shared().lookUp(std::move(doubt), std::move(unread));
    if (check.found == OrderCheck::Found::done) {
        // `dialog` may have become null during the wait; _reportPlaced allows for that.
        _reportPlaced(dialog, order, check.orderNumber);
        co_return;
    }
    if (check.found != OrderCheck::Found::notDone)
        co_return; // the login it went out with has ended: what became of it stays unknown
    const QString failed = LanguageService::tt(QStringLiteral("order_failed"));
    // Logged before looking at the dialog, so the failure is on record whether or not the form is
    // still open.
    TerminalLogBridge::add(failed + QStringLiteral(": ") + order.text(), false);
    if (!dialog) {
        showNotice(order.context, failed + QStringLiteral(": ") + order.text(),
                   NoticeKind::Failure);
        co_return;
    }
    // Both flags have to be cleared to bring the confirm text back: this one here, and _submitting
    // inside _failOrder through _fail.
    dialog->_setChecking(false);
    dialog->_failOrder(answer);
}
