// Tells the user what the stores could not do: one notice over the window for whatever happened
// together, and the same lines in the journal.
#pragma once

#include "base/store_alerts.h"
#include "ui/notice.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QWidget;

class StoreNotices : public QObject {
    Q_OBJECT
public:
    using Translate = std::function<QString(const QString &key)>;

    // Listens to the stores while `window` lives; alerts from before it are shown at once.
    StoreNotices(QWidget *window, Translate translate);
    ~StoreNotices() override;

    // The line the user reads for `alert`.
    static QString text(const StoreAlerts::Alert &alert, const Translate &translate);

private:
    void _take(const StoreAlerts::Alert &alert);
    void _show();

    QPointer<QWidget> _window;
    Translate _translate;
    QStringList _waiting;
    NoticeKind _kind = NoticeKind::Warning;
};
