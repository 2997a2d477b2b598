// The icon row under the menu bar; it only calls what the main window hands it.
#pragma once

#include <QWidget>
#include <functional>

class LanguageService;
class QToolButton;

class ZolnToolbar : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onToggleMarketWatch, onToggleNavigator, onToggleTerminal, onNewOrder,
            onSettings, onNewChart, onDataWindow, onSaveChart, onOpenDeleted, onExportPng;
    };
    struct Flags {
        bool marketWatchVisible = true;
        bool navigatorVisible = true;
        bool terminalVisible = true;
    };

    ZolnToolbar(Callbacks callbacks, LanguageService &language, QWidget *parent = nullptr);

    // The three panel buttons are drawn in the accent colour while their panel is shown.
    void setFlags(const Flags &flags);

    // The button of a tooltip key ("new_chart", "market_watch", ...), for tests.
    QToolButton *button(const QString &tooltipKey) const;

private:
    QToolButton *_btn(const QString &icon, const QString &tooltipKey, std::function<void()> fn);
    QWidget *_divider();
    void _retranslate();

    Callbacks _callbacks;
    LanguageService &_language;
    Flags _flags;
};
