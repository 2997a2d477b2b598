/*
 * Builds the help text from two constant tables, one of menu sections and one of shortcuts. The
 * tables hold translation keys instead of finished text, and _rebuild translates them into a fresh
 * widget tree on opening and again on each language change. Each block of lines passes through
 * _section, which adds the labels and records the same strings in _shown, so the record matches
 * the display.
 */
#include "widgets/shell/help_dialog.h"

#include "services/desktop/language_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "widgets/shell/menu_actions.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

struct HelpItem {
    QStringList items; // joined by " / "
    QString keys;      // "" for none
    QString description;
};

// One titled block of the help; title and item names are translation keys until _rebuild resolves
// them.
struct HelpSection {
    QString title;
    QList<HelpItem> lines;
    // Set for running text such as the overview, whose items have neither a key combination nor a
    // description.
    bool plain = false; // the translated keys alone
};

// Built on the first call and kept. The combinations are display text and bind nothing, and many
// of them appear again in shortcuts(), so a changed key has to be edited in both tables.
const QList<HelpSection> &sections()
{
    static const QList<HelpSection> table = {
        {"help_overview", {{{"help_overview_1"}, {}, {}}, {{"help_overview_2"}, {}, {}}}, true},
        {"help_menu_file",
         {{{"login", "logout"}, {}, "help_login_desc"},
          {{"new_chart"}, {}, "help_new_chart_desc"},
          {{"save"}, "Ctrl+S", "help_save_desc"},
          {{"print"}, "Ctrl+P", "help_print_desc"},
          {{"exit"}, "Alt+F4", "help_exit_desc"}}},
        {"help_menu_view",
         {{{"language"}, {}, "help_language_desc"},
          {{"market_watch"}, "Ctrl+M", "help_market_watch_desc"},
          {{"navigator"}, "Ctrl+N", "help_navigator_desc"},
          {{"terminal"}, "Ctrl+T", "help_terminal_desc"},
          {{"fullscreen"}, "F11", "help_fullscreen_desc"}}},
        {"help_menu_insert",
         {{{"indicator"}, {}, "help_indicator_desc"},
          {{"object", "channel", "fibonacci"}, {}, "help_object_desc"}}},
        {"help_menu_charts",
         {{{"period"}, {}, "help_period_desc"},
          {{"refresh"}, "F5", "help_refresh_desc"},
          {{"grid"}, "Ctrl+G", "help_grid_desc"},
          {{"volume"}, {}, "help_volume_desc"},
          {{"properties"}, "F8", "help_properties_desc"}}},
        {"help_menu_tools",
         {{{"new_order"}, "F9", "help_new_order_desc"},
          {{"history_center"}, "F2", "help_history_desc"},
          {{"settings"}, {}, "help_settings_desc"}}},
        {"help_indicators",
         {{{"help_indicators_1"}, {}, {}},
          {{"help_indicators_2"}, {}, {}},
          {{"help_indicators_3"}, {}, {}}},
         true},
    };
    return table;
}

// Combination, then the key of what it does.
const QList<std::pair<QString, QString>> &shortcuts()
{
    static const QList<std::pair<QString, QString>> table = {
        {"Ctrl+S", "save"},        {"Ctrl+P", "print"},     {"Ctrl+M", "market_watch"},
        {"Ctrl+D", "data_window"}, {"Ctrl+N", "navigator"}, {"Ctrl+T", "terminal"},
        {"Ctrl+G", "grid"},        {"F1", "help"},          {"F2", "history_center"},
        {"F5", "refresh"},         {"F8", "properties"},    {"F9", "new_order"},
        {"F11", "fullscreen"},     {"Alt+F4", "exit"},
    };
    return table;
}

const QString dash = QStringLiteral(" \u2014 ");

// Makes one display line. The item save becomes its translated name, then " (Ctrl+S)", the dash
// and the description; login and logout are joined as "login / logout" in translation, with no
// brackets because their keys are empty.
QString itemLine(const HelpItem &item, bool plain)
{
    QStringList names;
    for (const QString &key : item.items)
        names << LanguageService::tt(key);
    QString line = names.join(QStringLiteral(" / "));
    // Leaves before the description is added, as a plain item has none and would otherwise end in
    // a dangling dash.
    if (plain)
        return line;
    if (!item.keys.isEmpty())
        line += QStringLiteral(" (") + item.keys + QLatin1Char(')');
    return line + dash + LanguageService::tt(item.description);
}

} // namespace

void showHelpDialog(QWidget *context)
{
    auto *dialog = new HelpDialog(context);
    dialog->present();
}

HelpDialog::HelpDialog(QWidget *context) : ModalDialog(context, Outside::Closes)
{
    setObjectName(QStringLiteral("helpDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a language service the dialog still opens, but its text stays as first built. The
    // connection ends when the dialog is destroyed.
    if (LanguageService *language = LanguageService::current())
        connect(language, &LanguageService::changed, this, &HelpDialog::_rebuild);
    _rebuild();
}

// Replaces the whole body instead of updating labels one by one, so new content needs no
// retranslation code of its own.
void HelpDialog::_rebuild()
{
    // Deleting the old body takes its child widgets with it and removes it from the dialog's
    // layout; on the first call the pointer is null and nothing happens. _shown is emptied along
    // with it, or the sections would be recorded twice.
    delete _body;
    _shown.clear();
    _body = new QWidget(this);
    layout()->addWidget(_body);
    _body->show(); // at once, not at the next turn of the event loop
    auto *outer = new QVBoxLayout(_body);
    outer->setContentsMargins(0, 0, 0, 12);
    outer->addWidget(
        DialogParts::titleBar(QStringLiteral("?"), LanguageService::tt(QStringLiteral("help"))));

    // Created without a parent because setWidget below hands it to the scroll area.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(0);
    for (const HelpSection &section : sections()) {
        QStringList lines;
        for (const HelpItem &item : section.lines)
            lines << itemLine(item, section.plain);
        _section(column, LanguageService::tt(section.title), lines);
    }
    // The shortcut list becomes one more section after those of the table. Only the action's name
    // is translated; the combination stays as written.
    QStringList keys;
    for (const auto &[combination, key] : shortcuts())
        keys << combination + dash + LanguageService::tt(key);
    _section(column, LanguageService::tt(QStringLiteral("help_shortcuts")), keys);
    // Takes up spare height at the bottom, so the sections stay together at the top.
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("helpScroll"));
    scroll->setFixedSize(520, 420);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which makes long lines wrap. That is why the
    // horizontal scroll bar can be switched off without cutting text.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // The dialog's own surface shows through, in either look.
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns this property on for the widget it receives.
    content->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    outer->addWidget(scroll);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(16, 8, 16, 0);
    actions->addStretch(1);
    QPushButton *close = DialogParts::textButton(
        LanguageService::tt(QStringLiteral("close_button")), Colors::accent);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(close);
    outer->addLayout(actions);
}

// Adds one block to the end of the column, so the order of the calls is the order on screen.
void HelpDialog::_section(QVBoxLayout *column, const QString &title, const QStringList &lines)
{
    // The title is at index 0 and the lines follow in display order. Strings are stored already
    // translated.
    _shown << (QStringList{title} + lines);
    column->addWidget(DialogParts::label(title, 16, Colors::accent, QFont::DemiBold));
    column->addSpacing(4);
    for (const QString &line : lines) {
        QLabel *text = DialogParts::label(line, 14);
        text->setWordWrap(true);
        // The left margin indents the lines under their title.
        text->setContentsMargins(12, 2, 0, 2);
        column->addWidget(text);
    }
    column->addSpacing(12);
}
