// The settings dialog: a side bar of five panels (server, trading, notifications, appearance,
// hotkeys). Each panel stores every change at once through the service that owns the value; the
// dialog's one button only closes it. Opened by showSettingsDialog (menu_actions.h).
#pragma once

#include "ui/modal_dialog.h"

#include <QList>

class QPushButton;
class QVBoxLayout;
class SettingsPanel;

class SettingsDialog : public ModalDialog {
    Q_OBJECT
public:
    enum Panel { Server = 0, Trading, Notifications, Appearance, Hotkeys };

    explicit SettingsDialog(QWidget *context);
    ~SettingsDialog() override;

    // The panel shown, created afresh on every switch.
    int shownIndex() const { return _index; }
    SettingsPanel *panel() const { return _panel; }
    void showPanel(int index);

protected:
    // Every key event of the dialog passes through HotkeyCapture first.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The header, the side bar and the shown panel in the new look's colours.
    void restyle() override;

private:
    void _retranslate();
    QWidget *_buildHeader();
    QWidget *_buildSideBar();
    void _buildContent();
    SettingsPanel *_makePanel() const; // the panel of _index
    void _styleSideBar();
    bool _handleRecordingKey(QEvent *event);

    int _index = 0;
    QWidget *_header = nullptr;
    QWidget *_divider = nullptr;
    QList<QPushButton *> _tabs;
    QVBoxLayout *_contentColumn = nullptr;
    SettingsPanel *_panel = nullptr;
    QPushButton *_ok = nullptr;
};
