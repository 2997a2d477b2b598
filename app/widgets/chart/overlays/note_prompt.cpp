/*
 * Shows a small modal dialog and suspends the coroutine until it closes, without blocking the
 * event loop. The "ok" handler stores the text in a shared optional, which the coroutine returns
 * on resuming; closing in another way leaves it empty.
 */
#include "widgets/chart/overlays/note_prompt.h"

#include "ui/dialog_parts.h"
#include "ui/modal_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace note_prompt {

QCoro::Task<std::optional<QString>> promptNoteText(QWidget *context,
                                                   std::function<QString(const QString &)> t)
{
    auto *dialog = new ModalDialog(context, ModalDialog::Outside::Closes);
    dialog->setObjectName(QStringLiteral("notePromptDialog"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 12);
    column->addWidget(DialogParts::titleBar(QStringLiteral("✎"), t(QStringLiteral("note"))));
    auto *field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("noteText"));
    auto *fieldRow = new QVBoxLayout;
    fieldRow->setContentsMargins(16, 12, 16, 8);
    fieldRow->addWidget(field);
    column->addLayout(fieldRow);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 0);
    buttons->addStretch();
    QPushButton *cancel = DialogParts::textButton(t(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("noteCancel"));
    QPushButton *ok = DialogParts::accentButton(t(QStringLiteral("ok")));
    ok->setObjectName(QStringLiteral("noteOk"));
    // As the default button it also answers the Enter key, so a note can be confirmed from the
    // field.
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);

    // The dialog is gone by the time the wait ends: its text is taken as it is accepted.
    auto entered = std::make_shared<std::optional<QString>>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Confirming a blank field stores an empty string, which differs from no value: the caller can
    // tell it from a cancelled prompt.
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, field, entered] {
        *entered = field->text().trimmed();
        dialog->accept();
    });
    dialog->setMinimumWidth(300);
    dialog->present();
    // Set once the dialog is presented, so typing can start without a click.
    field->setFocus();
    co_await awaitDialog(dialog);
    // Reads only the shared optional, never the dialog or its field.
    co_return *entered;
}

} // namespace note_prompt
