// The icon row under the menu bar; each button runs one of the main window's commands.
#pragma once

#include <QWidget>

class LanguageService;
class ShellCommands;
class QToolButton;

class ZolnToolbar : public QWidget {
    Q_OBJECT
public:
    struct Flags {
        bool marketWatchVisible = true;
        bool navigatorVisible = true;
        bool terminalVisible = true;
    };

    ZolnToolbar(ShellCommands &commands, LanguageService &language, QWidget *parent = nullptr);

    // The three panel buttons are drawn in the accent colour while their panel is shown.
    void setFlags(const Flags &flags);

    // The button of a tooltip key ("new_chart", "market_watch", ...), for tests.
    QToolButton *button(const QString &tooltipKey) const;

private:
    QToolButton *_btn(const QString &tooltipKey, const QString &command);
    QWidget *_divider();
    void _retranslate();

    ShellCommands &_commands;
    LanguageService &_language;
    Flags _flags;
};
