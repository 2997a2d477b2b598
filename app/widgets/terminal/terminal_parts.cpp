/*
 * Draws the panel's tab strip, journal list and account figures from values handed in, and keeps
 * the last value of each so that it can redraw by itself. Constructors build the child widgets
 * once and then run the same refresh path that later updates use. Data enters through setSelected,
 * showLines and showSummary, while clicks on the strip leave only as signals. A change of language
 * or layout direction runs the refresh again from the stored value. Labels, tabs and figures are
 * matched purely by position, so the key lists and the vectors must keep one order.
 */
#include "widgets/terminal/terminal_parts.h"

#include "ui/notice.h"
#include "ui/right_to_left.h"
#include "ui/style_sheet.h"
#include "widgets/terminal/records/terminal_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using namespace TerminalLook;

// A key's position is the tab index that tabTapped emits and setSelected expects, so moving an
// entry renumbers tabs for every user of those indexes.
const std::vector<const char *> &terminalTabKeys()
{
    static const std::vector<const char *> keys{
        "trade", "account_history", "alerts", "conditional", "grid", "signals",
        "news",  "announcement",    "journal"};
    return keys;
}

// ---- Tab strip ----

TerminalTabBar::TerminalTabBar(Translate t, QWidget *parent) : QWidget(parent), _t(std::move(t))
{
    setObjectName(QStringLiteral("terminalTabBar"));
    setFixedHeight(26);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    for (size_t i = 0; i < terminalTabKeys().size(); ++i) {
        auto *tab = new QToolButton(this);
        tab->setObjectName(QStringLiteral("tab_") + QString::fromLatin1(terminalTabKeys()[i]));
        tab->setAutoRaise(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFixedHeight(26);
        // The index is captured by value, since the loop variable is gone by the time of a click.
        // A tap only emits; the highlight moves when setSelected is called.
        connect(tab, &QToolButton::clicked, this, [this, i] { emit tabTapped(int(i)); });
        row->addWidget(tab);
        _tabs.push_back(tab);
    }
    row->addStretch();
    _detach = new QToolButton(this);
    _detach->setObjectName(QStringLiteral("terminalDetach"));
    _detach->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    _detach->setAutoRaise(true);
    _detach->setCursor(Qt::PointingHandCursor);
    connect(_detach, &QToolButton::clicked, this, &TerminalTabBar::detachRequested);
    row->addWidget(_detach);
    // Must come last: it writes to the detach button as well as the tabs, and through setSelected
    // gives the tabs their first style.
    retranslate();
}

// Restyles every tab, not just the two that change. An index outside the list leaves no tab
// highlighted. Unselected tabs keep a transparent 2px underline so that labels do not shift when
// the selection moves.
void TerminalTabBar::setSelected(int index)
{
    _selected = index;
    for (size_t i = 0; i < _tabs.size(); ++i) {
        const bool on = int(i) == index;
        restyle(_tabs[i], QStringLiteral("QToolButton { color: %1; border: none; padding: 0 10px;"
                                         " font-size: 12px; border-bottom: 2px solid %2; }")
                              .arg(toneCss(on ? Tone::Accent : Tone::Secondary),
                                   on ? toneCss(Tone::Accent) : QStringLiteral("transparent")));
    }
}

void TerminalTabBar::retranslate()
{
    for (size_t i = 0; i < _tabs.size(); ++i)
        _tabs[i]->setText(_t(QString::fromLatin1(terminalTabKeys()[i])));
    _detach->setToolTip(_t(QStringLiteral("terminal_popup")));
    setSelected(_selected);
}

// ---- Journal ----

QVariant JournalLinesModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    return item(index.row());
}

// Works in up to two replacements. With A, B, C shown and B, C, D coming in, the first leaves B, C
// and the second adds D. When the new first line is not found, or is already at the top, only the
// second runs.
void JournalLinesModel::show(const QStringList &lines)
{
    const std::vector<QString> &shown = items();
    // A full journal drops its oldest line as it takes a new one: those rows go on their own, so
    // that what follows them is kept whole.
    const auto first =
        lines.isEmpty() ? shown.end() : std::find(shown.begin(), shown.end(), lines.front());
    if (first != shown.end() && first != shown.begin())
        replace(std::vector<QString>(first, shown.end()));
    replace(std::vector<QString>(lines.begin(), lines.end()));
}

JournalTab::JournalTab(Translate t, QWidget *parent) : QWidget(parent), _t(std::move(t))
{
    setObjectName(QStringLiteral("journalTab"));
    auto *stack = new QStackedLayout(this);
    _model = new JournalLinesModel(this);
    _list = new QListView(this);
    _list->setObjectName(QStringLiteral("journalList"));
    _list->setModel(_model);
    _list->setUniformItemSizes(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Its colour is the panel's look.
    _list->setStyleSheet(QStringLiteral("QListView { font-family: monospace; font-size: 12px; }"));
    _empty = new QLabel(this);
    _empty->setObjectName(QStringLiteral("noLogs"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setStyleSheet(QStringLiteral("color: %1;").arg(toneCss(Tone::Secondary)));
    stack->addWidget(_list);
    stack->addWidget(_empty);
    retranslate();
    // Starts on the empty label, before any line has come in.
    showLines({});
}

void JournalTab::retranslate()
{
    _empty->setText(_t(QStringLiteral("no_logs")));
}

void JournalTab::showLines(const QStringList &lines)
{
    // Keeps the lines as they came, without direction marks, so that a later change of direction
    // can start from the plain text.
    _lines = lines;
    auto *stack = static_cast<QStackedLayout *>(layout());
    stack->setCurrentWidget(lines.isEmpty() ? static_cast<QWidget *>(_empty) : _list);
    QStringList shown = lines;
    // Under a right-to-left language times, dates, amounts and order numbers keep their own order
    // ("[2026-12-18 09:21]", "+10000.00", "D-1001"), not turned around by the words beside them.
    if (isRightToLeft())
        for (QString &line : shown)
            line = RightToLeft::figuresLeftToRight(line);
    // The four-iterator form also compares lengths, so an added line is never missed. Stopping
    // here on equal content leaves selection and scrolling untouched.
    if (std::equal(shown.begin(), shown.end(), _model->items().begin(), _model->items().end()))
        return;
    QScrollBar *bar = _list->verticalScrollBar();
    // Read before the model changes, because new rows raise the maximum and a list at its end
    // would no longer look so. A list too short to scroll has 0 for both and counts as at its end.
    const bool atEnd = bar->value() >= bar->maximum();
    const int kept = bar->value();
    _model->show(shown);
    if (atEnd)
        _list->scrollToBottom();
    else
        bar->setValue(kept); // the user scrolled up to read: stay there
}

void JournalTab::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        showLines(_lines);
}

// ---- Account summary ----

namespace {

// The order is shared with the cells and with the values array in showSummary; a new key needs its
// value at the same position there.
const char *const summaryKeys[] = {"balance",     "equity",       "margin",
                                   "free_margin", "margin_level", "floating_pnl"};

} // namespace

AccountSummaryBar::AccountSummaryBar(Translate t, QWidget *parent)
    : QWidget(parent), _t(std::move(t))
{
    setObjectName(QStringLiteral("accountSummary"));
    setFixedHeight(24);
    Notice::keepClear(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    for (const char *key : summaryKeys) {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("summary_") + QString::fromLatin1(key));
        label->setTextFormat(Qt::RichText);
        label->setMinimumWidth(0);
        // Ignoring the text's width, with equal stretch, gives the cells equal shares of the bar,
        // and a long figure cannot force the window wider.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(label, 1);
        _cells.push_back(label);
    }
    showSummary(_summary);
}

void AccountSummaryBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The direction mark is part of each cell's text, so the cells have to be written again.
    if (event->type() == QEvent::LayoutDirectionChange)
        showSummary(_summary);
}

// Finds the label by the key's position; an unknown key gives null, which the caller must check.
QLabel *AccountSummaryBar::cell(const QString &key) const
{
    for (size_t i = 0; i < _cells.size(); ++i)
        if (key == QLatin1String(summaryKeys[i]))
            return _cells[i];
    return nullptr;
}

void AccountSummaryBar::showSummary(const AccountSummary &s)
{
    using namespace TerminalNumbers;
    _summary = s;
    Tone levelTone = Tone::Text;
    switch (marginLevelTone(s.marginLevel)) {
    case LevelTone::Falling:
        levelTone = Tone::Falling;
        break;
    case LevelTone::Accent:
        levelTone = Tone::Accent;
        break;
    case LevelTone::Text:
        break;
    }
    // No margin in use: the level is undefined, not 0 % and not a danger.
    QString level = QStringLiteral("---");
    // Three cases: no level stays "---", a level that is not finite shows "-", and a finite one
    // gets one decimal, so 150 reads 150.0%.
    if (s.marginLevel)
        level = std::isfinite(*s.marginLevel) ? fixed(*s.marginLevel, 1) + QLatin1Char('%')
                                              : QStringLiteral("-");
    // One entry for each summary key, in the same order. A floating result of exactly 0 takes the
    // rising colour.
    const std::pair<QString, Tone> values[] = {
        {fixed(s.balance, 2), Tone::Text},
        {fixed(s.equity, 2), Tone::Text},
        {fixed(s.usedMargin, 2), Tone::Text},
        {fixed(s.freeMargin, 2), Tone::Text},
        {level, levelTone},
        {signedFixed(s.floating), s.floating >= 0 ? Tone::Rising : Tone::Falling},
    };
    // Under a right-to-left language a mark that runs left to right leads each figure, so that
    // a loss reads -13.80 and a level 150.0%, not 13.80- and %150.0.
    const QString lead = isRightToLeft() ? QString(QChar(0x200E)) : QString();
    for (size_t i = 0; i < _cells.size(); ++i) {
        _cells[i]->setProperty("valueTone", int(values[i].second));
        // All four texts go into one arg call, which fills the places in a single pass, so a
        // percent sign inside a label or figure is not taken for a placeholder. Escaping keeps
        // translated text from being read as markup.
        _cells[i]->setText(
            QStringLiteral("<span style=\"color:%1\">%2: </span><span style=\"color:%3\">%4</span>")
                .arg(toneCss(Tone::Secondary),
                     _t(QString::fromLatin1(summaryKeys[i])).toHtmlEscaped(),
                     toneCss(values[i].second), lead + values[i].first.toHtmlEscaped()));
    }
}
