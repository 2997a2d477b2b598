/*
 * Runs the dialog that saves, lists, loads and deletes named workspaces, reaching the chart only
 * through the exporter and loader passed in. _names holds the folder's listing as of the last
 * _refresh, and _rebuildList turns it into rows. _busy keeps a save or load from starting while
 * another is marked as running, and _setBusy brings the save button and the rows in line with it.
 * The actions are coroutines that can outlive a wait on the user or the chart, hence the QPointer
 * each of them holds.
 */
#include "widgets/chart_tools/chart_profiles_dialog.h"

#include "services/desktop/language_service.h"
#include "ui/colors.h"
#include "ui/confirm_dialog.h"
#include "ui/dialog_parts.h"
#include "ui/notice.h"
#include "widgets/chart_tools/chart_profiles.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace chart_profiles_dialog {
void showChartProfilesDialog(QWidget *context, std::function<Json()> exportWorkspace,
                             std::function<QCoro::Task<QString>(Json)> loadWorkspace)
{
    auto *dialog =
        new ChartProfilesDialog(context, std::move(exportWorkspace), std::move(loadWorkspace));
    dialog->present();
}
} // namespace chart_profiles_dialog

namespace {

// Added to the save button's own style sheet, so that the button looks inactive while it is
// disabled.
QString disabledLook()
{
    return QStringLiteral("QPushButton:disabled { background: %1; color: %2; }")
        .arg(DialogParts::border().name(), DialogParts::greyText().name());
}

} // namespace

ChartProfilesDialog::ChartProfilesDialog(QWidget *context, Exporter exporter, Loader loader,
                                         QString profilesDir)
    : ModalDialog(context, Outside::Closes), _exporter(std::move(exporter)),
      _loader(std::move(loader)),
      _dir(profilesDir.isEmpty() ? ChartProfiles::profilesDir() : std::move(profilesDir)),
      _context(context)
{
    setObjectName(QStringLiteral("chartProfilesDialog"));
    setFixedWidth(360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 12);
    column->setSpacing(10);
    column->addWidget(
        DialogParts::titleBar(QStringLiteral("▦"), _t(QStringLiteral("chart_profiles"))));

    auto *nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(14, 0, 14, 0);
    _nameField = new QLineEdit(this);
    _nameField->setObjectName(QStringLiteral("profileName"));
    _nameField->setPlaceholderText(_t(QStringLiteral("profiles_name_hint")));
    _saveButton = DialogParts::accentButton(_t(QStringLiteral("profiles_save")));
    _saveButton->setObjectName(QStringLiteral("profileSave"));
    _saveButton->setStyleSheet(_saveButton->styleSheet() + disabledLook());
    nameRow->addWidget(_nameField, 1);
    nameRow->addWidget(_saveButton);
    column->addLayout(nameRow);

    QLabel *caption = DialogParts::label(_t(QStringLiteral("profiles_list")), 12,
                                         DialogParts::greyText(), QFont::DemiBold);
    caption->setContentsMargins(14, 4, 14, 0);
    column->addWidget(caption);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("profileList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(260);
    scroll->setMinimumHeight(120);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selector names the area, its viewport and the content widget, since each of them would
    // otherwise paint its own background.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                                         " { background: transparent; }"));
    _list = new QWidget;
    _rows = new QVBoxLayout(_list);
    _rows->setContentsMargins(14, 0, 14, 0);
    _rows->setSpacing(2);
    scroll->setWidget(_list);
    column->addWidget(scroll);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(14, 0, 14, 0);
    actions->addStretch();
    QPushButton *close = DialogParts::textButton(_t(QStringLiteral("close")), Colors::accent);
    close->setObjectName(QStringLiteral("profileClose"));
    actions->addWidget(close);
    column->addLayout(actions);

    // Passing the present state back leaves _busy as it is and only re-evaluates the save button
    // for the new text; the rows are not rebuilt on each keystroke.
    connect(_nameField, &QLineEdit::textChanged, this, [this] { _setBusy(_busy); });
    // Return goes through the button because click() does nothing on a disabled one, so a blank
    // name cannot be sent this way.
    connect(_nameField, &QLineEdit::returnPressed, _saveButton, &QPushButton::click);
    connect(_saveButton, &QPushButton::clicked, this,
            [this] { _save(_nameField->text().trimmed()); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Needs _nameField and _saveButton to exist. The field is still empty, so the save button
    // starts out disabled.
    _setBusy(Busy::None);
    _rebuildList();
    _refresh();
}

QString ChartProfilesDialog::_t(const QString &key) const
{
    return LanguageService::tt(key);
}

QStringList ChartProfilesDialog::listNames(const QString &profilesDir)
{
    return ChartProfiles::listNames(profilesDir);
}

QString ChartProfilesDialog::_fileOf(const QString &name) const
{
    return ChartProfiles::fileOf(_dir, name);
}

void ChartProfilesDialog::_setBusy(Busy busy)
{
    // Must be worked out before _busy is overwritten. From None to Load the two sides differ and
    // the rows are rebuilt; from None to Save both are false and the rows stay.
    const bool loadChanged = (busy == Busy::Load) != (_busy == Busy::Load);
    _busy = busy;
    _saveButton->setEnabled(!_nameField->text().trimmed().isEmpty() && _busy == Busy::None);
    if (loadChanged)
        _rebuildList();
}

// Builds one row from the name and the present _busy. The state belongs to the whole dialog, so
// during a load every row shows the indicator in place of its load button, not just the one
// clicked.
QWidget *ChartProfilesDialog::_row(const QString &name)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("profileRow"));
    // Keeps the full name on the row, as the label may show it shortened.
    row->setProperty("profile", name);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    QLabel *label = DialogParts::elidedLabel(name, 13, 170);
    label->setObjectName(QStringLiteral("profileRowName"));
    line->addWidget(label, 1);
    if (_busy == Busy::Load) {
        line->addWidget(new BusyIndicator(18, row));
    } else {
        QPushButton *load = DialogParts::outlinedButton(_t(QStringLiteral("profiles_load")));
        load->setObjectName(QStringLiteral("profileLoad"));
        connect(load, &QPushButton::clicked, this, [this, name] { _load(name); });
        line->addWidget(load);
    }
    QPushButton *remove =
        DialogParts::textButton(_t(QStringLiteral("profiles_delete")), Colors::falling());
    remove->setObjectName(QStringLiteral("profileDelete"));
    connect(remove, &QPushButton::clicked, this, [this, name] { _delete(name); });
    line->addWidget(remove);
    return row;
}

void ChartProfilesDialog::_rebuildList()
{
    // takeAt returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = _rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Out of the tree at once, deleted later: the click that asked for this may still
            // run in it.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands the item over to the caller, and deleting it does not delete the widget it
        // held. The stretch has no widget and is freed by this line alone.
        delete item;
    }
    if (_names.isEmpty()) {
        QLabel *empty =
            DialogParts::label(_t(QStringLiteral("profiles_empty")), 13, DialogParts::greyText());
        empty->setObjectName(QStringLiteral("profilesEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        _rows->addWidget(empty);
    } else {
        for (const QString &name : _names)
            _rows->addWidget(_row(name));
    }
    // The loop above took the old stretch out too, so it is added again to keep the rows at the
    // top.
    _rows->addStretch(1);
}

void ChartProfilesDialog::_refresh()
{
    _names = listNames(_dir);
    _rebuildList();
}

// Asks before overwriting, then exports, writes, reports and lists anew. The name is taken by
// value because the coroutine still needs it after the question, when the caller's string may be
// gone.
QCoro::Task<> ChartProfilesDialog::_save(QString name)
{
    const QString path = _fileOf(name);
    if (path.isEmpty() || _busy != Busy::None)
        co_return;
    QPointer<ChartProfilesDialog> self(this);
    QPointer<QWidget> context = _context;
    // The file is looked up rather than _names, so one that appeared since the last listing, or
    // one that another name maps to, also brings up the question.
    if (QFile::exists(path)) {
        // A named request: a braced temporary inside co_await is freed twice by this compiler.
        const ConfirmRequest request{_t(QStringLiteral("profiles_overwrite")), name,
                                     _t(QStringLiteral("ok")), _t(QStringLiteral("cancel"))};
        const bool yes = co_await confirm(this, request);
        if (!self || !yes)
            co_return;
    }
    _setBusy(Busy::Save);
    // The exporter runs only after the question is answered, so the file holds the chart as it is
    // at that moment.
    const ChartProfiles::Failure failure =
        ChartProfiles::write(path, _exporter(), name, QDateTime::currentDateTime());
    // The exporter is the caller's code, so the dialog is checked again before its members are
    // used.
    if (!self)
        co_return;
    if (!failure.failed())
        showNotice(this, _t(QStringLiteral("profiles_saved")) + QStringLiteral(": ") + name,
                   NoticeKind::Plain, 2);
    else
        _tellFailure(true, failure);
    // After success and failure alike the dialog stays open with the name still in its field, so a
    // failed save can be tried again.
    _setBusy(Busy::None);
    _refresh();
}

// Reads the file, hands its object to the loader and closes the dialog on success. The name must
// be a copy: _setBusy rebuilds the list, and the row whose click supplied it is deleted while the
// loader is awaited.
QCoro::Task<> ChartProfilesDialog::_load(QString name)
{
    if (_busy != Busy::None)
        co_return;
    QPointer<ChartProfilesDialog> self(this);
    _setBusy(Busy::Load);
    const ChartProfiles::ReadResult read = ChartProfiles::read(_fileOf(name));
    ChartProfiles::Failure failure = read.failure;
    // An empty workspace means that read.failure already holds the reason, so the loader is
    // skipped and that reason is reported below.
    if (read.workspace) {
        // The loader checks the whole workspace before it applies any of it: a bad profile
        // leaves the chart as it was.
        const QString error = co_await _loader(*read.workspace);
        if (!self)
            co_return;
        if (!error.isEmpty())
            failure = {ChartProfiles::Failure::Kind::WrongValue, error};
    }
    // The state stays at Load on this path, since the dialog is closing and needs no load buttons
    // again.
    if (!failure.failed()) {
        accept();
        co_return;
    }
    _tellFailure(false, failure);
    // Leaving Load rebuilds the rows, which brings the load buttons back for another try.
    _setBusy(Busy::None);
}

void ChartProfilesDialog::_tellFailure(bool saving, const ChartProfiles::Failure &failure)
{
    qDebug().noquote() << (saving ? QStringLiteral("[ChartProfiles] save failed: ")
                                  : QStringLiteral("[ChartProfiles] load failed: ")) +
                              failure.detail;
    // The notice joins two translated parts, what failed and why. The failure must have a real
    // kind, because None has no text key.
    const QString what =
        saving ? QStringLiteral("profiles_save_failed") : QStringLiteral("profiles_load_failed");
    showNotice(this, _t(what) + QStringLiteral(": ") + _t(failure.textKey()), NoticeKind::Failure,
               3);
}

QCoro::Task<> ChartProfilesDialog::_delete(QString name)
{
    QPointer<ChartProfilesDialog> self(this);
    const ConfirmRequest request{_t(QStringLiteral("profiles_delete")) +
                                     QStringLiteral(" \"%1\"?").arg(name),
                                 {},
                                 _t(QStringLiteral("ok")),
                                 _t(QStringLiteral("cancel")),
                                 true};
    const bool yes = co_await confirm(this, request);
    if (!yes)
        co_return;
    // By name: rows listed before the question may have moved meanwhile.
    QFile::remove(_fileOf(name));
    // The rows come from the folder again, so a file that could not be removed stays in the list.
    if (self)
        _refresh();
}
