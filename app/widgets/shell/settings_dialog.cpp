/*
 * Shows the settings in a modal dialog with a tab bar on the left and one panel at a time on the
 * right. _index is the shared state: showPanel() changes it, _styleSideBar() marks the matching
 * tab and _makePanel() creates the matching panel. A panel exists only while it is shown; changing
 * the tab or the style makes a new one. While a hotkey is being recorded, an application-wide
 * event filter passes the dialog's keys to the recorder.
 */
#include "widgets/shell/settings_dialog.h"

#include "services/desktop/language_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "widgets/shell/hotkey_capture.h"
#include "widgets/shell/menu_actions.h"
#include "widgets/shell/settings_panels.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The position is the index given to showPanel(), so the order has to agree with _makePanel(). The
// same words serve as translation keys and in the tabs' object names.
const char *const tabKeys[] = {"server", "trading", "notifications", "appearance", "hotkeys"};

} // namespace

void showSettingsDialog(QWidget *context)
{
    auto *dialog = new SettingsDialog(context);
    dialog->present();
}

SettingsDialog::SettingsDialog(QWidget *context) : ModalDialog(context, Outside::Closes)
{
    setObjectName(QStringLiteral("settingsDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    _header = _buildHeader();
    column->addWidget(_header);

    auto *body = new QWidget;
    body->setFixedSize(560, 380);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_buildSideBar());
    _divider = new QFrame;
    _divider->setFixedWidth(1);
    row->addWidget(_divider);
    _contentColumn = new QVBoxLayout;
    _contentColumn->setContentsMargins(0, 0, 0, 0);
    row->addLayout(_contentColumn, 1);
    column->addWidget(body);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(16, 12, 16, 0);
    actions->addStretch(1);
    _ok = DialogParts::accentButton(tt("ok"));
    _ok->setObjectName(QStringLiteral("okButton"));
    _ok->setFixedSize(80, 32);
    // Keeps the button from taking the Return key as the dialog's automatic default.
    _ok->setAutoDefault(false);
    connect(_ok, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(_ok);
    column->addLayout(actions);

    _buildContent();
    // _buildSideBar() has already styled the tabs, but before the divider existed; this second
    // call colours the divider.
    _styleSideBar();
    if (LanguageService *language = LanguageService::current())
        connect(language, &LanguageService::changed, this, &SettingsDialog::_retranslate);
    // The filter sits on the application because key events go to whichever child has the focus.
    // It sees the events of other windows too, which eventFilter() sorts out.
    qApp->installEventFilter(this);
}

SettingsDialog::~SettingsDialog()
{
    // Taken off first, so that no event reaches the filter while the dialog's children are being
    // destroyed.
    qApp->removeEventFilter(this);
}

QWidget *SettingsDialog::_buildHeader()
{
    return DialogParts::titleBar(QStringLiteral("\u2699"), tt("settings"));
}

QWidget *SettingsDialog::_buildSideBar()
{
    auto *bar = new QWidget;
    bar->setFixedWidth(120);
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(2);
    for (int i = 0; i < 5; ++i) {
        auto *tab = new QPushButton(tt(tabKeys[i]));
        tab->setObjectName(QStringLiteral("tab_%1").arg(QLatin1String(tabKeys[i])));
        tab->setCursor(Qt::PointingHandCursor);
        // A click on a tab leaves the keyboard focus where it was.
        tab->setFocusPolicy(Qt::NoFocus);
        tab->setFixedHeight(34);
        connect(tab, &QPushButton::clicked, this, [this, i] { showPanel(i); });
        column->addWidget(tab);
        _tabs << tab;
    }
    column->addStretch(1);
    _styleSideBar();
    return bar;
}

void SettingsDialog::_styleSideBar()
{
    if (_divider)
        _divider->setStyleSheet(
            QStringLiteral("background: %1;").arg(DialogParts::border().name()));
    for (int i = 0; i < _tabs.size(); ++i) {
        QColor tint = Colors::accent;
        tint.setAlphaF(0.15);
        const bool shown = i == _index;
        // The 3 px border and 13 px padding add up to the 16 px of an unselected tab, so the text
        // does not shift. HexArgb is needed because the plain colour name would lose the 0.15
        // alpha.
        _tabs[i]->setStyleSheet(
            shown ? QStringLiteral("QPushButton { text-align: left; padding-left: 13px;"
                                   " font-size: 13px; font-weight: 600; color: %1;"
                                   " border: none; border-left: 3px solid %1; background: %2; }")
                        .arg(Colors::accent.name(), tint.name(QColor::HexArgb))
                  : QStringLiteral("QPushButton { text-align: left; padding-left: 16px;"
                                   " font-size: 13px; color: %1; border: none;"
                                   " background: transparent; }")
                        .arg(DialogParts::mainText().name()));
    }
}

// An index outside 0 to 4 is ignored, and so is the current one, which would otherwise rebuild the
// open panel for nothing.
void SettingsDialog::showPanel(int index)
{
    if (index < 0 || index > 4 || index == _index)
        return;
    // Set before the two calls, as both read it.
    _index = index;
    _styleSideBar();
    _buildContent();
}

SettingsPanel *SettingsDialog::_makePanel() const
{
    switch (_index) {
    case Server:
        return new ServerPanel;
    case Trading:
        return new TradePanel;
    case Notifications:
        return new NotifyPanel;
    case Appearance:
        return new AppearancePanel;
    default:
        return new HotkeyPanel;
    }
}

void SettingsDialog::_buildContent()
{
    // The old panel goes at once, so a recorder it installed leaves the slot before the next
    // panel is created.
    delete _panel;
    _panel = _makePanel();
    _contentColumn->addWidget(_panel);
    _panel->show();
}

void SettingsDialog::restyle()
{
    ModalDialog::restyle();
    auto *header = _buildHeader();
    layout()->replaceWidget(_header, header);
    _header->deleteLater();
    _header = header;
    _styleSideBar();
    // The panel's colours are set as it builds: it is made again. The change may come from a tap
    // inside it (the theme chips), so the old one goes once that tap has returned; a recorder it
    // holds is its own, which the new panel replaces.
    SettingsPanel *old = _panel;
    old->hide();
    _panel = _makePanel();
    _contentColumn->replaceWidget(old, _panel);
    // Without a parent the old panel no longer belongs to this window while it waits for deletion.
    old->setParent(nullptr);
    old->deleteLater();
    _panel->show();
    layout()->activate(); // the next frame shows the new parts in place
}

// Changes the dialog's own texts in place; the open panel is not rebuilt here.
void SettingsDialog::_retranslate()
{
    if (auto *title = _header->findChild<QLabel *>(QStringLiteral("title")))
        title->setText(tt("settings"));
    for (int i = 0; i < _tabs.size(); ++i)
        _tabs[i]->setText(tt(tabKeys[i]));
    _ok->setText(tt("ok"));
}

bool SettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested first, as this runs for every event the application delivers to its
    // objects.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Keys for other windows, and for objects that are not widgets, go on untouched.
    if (!widget || widget->window() != this)
        return false;
    return _handleRecordingKey(event);
}

bool SettingsDialog::_handleRecordingKey(QEvent *event)
{
    if (!HotkeyCapture::listener)
        return false;
    // Claiming the override keeps application shortcuts from taking the key first.
    if (event->type() == QEvent::ShortcutOverride) {
        // Qt then sends the same key as an ordinary KeyPress, which comes through this filter
        // again and reaches handle().
        event->accept();
        return true;
    }
    // The cast holds because eventFilter() lets only key event types through. The result decides
    // whether the key is swallowed or goes on to the focused widget.
    return HotkeyCapture::handle(static_cast<QKeyEvent *>(event));
}
