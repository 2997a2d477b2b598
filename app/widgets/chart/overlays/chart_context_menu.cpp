/*
 * Shows a cascading context menu on a layer that fills the window, and a standalone list of one
 * category's indicators. Hovering only records the root row or category; _layout() then places,
 * shows and hides the panels from that state, so a window resize can simply run it again. Taps
 * that choose something end in _select(), which closes the menu and hands the key to the callback.
 * Both widgets delete themselves on close, and both are positioned by placed().
 */
#include "widgets/chart/overlays/chart_context_menu.h"

#include "widgets/chart/overlays/chart_menu_panel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Where a panel of `size` goes as the menu's helpers place it left to right (a sub-panel beside
// `parent`, the root without one); under a right-to-left language worked out on the mirrored
// window and mirrored back, so that the cascade opens towards the left.
QPoint placed(bool mirrored, QSize room, QPoint asked, std::optional<QRect> parent, QSize size)
{
    // QRect::right() is left + width - 1, hence the extra 1. In a window 1000 wide, a panel at x
    // 700 with width 200 flips to 1000 - 899 - 1 = 100, and flipping that again gives 700.
    const auto flip = [&](QRect r) {
        return mirrored ? QRect(room.width() - r.right() - 1, r.top(), r.width(), r.height()) : r;
    };
    // Flipped as a rectangle of one pixel, so that the point follows the same rule as the panels:
    // x 0 becomes the last column.
    const QPoint at = flip(QRect(asked, QSize(1, 1))).topLeft();
    const QPoint left = parent ? ChartMenuItems::subPanelAt(at, flip(*parent), size, room)
                               : ChartMenuItems::rootAt(at, size, room);
    return flip(QRect(left, size)).topLeft();
}

} // namespace

ChartContextMenu::ChartContextMenu(QWidget *window, QPoint position, Translate translate,
                                   std::function<void(const QString &)> onSelect,
                                   const QHash<QString, bool> &switches)
    : QWidget(window), _position(position), _onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("chartContextMenu"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    const auto panel = [this, &translate](const QString &name) {
        auto *made = new ChartMenuPanel(translate, {}, this);
        made->setObjectName(name);
        return made;
    };
    _root = panel(QStringLiteral("chartMenuRoot"));
    _root->setItems(ChartMenuItems::rootItems());
    _root->setSwitches(switches);
    _categories = panel(QStringLiteral("chartMenuCategories"));
    _categories->setItems(ChartMenuItems::categoryItems());
    _indicators = panel(QStringLiteral("chartMenuIndicators"));
    _drawTools = panel(QStringLiteral("chartMenuDrawTools"));
    _drawTools->setItems(ChartMenuItems::drawToolItems());

    connect(_root, &ChartMenuPanel::hovered, this,
            [this](const QString &, int index) { _onRootHover(index); });
    // A tap on a row that opens a sub-panel is ignored and leaves the menu open.
    connect(_root, &ChartMenuPanel::tapped, this, [this](const QString &key) {
        if (!ChartMenuItems::opensSubPanel(key))
            _select(key);
    });
    connect(_categories, &ChartMenuPanel::hovered, this, [this](const QString &, int index) {
        _hoveredCategory = index;
        _layout();
    });
    connect(_categories, &ChartMenuPanel::tapped, this, &ChartContextMenu::_select);
    // The prefix tells an indicator's code from the other keys, since all of them reach the same
    // callback.
    connect(_indicators, &ChartMenuPanel::tapped, this,
            [this](const QString &code) { _select(QStringLiteral("addind_") + code); });
    connect(_drawTools, &ChartMenuPanel::tapped, this, &ChartContextMenu::_select);

    window->installEventFilter(this); // follows the window's size
    // The layer must have its size before _layout(), because _place() uses size() as the room for
    // the panels.
    setGeometry(window->rect());
    _layout();
    show();
    raise();
    // Without the focus, Escape would not reach keyPressEvent().
    setFocus();
}

void ChartContextMenu::_onRootHover(int index)
{
    const bool sub = index == ChartMenuItems::indicatorRoot || index == ChartMenuItems::drawRoot;
    // Any other row closes the sub-panels. The hovered category is kept, so returning to the
    // indicator row can open its list again.
    _hoveredRoot = sub ? std::optional<int>(index) : std::nullopt;
    _layout();
}

void ChartContextMenu::_select(const QString &key)
{
    const auto run = _onSelect; // the menu is gone before the key runs
    close();
    if (run)
        run(key);
}

void ChartContextMenu::_place(QWidget *panel, QPoint asked, const QWidget *parentPanel)
{
    panel->move(placed(isRightToLeft(), size(), asked,
                       parentPanel ? std::optional(parentPanel->geometry()) : std::nullopt,
                       panel->size()));
}

void ChartContextMenu::_layout()
{
    using namespace ChartMenuItems;
    // The root goes first: the later panels are placed against their parent's current geometry, so
    // each parent must already be in position.
    _place(_root, _position, nullptr);
    _root->setHighlighted(_hoveredRoot);
    // The next panels open a panel's width further on: to the right, or to the left when the
    // window is mirrored.
    const int step = isRightToLeft() ? -panelWidth : panelWidth;
    const QPoint second(_position.x() + step, _position.y());
    const bool indicatorsOpen = _hoveredRoot == indicatorRoot;
    _categories->setVisible(indicatorsOpen);
    _drawTools->setVisible(_hoveredRoot == drawRoot);
    // Hidden on every pass, so that each early return below leaves the list closed.
    _indicators->hide();
    if (_hoveredRoot == drawRoot)
        _place(_drawTools, second, _root);
    if (!indicatorsOpen)
        return;
    _place(_categories, second, _root);
    _categories->setHighlighted(_hoveredCategory);
    // The index comes from a hover signal and is checked against the items before it is used on
    // them.
    if (!_hoveredCategory || *_hoveredCategory < 0 || *_hoveredCategory >= categoryItems().size())
        return;
    const QString category = categoryOfLabel(categoryItems()[*_hoveredCategory].labelKey);
    // The items are set before placing, because _place() works with the panel's size.
    _indicators->setItems(indicatorsOf(category));
    _place(_indicators, QPoint(_position.x() + 2 * step, _position.y()), _categories);
    _indicators->show();
    _indicators->raise();
}

void ChartContextMenu::mousePressEvent(QMouseEvent *event)
{
    // The layer beside the panels: any press, the right button's included, closes the menu.
    event->accept();
    close();
}

void ChartContextMenu::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        return void(close());
    QWidget::keyPressEvent(event);
}

bool ChartContextMenu::eventFilter(QObject *watched, QEvent *event)
{
    // The asked position stays as it was; only the room changes, and the panels are placed anew
    // within it. The event is passed on, so the window still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        _layout();
    }
    return QWidget::eventFilter(watched, event);
}

ChartIndicatorList::ChartIndicatorList(QWidget *window, QPoint click, const QString &category,
                                       ChartContextMenu::Translate translate,
                                       std::function<void(const QString &)> onPick)
    : QWidget(window)
{
    setObjectName(QStringLiteral("chartIndicatorList"));
    setAttribute(Qt::WA_DeleteOnClose);
    ChartMenuPanel::Look look;
    look.rowHeight = ChartMenuItems::listRowHeight;
    look.minWidth = ChartMenuItems::listMinWidth;
    look.maxWidth = 320;
    look.codeHints = true;
    _panel = new ChartMenuPanel(std::move(translate), look, this);
    _panel->setObjectName(QStringLiteral("chartIndicatorListPanel"));
    _panel->setItems(ChartMenuItems::indicatorsOf(category));
    // This widget is no larger than its panel, and it takes that size before move(), which reads
    // size().
    resize(_panel->size());
    // Where the category panel's list would have opened: one panel's width beyond the click.
    const bool mirrored = window->isRightToLeft();
    const int step = mirrored ? -ChartMenuItems::panelWidth : ChartMenuItems::panelWidth;
    // The rectangle the category panel would have covered. For a click at x 500 and a panel width
    // w, it starts at 500, or at 500 - w when mirrored, and the list is asked to open at its far
    // side.
    const QRect parent(
        QPoint(mirrored ? click.x() - ChartMenuItems::panelWidth : click.x(), click.y()),
        QSize(ChartMenuItems::panelWidth, 0));
    move(placed(mirrored, window->size(), click + QPoint(step, 0), parent, size()));
    connect(_panel, &ChartMenuPanel::pointerLeft, this, &QWidget::close);
    connect(_panel, &ChartMenuPanel::tapped, this, [this, onPick](const QString &code) {
        close();
        if (onPick)
            onPick(code);
    });
    // Without a dismiss layer, a list that opened beside the pointer would never see it leave:
    // a press anywhere else closes it as well.
    qApp->installEventFilter(this);
    show();
    raise();
}

bool ChartIndicatorList::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees events for the whole application. After close() the object may live on until
    // its deferred deletion, and isVisible() keeps it from closing twice.
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        auto *target = qobject_cast<QWidget *>(watched);
        // A press can also be delivered to objects that are not widgets, such as the native
        // window; the cast turns those into null, so they do not close the list. Presses on the
        // list itself or its children are left alone too.
        if (target && target != this && !isAncestorOf(target))
            close();
    }
    // The press is not consumed, so whatever was pressed outside still receives it.
    return QWidget::eventFilter(watched, event);
}
