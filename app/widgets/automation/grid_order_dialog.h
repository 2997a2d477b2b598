// The new-grid dialog: symbol, mode, price band, step, layers, lots, the stop lines and whether to
// close positions when one fires; it proposes a band around the symbol's price, shows the
// engine's verdict and answers the unsaved session. It starts nothing itself.
#pragma once

#include "ui/modal_dialog.h"
#include "widgets/automation/grid_draft.h"

#include <QPointer>

#include <map>
#include <memory>
#include <optional>

class ContentScroll;
class GridEngine;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class GridOrderDialog : public ModalDialog {
    Q_OBJECT
public:
    using Answer = std::shared_ptr<std::optional<GridSession>>;

    // `answer` receives the session when "grid_start" passes.
    GridOrderDialog(QWidget *context, const QString &symbol, GridEngine &engine, Answer answer);

    const GridDraftForm &form() const { return _form; }
    std::optional<QString> errorKey() const { return _errorKey; }
    double priceOf(const QString &symbol) const;
    GridSession buildDraft() const;
    void onSymbolChanged(const QString &symbol);

private:
    // One number field: its label, text field and grey hint.
    struct FieldRow {
        QLabel *label = nullptr;
        QLineEdit *edit = nullptr;
        QLabel *hint = nullptr;
    };

    // Built once; every change shows itself in the widgets that are there, so the fields keep
    // their caret, selection and focus and the content its scroll.
    QWidget *_content();
    QWidget *_symbolRow();
    QWidget *_modeRow();
    QWidget *_fields();
    QWidget *_buttons();
    FieldRow _addField(const char *key, QString *value, int row);
    void _setMode(GridMode mode);
    // The sell stop row while the mode is not "buy"; it keeps its value while it is away.
    void _showSellStop();
    void _showHints();
    void _showPreview();
    void _showError();
    void _refit();
    void _start();

    GridEngine &_engine;
    Answer _answer;
    GridDraftForm _form;
    std::optional<QString> _errorKey;
    ContentScroll *_scroll = nullptr;
    QGridLayout *_fieldGrid = nullptr;
    std::map<QString, FieldRow> _fieldRows; // by key
    std::map<GridMode, QPushButton *> _modeChips;
    QLabel *_preview = nullptr;
    QLabel *_error = nullptr;
    QVBoxLayout *_column = nullptr;
};

// Opens the dialog over `context`'s window; none when it was cancelled or dismissed.
QCoro::Task<std::optional<GridSession>> showGridOrderDialog(QWidget *context, QString symbol,
                                                            GridEngine &engine);
