/*
 * Edits a private copy of the chart properties on three tabs and passes it to the callback only
 * when OK is pressed; closing in another way drops it. Each choice is written to _values and
 * followed by _rebuildPages, which makes the pages anew, so the marks and samples are drawn from
 * _values and the widgets hold no state of their own. _build replaces everything inside the
 * dialog, at the start and after a language change, and leaves _values alone, so choices not yet
 * confirmed survive the change.
 */
#include "widgets/chart_tools/chart_props_dialog.h"

#include "base/app_globals.h"
#include "services/desktop/language_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

constexpr int dialogWidth = 400;
// One height for the whole stack, so the dialog does not change size from tab to tab; the colour
// page scrolls when its rows need more.
constexpr int pageHeight = 240;

// name() gives the colour as #rrggbb without its alpha, so the sample is painted opaque:
// 0x80ff0000 shows as #ff0000.
QString sampleStyle(QColor colour)
{
    return QStringLiteral("background: %1; border: 1px solid %2; border-radius: 3px;")
        .arg(colour.name(), DialogParts::border().name());
}

} // namespace

namespace chart_props_dialog {
void showChartPropsDialog(QWidget *context, ChartProperties inForce,
                          std::function<void(const ChartProperties &)> apply)
{
    (new ChartPropsDialog(context, std::move(inForce), std::move(apply)))->present();
}
} // namespace chart_props_dialog

ChartPropsDialog::ChartPropsDialog(QWidget *context, ChartProperties inForce,
                                   std::function<void(const ChartProperties &)> apply)
    : ModalDialog(context, Outside::Closes), _values(std::move(inForce)), _apply(std::move(apply))
{
    setObjectName(QStringLiteral("chartPropsDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    // The dialog takes its size from the content and cannot be resized by hand; it adapts by
    // itself when _build puts new content in.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // There may be no language service, in which case the texts stay as first built.
    if (LanguageService *language = LanguageService::current())
        connect(language, &LanguageService::changed, this, &ChartPropsDialog::_build);
    _build();
}

// The pointer to member says which setting is meant, so one row builder and one picker serve all
// four colours. Background and grid depend on the dark or light look, the candle colours do not. A
// pointer that matches none of the three tests is taken as candleDown, so a fifth colour would
// need its own branch here.
std::uint32_t ChartPropsDialog::shown(std::optional<QRgb> ChartProperties::*colour) const
{
    if (colour == &ChartProperties::background)
        return _values.shownBackground(isDarkUi);
    if (colour == &ChartProperties::grid)
        return _values.shownGrid(isDarkUi);
    if (colour == &ChartProperties::candleUp)
        return _values.shownCandleUp();
    return _values.shownCandleDown();
}

QString ChartPropsDialog::_t(const QString &key)
{
    return LanguageService::tt(key);
}

int ChartPropsDialog::currentTab() const
{
    return _tabBar->currentIndex();
}

void ChartPropsDialog::_build()
{
    // Read before the old content goes, because the tab bar is part of it. On the first build
    // there is no bar yet and the first tab is chosen.
    const int tab = _tabBar ? _tabBar->currentIndex() : 0;
    if (_content) {
        _content->hide();
        _content->setParent(nullptr);
        // Deleted later, not at once, since a handler of one of these widgets may still be on the
        // call stack.
        _content->deleteLater();
    }
    _content = new QWidget;
    _content->setFixedWidth(dialogWidth);
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    column->addWidget(
        DialogParts::titleBar(QStringLiteral("⚙"), _t(QStringLiteral("chart_properties"))));
    _tabBar = new QTabBar;
    _tabBar->setObjectName(QStringLiteral("propsTabs"));
    _tabBar->setExpanding(true);
    _tabBar->setDrawBase(false);
    // The tabs and the pages are linked by index alone, so this order must match the order in
    // which _rebuildPages adds the pages.
    for (const char *key : {"colors", "time_axis", "scale"})
        _tabBar->addTab(_t(QLatin1String(key)));
    _tabBar->setStyleSheet(
        QStringLiteral("QTabBar::tab { color: %1; background: transparent; padding: 8px 12px;"
                       " border: none; border-bottom: 2px solid transparent; }"
                       " QTabBar::tab:selected { color: %2; border-bottom: 2px solid %2;"
                       " font-weight: 600; }")
            .arg(DialogParts::greyText().name(), Colors::accent.name()));
    column->addWidget(_tabBar);
    _pages = new QStackedWidget;
    _pages->setFixedHeight(pageHeight);
    column->addWidget(_pages);
    connect(_tabBar, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);
    _rebuildPages();
    // The bar signals only a change of index. For tab 0 it is already there and stays silent, so
    // the stack is set directly as well.
    _tabBar->setCurrentIndex(tab);
    _pages->setCurrentIndex(tab);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 8, 16, 0);
    buttons->addStretch(1);
    QPushButton *cancel = DialogParts::textButton(_t(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton *ok = DialogParts::accentButton(_t(QStringLiteral("ok")));
    ok->setObjectName(QStringLiteral("okButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, [this] {
        const auto apply = _apply; // the dialog is gone once it has closed
        const ChartProperties values = _values;
        accept();
        // The callback may be empty, and calling an empty std::function throws.
        if (apply)
            apply(values);
    });
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    // This is the column made in the constructor, which therefore has to exist before the first
    // _build. Adding the content to it also makes the dialog its parent.
    layout()->addWidget(_content);
}

void ChartPropsDialog::_rebuildPages()
{
    // Read before the pages are removed, as the stack moves its current index while they go. It is
    // -1 when the stack is still empty.
    const int current = _pages->currentIndex();
    while (QWidget *page = _pages->widget(0)) {
        // removeWidget takes the page out of the stack without deleting it, so the page has to be
        // disposed of here.
        _pages->removeWidget(page);
        // Out of the tree at once, so that no lookup finds it; deleted later because the tap
        // that asked for this may still run in it.
        page->hide();
        page->setParent(nullptr);
        page->deleteLater();
    }
    _pages->addWidget(_buildColorTab());
    _pages->addWidget(_buildTimeAxisTab());
    _pages->addWidget(_buildScaleTab());
    // Picking a time format on tab 1 gives current = 1, and the new page 1 is shown again. On the
    // first build current is -1, which max turns into 0.
    _pages->setCurrentIndex(std::max(0, current));
}

QWidget *ChartPropsDialog::_buildColorTab()
{
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("colorRows"));
    // Limited to this widget by its object name; a rule without a selector would be inherited by
    // the samples and buttons inside.
    rows->setStyleSheet(QStringLiteral("#colorRows { background: transparent; }"));
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(4);
    column->addWidget(_colorRow(QStringLiteral("chart_bg_color"), &ChartProperties::background));
    column->addWidget(_colorRow(QStringLiteral("chart_grid_color"), &ChartProperties::grid));
    column->addWidget(_colorRow(QStringLiteral("chart_candle_up"), &ChartProperties::candleUp));
    column->addWidget(_colorRow(QStringLiteral("chart_candle_down"), &ChartProperties::candleDown));
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("colorTab"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->setWidget(rows);
    return scroll;
}

QWidget *ChartPropsDialog::_colorRow(const QString &labelKey,
                                     std::optional<QRgb> ChartProperties::*colour)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("colorRow_") + labelKey);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(10);
    line->addWidget(DialogParts::label(_t(labelKey), 13), 1);
    auto *sample = new QLabel;
    sample->setObjectName(QStringLiteral("colorSample"));
    sample->setFixedSize(28, 18);
    sample->setStyleSheet(sampleStyle(QColor::fromRgba(shown(colour))));
    // Holds the full value with its alpha, which the style sheet above leaves out.
    sample->setProperty("argb", QVariant::fromValue(uint(shown(colour))));
    line->addWidget(sample);
    QPushButton *select = DialogParts::outlinedButton(_t(QStringLiteral("select_hint")));
    select->setObjectName(QStringLiteral("selectButton"));
    // The key and the member pointer are captured by value, since the reference parameter does not
    // outlive this call.
    connect(select, &QPushButton::clicked, this,
            [this, labelKey, colour] { _showColorPicker(labelKey, colour); });
    line->addWidget(select);
    return row;
}

// Opens a second dialog on top of this one. The result arrives through a swatch's click; closing
// the picker without one leaves _values untouched.
void ChartPropsDialog::_showColorPicker(const QString &labelKey,
                                        std::optional<QRgb> ChartProperties::*colour)
{
    auto *picker = new ModalDialog(this, Outside::Closes);
    picker->setObjectName(QStringLiteral("colorPicker"));
    auto *column = new QVBoxLayout(picker);
    column->setContentsMargins(0, 0, 0, 14);
    column->addWidget(
        DialogParts::titleBar(QStringLiteral("◼"), _t(QStringLiteral("select")) + _t(labelKey)));
    auto *swatches = new QWidget;
    // Five swatches of 32 and four gaps of 8 make 192 px. A sixth would need 232, so it wraps to
    // the next row. The sum has to follow any change to the swatch size or to the gap given to
    // FlowLayout.
    swatches->setFixedWidth(5 * 32 + 4 * 8); // two rows of five
    auto *flow = new FlowLayout(8, swatches);
    QPointer<ChartPropsDialog> self(this);
    for (const std::uint32_t argb : ChartProps::pickerColours) {
        auto *swatch = new QPushButton;
        // Eight hex digits padded with zeros, so 0xff00ff00 gives pick_ff00ff00.
        swatch->setObjectName(QStringLiteral("pick_%1").arg(argb, 8, 16, QLatin1Char('0')));
        swatch->setFixedSize(32, 32);
        swatch->setCursor(Qt::PointingHandCursor);
        // Compared as whole numbers, alpha included. A colour in force that is not among the
        // picker's colours leaves every swatch unmarked.
        const bool current = argb == shown(colour);
        swatch->setProperty("marked", current);
        swatch->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: %2; }")
                .arg(QColor::fromRgba(argb).name(),
                     current ? QStringLiteral("2px solid %1").arg(Colors::accent.name())
                             : QStringLiteral("1px solid #808080")));
        // The picker is the connection's context, while the properties dialog is reached through
        // self, which turns null if that dialog is destroyed first.
        connect(swatch, &QPushButton::clicked, picker, [self, picker, colour, argb] {
            picker->accept();
            if (!self)
                return;
            (self->_values.*colour).emplace(argb);
            // Rebuilding is what renews the sample in the row, since its colour is set only when
            // the row is made.
            self->_rebuildPages();
        });
        flow->addWidget(swatch);
    }
    auto *inset = new QHBoxLayout;
    inset->setContentsMargins(16, 10, 16, 0);
    inset->addWidget(swatches);
    column->addLayout(inset);
    picker->present();
}

// Makes a radio-like entry from a push button with labels laid out inside it. The selected look is
// fixed at creation, so a new choice shows only after the pages are rebuilt. The object must
// remain a QPushButton, because the callers cast the result back to one to connect its click.
QWidget *ChartPropsDialog::_radioEntry(const QString &name, const QString &title,
                                       const QString &line, bool selected)
{
    auto *entry = new QPushButton;
    entry->setObjectName(name);
    entry->setCursor(Qt::PointingHandCursor);
    entry->setFlat(true);
    entry->setProperty("selected", selected);
    QColor tint = Colors::accent;
    tint.setAlphaF(0.12);
    // HexArgb keeps the tint's alpha in the style sheet; the plain name() would make the
    // background a solid accent colour.
    entry->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 4px; }")
            .arg(selected ? tint.name(QColor::HexArgb) : QStringLiteral("transparent"),
                 selected ? Colors::accent.name() : DialogParts::border().name()));
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(10);
    QLabel *mark = DialogParts::label(selected ? QStringLiteral("◉") : QStringLiteral("○"), 14,
                                      selected ? Colors::accent : DialogParts::greyText());
    // The labels cover much of the button, so they let the mouse through and a click on the text
    // still reaches it.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(mark);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *heading = DialogParts::label(title, 13, DialogParts::mainText(),
                                         selected ? QFont::DemiBold : QFont::Normal);
    heading->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(heading);
    if (!line.isEmpty()) {
        QLabel *below = DialogParts::label(line, 11, DialogParts::greyText());
        below->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(below);
    }
    row->addLayout(texts, 1);
    // A push button takes its size hint from its own text, which is empty here, not from the
    // layout inside it. The height is therefore set by hand: 34 px for a title alone, 50 px with a
    // second line.
    entry->setFixedHeight(line.isEmpty() ? 34 : 50);
    return entry;
}

QWidget *ChartPropsDialog::_buildTimeAxisTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("timeAxisTab"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(6);
    column->addWidget(DialogParts::label(_t(QStringLiteral("time_format")), 12,
                                         DialogParts::greyText(), QFont::DemiBold));
    // The format string itself is both the title and the stored value, so it is not translated. A
    // stored format outside this list leaves no entry marked.
    for (const QString &format : ChartProps::timeFormats()) {
        QWidget *entry = _radioEntry(QStringLiteral("timeFormat_") + format, format, {},
                                     format == _values.timeFormat);
        connect(static_cast<QPushButton *>(entry), &QPushButton::clicked, this, [this, format] {
            _values.timeFormat = format;
            _rebuildPages();
        });
        column->addWidget(entry);
    }
    column->addStretch(1);
    return page;
}

QWidget *ChartPropsDialog::_buildScaleTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("scaleTab"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(6);
    column->addWidget(DialogParts::label(_t(QStringLiteral("scale_ratio")), 12,
                                         DialogParts::greyText(), QFont::DemiBold));
    // mode is the value stored in _values and compared with it, while title and line are language
    // keys. Only the entry equal to the one stored string is marked, so choosing one clears the
    // other.
    const struct {
        const char *mode, *title, *line;
    } modes[] = {{"fixed", "fixed_scale", "fixed_scale_desc"},
                 {"log", "log_scale", "log_scale_desc"}};
    for (const auto &m : modes) {
        const QString mode = QLatin1String(m.mode);
        QWidget *entry =
            _radioEntry(QStringLiteral("scaleMode_") + mode, _t(QLatin1String(m.title)),
                        _t(QLatin1String(m.line)), mode == _values.scaleMode);
        // The mode is copied into the handler, as the loop's string is gone by the time of a
        // click.
        connect(static_cast<QPushButton *>(entry), &QPushButton::clicked, this, [this, mode] {
            _values.scaleMode = mode;
            _rebuildPages();
        });
        column->addWidget(entry);
    }
    column->addStretch(1);
    return page;
}
