/*
 * Shows the modal form for a new grid and returns the finished session to a waiting coroutine.
 * _form holds the values: the edits, mode chips, check box and symbol picker change it, and the
 * preview, hints and final session are computed from it. One table of field rules drives the
 * building, refilling and hinting of the number fields. Start runs the draft through the engine's
 * validateAgainstMarket; a failure appears as an error line, while a pass is stored in the shared
 * answer before the dialog closes. Closing in another way leaves that answer empty.
 */
#include "widgets/automation/grid_order_dialog.h"

#include "services/automation/grid_engine.h"
#include "services/desktop/language_service.h"
#include "ui/colors.h"
#include "ui/content_scroll.h"
#include "ui/dialog_parts.h"
#include "ui/wheel_guard.h"
#include "widgets/automation/automation_parts.h"
#include "widgets/automation/grid_labels.h"
#include "widgets/automation/symbol_picker.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using AutomationParts::asWritten;
using AutomationParts::smallText;

// A field's grey hint: the proposal around the reference, or the fixed example without one.
QString hintOf(double reference, double factor, const char *fallback)
{
    // With reference 2000 and factor 0.95 the hint is 1900.00; with reference 0 it is the fallback
    // as written.
    return reference > 0 ? GridDraft::_fmt(reference * factor, reference)
                         : QString::fromLatin1(fallback);
}

// One number field. value is a pointer to a member, so the shared table can be applied to each
// dialog's own _form. key serves as text key, object name and key in _fieldRows at once.
struct FieldRule {
    const char *key;
    QString GridDraftForm::*value;
    double factor; // of the reference, for the hint; 0: a fixed hint
    const char *hint;
};

// The number fields in their order; the sell stop last, shown only while the mode is not "buy".
const std::vector<FieldRule> &fieldRules()
{
    // The factors repeat those in GridDraftForm::_propose; change both together, or the hints no
    // longer match the proposed values. A factor above 0 also marks the fields that
    // onSymbolChanged refills.
    static const std::vector<FieldRule> rules{
        {"grid_lower", &GridDraftForm::lower, 0.97, "1950"},
        {"grid_upper", &GridDraftForm::upper, 1.03, "2050"},
        {"grid_step_pct", &GridDraftForm::step, 0, "0.5"},
        {"grid_layers", &GridDraftForm::layers, 0, "2~50"},
        {"grid_lots_per", &GridDraftForm::lots, 0, "0.01"},
        {"grid_stop_buy", &GridDraftForm::stopBuy, 0.95, "1900"},
        {"grid_stop_sell", &GridDraftForm::stopSell, 1.05, "2100"},
    };
    return rules;
}

// Must equal the key of the last rule: _fields leaves that rule out by this text, and
// _showSellStop adds and finds the row by it.
const char *const sellStopKey = "grid_stop_sell";

// The text colour of a label made by smallText.
void recolour(QLabel *label, const QColor &colour)
{
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
}

} // namespace

// The order matters: _form is filled first, as the widgets take their starting values from it, and
// _scroll exists before _content runs, because adding the sell stop row there calls _refit, which
// uses _scroll.
GridOrderDialog::GridOrderDialog(QWidget *context, const QString &symbol, GridEngine &engine,
                                 Answer answer)
    : ModalDialog(context, Outside::Closes), _engine(engine), _answer(std::move(answer))
{
    setObjectName(QStringLiteral("gridOrderDialog"));
    _form = GridDraftForm::initial(symbol, [this](const QString &s) { return priceOf(s); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(DialogParts::titleBar(QStringLiteral("▦"), tt("grid_new_title")));
    _scroll = new ContentScroll(this);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    column->addWidget(_scroll, 1);
    setFixedWidth(440);
    QWidget *content = _content();
    _scroll->setWidget(content);
    WheelGuard::protect(content);
}

double GridOrderDialog::priceOf(const QString &symbol) const
{
    return GridDraft::priceOf(_engine, symbol);
}

GridSession GridOrderDialog::buildDraft() const
{
    // The week's end is asked for on each call, so a dialog left open does not carry an old one
    // into the session.
    return _form.buildDraft(GridEngine::weekEndEpoch());
}

// The form decides whether the symbol counts as new; if _form.symbol is unchanged afterwards,
// nothing is redrawn. Only edits that exist are refilled: in buy mode the sell stop has none, so
// its new value waits in _form until the row is added.
void GridOrderDialog::onSymbolChanged(const QString &symbol)
{
    const QString before = _form.symbol;
    _form.onSymbolChanged(symbol, [this](const QString &s) { return priceOf(s); });
    if (_form.symbol == before)
        return;
    // The band and both stop lines were proposed anew; the other fields keep what was typed.
    for (const FieldRule &field : fieldRules())
        if (field.factor > 0)
            if (const auto row = _fieldRows.find(QString::fromLatin1(field.key));
                row != _fieldRows.end() && row->second.edit->text() != _form.*field.value)
                row->second.edit->setText(_form.*field.value);
    _showHints();
    _showPreview();
}

QWidget *GridOrderDialog::_content()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("gridDialogContent"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("#gridDialogContent { background: transparent; }"));
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(16, 12, 16, 12);
    _column->setSpacing(10);
    _column->addWidget(_symbolRow());
    _column->addWidget(_modeRow());
    _column->addWidget(_fields());

    auto *close = new QCheckBox(tt(QStringLiteral("grid_close_on_stop")), content);
    close->setObjectName(QStringLiteral("grid_close_on_stop"));
    // Set before the connection below: checking the box emits toggled, and the handler would use
    // _preview before that label is made.
    close->setChecked(_form.closeOnStop);
    close->setStyleSheet(QStringLiteral("color: %1;").arg(DialogParts::mainText().name()));
    connect(close, &QCheckBox::toggled, this, [this](bool on) {
        _form.closeOnStop = on;
        _showPreview();
    });
    _column->addWidget(close);

    QLabel *validity =
        smallText(QStringLiteral("◷ ") + tt(QStringLiteral("grid_validity")) +
                      QStringLiteral(": ") + tt(QStringLiteral("grid_valid_week")) +
                      QStringLiteral(" · ") + tt(QStringLiteral("grid_valid_until")) +
                      QLatin1Char(' ') + gridValidLabel(GridEngine::weekEndEpoch()) +
                      QStringLiteral(" — ") + tt(QStringLiteral("grid_valid_note")),
                  Colors::warning);
    validity->setObjectName(QStringLiteral("gridValidity"));
    _column->addWidget(validity);
    QLabel *host = smallText(QStringLiteral("☁ ") + tt(QStringLiteral("grid_host_hint")),
                             DialogParts::greyText());
    _column->addWidget(host);
    _preview = smallText(QString());
    _preview->setObjectName(QStringLiteral("gridPreview"));
    _column->addWidget(_preview);
    _showPreview();
    _column->addWidget(_buttons());
    _column->addStretch();
    return content;
}

QWidget *GridOrderDialog::_symbolRow()
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    QLabel *label = smallText(tt(QStringLiteral("symbol")));
    label->setFixedWidth(110);
    line->addWidget(label);
    // The guarded pointer turns null when the dialog is destroyed, so a late call from the picker
    // does nothing.
    QPointer<GridOrderDialog> self(this);
    auto *picker = new SymbolPicker(
        _form.symbol,
        [self](const QString &symbol) {
            if (self)
                self->onSymbolChanged(symbol);
        },
        [](const QString &key) { return tt(key); }, row);
    picker->setObjectName(QStringLiteral("gridSymbol"));
    line->addWidget(picker, 1);
    return row;
}

QWidget *GridOrderDialog::_modeRow()
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    QLabel *label = smallText(tt(QStringLiteral("grid_mode")));
    label->setFixedWidth(110);
    line->addWidget(label);
    for (GridMode mode : {GridMode::buy, GridMode::sell, GridMode::both}) {
        QPushButton *chip = AutomationParts::choiceChip(
            gridModeLabel(mode), QStringLiteral("gridMode_") + GridNames::of(mode),
            mode == _form.mode);
        connect(chip, &QPushButton::clicked, this, [this, mode] { _setMode(mode); });
        line->addWidget(chip);
        _modeChips[mode] = chip;
    }
    line->addStretch();
    return row;
}

void GridOrderDialog::_setMode(GridMode mode)
{
    // Stored first, because both _showSellStop and _showPreview read the mode from _form.
    _form.mode = mode;
    for (const auto &[chipMode, chip] : _modeChips)
        AutomationParts::styleChip(chip, chipMode == mode);
    _showSellStop();
    _showPreview();
}

QWidget *GridOrderDialog::_fields()
{
    auto *box = new QWidget;
    _fieldGrid = new QGridLayout(box);
    _fieldGrid->setContentsMargins(0, 0, 0, 0);
    _fieldGrid->setHorizontalSpacing(8);
    _fieldGrid->setVerticalSpacing(6);
    int row = 0;
    // The sell stop is the last rule, so leaving it out gives the other six rows 0 to 5 without a
    // gap, and _showSellStop can put it in row 6.
    for (const FieldRule &field : fieldRules())
        if (QLatin1String(field.key) != QLatin1String(sellStopKey))
            _addField(field.key, &(_form.*field.value), row++);
    _showSellStop();
    return box;
}

// value must point into _form: the edit starts with that text and the textChanged handler writes
// through the pointer, so the string has to outlive the edit. A row that was removed and added
// again therefore shows the text it had before.
GridOrderDialog::FieldRow GridOrderDialog::_addField(const char *key, QString *value, int row)
{
    const QString name = QString::fromLatin1(key);
    QWidget *box = _fieldGrid->parentWidget();
    FieldRow field;
    field.label = smallText(tt(name));
    field.label->setFixedWidth(110);
    field.edit = new QLineEdit(*value, box);
    field.edit->setObjectName(name);
    field.edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2;"
                                             " border: 1px solid %3; border-radius: 4px;"
                                             " padding: 3px 6px; }")
                                  .arg(DialogParts::fieldBackground().name(),
                                       DialogParts::mainText().name(),
                                       DialogParts::border().name()));
    // Typing does not change the preview: it is recomputed on the dialog's other changes.
    connect(field.edit, &QLineEdit::textChanged, this,
            [value](const QString &text) { *value = text; });
    field.hint = smallText(QString(), DialogParts::greyText());
    field.hint->setFixedWidth(80);
    _fieldGrid->addWidget(field.label, row, 0);
    _fieldGrid->addWidget(field.edit, row, 1);
    _fieldGrid->addWidget(field.hint, row, 2);
    // Entered in the map before _showHints runs, which fills only the rows it finds there; the new
    // hint label is still empty at this point.
    _fieldRows[name] = field;
    _showHints();
    return field;
}

void GridOrderDialog::_showSellStop()
{
    const QString key = QString::fromLatin1(sellStopKey);
    const bool wanted = _form.mode != GridMode::buy;
    const auto shown = _fieldRows.find(key);
    // Nothing to do when the row is already as wanted, as in a change between sell and both;
    // without this test the row would be added twice.
    if (wanted == (shown != _fieldRows.end()))
        return;
    if (wanted) {
        const FieldRow row = _addField(sellStopKey, &_form.stopSell, int(fieldRules().size()) - 1);
        // Shown with the rest of the dialog, or at once when the dialog is up.
        if (isVisible())
            for (QWidget *part :
                 {static_cast<QWidget *>(row.label), static_cast<QWidget *>(row.edit),
                  static_cast<QWidget *>(row.hint)})
                part->show();
    } else {
        // Later: the click that chose the mode may still be running.
        for (QWidget *part : {static_cast<QWidget *>(shown->second.label),
                              static_cast<QWidget *>(shown->second.edit),
                              static_cast<QWidget *>(shown->second.hint)}) {
            _fieldGrid->removeWidget(part);
            part->hide();
            part->setParent(nullptr);
            part->deleteLater();
        }
        // Taken out of the map at once, so that _showHints and onSymbolChanged cannot reach the
        // widgets after their deletion. The text itself stays in _form.stopSell.
        _fieldRows.erase(shown);
    }
    _refit();
}

void GridOrderDialog::_showHints()
{
    const double ref = _form.reference;
    // Rows not yet built or currently removed are skipped, since this also runs from _addField
    // while the fields are still being made.
    for (const FieldRule &field : fieldRules())
        if (const auto row = _fieldRows.find(QString::fromLatin1(field.key));
            row != _fieldRows.end())
            row->second.hint->setText(asWritten(this, field.factor > 0
                                                          ? hintOf(ref, field.factor, field.hint)
                                                          : QString::fromLatin1(field.hint)));
}

void GridOrderDialog::_showPreview()
{
    const GridSession draft = buildDraft();
    // None means the draft passed; otherwise this is a text key, whose text is shown in place of
    // the figures.
    const std::optional<QString> failure = _engine.validateAgainstMarket(draft);
    if (failure) {
        _preview->setText(tt(*failure));
    } else {
        // Each part in its own direction, so that a figure stays beside its word.
        QStringList parts = gridPreviewParts(draft);
        for (QString &part : parts)
            part = asWritten(this, part);
        _preview->setText(parts.join(QStringLiteral(" · ")));
    }
    recolour(_preview, failure ? Colors::warning : Colors::rising());
}

void GridOrderDialog::_showError()
{
    if (!_errorKey)
        return;
    // The label is made on the first failure and reused, so a second failed start only changes its
    // text.
    if (!_error) {
        _error = smallText(QString(), Colors::falling());
        _error->setObjectName(QStringLiteral("gridError"));
        // Below the preview line.
        _column->insertWidget(_column->indexOf(_preview) + 1, _error);
    }
    _error->setText(tt(*_errorKey));
    _refit();
}

void GridOrderDialog::_refit()
{
    // The dialog's layout asks for the content's new height, measured once the rows that came
    // or went have been laid out.
    _scroll->updateGeometry();
    // Before the dialog is shown no measuring is done. Once it is up, the measuring is queued to
    // run after the current handler, and with this as context it is dropped if the dialog is
    // destroyed first.
    if (isVisible())
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Delivers the waiting layout requests of all widgets now, so that fitHeight does
                // not measure a layout that is still out of date.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                _scroll->updateGeometry();
                fitHeight();
            },
            Qt::QueuedConnection);
}

QWidget *GridOrderDialog::_buttons()
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 0);
    line->addStretch();
    QPushButton *cancel = DialogParts::textButton(tt(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("gridCancel"));
    QPushButton *start = DialogParts::accentButton(tt(QStringLiteral("grid_start")));
    start->setObjectName(QStringLiteral("gridStart"));
    line->addWidget(cancel);
    line->addWidget(start);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(start, &QPushButton::clicked, this, &GridOrderDialog::_start);
    return row;
}

// The draft is checked again here, since typing does not refresh the preview and the market may
// have moved. _errorKey is set before _showError, which returns at once without it.
void GridOrderDialog::_start()
{
    const GridSession draft = buildDraft();
    if (const std::optional<QString> failure = _engine.validateAgainstMarket(draft)) {
        _errorKey = failure;
        _showPreview();
        _showError();
        return;
    }
    *_answer = draft;
    // The answer is filled before this call, because closing the dialog lets the waiting coroutine
    // read it.
    accept();
}

// symbol is taken by value, so the coroutine owns its copy across the wait; engine is a reference
// and must outlive the dialog.
QCoro::Task<std::optional<GridSession>> showGridOrderDialog(QWidget *context, QString symbol,
                                                            GridEngine &engine)
{
    // Owned jointly by the dialog and this coroutine, so the result can be read after the wait
    // whether or not the dialog still exists.
    auto answer = std::make_shared<std::optional<GridSession>>();
    auto *dialog = new GridOrderDialog(context, symbol, engine, answer);
    dialog->present();
    co_await awaitDialog(dialog);
    const std::optional<GridSession> result = *answer; // the task library moves what it returns
    co_return result;
}
