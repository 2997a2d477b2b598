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

using AutomationParts::smallText;

// A field's grey hint: the proposal around the reference, or the fixed example without one.
QString hintOf(double reference, double factor, const char *fallback)
{
    return reference > 0 ? GridDraft::_fmt(reference * factor, reference)
                         : QString::fromLatin1(fallback);
}

} // namespace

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
    _rebuild();
}

double GridOrderDialog::priceOf(const QString &symbol) const
{
    return GridDraft::priceOf(_engine, symbol);
}

GridSession GridOrderDialog::buildDraft() const
{
    return _form.buildDraft(GridEngine::weekEndEpoch());
}

void GridOrderDialog::onSymbolChanged(const QString &symbol)
{
    const QString before = _form.symbol;
    _form.onSymbolChanged(symbol, [this](const QString &s) { return priceOf(s); });
    if (_form.symbol != before)
        _rebuild();
}

void GridOrderDialog::_rebuild()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("gridDialogContent"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("#gridDialogContent { background: transparent; }"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    column->addWidget(_symbolRow());
    column->addWidget(_modeRow());
    column->addWidget(_fields());

    auto *close = new QCheckBox(tt(QStringLiteral("grid_close_on_stop")), content);
    close->setObjectName(QStringLiteral("grid_close_on_stop"));
    close->setChecked(_form.closeOnStop);
    close->setStyleSheet(QStringLiteral("color: %1;").arg(DialogParts::mainText().name()));
    connect(close, &QCheckBox::toggled, this, [this](bool on) {
        _form.closeOnStop = on;
        _rebuild();
    });
    column->addWidget(close);

    QLabel *validity =
        smallText(QStringLiteral("◷ ") + tt(QStringLiteral("grid_validity")) +
                      QStringLiteral(": ") + tt(QStringLiteral("grid_valid_week")) +
                      QStringLiteral(" · ") + tt(QStringLiteral("grid_valid_until")) +
                      QLatin1Char(' ') + gridValidLabel(GridEngine::weekEndEpoch()) +
                      QStringLiteral(" — ") + tt(QStringLiteral("grid_valid_note")),
                  Colors::warning);
    validity->setObjectName(QStringLiteral("gridValidity"));
    column->addWidget(validity);
    QLabel *host = smallText(QStringLiteral("☁ ") + tt(QStringLiteral("grid_host_hint")),
                             DialogParts::greyText());
    column->addWidget(host);
    column->addWidget(_previewLine());
    if (_errorKey) {
        QLabel *error = smallText(tt(*_errorKey), Colors::falling());
        error->setObjectName(QStringLiteral("gridError"));
        column->addWidget(error);
    }
    column->addWidget(_buttons());
    column->addStretch();
    // The old content goes later: the control whose signal rebuilt it may still be in its handler.
    if (QWidget *old = _scroll->takeWidget())
        old->deleteLater();
    _scroll->setWidget(content);
    WheelGuard::protect(content);
    _scroll->updateGeometry(); // the dialog's layout asks for the new content's height
    if (isVisible()) // an error line, or the sell stop of another mode: measured once laid out
        QMetaObject::invokeMethod(this, &ModalDialog::fitHeight, Qt::QueuedConnection);
}

QWidget *GridOrderDialog::_symbolRow()
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    QLabel *label = smallText(tt(QStringLiteral("symbol")));
    label->setFixedWidth(110);
    line->addWidget(label);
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
        connect(chip, &QPushButton::clicked, this, [this, mode] {
            _form.mode = mode;
            _rebuild();
        });
        line->addWidget(chip);
    }
    line->addStretch();
    return row;
}

QWidget *GridOrderDialog::_fields()
{
    struct Field {
        const char *key;
        QString *value;
        QString hint;
    };
    const double ref = _form.reference;
    std::vector<Field> fields{
        {"grid_lower", &_form.lower, hintOf(ref, 0.97, "1950")},
        {"grid_upper", &_form.upper, hintOf(ref, 1.03, "2050")},
        {"grid_step_pct", &_form.step, QStringLiteral("0.5")},
        {"grid_layers", &_form.layers, QStringLiteral("2~50")},
        {"grid_lots_per", &_form.lots, QStringLiteral("0.01")},
        {"grid_stop_buy", &_form.stopBuy, hintOf(ref, 0.95, "1900")},
    };
    // The sell stop keeps its value while hidden: a buy session carries it too.
    if (_form.mode != GridMode::buy)
        fields.push_back({"grid_stop_sell", &_form.stopSell, hintOf(ref, 1.05, "2100")});
    auto *box = new QWidget;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    int row = 0;
    for (const Field &field : fields) {
        const QString key = QString::fromLatin1(field.key);
        QLabel *label = smallText(tt(key));
        label->setFixedWidth(110);
        auto *edit = new QLineEdit(*field.value, box);
        edit->setObjectName(key);
        edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2;"
                                           " border: 1px solid %3; border-radius: 4px;"
                                           " padding: 3px 6px; }")
                                .arg(DialogParts::fieldBackground().name(),
                                     DialogParts::mainText().name(), DialogParts::border().name()));
        QString *target = field.value;
        connect(edit, &QLineEdit::textChanged, this,
                [target](const QString &text) { *target = text; });
        QLabel *hint = smallText(field.hint, DialogParts::greyText());
        hint->setFixedWidth(80);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(hint, row, 2);
        ++row;
    }
    return box;
}

QWidget *GridOrderDialog::_previewLine()
{
    const GridSession draft = buildDraft();
    const std::optional<QString> failure = _engine.validateAgainstMarket(draft);
    QLabel *preview = failure ? smallText(tt(*failure), Colors::warning)
                              : smallText(gridPreviewText(draft), Colors::rising());
    preview->setObjectName(QStringLiteral("gridPreview"));
    return preview;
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

void GridOrderDialog::_start()
{
    const GridSession draft = buildDraft();
    if (const std::optional<QString> failure = _engine.validateAgainstMarket(draft)) {
        _errorKey = failure;
        _rebuild();
        return;
    }
    *_answer = draft;
    accept();
}

QCoro::Task<std::optional<GridSession>> showGridOrderDialog(QWidget *context, QString symbol,
                                                            GridEngine &engine)
{
    auto answer = std::make_shared<std::optional<GridSession>>();
    auto *dialog = new GridOrderDialog(context, symbol, engine, answer);
    dialog->present();
    co_await awaitDialog(dialog);
    const std::optional<GridSession> result = *answer; // the task library moves what it returns
    co_return result;
}
