// The appearance and hotkey panels.
#include "widgets/shell/settings_panels.h"

#include "base/app_globals.h"
#include "services/account/timezone_utils.h"
#include "services/desktop/language_service.h"
#include "services/desktop/settings_service.h"
#include "services/desktop/theme_service.h"
#include "services/session/session_access.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "widgets/shell/hotkey_capture.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The loop in build walks this table with a fixed bound of 5, so the two have to change together.
// QColor::name() leaves the alpha out: 0xFF7B68EE reaches the style sheet as #7b68ee.
const quint32 accents[] = {0xFF7B68EE, 0xFF00BCD4, 0xFFFF9800, 0xFFE91E63, 0xFF4CAF50};

QString chipStyle(bool marked, bool filled)
{
    // The tint needs HexArgb below because plain name() drops the alpha. An alpha of 0.2 is
    // written as 33 in front of the six colour digits; without it the solid accent would lie
    // behind text of the same colour.
    QColor tint = Colors::accent;
    tint.setAlphaF(0.2);
    if (marked && filled)
        return QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1;"
                              " border-radius: 4px; padding: 4px 10px; font-size: 11px; }")
            .arg(Colors::accent.name());
    if (marked)
        return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %2;"
                              " border-radius: 4px; padding: 4px 12px; }")
            .arg(tint.name(QColor::HexArgb), Colors::accent.name());
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                          " border-radius: 4px; padding: 4px 10px; font-size: 11px; }")
        .arg(DialogParts::mainText().name(), DialogParts::greyText().name());
}

QPushButton *chip(const QString &text, const QString &name, const QString &style)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was, so a later Space does not press the chip
    // again.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(style);
    return button;
}

} // namespace

// --- Appearance --------------------------------------------------------------------------------

AppearancePanel::AppearancePanel(QWidget *parent) : SettingsPanel(parent)
{
    ThemeService *theme = ThemeService::application();
    // Index 0 is dark and 1 is light, the same numbers that build hands to _themeChip. Without a
    // theme service the dark chip is marked.
    _themeIndex = !theme || theme->isDark() ? 0 : 1;
    SettingsService &settings = SettingsService::instance();
    // With no stored settings the member keeps its default and the global upIsRed is left as it
    // is.
    if (!settings.load().empty()) {
        _risingIsRed = settings.candleUpRed();
        upIsRed = _risingIsRed;
    }
    if (LanguageService *language = LanguageService::current())
        connect(language, &LanguageService::changed, this, &AppearancePanel::_onLanguageChanged);
    // Called directly for the first build: it reads the language, fills the panel and starts the
    // zone lookup, so the constructor needs no rebuild of its own.
    _onLanguageChanged();
}

// The base class rebuilds on the same signal, but its connection is older and runs first, while
// _languageCode may still be the previous one. This slot reads the code and then builds again, so
// that the right chip is marked also when the language was changed elsewhere.
void AppearancePanel::_onLanguageChanged()
{
    if (LanguageService *language = LanguageService::current())
        _languageCode = language->currentLanguageCode();
    rebuild();
    _showCurrentZone();
}

// Runs on its own after the first build, which shows the default zone until the answer arrives.
// When the answer equals _zone there is nothing to redraw and the second build is spared.
QCoro::Task<> AppearancePanel::_showCurrentZone()
{
    // The dialog makes a new panel on each switch, so this one may be gone when the await returns.
    // No member may be touched before self is checked.
    QPointer<AppearancePanel> self(this);
    const QString zone = co_await TimezoneUtils::getTimezone();
    if (!self || zone == _zone)
        co_return;
    _zone = zone;
    rebuild();
}

QString AppearancePanel::zoneItemText(const QString &zone)
{
    // Translation keys hold no slash: "Asia/Shanghai" is looked up as "tz_Asia_Shanghai". An
    // answer equal to the key counts as no translation, and the built-in label is used.
    QString key = QStringLiteral("tz_") + zone;
    key.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString city = LanguageService::tt(key);
    if (city == key)
        return TimezoneUtils::label(zone);
    // A negative number brings its own sign, so just zero and above get a plus: 8 gives "UTC+8"
    // and -5 gives "UTC-5". The city is filled in last, so a percent sign in it cannot be taken
    // for a place marker.
    const int offset = TimezoneUtils::offsetHours(zone);
    return QStringLiteral("UTC%1%2 %3")
        .arg(offset >= 0 ? QStringLiteral("+") : QString())
        .arg(offset)
        .arg(city);
}

void AppearancePanel::build(QVBoxLayout *column)
{
    column->addWidget(SettingsControls::sectionTitle(t(QStringLiteral("appearance_settings"))));

    column->addWidget(SettingsControls::label(t(QStringLiteral("language"))));
    auto *languageChips = new QWidget;
    auto *flow = new FlowLayout(6, languageChips);
    for (const QString &code : LanguageService::supportedLanguageCodes()) {
        QPushButton *button = chip(DialogParts::languageName(code), QStringLiteral("lang_") + code,
                                   chipStyle(code == _languageCode, true));
        connect(button, &QPushButton::clicked, this, [this, code] {
            _languageCode = code;
            // Stores the choice and re-translates every view; this panel rebuilds from the change.
            if (LanguageService *service = LanguageService::current())
                service->setLocale(code);
        });
        flow->addWidget(button);
    }
    column->addWidget(languageChips);
    column->addSpacing(10);

    column->addWidget(SettingsControls::label(t(QStringLiteral("theme"))));
    auto *themes = new QHBoxLayout;
    themes->setSpacing(8);
    themes->addWidget(_themeChip(t(QStringLiteral("dark")), 0));
    themes->addWidget(_themeChip(t(QStringLiteral("light")), 1));
    themes->addStretch(1);
    column->addLayout(themes);
    column->addSpacing(10);

    column->addWidget(SettingsControls::label(t(QStringLiteral("accent_color"))));
    auto *circles = new QHBoxLayout;
    circles->setSpacing(8);
    for (int i = 0; i < 5; ++i) {
        auto *circle = new QPushButton;
        circle->setObjectName(QStringLiteral("accent_%1").arg(i));
        circle->setFixedSize(28, 28);
        circle->setCursor(Qt::PointingHandCursor);
        circle->setFocusPolicy(Qt::NoFocus);
        circle->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border-radius: 14px; border: %2; }")
                .arg(QColor::fromRgba(accents[i]).name(),
                     // The ring in the text's colour: it stands out in either look.
                     i == _accentIndex
                         ? QStringLiteral("2px solid %1").arg(DialogParts::mainText().name())
                         : QStringLiteral("none")));
        // The ring is drawn from _accentIndex during build, so the index is set before the
        // rebuild.
        connect(circle, &QPushButton::clicked, this, [this, i] {
            _accentIndex = i;
            rebuild();
        });
        circles->addWidget(circle);
    }
    circles->addStretch(1);
    column->addLayout(circles);
    column->addSpacing(10);

    column->addWidget(SettingsControls::label(t(QStringLiteral("candle_color"))));
    auto *candles = new QHBoxLayout;
    candles->setSpacing(8);
    candles->addWidget(_candleColorChip(t(QStringLiteral("candle_green_red")), false));
    candles->addWidget(_candleColorChip(t(QStringLiteral("candle_red_green")), true));
    candles->addStretch(1);
    column->addLayout(candles);
    column->addSpacing(10);

    column->addWidget(SettingsControls::label(t(QStringLiteral("timezone"))));
    auto *zones = new QComboBox;
    zones->setObjectName(QStringLiteral("timezone"));
    zones->setFixedHeight(30);
    for (const QString &zone : TimezoneUtils::allTimezones())
        zones->addItem(zoneItemText(zone), zone);
    // findData gives -1 for a zone that is not in the list, and the box then shows no choice. The
    // activated signal comes from the user's choice alone, so this line cannot start _chooseZone.
    zones->setCurrentIndex(zones->findData(_zone));
    connect(zones, &QComboBox::activated, this,
            [this, zones](int index) { _chooseZone(zones->itemData(index).toString()); });
    column->addWidget(zones);
    column->addWidget(SettingsControls::label(t(QStringLiteral("timezone_hint")), 10));
}

QWidget *AppearancePanel::_themeChip(const QString &label, int index)
{
    QPushButton *button =
        chip(label, index == 0 ? QStringLiteral("theme_dark") : QStringLiteral("theme_light"),
             chipStyle(index == _themeIndex, false));
    // The rebuild schedules this very button for deletion but does not destroy it yet, so the
    // captured index is still valid for the setDark call after it.
    connect(button, &QPushButton::clicked, this, [this, index] {
        _themeIndex = index;
        rebuild();
        if (ThemeService *theme = ThemeService::application())
            theme->setDark(index == 0);
    });
    return button;
}

QWidget *AppearancePanel::_candleColorChip(const QString &label, bool value)
{
    QPushButton *button =
        chip(label, value ? QStringLiteral("candle_red_green") : QStringLiteral("candle_green_red"),
             chipStyle(value == _risingIsRed, true));
    connect(button, &QPushButton::clicked, this, [this, value] { _chooseCandleColor(value); });
    return button;
}

// The member drives the chips and the global upIsRed is what other code can read, so both are set
// before the rebuild. Storing comes last, so that a failure notice appears over the finished
// content.
void AppearancePanel::_chooseCandleColor(bool value)
{
    _risingIsRed = value;
    upIsRed = value;
    rebuild();
    SettingsService &settings = SettingsService::instance();
    settings.load();
    if (!settings.setCandleUpRed(value))
        reportFailedWrite();
}

// The zone is taken by value because the coroutine outlives the call: the combo box's text is a
// temporary that would be gone after the first await.
QCoro::Task<> AppearancePanel::_chooseZone(QString zone)
{
    QPointer<AppearancePanel> self(this);
    co_await TimezoneUtils::setTimezone(zone);
    if (self) {
        _zone = zone;
        rebuild();
    }
    // This part uses locals alone and stands outside the self check, so the server still learns
    // the zone when the panel was closed during the wait. Without a login there is no account to
    // send it for.
    const std::optional<LoginSnapshot> login = SessionAccess::currentLogin();
    if (login)
        TimezoneUtils::syncToServer(*login->userId, login->token, zone);
}

// --- Hotkeys -----------------------------------------------------------------------------------

namespace {

// The label is a translation key, while keys is shown as it stands. These rows are for display and
// have no click handler.
struct FixedKey {
    const char *label;
    const char *keys;
};

// Each row names what the main window does on that key.
const FixedKey fixedKeys[] = {
    {"order", "F9"},
    {"fullscreen", "F11"},
    {"exit_fullscreen", "Esc"},
    {"market_watch", "Ctrl+M"},
    {"navigator", "Ctrl+N"},
    {"terminal", "Ctrl+T"},
    {"data_window", "Ctrl+D"},
    {"save", "Ctrl+S"},
    {"chart_grid", "Ctrl+G"},
};

// In each row exactly one of caption and captionKey is set, and build picks captionKey when
// caption is null. A row with neither would pass a null string to the translation.
struct Remappable {
    const char *id;
    const char *caption;    // a chart period's own name
    const char *captionKey; // else the action's name, translated
    const char *defaultKey;
};

// The id is the key under which a recorded shortcut is stored, so renaming one would lose the
// user's choice and bring the default back. It also ends the button's object name, as in
// "hotkey_buy".
const Remappable remappable[] = {
    {"period_1", "M1", nullptr, "1"},
    {"period_2", "M5", nullptr, "2"},
    {"period_3", "M15", nullptr, "3"},
    {"period_4", "M30", nullptr, "4"},
    {"period_5", "H1", nullptr, "5"},
    {"period_6", "H4", nullptr, "6"},
    {"period_7", "D1", nullptr, "7"},
    {"period_8", "W1", nullptr, "8"},
    {"buy", nullptr, "buy", "B"},
    {"sell", nullptr, "sell", "S"},
    {"crosshair", nullptr, "crosshair", "X"},
    {"zoom_in", nullptr, "zoom_in", "+"},
    {"zoom_out", nullptr, "zoom_out", "-"},
    {"close_position", nullptr, "hotkey_close_position", "C"},
    {"order_panel", nullptr, "new_order", "T"},
    {"market_watch", nullptr, "market_watch", "M"},
};

QWidget *keyRow(QLabel *caption, QWidget *key)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("keyRow"));
    // A plain QWidget needs this attribute to paint the border from its style sheet. The #keyRow
    // selector keeps that border off the caption and the key box inside.
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("#keyRow { border-bottom: 1px solid %1; }")
                           .arg(DialogParts::border().name()));
    // Every caption starts where the language's lines start, also one that begins with a figure
    // or a Latin name ("M1 (custom)"), which a label would otherwise align by its own letters.
    caption->setObjectName(QStringLiteral("hotkeyCaption"));
    // Qt swaps left and right in a right-to-left layout unless AlignAbsolute is given. With it the
    // side chosen here from the application's direction is taken literally.
    caption->setAlignment(
        Qt::AlignAbsolute | Qt::AlignVCenter |
        (QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 5, 0, 5);
    layout->addWidget(caption, 1);
    layout->addWidget(key);
    return row;
}

} // namespace

HotkeyPanel::HotkeyPanel(QWidget *parent) : SettingsPanel(parent)
{
    // The callback holds a bare pointer to this panel, so the destructor has to withdraw it.
    // _onRecordKey ignores keys until a row is being recorded.
    HotkeyCapture::install(this, [this](int key) { _onRecordKey(key); });
    SettingsService &settings = SettingsService::instance();
    settings.load();
    const Json stored = settings.get("shortcuts");
    // Anything but an object is ignored and _shortcuts stays empty, so each action falls back to
    // its default key and later writes by id still work.
    if (stored.is_object())
        _shortcuts = stored;
    rebuild();
}

HotkeyPanel::~HotkeyPanel()
{
    HotkeyCapture::removeIf(this);
}

void HotkeyPanel::build(QVBoxLayout *column)
{
    column->addWidget(SettingsControls::sectionTitle(t(QStringLiteral("hotkey_settings"))));
    column->setSpacing(0);
    QList<QWidget *> keyBoxes; // one column: each the width of the widest, its key centred
    for (const FixedKey &fixed : fixedKeys) {
        QLabel *keys = DialogParts::label(QString::fromLatin1(fixed.keys), 11, Colors::accent,
                                          QFont::DemiBold);
        keys->setObjectName(QStringLiteral("hotkeyFixed"));
        keys->setAlignment(Qt::AlignCenter);
        keys->setStyleSheet(keys->styleSheet() +
                            QStringLiteral("border: 1px solid %1; border-radius: 3px;"
                                           " padding: 2px 8px;")
                                .arg(DialogParts::border().name()));
        keyBoxes << keys;
        column->addWidget(
            keyRow(DialogParts::label(t(QString::fromLatin1(fixed.label)), 12), keys));
    }
    for (const Remappable &action : remappable) {
        const QString id = QString::fromLatin1(action.id);
        // Only changed actions need an entry here; the others follow the default in the table.
        // With {"buy": "Q"} stored, buy shows Q and sell still shows S.
        const auto stored = _shortcuts.find(action.id);
        const QString key = stored != _shortcuts.end() ? JsonText::textOf(*stored)
                                                       : QString::fromLatin1(action.defaultKey);
        const bool recording = _recording == id;
        auto *box = new QPushButton(recording ? t(QStringLiteral("hotkey_press_key")) : key);
        box->setObjectName(QStringLiteral("hotkey_") + id);
        box->setCursor(Qt::PointingHandCursor);
        box->setFocusPolicy(Qt::NoFocus);
        keyBoxes << box;
        QColor tint = Colors::accent;
        tint.setAlpha(40);
        box->setStyleSheet(
            recording ? QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid"
                                       " %2; border-radius: 3px; padding: 2px 8px; }")
                            .arg(tint.name(QColor::HexArgb), Colors::accent.name())
                      : QStringLiteral("QPushButton { background: transparent; color: %1;"
                                       " border: 1px solid %2; border-radius: 3px;"
                                       " padding: 2px 8px; }")
                            .arg(DialogParts::mainText().name(), DialogParts::border().name()));
        // _recording holds a single id, so clicking a second row while one waits moves the
        // recording there.
        connect(box, &QPushButton::clicked, this, [this, id] {
            _recording = id;
            rebuild();
        });
        const QString name = action.caption ? QString::fromLatin1(action.caption)
                                            : t(QString::fromLatin1(action.captionKey));
        const QString caption =
            name + QStringLiteral(" (") + t(QStringLiteral("hotkey_custom")) + QLatin1Char(')');
        column->addWidget(keyRow(DialogParts::label(caption, 12), box));
    }
    // Measured after the texts and styles are set, since both change the size hint. Hints of 48,
    // 72 and 95 make each box 95 wide; 60 is the least. The prompt shown while recording counts
    // too, so the column can widen for that time.
    int width = 60;
    for (QWidget *box : keyBoxes)
        width = std::max(width, box->sizeHint().width());
    for (QWidget *box : keyBoxes)
        box->setFixedWidth(width);
}

// HotkeyCapture hands over keys here. Escape ends the recording without a change, so it cannot be
// assigned itself.
void HotkeyPanel::_onRecordKey(int key)
{
    if (!isVisible() || _recording.isEmpty())
        return;
    if (key == Qt::Key_Escape) {
        _recording.clear();
    } else {
        const QString label = HotkeyCapture::keyLabel(key);
        // A key without a label leaves _recording set, and the row goes on waiting for the next
        // key. Otherwise the label is stored under the action's id, and clearing the id afterwards
        // ends the recording.
        if (!label.isEmpty()) {
            _shortcuts[JsonText::toStd(_recording)] = JsonText::toStd(label);
            _recording.clear();
        }
    }
    rebuild();
    _save();
}

// Hands over the whole object, so entries read from the file whose id is not in the table are
// passed along as well.
void HotkeyPanel::_save()
{
    if (!SettingsControls::store({{"shortcuts", _shortcuts}}))
        reportFailedWrite();
}
