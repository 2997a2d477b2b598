/*
 * Lists the drawings of one symbol and period and edits them directly in the chart area's own JSON
 * array. Row buttons hold a record's id rather than its index and look the record up again on each
 * click, since the array can change in between. Actions that edit the array end in _changed, which
 * tells the owner and then rebuilds the rows if the dialog is still there and visible. The style
 * dialog writes at each tap but reaches _changed only through "ok". The array must outlive the
 * dialog.
 */
#include "widgets/chart_tools/draw_objects_dialog.h"

#include "services/desktop/language_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "widgets/chart/painter/chart_drawings.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

enum class Glyph { Eye, EyeCrossed, Target, Sliders, Bin };

// Small line icons, drawn rather than taken from a font, so they look the same everywhere.
QIcon glyphIcon(Glyph glyph, QColor colour)
{
    // The pixmap is 36 by 36 pixels with a device pixel ratio of 2, so the painter works in 18 by
    // 18 units; all coordinates below are in that space.
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(18, 18) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (glyph) {
    case Glyph::Eye:
    case Glyph::EyeCrossed: {
        QPainterPath eye;
        // Two curves between the corners (2, 9) and (16, 9). Their control points lie at y 1 and
        // 17, but a quadratic curve goes only halfway there, so the lids reach y 5 and 13.
        eye.moveTo(2, 9);
        eye.quadTo(9, 1, 16, 9);
        eye.quadTo(9, 17, 2, 9);
        p.drawPath(eye);
        // Set after the outline has been drawn, so that only the pupil is filled.
        p.setBrush(colour);
        p.drawEllipse(QPointF(9, 9), 2.2, 2.2);
        if (glyph == Glyph::EyeCrossed)
            p.drawLine(QLineF(3, 15, 15, 3));
        break;
    }
    case Glyph::Target:
        p.drawEllipse(QPointF(9, 9), 5.5, 5.5);
        p.drawLine(QLineF(9, 1, 9, 5));
        p.drawLine(QLineF(9, 13, 9, 17));
        p.drawLine(QLineF(1, 9, 5, 9));
        p.drawLine(QLineF(13, 9, 17, 9));
        break;
    case Glyph::Sliders:
        // The lines lie at y 4.5, 9 and 13.5; the middle knob sits at x 11.5 and the outer two at
        // 6.
        for (int k = 0; k < 3; ++k) {
            const double y = 4.5 + 4.5 * k;
            p.drawLine(QLineF(2, y, 16, y));
            const double knob = k == 1 ? 11.5 : 6.0;
            p.setBrush(colour);
            p.drawEllipse(QPointF(knob, y), 1.8, 1.8);
            p.setBrush(Qt::NoBrush);
        }
        break;
    case Glyph::Bin:
        p.drawLine(QLineF(3, 5, 15, 5));
        p.drawLine(QLineF(7, 5, 7.5, 2.5));
        p.drawLine(QLineF(7.5, 2.5, 10.5, 2.5));
        p.drawLine(QLineF(10.5, 2.5, 11, 5));
        p.drawPolyline(
            QPolygonF{QPointF(4.5, 5), QPointF(5.5, 16), QPointF(12.5, 16), QPointF(13.5, 5)});
        p.drawLine(QLineF(7.5, 8, 7.5, 13));
        p.drawLine(QLineF(10.5, 8, 10.5, 13));
        break;
    }
    return QIcon(pixmap);
}

// The button is made without a parent; adding it to a row's layout hands it to the row widget,
// which deletes it along with itself.
QToolButton *iconButton(const QString &name, Glyph glyph, QColor colour)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(glyphIcon(glyph, colour));
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(28, 28);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// One line, cut with an ellipsis at whatever width the row leaves it.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString &text, QColor colour) : QLabel(text)
    {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(1);
        // With the Ignored policy and a minimum width of 1, a long text cannot push the row's
        // buttons out of the fixed-width dialog. The tooltip carries the full text.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colour.name()));
        setToolTip(text);
    }

protected:
    // Replaces QLabel's own painting. The text is cut at each paint from the current width, so a
    // resize needs no extra handling, and text() keeps the full string. Colour and font are read
    // back from the palette and font(), where the stylesheet from the constructor puts them.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// The kind "measure" is translated under the key "measure_tool"; other kinds serve as their own
// key.
QString kindKey(const QString &kind)
{
    return kind == QLatin1String("measure") ? QStringLiteral("measure_tool") : kind;
}

} // namespace

// ---- Opening ----

namespace draw_objects_dialog {
void showDrawObjectsDialog(QWidget *context, Json &drawObjects, std::function<void()> onChanged,
                           std::function<void(const Json &record)> locate, const QString &period,
                           const QString &symbol)
{
    DrawObjectsDialog::showFor(context, drawObjects, std::move(onChanged), std::move(locate),
                               period, symbol);
}
} // namespace draw_objects_dialog

// Without a `context` nothing closes the dialog when the list goes, so the caller then has to keep
// `drawObjects` alive for as long as the dialog exists.
DrawObjectsDialog *DrawObjectsDialog::showFor(QWidget *context, Json &drawObjects,
                                              std::function<void()> onChanged,
                                              std::function<void(const Json &record)> locate,
                                              const QString &period, const QString &symbol)
{
    auto *dialog = new DrawObjectsDialog(context, drawObjects, std::move(onChanged),
                                         std::move(locate), period, symbol);
    if (context) // the list lives with the chart area: the dialog must not outlive it
        QObject::connect(context, &QObject::destroyed, dialog, &QDialog::reject);
    dialog->present();
    return dialog;
}

DrawObjectsDialog::DrawObjectsDialog(QWidget *context, Json &drawObjects,
                                     std::function<void()> onChanged,
                                     std::function<void(const Json &record)> locate, QString period,
                                     QString symbol)
    : ModalDialog(context, Outside::Closes), _list(drawObjects), _onChanged(std::move(onChanged)),
      _locateCallback(std::move(locate)), _period(std::move(period)), _symbol(std::move(symbol))
{
    setObjectName(QStringLiteral("drawObjectsDialog"));
    setFixedWidth(dialogWidth);
    DrawObjects::identify(_list);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(0);
    column->addWidget(DialogParts::titleBar(
        QStringLiteral("✎"), _t(QStringLiteral("draw_objects")) + QStringLiteral(" (") + _symbol +
                                 QLatin1Char(' ') + _period + QLatin1Char(')')));

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 6);
    _showAll = DialogParts::outlinedButton(_t(QStringLiteral("show_all")));
    _showAll->setObjectName(QStringLiteral("drawObjectsShowAll"));
    _hideAll = DialogParts::outlinedButton(_t(QStringLiteral("hide_all")));
    _hideAll->setObjectName(QStringLiteral("drawObjectsHideAll"));
    _clear = DialogParts::textButton(_t(QStringLiteral("clear_draw")), Colors::falling());
    _clear->setObjectName(QStringLiteral("drawObjectsClear"));
    header->setSpacing(8);
    header->addWidget(_showAll);
    header->addWidget(_hideAll);
    header->addStretch();
    header->addWidget(_clear);
    // Greyed while there is nothing to act on, so the buttons do not look ready.
    const QString grey = DialogParts::greyText().name();
    // setStyleSheet replaces the whole text, so the disabled rule is appended to the style the
    // button already has.
    for (QPushButton *button : {_showAll, _hideAll, _clear})
        button->setStyleSheet(
            button->styleSheet() +
            QStringLiteral(" QPushButton:disabled { color: %1; border-color: %1; }").arg(grey));
    column->addLayout(header);
    connect(_showAll, &QPushButton::clicked, this, [this] { _setAllVisible(true); });
    connect(_hideAll, &QPushButton::clicked, this, [this] { _setAllVisible(false); });
    connect(_clear, &QPushButton::clicked, this, &DrawObjectsDialog::_clearAll);

    // A slot for a single widget, either the list or the "empty" label. _rebuild swaps that widget
    // and leaves the header and footer alone.
    _bodyColumn = new QVBoxLayout;
    _bodyColumn->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_bodyColumn);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(12, 8, 12, 0);
    footer->addStretch();
    QPushButton *close = DialogParts::textButton(_t(QStringLiteral("close")), Colors::accent);
    close->setObjectName(QStringLiteral("drawObjectsClose"));
    footer->addWidget(close);
    column->addLayout(footer);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it uses the three header buttons and _bodyColumn.
    _rebuild();
}

// A missing translation shows its key instead of a blank label.
QString DrawObjectsDialog::_t(const QString &key)
{
    const QString text = LanguageService::tt(key);
    return text.isEmpty() ? key : text;
}

// A kind that DrawObjects::kinds() does not list is returned unchanged and never translated. For a
// listed one, a null `t` yields the bare key, so "measure" would give "measure_tool".
QString DrawObjectsDialog::typeLabel(const QString &kind, const Translate &t)
{
    if (!DrawObjects::kinds().contains(kind))
        return kind;
    return t ? t(kindKey(kind)) : kindKey(kind);
}

// _editStyle pairs these by position with its four swatch names; a colour added here needs a name
// there, or the loop reads past the end of that array.
const QList<quint32> &DrawObjectsDialog::colourSet()
{
    static const QList<quint32> colours{0xFF7B68EE, 0xFF00C853, 0xFFD50000, 0xFFFFB300};
    return colours;
}

// ---- Rows ----

QList<int> DrawObjectsDialog::_current() const
{
    // Holds positions in _list, not ids, so the result is good only until records are added or
    // removed. A list that is not an array gives no rows.
    QList<int> rows;
    if (_list.is_array())
        for (std::size_t i = 0; i < _list.size(); ++i)
            if (DrawObjects::belongsTo(_list[i], _symbol, _period))
                rows.append(int(i));
    return rows;
}

Json *DrawObjectsDialog::_record(qint64 id)
{
    // The pointer refers into _list and must not be kept across anything that may change the list.
    // It is null when the id is gone.
    const auto index = DrawObjects::indexOfId(_list, id);
    return index ? &_list[std::size_t(*index)] : nullptr;
}

void DrawObjectsDialog::_rebuild()
{
    DrawObjects::identify(_list); // records the chart added since the last rebuild
    const QList<int> rows = _current();
    // Judged by the rows of this symbol and period: drawings of other charts in the same list do
    // not enable the buttons.
    for (QPushButton *button : {_showAll, _hideAll, _clear})
        button->setEnabled(!rows.isEmpty());
    // Read before _scroll is cleared below. QScrollBar limits a value to its range, so a position
    // beyond the end of a list that got shorter does no harm.
    const int scrolled = _scroll ? _scroll->verticalScrollBar()->value() : 0;
    if (_body) {
        // The old rows may be in the middle of their own click: they go once it has returned.
        _body->hide();
        _body->deleteLater();
    }
    // The empty branch makes no scroll area, and _scrollTo takes null as the sign that there is
    // nothing to scroll.
    _scroll = nullptr;
    if (rows.isEmpty()) {
        auto *empty = DialogParts::label(_t(QStringLiteral("draw_objects_empty")), 12,
                                         DialogParts::greyText());
        empty->setObjectName(QStringLiteral("drawObjectsEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(60);
        _body = empty;
    } else {
        _body = _buildList(rows);
        _scroll->verticalScrollBar()->setValue(scrolled);
    }
    _bodyColumn->addWidget(_body);
    _body->show(); // at once, not when the layout gets round to it
    // The width is fixed, so this fits the height to the new number of rows.
    adjustSize();
}

// Sets _scroll as well as returning it, so _body and _scroll are the same widget while there are
// rows; _rebuild relies on that right after the call.
QWidget *DrawObjectsDialog::_buildList(const QList<int> &rows)
{
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("drawObjectsList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(true);
    // The rows lie on the dialog's own surface.
    _scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget#drawObjectsRows"
                       " { background: transparent; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("drawObjectsRows"));
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // `row` is the place on screen, needed for scrolling, while rows[row] is the place in _list.
    // With records of another symbol at 0 and 2, the first two rows show records 1 and 3.
    for (int row = 0; row < rows.size(); ++row)
        column->addWidget(_buildRow(_list[std::size_t(rows[row])], row));
    _scroll->setWidget(content);
    // Grows by rowHeight for each row up to listMaxHeight, beyond which the list scrolls.
    _scroll->setFixedHeight(std::min(int(rows.size()) * rowHeight, listMaxHeight));
    return _scroll;
}

QWidget *DrawObjectsDialog::_buildRow(const Json &record, int row)
{
    // The click handlers copy this id instead of keeping `record`, a reference into the list that
    // a later edit can invalidate.
    const qint64 id = DrawObjects::idOf(record);
    const bool shown = DrawObjects::visible(record);
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("drawObjectRow"));
    widget->setFixedHeight(rowHeight);
    auto *line = new QHBoxLayout(widget);
    line->setContentsMargins(10, 0, 10, 0);
    line->setSpacing(4);

    QToolButton *eye =
        iconButton(QStringLiteral("drawObjectEye"), shown ? Glyph::Eye : Glyph::EyeCrossed,
                   shown ? Colors::accent : DialogParts::greyText());
    line->addWidget(eye);
    const QString kind = DrawObjects::type(record);
    QString label = typeLabel(kind.isEmpty() ? QStringLiteral("?") : kind, &_t);
    const auto text = record.find("text");
    // The type is tested before get<std::string>(), which throws on any other type. A text "Entry"
    // is added as " · Entry"; a missing, empty or non-string one leaves the type label alone.
    if (text != record.end() && text->is_string() && !text->get<std::string>().empty())
        label += QStringLiteral(" · ") + QString::fromStdString(text->get<std::string>());
    auto *name = new ElidedLabel(label, shown ? DialogParts::mainText() : DialogParts::greyText());
    name->setObjectName(QStringLiteral("drawObjectLabel"));
    line->addWidget(name, 1);
    QToolButton *locate =
        iconButton(QStringLiteral("drawObjectLocate"), Glyph::Target, Colors::accent);
    QToolButton *style =
        iconButton(QStringLiteral("drawObjectStyle"), Glyph::Sliders, DialogParts::mainText());
    QToolButton *remove =
        iconButton(QStringLiteral("drawObjectDelete"), Glyph::Bin, Colors::falling());
    line->addWidget(locate);
    line->addWidget(style);
    line->addWidget(remove);

    connect(eye, &QToolButton::clicked, this, [this, id] { _toggleVisible(id); });
    connect(locate, &QToolButton::clicked, this, [this, id, row] { _locate(id, row); });
    connect(style, &QToolButton::clicked, this, [this, id] { _editStyle(id); });
    connect(remove, &QToolButton::clicked, this, [this, id] { _delete(id); });
    return widget;
}

// ---- Actions ----

void DrawObjectsDialog::_changed()
{
    // The callback runs the owner's code, which may close or even delete this dialog. Hence the
    // guarded pointer, and no rebuild once the dialog is no longer visible.
    QPointer<DrawObjectsDialog> self(this);
    if (_onChanged)
        _onChanged();
    if (self && isVisible())
        _rebuild();
}

void DrawObjectsDialog::_setAllVisible(bool visible)
{
    // The positions from _current stay valid through the loop, since it only writes a field and
    // neither adds nor removes records. The field is created where it is missing.
    for (int index : _current())
        _list[std::size_t(index)]["visible"] = visible;
    _changed();
}

void DrawObjectsDialog::_clearAll()
{
    // Records of other symbols and periods are kept in their order: of A, B, A with only A
    // belonging here, B remains. Each record is tested before it is moved, and the emptied
    // originals vanish when _list is replaced.
    Json kept = Json::array();
    for (Json &record : _list)
        if (!DrawObjects::belongsTo(record, _symbol, _period))
            kept.push_back(std::move(record));
    _list = std::move(kept);
    _changed();
}

void DrawObjectsDialog::_toggleVisible(qint64 id)
{
    // The old state comes from DrawObjects::visible, the same test that chose the eye icon, so a
    // click reverses what the row shows even when the record has no "visible" field.
    if (Json *record = _record(id))
        (*record)["visible"] = !DrawObjects::visible(*record);
    _changed();
}

void DrawObjectsDialog::_delete(qint64 id)
{
    // The position is looked up at the click because earlier deletions shift it: once record 0 is
    // erased, record 1 sits at 0 while its id is unchanged. If the id is already gone, the
    // _changed below still refreshes the outdated row.
    if (const auto index = DrawObjects::indexOfId(_list, id))
        _list.erase(_list.begin() + *index);
    _changed();
}

void DrawObjectsDialog::_locate(qint64 id, int row)
{
    const Json *record = _record(id);
    // The record may have left the list since the row was built; then there is nothing to show.
    // Locating edits nothing, so this method does not call _changed.
    if (!record)
        return;
    const Json copy = *record; // the callback may change the list
    if (_locateCallback)
        _locateCallback(copy);
    _scrollTo(row);
}

void DrawObjectsDialog::_scrollTo(int index)
{
    if (!_scroll)
        return;
    QScrollBar *bar = _scroll->verticalScrollBar();
    // A row in full view stays where it is: the next click lands on the row it was aimed at,
    // never on a neighbour that slid under the pointer.
    const int top = index * rowHeight;
    // The bar counts pixels of content, and rows are rowHeight high without gaps, so `top`
    // compares with its value directly. Both edges must lie inside the viewport for the row to
    // count as in full view.
    if (top >= bar->value() && top + rowHeight <= bar->value() + _scroll->viewport()->height())
        return;
    // Leaves 60 pixels above the row where possible: a top of 200 aims at 140, a top of 40 is
    // raised from -20 to 0, and the last rows stop at the bar's maximum.
    const int target = std::clamp(top - 60, 0, bar->maximum());
    // As a child of the bar, the animation goes with it if a rebuild replaces the list midway;
    // otherwise it deletes itself when done. No start value is set, so it runs from the current
    // position.
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void DrawObjectsDialog::_editStyle(qint64 id)
{
    auto *dialog = new ModalDialog(this, Outside::Closes);
    dialog->setObjectName(QStringLiteral("drawObjectStyleDialog"));
    dialog->setFixedWidth(styleDialogWidth);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(6);
    column->addWidget(DialogParts::titleBar(QStringLiteral("◐"), _t(QStringLiteral("edit_style"))));
    // Adds a caption and an empty row to the column and returns the row for the caller to fill. It
    // captures locals by reference, so it may be used only while _editStyle is running.
    const auto section = [&](const QString &key) {
        auto *label = DialogParts::label(_t(key), 12, DialogParts::greyText());
        label->setContentsMargins(16, 4, 16, 0);
        column->addWidget(label);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(10);
        column->addLayout(row);
        return row;
    };
    // Each tap writes into the record at once; "ok" tells the chart, a click beside does not.
    QPointer<DrawObjectsDialog> self(this);
    // Captures by value because the taps come after _editStyle has returned. The record is looked
    // up on each tap, and a tap does nothing if the record or the list dialog has gone.
    const auto write = [self, id](const char *key, Json value) {
        if (!self)
            return;
        if (Json *record = self->_record(id))
            (*record)[key] = std::move(value);
    };
    QHBoxLayout *colours = section(QStringLiteral("color"));
    // In the order of colourSet(); the names only form the swatches' object names.
    const char *names[] = {"accent", "buy", "sell", "warn"};
    for (int k = 0; k < colourSet().size(); ++k) {
        const quint32 argb = colourSet()[k];
        auto *swatch = new QPushButton;
        swatch->setObjectName(QStringLiteral("styleSwatch_") + QLatin1String(names[k]));
        swatch->setFixedSize(28, 28);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border-radius: 14px; "
                           "border: 1px solid %2; }")
                .arg(QColor::fromRgba(argb).name(), DialogParts::border().name()));
        colours->addWidget(swatch);
        // Stored as a 64-bit number because an opaque ARGB value exceeds a signed 32-bit int:
        // 0xFF7B68EE is 4286277870, above the limit of 2147483647.
        connect(swatch, &QPushButton::clicked, dialog,
                [write, argb] { write("color", Json(qint64(argb))); });
    }
    colours->addStretch();
    QHBoxLayout *widths = section(QStringLiteral("line_width"));
    for (int w = 1; w <= 3; ++w) {
        auto *box = DialogParts::outlinedButton(QString::number(w));
        box->setObjectName(QStringLiteral("styleWidth%1").arg(w));
        box->setFixedSize(44, 28);
        widths->addWidget(box);
        // The width goes into the record as a floating-point number, 2.0 rather than the integer
        // 2.
        connect(box, &QPushButton::clicked, dialog,
                [write, w] { write("width", Json(double(w))); });
    }
    widths->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 8, 16, 0);
    buttons->addStretch();
    QPushButton *ok = DialogParts::accentButton(_t(QStringLiteral("ok")));
    ok->setObjectName(QStringLiteral("styleOk"));
    buttons->addWidget(ok);
    column->addLayout(buttons);
    // The taps have already written their values, so "ok" only has to report them. It does so even
    // when nothing was tapped.
    connect(ok, &QPushButton::clicked, dialog, [self, dialog] {
        if (self)
            self->_changed();
        dialog->accept();
    });
    dialog->present();
}
