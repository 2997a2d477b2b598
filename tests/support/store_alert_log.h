// The alerts the stores report while the object lives (it listens on top of any other listener).
#pragma once

#include "base/store_alerts.h"

#include <QList>
#include <QObject>
#include <QString>

class StoreAlertLog : public QObject {
public:
    StoreAlertLog()
    {
        StoreAlerts::listen(this, [this](const StoreAlerts::Alert &alert) { alerts << alert; });
    }
    ~StoreAlertLog() override { StoreAlerts::stopListening(this); }

    // Those about the file at `path` (alerts held from before may be about other files).
    QList<StoreAlerts::Alert> about(const QString &path) const
    {
        QList<StoreAlerts::Alert> found;
        for (const StoreAlerts::Alert &alert : alerts)
            if (alert.path == path)
                found << alert;
        return found;
    }

    QList<StoreAlerts::Alert> alerts;
};
