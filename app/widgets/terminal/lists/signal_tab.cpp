/*
 * Shows the published signals as cards and the user's follow trades as a second page, one segment
 * at a time. `_fetchSignals` stores the service's list or a notice, and `_show` turns that state
 * into a spinner, a message or cards. The card buttons lead on to the subscribe toggle, the order
 * dialog and the follow settings. `_signals`, `_signalsLoading` and `_signalsMessage` are shared
 * by all of this: change them first, then call `_show`. The coroutines test a `QPointer` to the
 * tab after waiting, because the tab can be destroyed while an answer is under way.
 */
#include "widgets/terminal/lists/signal_tab.h"

#include "services/desktop/language_service.h"
#include "services/trade/trade_api_service.h"
#include "ui/colors.h"
#include "ui/icons.h"
#include "ui/notice.h"
#include "widgets/market/order_dialog.h"
#include "widgets/market/signal_follow_dialog.h"
#include "widgets/terminal/lists/envelope_text.h"
#include "widgets/terminal/lists/follow_tab.h"
#include "widgets/terminal/lists/list_parts.h"
#include "widgets/terminal/lists/signal_records.h"
#include "widgets/terminal/records/terminal_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using ListParts::plainLabel;
namespace S = SignalRecords;

namespace {

// `extra` takes further declarations, so "font-weight: 600;" gives "color: #rrggbb; font-weight:
// 600;". `name()` writes no alpha, so a translucent colour comes out opaque.
QString colourCss(const QColor &colour, const QString &extra = {})
{
    return QStringLiteral("color: %1; %2").arg(colour.name(), extra);
}

// Colour and weight are left out here: they depend on the selected segment and are set by
// `_showSegmentRow`.
QPushButton *segmentButton(QWidget *parent, const QString &name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton *cardAction(QWidget *parent, const QString &name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Set once at creation, since a change of state replaces the card instead of restyling it.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; padding: 2px 8px; }").arg(Colors::accent.name()));
    return button;
}

} // namespace

// The session and the language service are kept as references, so both must outlive the tab. No
// signals are fetched here: the spinner stays until `_fetchSignals` has been called and answered.
SignalTab::SignalTab(Translate t, ShellSession &session, LanguageService &language, QWidget *parent)
    : QWidget(parent), _tr(std::move(t)), _session(session), _language(language)
{
    setObjectName(QStringLiteral("signalTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *segmentRow = new QHBoxLayout;
    segmentRow->setContentsMargins(6, 2, 6, 2);
    // The leading `::` is needed: inside the class, the member `segmentButton` hides the helper of
    // the same name.
    _signalsButton = ::segmentButton(this, QStringLiteral("segment_signals"));
    _followsButton = ::segmentButton(this, QStringLiteral("segment_follows"));
    _refresh = new QToolButton(this);
    _refresh->setObjectName(QStringLiteral("followRefresh"));
    _refresh->setText(QStringLiteral("⟳"));
    _refresh->setAutoRaise(true);
    _refresh->setCursor(Qt::PointingHandCursor);
    segmentRow->addWidget(_signalsButton);
    segmentRow->addWidget(_followsButton);
    segmentRow->addStretch();
    segmentRow->addWidget(_refresh);
    column->addLayout(segmentRow);

    _segments = new QStackedWidget(this);
    _cards = new RowList(this);
    _cards->setObjectName(QStringLiteral("signalCards"));
    _signalsBody = new StateBody(_cards, _segments);
    _follow = new FollowTab(_tr, _session, _segments);
    // The order of adding fixes the page indexes `_show` relies on: 0 for the signals, 1 for the
    // follow trades.
    _segments->addWidget(_signalsBody);
    _segments->addWidget(_follow);
    column->addWidget(_segments, 1);

    connect(_signalsButton, &QPushButton::clicked, this,
            [this] { selectSegment(QStringLiteral("signals")); });
    connect(_followsButton, &QPushButton::clicked, this,
            [this] { selectSegment(QStringLiteral("follows")); });
    connect(_refresh, &QToolButton::clicked, _follow, [this] { _follow->_fetchFollowTrades(); });
    // A change in the follow list touches the row's count and its refresh button, not the signal
    // cards, so the row alone is redrawn.
    connect(_follow, &FollowTab::stateChanged, this, [this] {
        _showSegmentRow();
        emit stateChanged();
    });
    // Must come last: it ends in `_show`, which uses the buttons, both pages and the follow tab,
    // and those pointers are uninitialised until they are assigned above.
    retranslate();
}

// Any text other than "follows" gives the signals button, as `_show` also treats it.
QPushButton *SignalTab::segmentButton(const QString &segment) const
{
    return segment == QLatin1String("follows") ? _followsButton : _signalsButton;
}

// Card texts are translated when a card is built, so a new language needs new cards. A stored
// notice follows too, because `_show` asks it for its text with `_tr` again.
void SignalTab::retranslate()
{
    _refresh->setToolTip(_t(QStringLiteral("refresh")));
    _follow->retranslate();
    _show();
}

void SignalTab::setTzOffsetHours(int hours)
{
    // Passed on before the early return, so the follow tab is told even when the hours equal those
    // already held here.
    _follow->setTzOffsetHours(hours);
    if (hours == _tzOffsetHours)
        return;
    _tzOffsetHours = hours;
    _show();
}

void SignalTab::selectSegment(const QString &segment)
{
    // A second press on the selected segment ends here, so it does not start another load of the
    // follow trades.
    if (segment == _signalSegment)
        return;
    _signalSegment = segment;
    _show();
    // The follow trades are loaded on first sight. A list that came back empty is asked for again
    // on the next switch to it; a filled one waits for the refresh button.
    if (segment == QLatin1String("follows") && _follow->trades().empty() && !_follow->isLoading())
        _follow->_fetchFollowTrades();
}

void SignalTab::_showSegmentRow()
{
    const auto style = [](bool shown) {
        return QStringLiteral("QPushButton { color: %1; font-weight: %2; padding: 2px 10px; }")
            .arg(shown ? Colors::accent.name() : TerminalLook::toneCss(Tone::Secondary),
                 shown ? QStringLiteral("600") : QStringLiteral("400"));
    };
    const bool follows = _signalSegment == QLatin1String("follows");
    // Counts the list last loaded. A failed reload leaves `_signals` as it was, so after 12 loaded
    // signals the label keeps its " (12)" beside the error.
    _signalsButton->setText(S::segmentLabel(_t(QStringLiteral("signals")), int(_signals.size())));
    _followsButton->setText(
        S::segmentLabel(_t(QStringLiteral("my_follow_trades")), int(_follow->trades().size())));
    _signalsButton->setStyleSheet(style(!follows));
    _followsButton->setStyleSheet(style(follows));
    // The button reloads the follow trades alone, so it is hidden over the signals, and it is
    // disabled while such a load runs.
    _refresh->setVisible(follows);
    _refresh->setEnabled(!_follow->isLoading());
}

void SignalTab::_show()
{
    _showSegmentRow();
    const bool follows = _signalSegment == QLatin1String("follows");
    _segments->setCurrentIndex(follows ? 1 : 0);
    // The order is the rule: loading hides a message, and a message hides cards that may still be
    // held from an earlier load.
    if (_signalsLoading) {
        _signalsBody->showSpinner();
    } else if (_signalsMessage) {
        _signalsBody->showMessage(_signalsMessage->text(_tr));
    } else if (isVisible()) {
        _showCards();
    } else {
        // Every load and every change of language or zone would build the cards anew, seen or
        // not: a hidden tab builds them when it is shown.
        _cardsOutdated = true;
        _signalsBody->showContent();
    }
    emit stateChanged();
}

// Builds every card anew from `_signals`. There is no update of a single card, so a toggle also
// ends in a full rebuild.
void SignalTab::_showCards()
{
    _cardsOutdated = false;
    _cards->clearRows();
    // The position in `_signals` goes into the card, both for its object name and for the toggle,
    // which looks the signal up by it when pressed.
    for (size_t i = 0; i < _signals.size(); ++i)
        _cards->addRow(_card(int(i), _signals.at(i)));
    _signalsBody->showContent();
}

void SignalTab::showEvent(QShowEvent *event)
{
    // Calls `_showCards` directly: `_show` would also emit `stateChanged`, although nothing but
    // the visibility has changed.
    if (_cardsOutdated)
        _showCards();
    QWidget::showEvent(event);
}

// Builds one card from a signal as it is now. The card does not follow later changes of the
// record; `_showCards` has to replace it.
QWidget *SignalTab::_card(int index, const Json &signal)
{
    const bool subscribed = S::countsSubscribed(signal);
    const bool buy = S::isBuy(signal);
    const QColor sideColour = buy ? Colors::rising() : Colors::falling();
    const QColor secondary = TerminalLook::tone(Tone::Secondary);
    // Shared by entry, take profit and stop loss, so the three line up: with 2 digits 2350.5 reads
    // "2350.50", with 5 digits 1.0825 reads "1.08250".
    const int digits = S::_getPriceDigits(S::symbol(signal));

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("signalCard_%1").arg(index));
    QColor tint = Colors::accent;
    tint.setAlpha(28);
    // Both styles select the frame by its object name. A bare `QFrame` selector would also match
    // the labels inside, as `QLabel` derives from `QFrame`, and draw the border around them too.
    card->setStyleSheet(
        subscribed ? QStringLiteral("QFrame#%1 { background: rgba(%2,%3,%4,%5); border: 1px solid "
                                    "%6; border-radius: 4px; }")
                         .arg(card->objectName())
                         .arg(tint.red())
                         .arg(tint.green())
                         .arg(tint.blue())
                         .arg(tint.alpha())
                         .arg(Colors::accent.name())
                   : QStringLiteral("QFrame#%1 { border-bottom: 1px solid %2; }")
                         .arg(card->objectName(), TerminalLook::divider().name()));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(3);

    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(
        plainLabel(buy ? QStringLiteral("▲") : QStringLiteral("▼"), card, colourCss(sideColour)));
    first->addWidget(plainLabel(S::symbol(signal) + QLatin1Char(' ') +
                                    _t(buy ? QStringLiteral("buy") : QStringLiteral("sell")),
                                card, colourCss(sideColour, QStringLiteral("font-weight: 600;"))));
    // A missing or unreadable price becomes 0, and the tests below leave out what is not above 0,
    // so such a price takes no room on the card.
    const auto price = [&](const char *key) { return S::number(signal, key).value_or(0); };
    if (price("entry_price") > 0)
        first->addWidget(plainLabel(QString::number(price("entry_price"), 'f', digits), card));
    if (price("take_profit") > 0)
        first->addWidget(
            plainLabel(QStringLiteral("TP:") + QString::number(price("take_profit"), 'f', digits),
                       card, colourCss(Colors::rising())));
    if (price("stop_loss") > 0)
        first->addWidget(
            plainLabel(QStringLiteral(" SL:") + QString::number(price("stop_loss"), 'f', digits),
                       card, colourCss(Colors::falling())));
    first->addStretch();
    first->addWidget(plainLabel(S::statusWord(signal, _tr) + QLatin1Char(' ') +
                                    S::timeText(signal, _tzOffsetHours),
                                card, colourCss(secondary)));
    column->addLayout(first);

    const QString provider = S::providerName(signal);
    const int strength = S::strength(signal);
    // The row is added when it has something to show: a provider name, a strength of at least 1,
    // or both. Otherwise the card stays a line shorter.
    if (!provider.isEmpty() || strength >= 1) {
        auto *second = new QHBoxLayout;
        if (!provider.isEmpty())
            second->addWidget(plainLabel(provider, card, colourCss(Colors::accent)));
        // A strength of 3 gives three filled stars and two empty ones; one of 7 gives seven filled
        // stars, as `stars` has no upper limit.
        if (strength > 0)
            second->addWidget(
                plainLabel(S::stars(strength), card, colourCss(QColor::fromRgba(0xFFFFA500))));
        second->addStretch();
        column->addLayout(second);
    }
    const QString note = S::noteLine(signal, _language.currentLanguageCode());
    if (!note.isEmpty()) {
        auto *noteLabel = plainLabel(note, card, colourCss(secondary));
        noteLabel->setObjectName(QStringLiteral("signalNote"));
        noteLabel->setWordWrap(true);
        // Room for two lines of text and 2 pixels: with a line spacing of 15 the limit is 32. A
        // longer reason is cut off, so one signal cannot fill the list.
        noteLabel->setMaximumHeight(noteLabel->fontMetrics().lineSpacing() * 2 + 2);
        column->addWidget(noteLabel);
    }

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *toggle =
        cardAction(card, QStringLiteral("signalSubscribe"),
                   _t(subscribed ? QStringLiteral("unsubscribed") : QStringLiteral("subscribe")));
    toggle->setIcon(Icons::icon(subscribed ? Icon::BellFilled : Icon::Bell, Colors::accent, 14));
    auto *order =
        cardAction(card, QStringLiteral("signalOrder"), _t(QStringLiteral("place_order")));
    auto *settings = cardAction(card, QStringLiteral("signalFollowSettings"),
                                _t(QStringLiteral("signal_follow_settings")));
    actions->addWidget(toggle);
    actions->addWidget(order);
    actions->addWidget(settings);
    column->addLayout(actions);
    // The toggle takes the index and reads the current record when pressed. The returned task may
    // be dropped: a QCoro task starts at once and runs on without its handle.
    connect(toggle, &QPushButton::clicked, this, [this, index] { _toggleSignalSubscribe(index); });
    // The order and settings buttons hold their own copy of the signal, so they act on what the
    // card displays.
    connect(order, &QPushButton::clicked, this, [this, signal] { _orderFromSignal(signal); });
    connect(settings, &QPushButton::clicked, this, [this, signal] { _openFollowSettings(signal); });
    return card;
}

// ---- Loads and actions ----

QCoro::Task<> SignalTab::_fetchSignals()
{
    // The published signals need no login: a restored token goes along only once the service
    // has confirmed it.
    const LoginSnapshot login = _session.login();
    // Without a confirmed login the token is empty and the list is still requested.
    const QString token = login.isLoggedIn ? login.token : QString();
    QPointer<SignalTab> self(this);
    const Json answer = co_await TradeApiService::instance().getSignalProviders(token);
    if (!self)
        co_return;
    // Cleared for good after the first answer: a later load does not set it again, so the cards
    // stay up during a reload instead of giving way to the spinner.
    _signalsLoading = false;
    // A success without "data" is treated as a failed load, not as an empty list.
    if (TradeApiService::succeeded(answer) && answer.contains("data")) {
        _signals = TradeApiService::signalProvidersOf(answer);
        // An empty list is a success with a message of its own; a filled one clears the notice of
        // an earlier failure, which would otherwise keep covering the cards.
        _signalsMessage = _signals.empty()
                              ? std::optional(ListNotice::ours(QStringLiteral("no_signal_data")))
                              : std::nullopt;
    } else {
        // The service's own text is preferred, and ours fills in when it sent none. `_signals` is
        // not touched on this path.
        const QString message = EnvelopeText::text(answer, "message");
        _signalsMessage = message.isEmpty() ? ListNotice::ours(QStringLiteral("load_failed"))
                                            : ListNotice::theirs(message);
    }
    _show();
}

// Flips the subscription of the signal at `index`. The list is changed after the service has
// answered, so a refused toggle leaves the card as it was.
QCoro::Task<> SignalTab::_toggleSignalSubscribe(int index)
{
    // The sign is tested before the cast, since a negative index would turn into a huge `size_t`.
    if (index < 0 || size_t(index) >= _signals.size())
        co_return;
    // A copy, not a reference: a reload during the waits below can replace `_signals`, and the
    // name in the final notice is still read from here.
    const Json signal = _signals.at(size_t(index));
    const QString id = S::signalId(signal);
    if (id.isEmpty())
        co_return;
    const bool wasSubscribed = S::countsSubscribed(signal);
    const QString token = _session.login().token;
    const QString provider = S::providerId(signal);
    QPointer<SignalTab> self(this);
    const TradeApiService &api = TradeApiService::instance();
    Json answer;
    if (wasSubscribed) {
        answer = co_await api.unsubscribeSignalByProvider(provider, token);
        // The provider's subscription is tried first; a 404 leads to a second request by signal
        // id. Other failures are not retried. `self` is tested first, so no second request goes
        // out for a tab that is gone.
        if (self && EnvelopeText::httpStatus(answer) == 404)
            answer = co_await api.unfollowSignal(id, token);
    } else {
        // The id is sent in the JSON type it came in: a numeric `provider_id` stays a number. Text
        // is used when the field is missing.
        answer = co_await api.saveSignalSubscription(signal.contains("provider_id")
                                                         ? signal.at("provider_id")
                                                         : Json(JsonText::toStd(provider)),
                                                     token);
        if (self && EnvelopeText::httpStatus(answer) == 404)
            answer = co_await api.followSignal(id, token);
    }
    if (!self)
        co_return;
    // Judges the last answer received. When both unsubscribe requests end in 404 the toggle is
    // done; two 404s for a subscribe are a failure.
    if (!S::toggleDone(wasSubscribed, answer)) {
        showNotice(this, EnvelopeText::failure(_tr, QStringLiteral("operation_failed"), answer),
                   NoticeKind::Failure, 1);
        co_return;
    }
    // The signal toggled, by id: a reload meanwhile may have moved another one to its place.
    for (Json &shown : _signals)
        if (S::signalId(shown) == id) {
            // If a reload has dropped the signal, no entry matches and the list stays as it is,
            // but the success is still reported.
            shown = S::toggled(shown, !wasSubscribed);
            break;
        }
    _show();
    showNotice(this,
               _t(wasSubscribed ? QStringLiteral("unsubscribed") : QStringLiteral("subscribed")) +
                   QLatin1Char(' ') + S::noticeName(signal),
               NoticeKind::Success, 1);
}

// Returns what `showOrderDialog` gives, or null when the signal names no symbol and no dialog was
// opened.
QWidget *SignalTab::_orderFromSignal(const Json &signal)
{
    const QString symbol = S::symbol(signal);
    if (symbol.isEmpty()) {
        showNotice(this, _t(QStringLiteral("invalid_symbol")), NoticeKind::Failure, 2);
        return nullptr;
    }
    OrderDialogOptions options;
    options.side = S::side(signal);
    // Passed on as optionals: a level the signal lacks, or holds as unreadable text, stays empty
    // instead of becoming 0.
    options.sl = S::number(signal, "stop_loss");
    options.tp = S::number(signal, "take_profit");
    options.entryPrice = S::number(signal, "entry_price");
    return showOrderDialog(this, symbol, options);
}

void SignalTab::_openFollowSettings(const Json &signal)
{
    // The settings belong to a provider, not to one signal, so without a provider id there is
    // nothing to open.
    const QString provider = S::providerId(signal);
    if (provider.isEmpty()) {
        showNotice(this, _t(QStringLiteral("operation_failed")), NoticeKind::Failure, 2);
        return;
    }
    // Not awaited: the dialog lives on by itself, and nothing is reloaded when it closes.
    SignalFollowDialog::show(this, provider, S::displayName(signal), S::countsSubscribed(signal));
}
