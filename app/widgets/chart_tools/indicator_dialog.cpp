/*
 * Builds the indicator picker as two panes over one shared _state: a list of collapsible
 * categories on the left, and the period, colour and line style on the right. Clicks and typing go
 * into _state first, and the widgets are then redrawn from it, by _refillList() for the list and
 * by _showParameters() for the right pane. _build() makes the whole content and runs again when
 * the language changes, so choices must live in _state and not in widgets. The builders set the
 * member pointers that those two redraw methods dereference, so they have to run first. Adding
 * turns _state into an IndicatorDef, closes the dialog and then calls the caller's callback.
 */
#include "widgets/chart_tools/indicator_dialog.h"

#include "base/app_globals.h"
#include "services/desktop/language_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int contentWidth = 460;
constexpr int contentHeight = 480;
// Integer arithmetic gives 460 * 5 / 11 = 209. The 5 and 11 mirror the stretch factors 5 and 6
// that _build() gives the two panes, so change them together. Margins and spacing are not
// subtracted, which makes this an estimate for eliding text and not the exact pane width.
constexpr int listWidth = contentWidth * 5 / 11;

// A whole-row button whose labels let the click through to it.
QPushButton *rowButton(const QString &name, const QString &style)
{
    // The button carries no text of its own; the caller installs a layout on it and fills that
    // with labels. The object name is built from a key or code, so a single row can be looked up.
    auto *button = new QPushButton;
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setStyleSheet(style);
    return button;
}

QLabel *passive(QLabel *label)
{
    // With this attribute Qt delivers mouse events over the label to the button underneath, so the
    // row reacts as one surface.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QString swatchStyle(QColor colour, bool selected)
{
    // A white ring vanishes on the light surface; there the ring is dark.
    const QString ring = isDarkUi ? QStringLiteral("white") : QStringLiteral("#2A2E36");
    // The radius of 13 is half the 26 px side fixed in _swatchRow(), which makes the swatch a
    // circle; change both together. The white text colour is for the tick that _showParameters()
    // puts on the chosen swatch.
    return QStringLiteral("QPushButton { background: %1; color: white; font-weight: 700;"
                          " border: %2; border-radius: 13px; }")
        .arg(colour.name(), selected ? QStringLiteral("2px solid ") + ring
                                     : QStringLiteral("1px solid transparent"));
}

QString scrollStyle()
{
    // The arrow buttons get zero height and the page areas are transparent, so just the 6 px
    // handle shows. Its minimum height of 24 px keeps it easy to grab when the list is long.
    return QStringLiteral("QScrollArea { background: transparent; }"
                          " QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
                          " QScrollBar::handle:vertical { background: %1; border-radius: 3px;"
                          " min-height: 24px; }"
                          " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
                          " { height: 0; }"
                          " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                          " { background: transparent; }")
        .arg(DialogParts::border().name());
}

QColor headerBackground()
{
    // Both values are opaque 0xAARRGGBB colours. The header style writes them with plain name(),
    // which drops alpha, so a translucent colour here would come out solid.
    return isDarkUi ? QColor::fromRgba(0xFF25253D) : QColor::fromRgba(0xFFEEEEF2);
}

QString segmentStyle(bool selected, bool left)
{
    // Just the outer corners are rounded. The two segments sit side by side with no spacing, so
    // their square inner edges meet and they read as one control.
    const QString corners = left ? QStringLiteral("border-top-left-radius: 4px;"
                                                  " border-bottom-left-radius: 4px;")
                                 : QStringLiteral("border-top-right-radius: 4px;"
                                                  " border-bottom-right-radius: 4px;");
    const QColor fill = selected ? Colors::accent : QColor(Qt::transparent);
    const QColor ink = selected ? QColor(Qt::white) : DialogParts::mainText();
    // The fill is written as #AARRGGBB because an unselected segment is transparent; plain name()
    // would drop the alpha and turn Qt::transparent into solid black.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; %4"
                          " padding: 5px 10px; }")
        .arg(fill.name(QColor::HexArgb), ink.name(),
             (selected ? Colors::accent : DialogParts::border()).name(), corners);
}

} // namespace

namespace indicator_dialog {
void showIndicatorDialog(QWidget *context, std::function<void(const IndicatorDef &)> onAdd,
                         const std::optional<QString> &preselect)
{
    (new IndicatorDialog(context, std::move(onAdd), preselect))->present();
}
} // namespace indicator_dialog

IndicatorDialog::IndicatorDialog(QWidget *context, std::function<void(const IndicatorDef &)> onAdd,
                                 std::optional<QString> preselect)
    : ModalDialog(context, Outside::Closes), _state(std::move(preselect)),
      _addCallback(std::move(onAdd))
{
    setObjectName(QStringLiteral("indicatorDialog"));
    // This outer layout stays for the life of the dialog, while _build() swaps the single content
    // widget inside it. The fixed-size constraint makes the dialog follow the size hint of
    // whatever content is current.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSizeConstraint(QLayout::SetFixedSize);
    // Without a language service the dialog still works but is not rebuilt on a language change.
    // Passing this as the receiver ends the connection when the dialog is destroyed.
    if (LanguageService *language = LanguageService::current())
        connect(language, &LanguageService::changed, this, &IndicatorDialog::_build);
    _build();
}

QString IndicatorDialog::_t(const QString &key)
{
    return LanguageService::tt(key);
}

void IndicatorDialog::_build()
{
    // On a rebuild the old content is hidden and taken out of the dialog at once, but deleted
    // later from the event loop. Until the builders below have replaced them, _list, _period,
    // _solid, _dashed and _swatches still point into that old content. A language change starts
    // the list at the top again, since _list is new; the selection and parameters survive in
    // _state.
    if (_content) {
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    _content = new QWidget;
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    column->addWidget(
        DialogParts::titleBar(QStringLiteral("∿"), _t(QStringLiteral("indicator_management"))));
    auto *body = new QWidget;
    body->setFixedSize(contentWidth, contentHeight);
    auto *panes = new QHBoxLayout(body);
    panes->setContentsMargins(12, 10, 12, 6);
    panes->setSpacing(12);
    // The stretch factors 5 and 6 share the width between list and parameters; listWidth repeats
    // this ratio.
    panes->addWidget(_buildGroupedList(), 5);
    panes->addWidget(_buildParamPanel(), 6);
    column->addWidget(body);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 6, 16, 0);
    buttons->addStretch(1);
    QPushButton *cancel = DialogParts::textButton(_t(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Rejecting closes the dialog without touching _addCallback, so nothing is handed over.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton *add = DialogParts::accentButton(_t(QStringLiteral("add")));
    add->setObjectName(QStringLiteral("addButton"));
    connect(add, &QPushButton::clicked, this, &IndicatorDialog::_onAdd);
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    column->addLayout(buttons);
    layout()->addWidget(_content);
    // Has to come last: the swatches and line segments are created without a style, and the period
    // field without text, and this call fills them from _state.
    _showParameters();
}

QWidget *IndicatorDialog::_buildGroupedList()
{
    auto *pane = new QWidget;
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(DialogParts::label(_t(QStringLiteral("available_indicators")), 12,
                                         DialogParts::greyText(), QFont::DemiBold));
    _list = new QScrollArea;
    _list->setObjectName(QStringLiteral("indicatorList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setWidgetResizable(true);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setStyleSheet(scrollStyle());
    column->addWidget(_list, 1);
    // _refillList() reads and fills _list, so the scroll area must exist before this call.
    _refillList();
    return pane;
}

void IndicatorDialog::_refillList()
{
    // Read before the old rows are taken out, as removing them changes the bar's range. On the
    // first fill this is 0.
    const int scrolled = _list->verticalScrollBar()->value();
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("indicatorRows"));
    rows->setStyleSheet(QStringLiteral("#indicatorRows { background: transparent; }"));
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    for (const IndicatorCat &category : IndicatorCatalogue::categories()) {
        const QList<IndicatorEntry> members = IndicatorCatalogue::membersOf(category.key);
        // A category without members gets no header at all, whereas a collapsed one keeps its
        // header and its count and loses just its rows.
        if (members.isEmpty())
            continue;
        column->addWidget(_categoryHeader(category, int(members.size())));
        if (_state.collapsed(category.key))
            continue;
        for (const IndicatorEntry &entry : members)
            column->addWidget(_indicatorRow(entry));
    }
    column->addStretch(1);
    // The old rows go later: the tap that asked for this may still be running in one of them.
    if (QWidget *old = _list->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    _list->setWidget(rows);
    // The rows are sized before the position is restored because setValue() clamps to the bar's
    // current range. If collapsing a category shortens the range to 120, a saved position of 200
    // ends at 120.
    rows->adjustSize();
    _list->verticalScrollBar()->setValue(scrolled);
}

QWidget *IndicatorDialog::_categoryHeader(const IndicatorCat &category, int count)
{
    QPushButton *header =
        rowButton(QStringLiteral("categoryHeader_") + category.key,
                  QStringLiteral("QPushButton { background: %1; border: none; border-radius: 4px;"
                                 " text-align: left; }")
                      .arg(headerBackground().name()));
    header->setFixedHeight(30);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(6, 0, 8, 0);
    row->setSpacing(6);
    const bool closed = _state.collapsed(category.key);
    row->addWidget(passive(DialogParts::label(closed ? QStringLiteral("▸") : QStringLiteral("▾"),
                                              12, DialogParts::greyText())));
    row->addWidget(passive(DialogParts::label(category.icon, 13, Colors::accent)));
    row->addWidget(passive(DialogParts::label(_t(category.labelKey), 12, DialogParts::mainText(),
                                              QFont::DemiBold)),
                   1);
    QLabel *counted =
        passive(DialogParts::label(QString::number(count), 11, DialogParts::greyText()));
    counted->setObjectName(QStringLiteral("categoryCount"));
    row->addWidget(counted);
    // The handler keeps its own copy of the key, so it does not depend on the category reference
    // still being valid when the click comes.
    const QString key = category.key;
    connect(header, &QPushButton::clicked, this, [this, key] {
        // Toggle first, then refill: the refill reads the collapsed state to choose the arrow and
        // to decide whether rows follow. It also schedules this very header for deletion.
        _state.toggleCategory(key);
        _refillList();
    });
    return header;
}

QWidget *IndicatorDialog::_indicatorRow(const IndicatorEntry &entry)
{
    const bool selected = _state.selected() == entry.type;
    QColor tint = Colors::accent;
    // An alpha of 0.15 becomes 38 of 255, hex 26, so the style gets a colour of the form
    // #26RRGGBB. The HexArgb format below is what keeps that alpha; without it the selected row
    // would be solid accent.
    tint.setAlphaF(0.15);
    QPushButton *row = rowButton(
        QStringLiteral("indicatorRow_") + entry.code,
        QStringLiteral("QPushButton { background: %1; border: none; border-radius: 4px; }")
            .arg(selected ? tint.name(QColor::HexArgb) : QStringLiteral("transparent")));
    row->setFixedHeight(40);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(10, 2, 6, 2);
    line->setSpacing(8);
    line->addWidget(
        passive(DialogParts::label(selected ? QStringLiteral("◉") : QStringLiteral("○"), 13,
                                   selected ? Colors::accent : DialogParts::greyText())));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel *code = passive(DialogParts::label(entry.code, 12,
                                              selected ? Colors::accent : DialogParts::mainText(),
                                              selected ? QFont::Bold : QFont::Normal));
    code->setObjectName(QStringLiteral("indicatorCode"));
    texts->addWidget(code);
    QLabel *description = passive(DialogParts::label({}, 10, DialogParts::greyText()));
    description->setObjectName(QStringLiteral("indicatorDescription"));
    // 209 - 60 leaves 149 px for the description; the 60 allows for the row's margins, the marker
    // and the gaps. A wider font or larger margins need this number changed too.
    const int room = listWidth - 60;
    const QString full = _t(entry.descriptionKey);
    description->setText(description->fontMetrics().elidedText(full, Qt::ElideRight, room));
    description->setToolTip(full);
    texts->addWidget(description);
    line->addLayout(texts, 1);
    const IndicatorType type = entry.type;
    connect(row, &QPushButton::clicked, this, [this, type] {
        // The state changes before both redraws: the refill moves the marker and tint to the new
        // row, and _showParameters() then shows whatever the state holds after the choice.
        _state.select(type);
        _refillList();
        _showParameters();
    });
    return row;
}

QWidget *IndicatorDialog::_buildParamPanel()
{
    auto *pane = new QWidget;
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(DialogParts::label(_t(QStringLiteral("parameter_settings")), 12,
                                         DialogParts::greyText(), QFont::DemiBold));
    column->addWidget(DialogParts::label(_t(QStringLiteral("indicator_period")), 12));
    _period = new QLineEdit;
    _period->setObjectName(QStringLiteral("periodField"));
    // Placeholder text is shown while the field is empty and is not written to the state.
    _period->setPlaceholderText(QStringLiteral("14"));
    // This is a hint for on-screen keyboards and not a validator, so setPeriodText() has to cope
    // with any text, including an empty one.
    _period->setInputMethodHints(Qt::ImhDigitsOnly);
    _period->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2;"
                                          " border: 1px solid %3; border-radius: 4px;"
                                          " padding: 5px 8px; }")
                               .arg(DialogParts::fieldBackground().name(),
                                    DialogParts::mainText().name(), DialogParts::border().name()));
    // textEdited fires for typing but not for setText(), so the refresh in _showParameters() does
    // not loop back into the state.
    connect(_period, &QLineEdit::textEdited, this,
            [this](const QString &text) { _state.setPeriodText(text); });
    column->addWidget(_period);
    column->addSpacing(6);
    column->addWidget(DialogParts::label(_t(QStringLiteral("color")), 12));
    column->addWidget(_swatchRow());
    column->addSpacing(6);
    column->addWidget(DialogParts::label(_t(QStringLiteral("line_type")), 12));
    column->addWidget(_lineStyleSelector());
    column->addStretch(1);
    return pane;
}

QWidget *IndicatorDialog::_swatchRow()
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // After a rebuild the old pointers belong to discarded content, so they go before new ones are
    // added. Swatches are appended in palette order; _showParameters() relies on position i in
    // this list being colour i of the palette.
    _swatches.clear();
    for (int i = 0; i < int(IndicatorCatalogue::palette.size()); ++i) {
        auto *swatch = new QPushButton;
        swatch->setObjectName(QStringLiteral("swatch_%1").arg(i));
        swatch->setFixedSize(26, 26);
        swatch->setCursor(Qt::PointingHandCursor);
        connect(swatch, &QPushButton::clicked, this, [this, i] {
            // The index is captured by value for each button, and the redraw moves the tick and
            // ring from the old swatch to the new one.
            _state.setColorIndex(i);
            _showParameters();
        });
        _swatches.append(swatch);
        row->addWidget(swatch);
    }
    row->addStretch(1);
    return holder;
}

QWidget *IndicatorDialog::_lineStyleSelector()
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _solid = new QPushButton(_t(QStringLiteral("solid_line")));
    _solid->setObjectName(QStringLiteral("solidLine"));
    _dashed = new QPushButton(_t(QStringLiteral("dashed_line")));
    _dashed->setObjectName(QStringLiteral("dashedLine"));
    for (QPushButton *segment : {_solid, _dashed}) {
        segment->setCursor(Qt::PointingHandCursor);
        // The style is worked out while building and stored in the handler, so a click does not
        // have to compare button pointers that a later rebuild replaces.
        const LineStyle style = segment == _solid ? LineStyle::solid : LineStyle::dashed;
        connect(segment, &QPushButton::clicked, this, [this, style] {
            _state.setLineStyle(style);
            _showParameters();
        });
        row->addWidget(segment, 1);
    }
    return holder;
}

void IndicatorDialog::_showParameters()
{
    // setText() moves the cursor to the end and drops the selection and undo history, so the field
    // is left alone when it already shows the state's text.
    if (_period->text() != _state.periodText())
        _period->setText(_state.periodText());
    for (int i = 0; i < _swatches.size(); ++i) {
        const bool selected = i == _state.colorIndex();
        _swatches[i]->setText(selected ? QStringLiteral("✓") : QString());
        // Ring and tick are both reset on each swatch, so the previously chosen one loses its mark
        // without being tracked.
        _swatches[i]->setStyleSheet(
            swatchStyle(QColor::fromRgba(IndicatorCatalogue::palette[std::size_t(i)]), selected));
    }
    // The last argument tells which end is rounded: true for the left segment, false for the right
    // one.
    _solid->setStyleSheet(segmentStyle(_state.lineStyle() == LineStyle::solid, true));
    _dashed->setStyleSheet(segmentStyle(_state.lineStyle() == LineStyle::dashed, false));
}

void IndicatorDialog::_onAdd()
{
    // The indicator and the callback are both copied to locals before accept(), so nothing after
    // it reads a member of the dialog. The callback runs once the dialog has been closed, and may
    // be empty, in which case the result is dropped.
    const IndicatorDef indicator = _state._onAdd();
    const auto handOver = _addCallback; // the dialog goes once it has closed
    accept();
    if (handOver)
        handOver(indicator);
}
