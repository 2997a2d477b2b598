/*
 * Lets the user save the current chart under a name, and load or delete what was saved before. The
 * names are read from the store once, in the constructor; after that each successful save or
 * delete changes _templates to match, and _rebuildList() draws the rows from it. The chart is
 * reached only through two callbacks, one that delivers the data to save and one that takes a
 * loaded template. A change of language runs _build() again, which replaces all widgets but keeps
 * the list of names.
 */
#include "widgets/chart_tools/template_dialog.h"

#include "services/desktop/chart_template_service.h"
#include "services/desktop/language_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "ui/notice.h"
#include "widgets/chart/chart_workspace.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace template_dialog {
void showTemplateDialog(QWidget *context, std::function<Json()> chartData,
                        std::function<void(const Json &)> applyTemplate)
{
    (new TemplateDialog(context, std::move(chartData), std::move(applyTemplate)))->present();
}
} // namespace template_dialog

// Without a store of its own the dialog uses the shared one. Both callbacks may be empty: saving
// then writes an empty object, and loading changes no chart.
TemplateDialog::TemplateDialog(QWidget *context, std::function<Json()> getData,
                               std::function<void(const Json &)> onApply,
                               ChartTemplateService *store)
    : ModalDialog(context, Outside::Closes), _getData(std::move(getData)),
      _onApply(std::move(onApply)), _store(store ? *store : ChartTemplateService::instance()),
      _context(context)
{
    setObjectName(QStringLiteral("templateDialog"));
    setFixedWidth(380);
    // Must be in place before _build() runs, which puts its content into layout(). This frame
    // stays for the life of the dialog while the content in it is replaced.
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    if (LanguageService *language = LanguageService::current())
        connect(language, &LanguageService::changed, this, &TemplateDialog::_build);
    // _build() comes first because it creates _rows, which _loadList() fills through
    // _rebuildList().
    _build();
    _loadList();
}

void TemplateDialog::_build()
{
    // A change of language builds every text again; the name being typed and the list stay.
    const QString typed = _nameField ? _nameField->text() : QString();
    if (_content) {
        // Losing its parent also takes the old content out of the frame's layout, so it never
        // stands beside the new one. It then has no owner, and the delayed deletion is what frees
        // it.
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater(); // the click that asked for this may still run in it
    }
    _content = new QWidget;
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(1, 1, 1, 12);
    column->setSpacing(8);
    column->addWidget(
        DialogParts::titleBar(QStringLiteral("★"), _t(QStringLiteral("chart_templates"))));

    const auto caption = [this](const QString &key) {
        QLabel *label = DialogParts::label(_t(key), 12, DialogParts::greyText(), QFont::DemiBold);
        label->setContentsMargins(14, 4, 14, 0);
        return label;
    };
    column->addWidget(caption(QStringLiteral("save_template")));
    auto *nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(14, 0, 14, 0);
    _nameField = new QLineEdit(_content);
    _nameField->setObjectName(QStringLiteral("templateName"));
    _nameField->setPlaceholderText(_t(QStringLiteral("template_name")));
    _nameField->setText(typed);
    QPushButton *save = DialogParts::accentButton(_t(QStringLiteral("save")));
    save->setObjectName(QStringLiteral("templateSave"));
    nameRow->addWidget(_nameField, 1);
    nameRow->addWidget(save);
    column->addLayout(nameRow);

    column->addWidget(caption(QStringLiteral("existing_templates")));
    auto *scroll = new QScrollArea(_content);
    scroll->setObjectName(QStringLiteral("templateList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(200);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector reaches the widget inside the viewport, so the list lets the dialog's
    // background through as well.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                                         " { background: transparent; }"));
    auto *list = new QWidget;
    _rows = new QVBoxLayout(list);
    _rows->setContentsMargins(14, 0, 14, 0);
    _rows->setSpacing(0);
    scroll->setWidget(list);
    column->addWidget(scroll);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(14, 0, 14, 0);
    actions->addStretch();
    QPushButton *close =
        DialogParts::textButton(_t(QStringLiteral("close_button")), Colors::accent);
    close->setObjectName(QStringLiteral("templateClose"));
    actions->addWidget(close);
    column->addLayout(actions);

    connect(save, &QPushButton::clicked, this, &TemplateDialog::_onSave);
    connect(_nameField, &QLineEdit::returnPressed, this, &TemplateDialog::_onSave);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout()->addWidget(_content);
    // The new _rows is still empty; it is filled from the names already held, without asking the
    // store again.
    _rebuildList();
}

QString TemplateDialog::_t(const QString &key) const
{
    return LanguageService::tt(key);
}

void TemplateDialog::_loadList()
{
    // Clearing first keeps a repeated call from listing each name twice.
    _templates.clear();
    // The closed-charts list shares the store's folder; it is no template to offer.
    for (const QString &name : _store.listTemplates())
        if (!ChartTemplateService::safeName(name).isEmpty())
            _templates.append(name);
    // Must come before the rebuild, which shows the busy indicator for as long as this flag is
    // set.
    _loading = false;
    _rebuildList();
}

void TemplateDialog::_onSave()
{
    // Blanks around the name are dropped, so " a " is saved as "a" and a name of blanks alone is
    // refused.
    const QString name = _nameField->text().trimmed();
    if (name.isEmpty()) {
        showNotice(this, _t(QStringLiteral("enter_template_name")), NoticeKind::Warning);
        return;
    }
    // When saving fails, the list and the typed name stay as they are, so the user can try again
    // without typing it anew.
    if (!_store.saveTemplate(name, _getData ? _getData() : Json::object())) {
        showNotice(this, _t(QStringLiteral("template_save_failed")), NoticeKind::Failure);
        return;
    }
    // Saving under a name that is already listed adds no second row.
    if (!_templates.contains(name))
        _templates.append(name); // at the end: the next opening lists it in sorted order
    _nameField->clear();
    _rebuildList();
    showNotice(this, _t(QStringLiteral("template_saved")) + QStringLiteral(": ") + name,
               NoticeKind::Accent);
}

void TemplateDialog::_onLoad(const QString &name)
{
    const std::optional<Json> loaded = _store.loadTemplate(name);
    // A template with a value of the wrong kind is refused here, before the dialog closes, so the
    // chart is never half changed by it.
    if (!loaded || !ChartWorkspace::readTemplate(*loaded).ok()) {
        showNotice(this, _t(QStringLiteral("template_load_failed")) + QStringLiteral(": ") + name,
                   NoticeKind::Failure);
        return;
    }
    // All that is needed after accept() is copied into locals first. The callback runs only once
    // the dialog has been told to close, and the success notice goes to the opener's widget, since
    // the dialog is on its way out. That widget is tested after the callback, as it may be gone by
    // then.
    QPointer<QWidget> context = _context;
    const auto apply = _onApply;
    const QString loadedText = _t(QStringLiteral("template_loaded")) + QStringLiteral(": ") + name;
    accept(); // deletes the dialog later; nothing of `this` is used below
    if (apply)
        apply(*loaded);
    if (context)
        showNotice(context, loadedText, NoticeKind::Success);
}

void TemplateDialog::_onDelete(const QString &name)
{
    // A failed deletion leaves the row where it is.
    if (!_store.deleteTemplate(name)) {
        showNotice(this, _t(QStringLiteral("delete_failed_not_exist")), NoticeKind::Failure);
        return;
    }
    _templates.removeAll(name);
    // This discards the very row whose button was clicked. `name` belongs to that button's
    // connection and stays readable for the notice below, because the button is deleted only
    // later.
    _rebuildList();
    showNotice(this, _t(QStringLiteral("template_deleted")) + QStringLiteral(": ") + name,
               NoticeKind::Failure);
}

QWidget *TemplateDialog::_row(const QString &name)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("templateRow"));
    // All rows share one object name, so this property is what tells them apart.
    row->setProperty("template", name);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->addWidget(DialogParts::label(QStringLiteral("▦"), 13, Colors::accent));
    QLabel *label = DialogParts::elidedLabel(name, 13, 190);
    label->setObjectName(QStringLiteral("templateRowName"));
    line->addWidget(label, 1);
    QPushButton *load = DialogParts::outlinedButton(_t(QStringLiteral("load")));
    load->setObjectName(QStringLiteral("templateLoad"));
    QPushButton *remove = DialogParts::textButton(_t(QStringLiteral("delete")), Colors::falling());
    remove->setObjectName(QStringLiteral("templateDelete"));
    // Each handler holds its own copy of the name, so changes to _templates cannot alter what a
    // row loads or deletes.
    connect(load, &QPushButton::clicked, this, [this, name] { _onLoad(name); });
    connect(remove, &QPushButton::clicked, this, [this, name] { _onDelete(name); });
    line->addWidget(load);
    line->addWidget(remove);
    return row;
}

void TemplateDialog::_rebuildList()
{
    // Empties the layout from the front until takeAt() returns null. Taking an item does not
    // remove its widget from the list, so that is done separately; the stretch at the end has no
    // widget and only its item goes.
    while (QLayoutItem *item = _rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr); // out of the tree at once, so no lookup finds it
            widget->deleteLater();      // the click that asked for this may still run in it
        }
        // takeAt() hands the item over to the caller, so it has to be deleted here.
        delete item;
    }
    if (_loading) {
        _rows->addWidget(new BusyIndicator(24), 0, Qt::AlignCenter);
    } else if (_templates.isEmpty()) {
        QLabel *empty =
            DialogParts::label(_t(QStringLiteral("no_templates")), 13, DialogParts::greyText());
        empty->setObjectName(QStringLiteral("noTemplates"));
        empty->setAlignment(Qt::AlignCenter);
        _rows->addWidget(empty, 1);
    } else {
        // A divider goes before each row but the first: three names give three rows and two
        // dividers.
        for (int i = 0; i < _templates.size(); ++i) {
            if (i > 0)
                _rows->addWidget(DialogParts::divider());
            _rows->addWidget(_row(_templates[i]));
        }
    }
    // Takes up the space left in the scroll area, so that a few rows stay together at the top
    // instead of spreading over its height.
    _rows->addStretch(1);
}
