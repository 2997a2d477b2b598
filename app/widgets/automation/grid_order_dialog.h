// The new-grid dialog: symbol, mode, price band, step, layers, lots, the stop lines and whether to
// close positions when one fires; it proposes a band around the symbol's price, shows the
// engine's verdict and answers the unsaved session. It starts nothing itself.
#pragma once

#include "ui/modal_dialog.h"
#include "widgets/automation/grid_draft.h"

#include <QPointer>

#include <memory>
#include <optional>

class GridEngine;
class QLabel;
class ContentScroll;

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
    void _rebuild();
    QWidget *_symbolRow();
    QWidget *_modeRow();
    QWidget *_fields();
    QWidget *_previewLine();
    QWidget *_buttons();
    void _start();

    GridEngine &_engine;
    Answer _answer;
    GridDraftForm _form;
    std::optional<QString> _errorKey;
    ContentScroll *_scroll = nullptr;
};

// Opens the dialog over `context`'s window; none when it was cancelled or dismissed.
QCoro::Task<std::optional<GridSession>> showGridOrderDialog(QWidget *context, QString symbol,
                                                            GridEngine &engine);
