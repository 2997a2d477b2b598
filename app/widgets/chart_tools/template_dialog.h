// The template dialog: saves the active chart as a named template, applies a saved one and deletes
// templates, all through the chart-template store.
#pragma once

#include "base/json.h"
#include "ui/modal_dialog.h"

#include <QPointer>
#include <QStringList>

#include <functional>

class ChartTemplateService;
class QLineEdit;
class QVBoxLayout;

class TemplateDialog : public ModalDialog {
    Q_OBJECT
public:
    // `store` null: the one process-wide store.
    TemplateDialog(QWidget *context, std::function<Json()> getData,
                   std::function<void(const Json &)> onApply,
                   ChartTemplateService *store = nullptr);

    void _loadList();
    void _onSave();
    void _onLoad(const QString &name);
    void _onDelete(const QString &name); // by name: the row's place may have changed

    const QStringList &templates() const { return _templates; }

private:
    QString _t(const QString &key) const;
    void _build(); // every text in the current language
    void _rebuildList();
    QWidget *_row(const QString &name);

    std::function<Json()> _getData;
    std::function<void(const Json &)> _onApply;
    ChartTemplateService &_store;
    QPointer<QWidget> _context;
    QStringList _templates;
    bool _loading = true;
    QWidget *_content = nullptr;
    QLineEdit *_nameField = nullptr;
    QVBoxLayout *_rows = nullptr;
};
