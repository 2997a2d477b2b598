/*
 * Asks the exit question and builds the language and global-variable dialogs. Each dialog opener
 * creates its dialog with new and hands it to present(), while the exit question runs as a
 * coroutine that goes on once the user has answered. Both dialog constructors follow one order:
 * dialogColumn() makes the column with its heading, the body is added, and actionRow() comes last
 * so that the buttons end up at the bottom. The choices take effect outside the dialogs, through
 * the language service or the closeApplication hook.
 */
#include "widgets/shell/menu_dialogs.h"

#include "services/desktop/language_service.h"
#include "ui/colors.h"
#include "ui/confirm_dialog.h"
#include "ui/dialog_parts.h"
#include "widgets/shell/menu_actions.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString t(const QString &key)
{
    return LanguageService::tt(key);
}

// Giving the dialog to the layout's constructor installs it as the dialog's layout, so this may
// run just once per dialog. The column has no side margins; each section brings its own 20 px.
QVBoxLayout *dialogColumn(QDialog *dialog, const QString &title)
{
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(8);
    QLabel *heading = DialogParts::label(title, 15, DialogParts::mainText(), QFont::DemiBold);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setContentsMargins(20, 16, 20, 4);
    column->addWidget(heading);
    return column;
}

// Buttons at the right end of the dialog.
QHBoxLayout *actionRow(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 4, 20, 0);
    row->addStretch(1);
    column->addLayout(row);
    return row;
}

QPushButton *closeButton(QDialog *dialog, QHBoxLayout *row)
{
    QPushButton *close = DialogParts::textButton(t(QStringLiteral("close_button")), Colors::accent);
    close->setObjectName(QStringLiteral("closeButton"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(close);
    return close;
}

// The widget is used only to open the question. Nothing after the co_await touches it, so the flow
// does not need it to outlive the answer.
QCoro::Task<> exitFlow(QWidget *context)
{
    ConfirmRequest request;
    request.title = t(QStringLiteral("exit"));
    request.message = t(QStringLiteral("confirm_exit")) + QLatin1Char(' ') +
                      t(QStringLiteral("appFullName")) + QLatin1Char('?');
    request.yesText = t(QStringLiteral("exit"));
    request.noText = t(QStringLiteral("cancel"));
    request.leaving = true;
    const bool yes = co_await confirm(context, request);
    if (!yes)
        co_return;
    // Calling an empty std::function throws, so the hook is tested first; without one, Qt's own
    // quit ends the event loop.
    if (MenuDialogs::closeApplication)
        MenuDialogs::closeApplication();
    else
        QCoreApplication::quit();
}

} // namespace

// Only a JSON null gives the substitute text. An empty string is not null and goes through
// textOf().
QString MenuDialogs::valueText(const Json &value, const QString &absent)
{
    if (value.is_null())
        return absent;
    return JsonText::textOf(value);
}

void MenuActions::showExitConfirm(QWidget *context)
{
    // A QCoro task starts at the call and keeps running when its Task object is dropped, so this
    // can return while the question is still open.
    exitFlow(context);
}

void MenuActions::showLanguageDialog(QWidget *context)
{
    (new LanguageDialog(context))->present();
}

void MenuActions::showGlobalVarsDialog(QWidget *context)
{
    (new GlobalVarsDialog(context))->present();
}

LanguageDialog::LanguageDialog(QWidget *context) : ModalDialog(context, Outside::Closes)
{
    setObjectName(QStringLiteral("languageDialog"));
    QVBoxLayout *column = dialogColumn(this, t(QStringLiteral("language")));
    auto *group = new QWidget;
    group->setFixedWidth(320);
    auto *flow = new FlowLayout(8, group);
    // Without a language service the current code is an empty string and the dialog still opens.
    const QString current =
        LanguageService::current() ? LanguageService::current()->currentLanguageCode() : QString();
    for (const QString &code : LanguageService::supportedLanguageCodes()) {
        auto *button = new QPushButton(DialogParts::languageName(code));
        button->setObjectName(QStringLiteral("lang_") + code);
        button->setCursor(Qt::PointingHandCursor);
        const QColor colour = code == current ? Colors::accent : DialogParts::mainText();
        const QColor outline = code == current ? Colors::accent : DialogParts::border();
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1;"
                                             " border: 1px solid %2; border-radius: 4px;"
                                             " padding: 6px 8px; }")
                                  .arg(colour.name(), outline.name()));
        // The lambda keeps its own copy of the code, because the loop's reference is gone by the
        // time of a click. The service is looked up at the click, not when the dialog is built.
        connect(button, &QPushButton::clicked, this, [this, code] {
            accept();
            // Also for the language in use: the choice is stored and the texts reloaded again.
            if (LanguageService *service = LanguageService::current())
                service->setLocale(code);
        });
        flow->addWidget(button);
    }
    auto *centred = new QHBoxLayout;
    centred->setContentsMargins(20, 0, 20, 0);
    centred->addWidget(group);
    column->addLayout(centred);
    QHBoxLayout *row = actionRow(column);
    QPushButton *cancel = DialogParts::textButton(t(QStringLiteral("cancel")), Colors::accent);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
}

GlobalVarsDialog::GlobalVarsDialog(QWidget *context) : ModalDialog(context, Outside::Closes)
{
    setObjectName(QStringLiteral("globalVarsDialog"));
    setFixedWidth(350);
    QVBoxLayout *column = dialogColumn(this, t(QStringLiteral("global_variables")));
    auto *grid = new QGridLayout;
    grid->setContentsMargins(20, 0, 20, 0);
    grid->setColumnMinimumWidth(0, 100);
    // The grid row and the list index are the same number, and the edit handlers keep that index.
    // The list must therefore not be reordered or shortened while the dialog lives.
    for (int i = 0; i < _globalVars.size(); ++i) {
        QLabel *name = DialogParts::label(_globalVars[i].first, 12);
        name->setFixedWidth(100);
        grid->addWidget(name, i, 0);
        auto *value = new QLineEdit(_globalVars[i].second);
        value->setObjectName(QStringLiteral("var_") + _globalVars[i].first);
        // textEdited reports the user's typing but not setText(). The text is stored as typed,
        // with no number check: entering 0.05 in row 2 makes the second part of the "Lots" pair
        // "0.05".
        connect(value, &QLineEdit::textEdited, this,
                [this, i](const QString &text) { _globalVars[i].second = text; });
        grid->addWidget(value, i, 1);
    }
    column->addLayout(grid);
    closeButton(this, actionRow(column));
}
