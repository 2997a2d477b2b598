// The chart profiles dialog: saves the whole chart workspace under a name, loads a saved one into
// the chart area and deletes profiles, each a file of the chart profiles folder.
#pragma once

#include "base/json.h"
#include "ui/modal_dialog.h"

#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ChartProfiles {
struct Failure;
}

class ChartProfilesDialog : public ModalDialog {
    Q_OBJECT
public:
    using Exporter = std::function<Json()>;
    // Applies a workspace; answers the error, empty when the chart took it.
    using Loader = std::function<QCoro::Task<QString>(Json)>;

    enum class Busy { None, Load, Save };

    // `profilesDir` empty: the chart profiles folder of the ZOLN folder.
    ChartProfilesDialog(QWidget *context, Exporter exporter, Loader loader,
                        QString profilesDir = {});

    static QStringList listNames(const QString &profilesDir);
    QString _fileOf(const QString &name) const;

    // The user's actions; each awaits its question or the loader, and checks after every wait
    // that the dialog is still open.
    void _refresh(); // lists the folder anew
    QCoro::Task<> _save(QString name);
    QCoro::Task<> _load(QString name);
    QCoro::Task<> _delete(QString name);

    const QStringList &profileNames() const { return _names; }
    Busy busy() const { return _busy; }

private:
    QString _t(const QString &key) const;
    void _rebuildList();
    void _setBusy(Busy busy);
    // The notice of a failed save or load in the user's language; the English detail goes to the
    // debug log.
    void _tellFailure(bool saving, const ChartProfiles::Failure &failure);
    QWidget *_row(const QString &name);

    Exporter _exporter;
    Loader _loader;
    QString _dir;
    QPointer<QWidget> _context;
    QStringList _names;
    Busy _busy = Busy::None;
    QLineEdit *_nameField = nullptr;
    QPushButton *_saveButton = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_rows = nullptr;
};
