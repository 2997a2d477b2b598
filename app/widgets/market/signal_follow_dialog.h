// How the service follows one signal provider for the signed-in user: automatic trading, default
// lots, a maximum amount, a daily trade limit and the signal's own stop loss and take profit. Reads
// the current preferences, checks the edited values and saves them as an update of an existing
// subscription or as a new one.
#pragma once

#include "ui/modal_dialog.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The form's values as the user sees and edits them.
struct SignalFollowForm {
    QString defaultLot = QStringLiteral("0.01");
    QString maxAmount;
    QString maxDailyTrades;
    bool autoTrade = false;
    bool useSignalSlTp = false;
    std::optional<QString> followAccountType; // none: the service has not fixed it yet
};

class SignalFollowDialog : public ModalDialog {
    Q_OBJECT
public:
    // Opens the dialog on `context`'s window. Answers true after a successful save, false from the
    // cancel button, and no value when a click beside the dialog (or Esc) closed it unsaved.
    static QCoro::Task<std::optional<bool>> show(QWidget *context, QString providerId,
                                                 QString providerName, bool subscribed);

    SignalFollowDialog(QWidget *context, QString providerId, QString providerName, bool subscribed);

    // State, for the view and tests
    bool isLoading() const { return _loading; }
    bool isSaving() const { return _saving; }
    // The reason the current preferences could not be read; empty while none.
    QString loadError() const { return _loadError; }
    SignalFollowForm form() const { return _form; }

signals:
    // Loading ended, with the form or with the load error.
    void loaded();

private:
    QCoro::Task<> _loadCurrent();
    QCoro::Task<> _save();
    void _endLoading(const QString &error);
    QWidget *_buildForm();
    QWidget *_errorView() const;
    QWidget *_numRow(const QString &labelKey, const QString &hint, QString *value,
                     const QString &name);
    QWidget *_switchRow(const QString &labelKey, bool *value, const QString &name);
    void _refresh();
    void _fit(QWidget *changed);
    void _setSaving(bool on);
    void _refuse(const QString &text);
    static QString _t(const QString &key);

    QString _providerId;
    QString _providerName;
    bool _subscribed = false;
    QPointer<QWidget> _context;

    SignalFollowForm _form;
    bool _loading = true;
    bool _saving = false;
    QString _loadError;

    QVBoxLayout *_body = nullptr;
    QWidget *_loadingArea = nullptr;
    QLabel *_slTpNote = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_saveButton = nullptr;
};
