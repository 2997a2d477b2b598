// The shared controls and the server, trading and notification panels.
#include "widgets/shell/settings_panels.h"

#include "base/app_globals.h"
#include "base/json_fields.h"
#include "services/desktop/language_service.h"
#include "services/desktop/settings_service.h"
#include "services/session/session_access.h"
#include "services/trade/market_api_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "ui/notice.h"
#include "widgets/shell/connection_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace SettingsControls {

QWidget *sectionTitle(const QString &text)
{
    QLabel *title = DialogParts::label(text, 14, DialogParts::mainText(), QFont::DemiBold);
    title->setContentsMargins(0, 4, 0, 6);
    return title;
}

QWidget *label(const QString &text, int px)
{
    QLabel *result = DialogParts::label(text, px, DialogParts::greyText());
    // The panels never scroll sideways, so a long translation has to wrap or it would be cut off.
    result->setWordWrap(true);
    return result;
}

QLineEdit *field(const QString &text, const QString &hint)
{
    auto *edit = new QLineEdit(text);
    edit->setPlaceholderText(hint);
    edit->setFixedHeight(30);
    // The last argument is the accent colour, used for the border while the field has the focus.
    edit->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 4px; padding: 0 8px; }"
                       " QLineEdit:focus { border-color: %4; }")
            .arg(DialogParts::fieldBackground().name(), DialogParts::mainText().name(),
                 DialogParts::border().name(), Colors::accent.name()));
    return edit;
}

QWidget *switchRow(const QString &text, bool value, std::function<void(bool)> onChange,
                   const QString &name)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->addWidget(DialogParts::label(text, 12), 1);
    auto *toggle = new SwitchButton;
    toggle->setObjectName(name);
    toggle->setChecked(value);
    // Connected after setChecked, so that the starting value does not reach onChange. Several
    // handlers store and rebuild, and a rebuild makes new switches: the other order would write
    // settings while drawing and set off one rebuild after another. The row is the context object,
    // so the connection ends with it.
    QObject::connect(toggle, &QAbstractButton::toggled, row, std::move(onChange));
    layout->addWidget(toggle);
    return row;
}

// The file is loaded again before the update so that the keys are merged into its current content
// and not into an older copy.
bool store(const Json &values)
{
    SettingsService &settings = SettingsService::instance();
    settings.load();
    return settings.updateMany(values);
}

} // namespace SettingsControls

// Builds no content, because build is pure virtual and the derived part does not exist yet. Each
// panel calls rebuild from its own constructor once its state is read.
SettingsPanel::SettingsPanel(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (LanguageService *language = LanguageService::current())
        connect(language, &LanguageService::changed, this, &SettingsPanel::rebuild);
}

QString SettingsPanel::t(const QString &key)
{
    return LanguageService::tt(key);
}

// Makes a whole new scroll area and lets build fill it from the members, so a handler must change
// the state before it calls this. Text typed into a field and not copied to a member is lost here,
// as are the scroll position and the focus.
void SettingsPanel::rebuild()
{
    if (_content) {
        // The handler that asked for the rebuild may belong to the old content.
        _content->hide();
        // The old content lives until control is back in the event loop. Hidden, it takes no room
        // in the layout, so the new content can be added beside it at once.
        _content->deleteLater();
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("panelContent"));
    inner->setStyleSheet(QStringLiteral("#panelContent { background: transparent; }"));
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    // Widgets in a nested row get their parent when that row is added to the column, so a build
    // has to add each row it makes. It may also change the column itself, as the hotkey panel does
    // with the spacing.
    build(column);
    // Takes up the spare height, so a short panel stays at the top instead of spreading its rows.
    column->addStretch(1);
    scroll->setWidget(inner);
    // Lets the dialog's own background show through, in line with the transparent sheets above.
    scroll->viewport()->setAutoFillBackground(false);
    _content = scroll;
    layout()->addWidget(scroll);
    scroll->show();
}

void SettingsPanel::reportFailedWrite()
{
    showNotice(this, t(QStringLiteral("settings_save_failed")), NoticeKind::Failure, 2);
}

// --- Server ------------------------------------------------------------------------------------

namespace {
// The order of the checks decides the text: a good answer gives its time, any other answer its
// status, and the kind of failure counts just when there was no answer. With 42 ms, "{0}" in the
// translation becomes 42.
QString outcomeText(const ProbeOutcome &outcome)
{
    const auto t = [](const char *key) { return LanguageService::tt(QString::fromLatin1(key)); };
    if (outcome.healthy())
        return t("server_test_ok")
            .replace(QStringLiteral("{0}"), QString::number(outcome.elapsedMs));
    if (outcome.answered())
        return t("server_test_error")
            .replace(QStringLiteral("{0}"), QString::number(outcome.status));
    switch (outcome.failure) {
    case HttpFailure::Tls:
        return t("server_test_tls");
    case HttpFailure::Protocol:
        return t("server_test_cut");
    default:
        return t("server_test_unreachable");
    }
}

// Worked out anew on each call because it depends on the present time as well as on the last
// price, so it can change without any new event.
ConnectionState feedState()
{
    return connectionState(lastPriceUpdate, priceFetchFailed, SessionAccess::streamConnected(),
                           QDateTime::currentDateTime());
}

// What a test found: a service that answers well is reached, anything else is not.
ConnectionState probedState(const ProbeOutcome &outcome)
{
    if (outcome.healthy())
        return {QStringLiteral("connected"), ConnectionState::Tone::Rising, {}};
    return {QStringLiteral("connection_lost"), ConnectionState::Tone::Falling, {}};
}
} // namespace

ServerPanel::ServerPanel(QWidget *parent) : SettingsPanel(parent)
{
    // The timer is a member and stops with the panel. A tick before the labels exist is harmless,
    // since _showConnection returns when they are null.
    _clock.setInterval(1000);
    connect(&_clock, &QTimer::timeout, this, &ServerPanel::_showConnection);
    _clock.start();
    rebuild();
}

void ServerPanel::build(QVBoxLayout *column)
{
    column->addWidget(SettingsControls::sectionTitle(t(QStringLiteral("server_settings"))));
    column->addWidget(SettingsControls::label(t(QStringLiteral("server_address"))));
    // The address every request goes to; it is set by the build or the environment, not here.
    QLineEdit *address =
        SettingsControls::field(ServiceProbe::address(), QStringLiteral("ws://host:port"));
    address->setObjectName(QStringLiteral("serverAddress"));
    address->setReadOnly(true);
    column->addWidget(address);
    column->addSpacing(12);
    column->addWidget(SettingsControls::label(t(QStringLiteral("connection_status"))));

    auto *row = new QHBoxLayout;
    _dot = DialogParts::label(QStringLiteral("\u25CF"), 10, Colors::rising());
    row->addWidget(_dot);
    _status = DialogParts::label({}, 12, Colors::rising());
    _status->setObjectName(QStringLiteral("connectionStatus"));
    row->addWidget(_status, 1);
    QPushButton *test = DialogParts::outlinedButton(t(QStringLiteral("test")));
    test->setObjectName(QStringLiteral("testButton"));
    test->setFixedSize(70, 28);
    // _test rebuilds while it waits, so the new button has to be made disabled from the flag.
    test->setEnabled(!_testing);
    connect(test, &QPushButton::clicked, this, [this] { _test(); });
    row->addWidget(test);
    column->addLayout(row);
    // Has to run before the check below: it may drop an outcome that the feed has overtaken, and
    // the line for it must then not be built.
    _showConnection();

    if (_testing || _outcome) {
        // The test's line tells why the state reads as it does, in the state's colour.
        const QColor colour =
            _testing ? DialogParts::greyText() : toneColour(probedState(*_outcome).tone);
        QLabel *outcome = DialogParts::label(
            _testing ? t(QStringLiteral("server_testing")) : outcomeText(*_outcome), 11, colour);
        outcome->setObjectName(QStringLiteral("testOutcome"));
        outcome->setWordWrap(true);
        column->addWidget(outcome);
        _outcomeLine = outcome;
    }
}

// Called each second and from build. Say the feed read "connection_lost" when a test succeeded:
// the panel shows "connected" for as long as the feed's key stays "connection_lost", and goes back
// to the feed's own state as soon as that key differs.
void ServerPanel::_showConnection()
{
    if (!_dot || !_status)
        return;
    ConnectionState state = feedState();
    if (_outcome && state.key != _feedKeyAtOutcome) {
        // The feed has had its say since the test: its state is the newer one.
        _outcome.reset();
        // The line is null when no test has been shown, or when a rebuild has already removed it.
        if (_outcomeLine)
            _outcomeLine->deleteLater();
    }
    if (_outcome)
        state = probedState(*_outcome);
    const QString style =
        QStringLiteral("color: %1; background: transparent;").arg(toneColour(state.tone).name());
    for (QLabel *label : {_dot.data(), _status.data()})
        if (label->styleSheet() != style) // a new sheet polishes the label again
            label->setStyleSheet(style);
    // The key is translated, while the suffix is added as it comes.
    _status->setText(t(state.key) + state.suffix);
}

// Each test goes through two rebuilds, one with the waiting text and one with the result. The flag
// is set before the first await, so a second call during the wait ends at once.
QCoro::Task<> ServerPanel::_test()
{
    if (_testing)
        co_return;
    QPointer<ServerPanel> self(this);
    _testing = true;
    _outcome.reset();
    rebuild();
    const ProbeOutcome outcome = co_await ServiceProbe::probe();
    // The panel may have been closed or switched while the service was asked. Members are out of
    // reach then, and the answer is dropped.
    if (!self)
        co_return;
    _testing = false;
    _outcome = outcome;
    // Must be set before the rebuild, because build calls _showConnection, which compares this key
    // with the feed's. An old key there would throw the fresh outcome away before it was seen.
    _feedKeyAtOutcome = feedState().key;
    rebuild();
}

// --- Trading -----------------------------------------------------------------------------------

namespace {
QCoro::Task<Json> serviceProducts()
{
    co_return co_await MarketApiService::instance().getProducts();
}

QString lotsText(std::optional<double> value, bool twoDecimals)
{
    if (!value)
        return {};
    return twoDecimals ? QString::number(*value, 'f', 2) : JsonText::textOf(Json(*value));
}

// A number above 0, or none.
std::optional<double> positiveNumber(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Written as a negation so that NaN is refused too, since it compares false with everything. "
    // 0.10 " gives 0.1; an empty text, "abc", "0" and "-1" give none.
    if (!ok || !(value > 0))
        return std::nullopt;
    return value;
}
} // namespace

TradePanel::ProductLoader TradePanel::productLoader = serviceProducts;

TradePanel::TradePanel(QWidget *parent) : SettingsPanel(parent)
{
    rebuild();
    _loadProducts();
}

// The task runs at once up to the first await, so the loading text is in place before the
// constructor returns. The fields are filled before the last rebuild, because build reads them
// from _lotFields.
QCoro::Task<> TradePanel::_loadProducts()
{
    QPointer<TradePanel> self(this);
    _loading = true;
    rebuild();
    const Json products = co_await productLoader();
    if (!self)
        co_return;
    // An answer that is no array becomes an empty list, which build shows as no data.
    _products = products.is_array() ? products : Json::array();
    SettingsService &settings = SettingsService::instance();
    settings.load();
    for (const Json &product : _products) {
        if (!product.is_object())
            continue;
        const auto symbol = product.find("symbol");
        if (symbol == product.end() || !symbol->is_string() || symbol->get<std::string>().empty())
            continue;
        // Upper case is the common key: "eurusd" and "EURUSD" share one entry, and build converts
        // in the same way to find it again.
        const QString upper = JsonText::fromStd(symbol->get<std::string>()).toUpper();
        const QString defaults = lotsText(settings.getDefaultLotsFor(upper), true);
        // With nothing stored the field starts with a real "0.50", not a hint, so pressing save
        // without typing stores 0.5. The holdings limit has no such start value and stays empty.
        _lotFields[upper] = {defaults.isEmpty() ? QStringLiteral("0.50") : defaults,
                             lotsText(settings.getMaxHoldingsFor(upper), false)};
    }
    _loading = false;
    rebuild();
}

void TradePanel::build(QVBoxLayout *column)
{
    column->addWidget(SettingsControls::sectionTitle(t(QStringLiteral("trading_settings"))));
    if (_loading) {
        column->addWidget(SettingsControls::label(t(QStringLiteral("loading")), 12));
    } else if (_products.empty()) {
        column->addWidget(SettingsControls::label(t(QStringLiteral("no_data")), 12));
    } else {
        auto *header = new QHBoxLayout;
        for (const char *key : {"symbol", "default_lots", "max_holdings_lots"})
            header->addWidget(SettingsControls::label(t(QString::fromLatin1(key))), 1);
        // As wide as the save button in the rows below, so that the three headings share the width
        // much as the cells do.
        header->addSpacing(30);
        column->addLayout(header);
        for (const Json &product : _products) {
            if (!product.is_object())
                continue;
            const auto symbolIt = product.find("symbol");
            const QString symbol = symbolIt != product.end() && symbolIt->is_string()
                                       ? JsonText::fromStd(symbolIt->get<std::string>()).toUpper()
                                       : QString();
            const auto nameIt = product.find("name");
            // A missing, empty or non-text name falls back to the symbol.
            const QString name = nameIt != product.end() && nameIt->is_string() &&
                                         !nameIt->get<std::string>().empty()
                                     ? JsonText::fromStd(nameIt->get<std::string>())
                                     : symbol;
            auto *row = new QFrame;
            row->setObjectName(QStringLiteral("lotRow"));
            row->setStyleSheet(
                QStringLiteral("#lotRow { border: 1px solid %1; border-radius: 4px; }")
                    .arg(DialogParts::border().name()));
            auto *cells = new QHBoxLayout(row);
            cells->setContentsMargins(8, 4, 4, 4);
            cells->addWidget(DialogParts::label(name, 12), 1);
            // A product without a symbol keeps its name in the list but gets no fields, as there
            // is no key to store them under.
            if (!symbol.isEmpty()) {
                LotFields &fields = _lotFields[symbol];
                QLineEdit *lots =
                    SettingsControls::field(fields.defaultLots, QStringLiteral("0.50"));
                lots->setObjectName(QStringLiteral("defaultLots_") + symbol);
                // Kept in the member with each keystroke and without a rebuild, so the cursor
                // stays put while typing and the text survives a rebuild caused by a language
                // change. _saveSymbol reads it from there, not from the widget.
                connect(lots, &QLineEdit::textEdited, this, [this, symbol](const QString &text) {
                    _lotFields[symbol].defaultLots = text;
                });
                QLineEdit *max = SettingsControls::field(fields.maxHoldingsLots, t("optional"));
                max->setObjectName(QStringLiteral("maxHoldings_") + symbol);
                connect(max, &QLineEdit::textEdited, this, [this, symbol](const QString &text) {
                    _lotFields[symbol].maxHoldingsLots = text;
                });
                auto *save = DialogParts::textButton(QStringLiteral("\u2713"), Colors::accent);
                save->setObjectName(QStringLiteral("save_") + symbol);
                save->setToolTip(t(QStringLiteral("save")));
                save->setFixedWidth(30);
                connect(save, &QPushButton::clicked, this, [this, symbol] { _saveSymbol(symbol); });
                cells->addWidget(lots, 1);
                cells->addWidget(max, 1);
                cells->addWidget(save);
            }
            column->addWidget(row);
        }
    }
    column->addSpacing(8);
    column->addWidget(SettingsControls::switchRow(
        t(QStringLiteral("one_click_confirm")), _oneClickConfirm,
        [this](bool on) { _oneClickConfirm = on; }, QStringLiteral("oneClickConfirm")));
}

// The two fields are judged separately: one that holds no number above 0 is skipped and its stored
// value is left alone. With "0.20" and an empty limit, just the default lots are written.
void TradePanel::_saveSymbol(const QString &symbol)
{
    const LotFields fields = _lotFields.value(symbol);
    const std::optional<double> lots = positiveNumber(fields.defaultLots);
    const std::optional<double> max = positiveNumber(fields.maxHoldingsLots);
    // Nothing usable was typed: nothing is stored, so nothing may be reported as saved.
    if (!lots && !max) {
        showNotice(this, t(QStringLiteral("lots_invalid")), NoticeKind::Failure, 1);
        return;
    }
    SettingsService &settings = SettingsService::instance();
    settings.load();
    bool stored = true;
    if (lots)
        stored = settings.setDefaultLotsFor(symbol, *lots) && stored;
    // The setter stands to the left of && so that it runs even when the first write failed. One
    // failure is enough to make the result false.
    if (max)
        stored = settings.setMaxHoldingsFor(symbol, *max) && stored;
    if (stored)
        showNotice(this, t(QStringLiteral("saved")), NoticeKind::Success, 1);
    else
        reportFailedWrite();
}

// --- Notifications -----------------------------------------------------------------------------

NotifyPanel::NotifyPanel(QWidget *parent) : SettingsPanel(parent)
{
    SettingsService &settings = SettingsService::instance();
    settings.load();
    _closeToTray = settings.closeAction() == QLatin1String("minimize");
    // The type is checked before get<bool>, which throws on a value of another type, as a file
    // edited by hand could hold.
    const Json multi = settings.get("allow_multi_instance", false);
    _allowMultiInstance = multi.is_boolean() && multi.get<bool>();
    const Json confirm = settings.get("co_confirm", true);
    _confirmConditional = confirm.is_boolean() && confirm.get<bool>();
    const Json limit = settings.get("co_daily_max", 5);
    // Uses the same bounds as _submitDailyLimit, 0 to 500. A stored value that is not a number
    // gives the default of 5.
    _dailyLimit = limit.is_number() ? JsonFields::boundedInt(limit.get<double>(), 0, 500) : 5;
    rebuild();
}

void NotifyPanel::build(QVBoxLayout *column)
{
    using SettingsControls::switchRow;
    column->addWidget(SettingsControls::sectionTitle(t(QStringLiteral("notification_settings"))));
    column->addWidget(switchRow(
        t(QStringLiteral("sound_notification")), _sound, [this](bool on) { _sound = on; },
        QStringLiteral("sound")));
    column->addWidget(switchRow(
        t(QStringLiteral("desktop_notification")), _desktopNotification,
        [this](bool on) { _desktopNotification = on; }, QStringLiteral("desktopNotification")));
    column->addWidget(switchRow(
        t(QStringLiteral("do_not_disturb")), _doNotDisturb, [this](bool on) { _doNotDisturb = on; },
        QStringLiteral("doNotDisturb")));

    column->addSpacing(8);
    column->addWidget(
        SettingsControls::sectionTitle(t(QStringLiteral("conditional_orders_settings"))));
    column->addWidget(switchRow(
        t(QStringLiteral("co_confirm_on_fire")), _confirmConditional,
        [this](bool on) {
            // Set before _write, which rebuilds at once: the new switch takes its position from
            // the member and would otherwise jump back.
            _confirmConditional = on;
            _write({{"co_confirm", on}});
        },
        QStringLiteral("coConfirm")));
    auto *limitRow = new QHBoxLayout;
    limitRow->addWidget(DialogParts::label(t(QStringLiteral("co_daily_max")), 12));
    limitRow->addStretch(1);
    QLineEdit *limit = SettingsControls::field(QString::number(_dailyLimit), {});
    limit->setObjectName(QStringLiteral("dailyLimit"));
    limit->setFixedWidth(64);
    // Enter submits the limit. Text that was not submitted lives in the widget alone, and the next
    // rebuild puts the last accepted number back.
    connect(limit, &QLineEdit::returnPressed, this,
            [this, limit] { _submitDailyLimit(limit->text()); });
    limitRow->addWidget(limit);
    limitRow->addWidget(SettingsControls::label(t(QStringLiteral("co_daily_max_unit"))));
    column->addLayout(limitRow);
    column->addWidget(SettingsControls::label(t(QStringLiteral("co_local_note"))));

    column->addSpacing(8);
    column->addWidget(SettingsControls::sectionTitle(t(QStringLiteral("window_settings"))));
    column->addWidget(switchRow(
        t(QStringLiteral("close_to_tray")), _closeToTray,
        [this](bool on) {
            _closeToTray = on;
            // The setting is a word and not a flag: on stores "minimize", the value the
            // constructor compares with, and off stores "exit".
            _write({{"close_action", on ? "minimize" : "exit"}});
        },
        QStringLiteral("closeToTray")));
    column->addWidget(switchRow(
        t(QStringLiteral("allow_multi_instance")), _allowMultiInstance,
        [this](bool on) {
            _allowMultiInstance = on;
            _write({{"allow_multi_instance", on}});
        },
        QStringLiteral("allowMultiInstance")));
    column->addWidget(SettingsControls::label(t(QStringLiteral("multi_instance_hint")), 10));
}

// Shared by the handlers that store a value; the member has to be changed first. The notice comes
// after the rebuild and belongs to the panel, not to the content just replaced.
void NotifyPanel::_write(const Json &values)
{
    rebuild();
    if (!SettingsControls::store(values))
        reportFailedWrite();
}

void NotifyPanel::_submitDailyLimit(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Text that is no whole number, is negative or does not fit an int changes nothing and stays
    // in the field. Zero is accepted.
    if (!ok || value < 0)
        return;
    // A larger number is cut and not refused: 600 is stored as 500, and the rebuild shows 500 in
    // the field.
    _dailyLimit = qMin(value, 500);
    _write({{"co_daily_max", _dailyLimit}});
}
