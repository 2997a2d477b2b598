// Named chart templates: one JSON file per template in the templates folder, plus the list of
// closed charts in deleted_charts.json. One process-wide instance.
#pragma once

#include "base/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ChartTemplateService {
public:
    struct DeletedChart {
        QString symbol;
        QString period;
        bool operator==(const DeletedChart &) const = default;
    };

    static ChartTemplateService &instance();

    // `folder` empty: APPDATA/ZOLN/templates, else ./ZOLN/templates, resolved on first use.
    explicit ChartTemplateService(QString folder = {});

    // The folder, created with its parents where it is missing; a link in its place is kept aside
    // and the folder made anew (StoragePaths::ensureProfileFolder).
    QString folder();

    // The file name a template name is stored under (SafeFileName::of). Empty for a name no
    // template may have: an empty one, or one that is the closed-charts list's
    // ("deleted_charts", "deleted:charts", "deleted/charts").
    static QString safeName(const QString &name);

    // Templates. Failures answer false / none / an empty list and write one debug line.
    bool saveTemplate(const QString &name, const Json &data);
    std::optional<Json> loadTemplate(const QString &name);
    bool deleteTemplate(const QString &name);
    // The names of all files of the folder, the closed-charts list's "deleted_charts" included.
    QStringList listTemplates();

    // Closed charts, only read and pruned here.
    QList<DeletedChart> getDeletedCharts();
    void removeDeletedChart(const QString &symbol, const QString &period);

private:
    // A file directly in the folder; empty, with the reason, when the folder cannot be made.
    QString _fileIn(const QString &fileName, QString *error);
    QString _templatePath(const QString &name, QString *error);
    QString _deletedChartsPath(QString *error);

    QString _folder;
    bool _folderReady = false;
};
