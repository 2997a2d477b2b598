// The save-location question of the CSV export, behind a small interface so that tests answer it
// without a native dialog.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

class SaveDialogs {
public:
    virtual ~SaveDialogs() = default;

    // Asks for a file to write, with one file-type group (`groupLabel`, `extension` without the
    // dot) and a suggested name; none when the user cancels or the dialog fails.
    virtual QCoro::Task<std::optional<QString>>
    askSavePath(QWidget *parent, QString suggestedName, QString groupLabel, QString extension) = 0;

    // The one in use: the toolkit's file dialog unless a test installed another.
    static SaveDialogs &current();
    // `dialogs` null goes back to the toolkit's; the caller keeps ownership.
    static void install(SaveDialogs *dialogs);
};
