#include "widgets/chart/overlays/chart_context_menu.h"

#include "widgets/chart/overlays/chart_menu_panel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

ChartContextMenu::ChartContextMenu(QWidget *window, QPoint position, Translate translate,
                                   std::function<void(const QString &)> onSelect)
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
    _categories = panel(QStringLiteral("chartMenuCategories"));
    _categories->setItems(ChartMenuItems::categoryItems());
    _indicators = panel(QStringLiteral("chartMenuIndicators"));
    _drawTools = panel(QStringLiteral("chartMenuDrawTools"));
    _drawTools->setItems(ChartMenuItems::drawToolItems());

    connect(_root, &ChartMenuPanel::hovered, this,
            [this](const QString &, int index) { _onRootHover(index); });
    connect(_root, &ChartMenuPanel::tapped, this, [this](const QString &key) {
        if (!ChartMenuItems::opensSubPanel(key))
            _select(key);
    });
    connect(_categories, &ChartMenuPanel::hovered, this, [this](const QString &, int index) {
        _hoveredCategory = index;
        _layout();
    });
    connect(_categories, &ChartMenuPanel::tapped, this, &ChartContextMenu::_select);
    connect(_indicators, &ChartMenuPanel::tapped, this,
            [this](const QString &code) { _select(QStringLiteral("addind_") + code); });
    connect(_drawTools, &ChartMenuPanel::tapped, this, &ChartContextMenu::_select);

    window->installEventFilter(this); // follows the window's size
    setGeometry(window->rect());
    _layout();
    show();
    raise();
    setFocus();
}

void ChartContextMenu::_onRootHover(int index)
{
    const bool sub = index == ChartMenuItems::indicatorRoot || index == ChartMenuItems::drawRoot;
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

void ChartContextMenu::_layout()
{
    using namespace ChartMenuItems;
    const QSize room = size();
    _root->move(rootAt(_position, _root->size(), room));
    _root->setHighlighted(_hoveredRoot);
    const QPoint second(_position.x() + panelWidth, _position.y());
    const bool indicatorsOpen = _hoveredRoot == indicatorRoot;
    _categories->setVisible(indicatorsOpen);
    _drawTools->setVisible(_hoveredRoot == drawRoot);
    _indicators->hide();
    if (_hoveredRoot == drawRoot)
        _drawTools->move(subPanelAt(second, _root->geometry(), _drawTools->size(), room));
    if (!indicatorsOpen)
        return;
    _categories->move(subPanelAt(second, _root->geometry(), _categories->size(), room));
    _categories->setHighlighted(_hoveredCategory);
    if (!_hoveredCategory || *_hoveredCategory < 0 || *_hoveredCategory >= categoryItems().size())
        return;
    const QString category = categoryOfLabel(categoryItems()[*_hoveredCategory].labelKey);
    _indicators->setItems(indicatorsOf(category));
    const QPoint third(_position.x() + 2 * panelWidth, _position.y());
    _indicators->move(subPanelAt(third, _categories->geometry(), _indicators->size(), room));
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
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        _layout();
    }
    return QWidget::eventFilter(watched, event);
}

ChartIndicatorList::ChartIndicatorList(QWidget *window, QPoint asked, const QString &category,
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
    resize(_panel->size());
    move(ChartMenuItems::subPanelAt(
        asked,
        QRect(asked - QPoint(ChartMenuItems::panelWidth, 0), QSize(ChartMenuItems::panelWidth, 0)),
        size(), window->size()));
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
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        auto *target = qobject_cast<QWidget *>(watched);
        if (target && target != this && !isAncestorOf(target))
            close();
    }
    return QWidget::eventFilter(watched, event);
}
