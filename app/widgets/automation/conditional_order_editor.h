// The editor of one conditional order: kind, symbol, side and lots, the trigger of the kind,
// execution, stop loss and take profit and a note. For an order the service holds, only what the
// service takes from an edit can be changed. It answers the edited copy; the caller stores it.
#pragma once

#include "ui/modal_dialog.h"
#include "widgets/automation/conditional_order_form.h"

#include <memory>
#include <optional>

class QLineEdit;
class ContentScroll;

class ConditionalOrderEditor : public ModalDialog {
    Q_OBJECT
public:
    using Answer = std::shared_ptr<std::optional<ConditionalOrder>>;

    ConditionalOrderEditor(QWidget *context, const QString &defaultSymbol,
                           const std::optional<ConditionalOrder> &existing, Answer answer);

    const CoEditorFields &fields() const { return _fields; }
    const ConditionalOrder &workingCopy() const { return _working; }
    bool locked() const { return _locked; }

    // The emphasised button: checks, then closes with the copy or shows the first failure.
    void save();
    QCoro::Task<> _pickOnceTime();
    QCoro::Task<> _pickDailyTime();

private:
    void _rebuild();
    QWidget *_kindRow();
    QWidget *_sideRow();
    QWidget *_triggerFields();
    QWidget *_timeFields();
    QWidget *_execRow();
    QLineEdit *_edit(const QString &name, QString *value, const QString &placeholder = {});

    ConditionalOrder _working;
    CoEditorFields _fields;
    bool _isNew;
    bool _locked; // the service holds the order
    Answer _answer;
    ContentScroll *_scroll = nullptr;
};

// Opens the editor over `context`'s window; none when it was cancelled or dismissed.
QCoro::Task<std::optional<ConditionalOrder>>
showConditionalOrderEditor(QWidget *context, QString defaultSymbol = QStringLiteral("XAUUSD"),
                           std::optional<ConditionalOrder> existing = std::nullopt);

// The pickers the editor opens; none when cancelled.
QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate current, QDate first,
                                           QDate last);
QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime current);
