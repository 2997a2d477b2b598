/*
 * Shows a list of tabs as a sideways scrolling row of small widgets and reports taps as signals.
 * setTabs compares its input with what is on show and, when they differ, throws the whole row away
 * and builds it again through _entry. Entries carry their index in their object names and click
 * handlers, so they hold good just for the list they were built from.
 */
#include "widgets/chart/chart_tab_strip.h"

#include "base/app_globals.h"
#include "services/desktop/theme_service.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int stripHeight = 26;

QString textColor(bool active)
{
    if (active)
        return isDarkUi ? QStringLiteral("#FFFFFF") : QStringLiteral("#1A1A2E");
    return isDarkUi ? QStringLiteral("#9A9AB0") : QStringLiteral("#5A5A70");
}

QToolButton *flatButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

ChartTabStrip::ChartTabStrip(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("chartTabs"));
    setFixedHeight(stripHeight);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip scrolls with the wheel or by dragging the content; a bar would not fit in 26 px.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row is stretched to the viewport but not squeezed below its minimum size, which is what
    // leaves something to scroll.
    setWidgetResizable(true);
    _row = new QWidget(this);
    _row->setObjectName(QStringLiteral("chartTabRow"));
    _layout = new QHBoxLayout(_row);
    _layout->setContentsMargins(4, 0, 4, 0);
    _layout->setSpacing(2);
    setWidget(_row);
    viewport()->setAutoFillBackground(false);
    // Must come after setWidget, which turns the background fill of its widget on.
    _row->setAutoFillBackground(false);
    // The entries are coloured for the look they were made in.
    ThemeService::followApplication(this, [this] {
        // Clearing _shown makes setTabs see a difference and rebuild; the copy keeps the list
        // alive across the clear.
        const QList<ChartTab> tabs = _shown;
        _shown.clear();
        setTabs(tabs, _shownActive);
    });
}

QWidget *ChartTabStrip::_entry(const ChartTab &tab, int index, bool active)
{
    auto *entry = new QWidget(_row);
    entry->setObjectName(QStringLiteral("chartTabEntry%1").arg(index));
    entry->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one entry, so its label and close button do not inherit the
    // underline. An inactive entry keeps a transparent border of the same 2 px, so nothing shifts
    // when it becomes active.
    entry->setStyleSheet(
        QStringLiteral("#chartTabEntry%1 { border-bottom: 2px solid %2; }")
            .arg(index)
            .arg(active ? QStringLiteral("#7B68EE") : QStringLiteral("transparent")));
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(6, 0, 2, 0);
    row->setSpacing(2);
    auto *label = flatButton(tab.symbol + QLatin1Char(' ') + tab.period,
                             QStringLiteral("chartTab%1").arg(index), entry);
    label->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; font-size: 12px; %2 border: none; }")
            .arg(textColor(active), active ? QStringLiteral("font-weight: 600;") : QString()));
    auto *close =
        flatButton(QStringLiteral("×"), QStringLiteral("chartTabClose%1").arg(index), entry);
    close->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; font-size: 13px; border: none; padding: 0 2px; }")
            .arg(textColor(false)));
    // The index is fixed at build time; a changed list rebuilds the entries and so renumbers them.
    connect(label, &QToolButton::clicked, this, [this, index] { emit tabClicked(index); });
    connect(close, &QToolButton::clicked, this, [this, index] { emit closeClicked(index); });
    row->addWidget(label);
    row->addWidget(close);
    return entry;
}

void ChartTabStrip::setTabs(const QList<ChartTab> &tabs, int activeTab)
{
    if (tabs == _shown && activeTab == _shownActive)
        return;
    _shown = tabs;
    _shownActive = activeTab;
    // takeAt hands over the layout item but not its widget, hence the two separate deletions. The
    // trailing stretch is an item without a widget.
    while (QLayoutItem *item = _layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // A tap on one of them may be running right now: out of the strip at once, deleted
            // once that handler has returned.
            w->hide();
            // Leaving _row also keeps findChild below from meeting an old entry of the same name.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < tabs.size(); ++i)
        _layout->addWidget(_entry(tabs[i], i, i == activeTab));
    auto *add = flatButton(QStringLiteral("+"), QStringLiteral("chartTabAdd"), _row);
    add->setStyleSheet(QStringLiteral("QToolButton { color: #7B68EE; font-size: 15px; border: none;"
                                      " padding: 0 6px; }"));
    connect(add, &QToolButton::clicked, this, &ChartTabStrip::addClicked);
    _layout->addWidget(add);
    _layout->addStretch(1);
    // Put off until the event loop runs again, since the new entries have no laid-out positions
    // yet. The entry is looked up by name then, so a rebuild in between leaves no dangling
    // pointer.
    QTimer::singleShot(0, this, [this, activeTab] {
        if (QWidget *active =
                _row->findChild<QWidget *>(QStringLiteral("chartTabEntry%1").arg(activeTab)))
            ensureWidgetVisible(active, 0, 0);
    });
}
