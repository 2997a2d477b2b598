/*
 * Edits one conditional order in a dialog and hands the result back to a waiting coroutine. Input
 * goes straight from the controls into _fields, a loose form of the order; a choice that changes
 * which controls are needed rebuilds the content from _fields, so nothing typed is lost. Only
 * save() applies _fields to _working and, when that succeeds, fills the shared answer and accepts.
 * Closing in another way leaves the answer empty. The date and time pickers are dialogs of their
 * own, and the editor checks that it still exists after each wait for one.
 */
#include "widgets/automation/conditional_order_editor.h"

#include "base/app_globals.h"
#include "services/desktop/language_service.h"
#include "ui/colors.h"
#include "ui/content_scroll.h"
#include "ui/dialog_parts.h"
#include "ui/notice.h"
#include "ui/wheel_guard.h"
#include "widgets/automation/automation_parts.h"
#include "widgets/automation/symbol_picker.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

using AutomationParts::smallText;

// A drop-down under this sheet gets no arrow of the style's own but a raised button that is
// drawn dark in the light look: it draws a flat one in the grey of the labels.
QString fieldStyle()
{
    // Worked out anew for each rebuild, so the new content takes the colours and arrow that hold
    // at that moment.
    return QStringLiteral("QLineEdit, QComboBox { background: %1; color: %2;"
                          " border: 1px solid %3; border-radius: 4px; padding: 3px 6px; }"
                          " QLineEdit:disabled, QComboBox:disabled { color: %4; }"
                          " QComboBox::drop-down { border: none; width: 18px; }"
                          " QComboBox::down-arrow { image: url(%5); width: 10px; height: 6px; }")
        .arg(DialogParts::fieldBackground().name(), DialogParts::mainText().name(),
             DialogParts::border().name(), DialogParts::greyText().name(),
             isDarkUi ? QStringLiteral(":/icons/drop_down_on_dark.svg")
                      : QStringLiteral(":/icons/drop_down_on_light.svg"));
}

// A drop-down of fixed choices: (value, localisation key); `value` follows the choice.
QComboBox *choices(const QString &name, const QList<QPair<QString, QString>> &options,
                   QString *value)
{
    // `value` has to outlive the box, as the handler writes through it. findData() gives -1 for a
    // value that is not among the options, and the first one is shown then. activated comes from
    // the user alone, so setting the index here writes nothing back.
    auto *box = new QComboBox;
    box->setObjectName(name);
    for (const auto &[data, key] : options)
        box->addItem(tt(key), data);
    box->setCurrentIndex(qMax(0, box->findData(*value)));
    QObject::connect(box, &QComboBox::activated, box,
                     [box, value](int index) { *value = box->itemData(index).toString(); });
    return box;
}

QWidget *labelled(const QString &text, QWidget *field)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(smallText(text, DialogParts::greyText()));
    column->addWidget(field);
    return box;
}

// Both halves get the same stretch factor. Without a right field an empty stretch takes its half,
// so the left one does not spread over the whole row.
QWidget *pair(QWidget *left, QWidget *right)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(left, 1);
    if (right)
        line->addWidget(right, 1);
    else
        line->addStretch(1);
    return row;
}

} // namespace

ConditionalOrderEditor::ConditionalOrderEditor(QWidget *context, const QString &defaultSymbol,
                                               const std::optional<ConditionalOrder> &existing,
                                               Answer answer)
    : ModalDialog(context, Outside::Closes), _isNew(!existing), _answer(std::move(answer))
{
    setObjectName(QStringLiteral("conditionalOrderEditor"));
    if (existing) {
        // A copy through the stored form: the engine's order changes only when the answer is
        // stored.
        _working = ConditionalOrder::fromJson(existing->toJson());
    } else {
        _working.id.clear();
        _working.kind = TriggerKind::priceCross;
        _working.symbol = defaultSymbol;
    }
    // A new order is never locked. For one the service holds, the trigger, symbol, side and
    // execution are shown but disabled, while lots, SL, TP and note stay open to change.
    _locked = !_isNew && coHeldByService(_working);
    // Read from _working once that is filled in; from here until save() the controls change
    // _fields alone.
    _fields = CoEditorFields::of(_working, QDateTime::currentDateTime());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(DialogParts::titleBar(
        QStringLiteral("⚡"),
        tt(_isNew ? QStringLiteral("co_new_title") : QStringLiteral("co_edit_title"))));
    _scroll = new ContentScroll(this);
    column->addWidget(_scroll, 1);
    setFixedWidth(420);
    _rebuild();
}

// The text is set before the connection is made, so the first fill does not write back. After that
// each change lands in `value`, which must stay valid as long as the edit can signal, as the
// members of _fields do. Nothing is checked here: text that is no number is kept as typed until
// save().
QLineEdit *ConditionalOrderEditor::_edit(const QString &name, QString *value,
                                         const QString &placeholder)
{
    auto *edit = new QLineEdit(*value);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    connect(edit, &QLineEdit::textChanged, this, [value](const QString &text) { *value = text; });
    return edit;
}

// Makes the whole form anew from _fields and swaps it in. Handlers that change what the form shows
// (kind, symbol, once or daily, execution, picked times) must write _fields first and then call
// this, or the form would show the old choice. Plain text edits do not come here, so the user
// keeps focus and cursor while typing.
void ConditionalOrderEditor::_rebuild()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("coEditorContent"));
    content->setStyleSheet(fieldStyle());
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    if (_locked) {
        QLabel *lock = smallText(QStringLiteral("☁ ") + tt(QStringLiteral("co_cloud_locked")),
                                 Colors::warning);
        lock->setObjectName(QStringLiteral("coLockedNote"));
        column->addWidget(lock);
    }
    column->addWidget(_kindRow());

    // The callback is handed to the picker, so it holds a guarded pointer and does nothing once
    // the dialog is gone.
    QPointer<ConditionalOrderEditor> self(this);
    // " eurusd " is shown as "EURUSD"; blank text gives the picker no symbol at all.
    const QString shown = _fields.symbol.trimmed().toUpper();
    auto *picker = new SymbolPicker(
        shown.isEmpty() ? std::nullopt : std::optional(shown),
        [self](const QString &symbol) {
            if (!self)
                return;
            self->_fields.symbol = symbol.toUpper();
            self->_rebuild();
        },
        [](const QString &key) { return tt(key); });
    picker->setObjectName(QStringLiteral("coSymbol"));
    picker->setEnabled(!_locked);
    column->addWidget(labelled(tt(QStringLiteral("symbol")), picker));
    column->addWidget(_sideRow());
    column->addWidget(_triggerFields());
    column->addWidget(_execRow());
    column->addWidget(
        pair(labelled(QStringLiteral("SL"), _edit(QStringLiteral("coSl"), &_fields.sl)),
             labelled(QStringLiteral("TP"), _edit(QStringLiteral("coTp"), &_fields.tp))));
    column->addWidget(
        labelled(tt(QStringLiteral("co_note")), _edit(QStringLiteral("coNote"), &_fields.note)));
    column->addWidget(smallText(tt(QStringLiteral("co_local_note")), Colors::warning));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *cancel = DialogParts::textButton(tt(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("coCancel"));
    QPushButton *save =
        DialogParts::accentButton(tt(_isNew ? QStringLiteral("co_add") : QStringLiteral("save")));
    save->setObjectName(QStringLiteral("coSave"));
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &ConditionalOrderEditor::save);
    // The old content goes later: the control whose signal rebuilt it may still be in its handler.
    if (QWidget *old = _scroll->takeWidget())
        old->deleteLater();
    _scroll->setWidget(content);
    // The guard covers the fields that exist at the call, so each new content needs it again.
    WheelGuard::protect(content);
    _scroll->updateGeometry(); // the dialog's layout asks for the new content's height
    // The constructor's own rebuild skips this, as the dialog is not shown yet.
    if (isVisible())           // a kind or an execution with more fields: measured once laid out
        QMetaObject::invokeMethod(this, &ModalDialog::fitHeight, Qt::QueuedConnection);
}

// The chips act as one exclusive choice without a button group: a click stores the kind and the
// rebuild draws all of them from it, which also undoes the toggle that a click on the chosen chip
// makes. Values of the other kinds stay in _fields, so going back to a kind finds its input again.
QWidget *ConditionalOrderEditor::_kindRow()
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    const QList<QPair<TriggerKind, QString>> kinds{
        {TriggerKind::priceCross, QStringLiteral("1")},
        {TriggerKind::indicatorCross, QStringLiteral("2")},
        {TriggerKind::timeAt, QStringLiteral("3")}};
    for (const auto &[kind, mark] : kinds) {
        QPushButton *chip = AutomationParts::choiceChip(
            mark + QStringLiteral("  ") + tt(coKindKey(kind)),
            QStringLiteral("coKind_") + triggerKindName(kind), kind == _fields.kind);
        chip->setEnabled(!_locked);
        const TriggerKind chosen = kind;
        connect(chip, &QPushButton::clicked, this, [this, chosen] {
            _fields.kind = chosen;
            _rebuild();
        });
        line->addWidget(chip);
    }
    line->addStretch();
    return row;
}

QWidget *ConditionalOrderEditor::_sideRow()
{
    QComboBox *side = choices(QStringLiteral("coSide"),
                              {{QStringLiteral("buy"), QStringLiteral("buy")},
                               {QStringLiteral("sell"), QStringLiteral("sell")}},
                              &_fields.side);
    side->setEnabled(!_locked);
    return pair(
        labelled(tt(QStringLiteral("co_side")), side),
        labelled(tt(QStringLiteral("co_lots")), _edit(QStringLiteral("coLots"), &_fields.lots)));
}

QWidget *ConditionalOrderEditor::_triggerFields()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    switch (_fields.kind) {
    case TriggerKind::priceCross: {
        QComboBox *direction = choices(QStringLiteral("coDirection"),
                                       {{QStringLiteral("above"), QStringLiteral("co_dir_above")},
                                        {QStringLiteral("below"), QStringLiteral("co_dir_below")}},
                                       &_fields.direction);
        direction->setEnabled(!_locked);
        column->addWidget(pair(labelled(tt(QStringLiteral("co_target_price")),
                                        _edit(QStringLiteral("coTarget"), &_fields.target)),
                               labelled(tt(QStringLiteral("co_when")), direction)));
        column->addWidget(smallText(tt(QStringLiteral("co_price_hint")), DialogParts::greyText()));
        break;
    }
    case TriggerKind::indicatorCross: {
        QLineEdit *fast = _edit(QStringLiteral("coFast"), &_fields.fast);
        QLineEdit *slow = _edit(QStringLiteral("coSlow"), &_fields.slow);
        QComboBox *cross = choices(QStringLiteral("coCross"),
                                   {{QStringLiteral("up"), QStringLiteral("co_cross_up")},
                                    {QStringLiteral("down"), QStringLiteral("co_cross_down")}},
                                   &_fields.crossDirection);
        // The casts give the braced list one element type; it could not be deduced from line edits
        // mixed with a drop-down.
        for (QWidget *field : {static_cast<QWidget *>(fast), static_cast<QWidget *>(slow),
                               static_cast<QWidget *>(cross)})
            field->setEnabled(!_locked);
        column->addWidget(pair(labelled(tt(QStringLiteral("co_fast_ma")), fast),
                               labelled(tt(QStringLiteral("co_slow_ma")), slow)));
        column->addWidget(pair(labelled(tt(QStringLiteral("co_cross")), cross), nullptr));
        column->addWidget(
            smallText(tt(QStringLiteral("co_indicator_hint")), DialogParts::greyText()));
        break;
    }
    case TriggerKind::timeAt:
        column->addWidget(_timeFields());
        break;
    }
    return box;
}

// Once and daily keep separate values: onceAt holds a date with its time, dailyHour and
// dailyMinute a time of day. Switching the mode changes neither, and the button shows and edits
// the one in use.
QWidget *ConditionalOrderEditor::_timeFields()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *modes = new QHBoxLayout;
    for (const bool daily : {false, true}) {
        QPushButton *chip = AutomationParts::choiceChip(
            tt(daily ? QStringLiteral("co_time_daily") : QStringLiteral("co_time_once")),
            daily ? QStringLiteral("coTimeDaily") : QStringLiteral("coTimeOnce"),
            daily == _fields.daily);
        chip->setEnabled(!_locked);
        connect(chip, &QPushButton::clicked, this, [this, daily] {
            _fields.daily = daily;
            _rebuild();
        });
        modes->addWidget(chip);
    }
    modes->addStretch();
    column->addLayout(modes);
    // Two digits each, filled with zeros: hour 9 and minute 5 read "09:05".
    QPushButton *when = DialogParts::outlinedButton(
        _fields.daily ? QStringLiteral("%1:%2")
                            .arg(_fields.dailyHour, 2, 10, QLatin1Char('0'))
                            .arg(_fields.dailyMinute, 2, 10, QLatin1Char('0'))
                      : _fields.onceAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    when->setObjectName(QStringLiteral("coWhen"));
    when->setEnabled(!_locked);
    // The pickers are coroutines that go on after this handler returns. Their tasks are not kept,
    // as each one applies its own result.
    connect(when, &QPushButton::clicked, this, [this] {
        if (_fields.daily)
            _pickDailyTime();
        else
            _pickOnceTime();
    });
    auto *line = new QHBoxLayout;
    line->addWidget(when);
    line->addStretch();
    column->addLayout(line);
    column->addWidget(smallText(tt(QStringLiteral("co_time_hint")), DialogParts::greyText()));
    return box;
}

QWidget *ConditionalOrderEditor::_execRow()
{
    // Not made with choices(), because a new execution also has to rebuild: the limit price field
    // exists for "limit" only.
    auto *exec = new QComboBox;
    exec->setObjectName(QStringLiteral("coExec"));
    exec->addItem(tt(QStringLiteral("co_exec_market")), QStringLiteral("market"));
    exec->addItem(tt(QStringLiteral("co_exec_limit")), QStringLiteral("limit"));
    exec->setCurrentIndex(_fields.orderType == QLatin1String("limit") ? 1 : 0);
    exec->setEnabled(!_locked);
    connect(exec, &QComboBox::activated, this, [this, exec](int index) {
        _fields.orderType = exec->itemData(index).toString();
        _rebuild();
    });
    // Stays null for a market order, and pair() then leaves that half empty. A price typed earlier
    // is still in _fields.
    QWidget *limit = nullptr;
    if (_fields.orderType == QLatin1String("limit")) {
        QLineEdit *price = _edit(QStringLiteral("coLimitPrice"), &_fields.limitPrice);
        price->setEnabled(!_locked);
        limit = labelled(tt(QStringLiteral("co_limit_price")), price);
    }
    return pair(labelled(tt(QStringLiteral("co_exec")), exec), limit);
}

// A failure comes back as a localisation key: it is shown as a notice and the dialog stays open
// with the input as typed. On success the answer is written before accept(), because the waiting
// coroutine reads it once the dialog has ended.
void ConditionalOrderEditor::save()
{
    if (const std::optional<QString> failure =
            coApplyFields(_working, _fields, _isNew, QDateTime::currentDateTime())) {
        showNotice(this, tt(*failure), NoticeKind::Failure);
        return;
    }
    *_answer = _working;
    accept();
}

// Asks for the date, then the time, and writes both in one go. Cancelling the date changes
// nothing; cancelling the time still takes the new date with the old time: from the 10th at 14:30,
// picking the 12th and then cancelling gives the 12th at 14:30. `self` is checked after each wait,
// since the dialog can be destroyed while the coroutine is suspended.
QCoro::Task<> ConditionalOrderEditor::_pickOnceTime()
{
    QPointer<ConditionalOrderEditor> self(this);
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime current = _fields.onceAt;
    // The range runs from yesterday to 365 days ahead; an older stored date opens on yesterday.
    const std::optional<QDate> date =
        co_await pickDate(this, current.date(), now.date().addDays(-1), now.date().addDays(365));
    if (!self || !date)
        co_return;
    const std::optional<QTime> time = co_await pickTime(this, current.time());
    if (!self)
        co_return;
    // Seconds are dropped whichever time is used: 14:30:45 becomes 14:30:00, which is what the
    // button shows.
    const QTime kept(current.time().hour(), current.time().minute());
    _fields.onceAt = QDateTime(*date, time ? QTime(time->hour(), time->minute()) : kept);
    _rebuild();
}

// Only an hour and a minute are stored. If the picker is cancelled or the editor is gone, both
// stay as they were.
QCoro::Task<> ConditionalOrderEditor::_pickDailyTime()
{
    QPointer<ConditionalOrderEditor> self(this);
    const std::optional<QTime> time =
        co_await pickTime(this, QTime(_fields.dailyHour, _fields.dailyMinute));
    if (!self || !time)
        co_return;
    _fields.dailyHour = time->hour();
    _fields.dailyMinute = time->minute();
    _rebuild();
}

QCoro::Task<std::optional<ConditionalOrder>>
showConditionalOrderEditor(QWidget *context, QString defaultSymbol,
                           std::optional<ConditionalOrder> existing)
{
    // Shared with the dialog, so it can be read after the wait whether or not the dialog still
    // exists. It stays empty unless save() succeeded, and the caller then gets nullopt.
    auto answer = std::make_shared<std::optional<ConditionalOrder>>();
    auto *dialog = new ConditionalOrderEditor(context, defaultSymbol, existing, answer);
    dialog->present();
    co_await awaitDialog(dialog);
    const std::optional<ConditionalOrder> result =
        *answer; // the task library moves what it returns
    co_return result;
}

// ---- Pickers ----

namespace {

// A small dialog with `body` and the buttons "cancel" and "ok"; true when confirmed.
ModalDialog *pickerDialog(QWidget *context, const QString &name, QWidget *body)
{
    // Returned without being shown: the callers connect to accepted first, then call present() and
    // learn the outcome from awaitDialog().
    auto *dialog = new ModalDialog(context, ModalDialog::Outside::Closes);
    dialog->setObjectName(name);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(12, 12, 12, 12);
    body->setParent(dialog);
    column->addWidget(body);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *cancel = DialogParts::textButton(tt(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("pickerCancel"));
    QPushButton *ok = DialogParts::accentButton(tt(QStringLiteral("ok")));
    ok->setObjectName(QStringLiteral("pickerOk"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

} // namespace

// `first` must not be later than `last`, as std::clamp needs an ordered range. With a range from
// the 9th to the 20th, a current date of the 5th opens on the 9th. Gives nullopt when cancelled.
QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate current, QDate first, QDate last)
{
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("pickerCalendar"));
    calendar->setDateRange(first, last);
    // A one-time value outside the range (passed long ago) starts on the range's nearest end.
    calendar->setSelectedDate(std::clamp(current, first, last));
    ModalDialog *dialog = pickerDialog(context, QStringLiteral("datePicker"), calendar);
    // The accepted handler copies the selection into shared storage while the calendar still
    // exists, so nothing after the wait touches the dialog or its children.
    auto chosen = std::make_shared<QDate>();
    QObject::connect(dialog, &QDialog::accepted, calendar,
                     [calendar, chosen] { *chosen = calendar->selectedDate(); });
    dialog->present();
    const int result = co_await awaitDialog(dialog);
    if (result != QDialog::Accepted || !chosen->isValid())
        co_return std::nullopt;
    const QDate date = *chosen;
    co_return date;
}

// Works as pickDate() does, with a time field. The field shows no seconds, and both callers in the
// editor use only the hour and minute of the answer.
QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime current)
{
    auto *edit = new QTimeEdit(current);
    edit->setObjectName(QStringLiteral("pickerTime"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    ModalDialog *dialog = pickerDialog(context, QStringLiteral("timePicker"), edit);
    // The field is found because pickerDialog() has made it a child of the dialog; the wheel then
    // changes the time only while the field has focus.
    WheelGuard::protect(dialog);
    auto chosen = std::make_shared<QTime>();
    QObject::connect(dialog, &QDialog::accepted, edit, [edit, chosen] { *chosen = edit->time(); });
    dialog->present();
    const int result = co_await awaitDialog(dialog);
    // A default QTime is invalid but midnight is not, so 00:00 counts as a proper answer.
    if (result != QDialog::Accepted || !chosen->isValid())
        co_return std::nullopt;
    const QTime time = *chosen;
    co_return time;
}
