/*
 * Asks for a save path with the toolkit's file dialog, or with the replacement that install() has
 * put in place. current() decides anew on each call, so a replacement counts from the next call
 * on.
 */
#include "widgets/terminal/save_dialogs.h"

#include "ui/modal_dialog.h"

#include <QFileDialog>

#include <memory>

namespace {

class ToolkitSaveDialogs : public SaveDialogs {
public:
    QCoro::Task<std::optional<QString>> askSavePath(QWidget *parent, QString suggestedName,
                                                    QString groupLabel, QString extension) override
    {
        auto *dialog = new QFileDialog(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // A label "CSV" with the extension "csv" gives the filter "CSV (*.csv)".
        dialog->setNameFilter(groupLabel + QStringLiteral(" (*.") + extension + QLatin1Char(')'));
        dialog->setDefaultSuffix(extension);
        dialog->selectFile(suggestedName);
        // Taken as the choice is made: the wait resumes only after the closed dialog is gone.
        auto chosen = std::make_shared<QString>();
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [chosen](const QString &path) { *chosen = path; });
        dialog->open();
        const int result = co_await awaitDialog(dialog);
        // An accepted dialog that reported no path counts as cancelled.
        if (result != QDialog::Accepted || chosen->isEmpty())
            co_return std::nullopt;
        const QString path = *chosen; // the task library moves what it returns
        co_return path;
    }
};

// Returns a reference to the pointer itself, so that install() can write through it.
SaveDialogs *&installed()
{
    static SaveDialogs *dialogs = nullptr;
    return dialogs;
}

} // namespace

SaveDialogs &SaveDialogs::current()
{
    static ToolkitSaveDialogs toolkit;
    return installed() ? *installed() : toolkit;
}

void SaveDialogs::install(SaveDialogs *dialogs)
{
    installed() = dialogs;
}
