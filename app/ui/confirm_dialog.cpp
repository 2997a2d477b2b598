/*
 * Builds a yes-or-no dialog and turns its closing into a bool. `openConfirmDialog` lays out the
 * texts and buttons, shows the dialog and returns at once; `confirm` awaits that dialog's result
 * code.
 */
#include "ui/confirm_dialog.h"

#include "ui/colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ModalDialog *openConfirmDialog(QWidget *context, const ConfirmRequest &request)
{
    auto *dialog = new ModalDialog(context, request.outside);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);

    auto *title = new QLabel(request.title, dialog);
    title->setObjectName(QStringLiteral("confirmTitle"));
    // Plain text shows any markup in the caller's words literally; a label would otherwise detect
    // and render it.
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
    column->addWidget(title);

    auto *message = new QLabel(request.message, dialog);
    message->setObjectName(QStringLiteral("confirmMessage"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setMinimumWidth(280);
    column->addWidget(message);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *no = new QPushButton(request.noText, dialog);
    no->setObjectName(QStringLiteral("confirmNo"));
    auto *yes = new QPushButton(request.yesText, dialog);
    yes->setObjectName(QStringLiteral("confirmYes"));
    // Enter chooses yes unless another button has the focus.
    yes->setDefault(true);
    // The falling colour follows `upIsRed`, so a leaving button is red normally and green when
    // rising is drawn red.
    const QColor yesColour = request.leaving ? Colors::falling() : Colors::accent;
    yes->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                      " border-radius: 4px; padding: 6px 16px; }")
                           .arg(yesColour.name()));
    buttons->addWidget(no);
    buttons->addWidget(yes);
    column->addLayout(buttons);

    // Connected before the dialog is shown, so no click can go unheard.
    QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->present();
    return dialog;
}

// `request` is taken by value so that it lives in the coroutine across the wait.
QCoro::Task<bool> confirm(QWidget *context, ConfirmRequest request)
{
    ModalDialog *dialog = openConfirmDialog(context, request);
    const int result = co_await awaitDialog(dialog);
    co_return result == QDialog::Accepted;
}
