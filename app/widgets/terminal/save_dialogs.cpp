#include "widgets/terminal/save_dialogs.h"

#include "ui/modal_dialog.h"

#include <QFileDialog>
#include <QPointer>

namespace {

class ToolkitSaveDialogs : public SaveDialogs {
public:
    QCoro::Task<std::optional<QString>> askSavePath(QWidget *parent, QString suggestedName,
                                                    QString groupLabel, QString extension) override
    {
        QPointer<QFileDialog> dialog = new QFileDialog(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setNameFilter(groupLabel + QStringLiteral(" (*.") + extension + QLatin1Char(')'));
        dialog->setDefaultSuffix(extension);
        dialog->selectFile(suggestedName);
        dialog->open();
        const int result = co_await awaitDialog(dialog.data());
        if (result != QDialog::Accepted || !dialog || dialog->selectedFiles().isEmpty())
            co_return std::nullopt;
        co_return dialog->selectedFiles().constFirst();
    }
};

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
