// The main window's key handler: fixed function and Ctrl keys, then the user's bindings, then the
// default single keys.
#include "screens/app_shell.h"

#include "services/session/shell_session.h"
#include "widgets/chart/chart_area_state.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"
#include "widgets/shell/menu_actions.h"
#include "widgets/shell/shell_keys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>

namespace {
const QStringList periods = {"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1"};
}

bool AppShell::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched->property("placePill").toBool())
        _placeExitPill(static_cast<QWidget *>(watched));
    // Keys are looked at before the focused widget sees them, so that the fixed keys work in
    // text fields too; dialogs are windows of their own and keep their keys.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *target = static_cast<QWidget *>(watched);
        QWidget *focus = QApplication::focusWidget();
        const bool focused = target == focus || (!focus && target == window());
        if (target->window() == window() && focused &&
            _handleKeyEvent(static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool AppShell::_isTextInputFocused()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto *line = qobject_cast<QLineEdit *>(w))
            return !line->isReadOnly();
        if (auto *text = qobject_cast<QTextEdit *>(w))
            return !text->isReadOnly();
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
            return !plain->isReadOnly();
        if (qobject_cast<QAbstractSpinBox *>(w))
            return true;
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->isEditable())
            return true;
    }
    return false;
}

bool AppShell::_isRemapped(const QString &actionId) const
{
    return ShellKeys::isRemap(actionId, _customShortcuts.value(actionId));
}

bool AppShell::_runShortcutAction(const QString &actionId)
{
    if (actionId.startsWith(QLatin1String("period_"))) {
        const int n = actionId.mid(7).toInt();
        if (n < 1 || n > 8)
            return false;
        _withChart([&](ChartAreaState &c) { c.switchPeriod(periods[n - 1]); });
        return true;
    }
    if (actionId == "buy")
        return _openOrderDialog(_activeSymbol, QStringLiteral("buy")), true;
    if (actionId == "sell")
        return _openOrderDialog(_activeSymbol, QStringLiteral("sell")), true;
    if (actionId == "order_panel")
        return _openOrderDialog(_activeSymbol, {}), true;
    if (actionId == "crosshair")
        return _withChart([](ChartAreaState &c) { c.toggleCrosshair(); }), true;
    if (actionId == "zoom_in")
        return _withChart([](ChartAreaState &c) { c.zoomIn(); }), true;
    if (actionId == "zoom_out")
        return _withChart([](ChartAreaState &c) { c.zoomOut(); }), true;
    if (actionId == "close_position")
        return _closeByShortcut(), true;
    if (actionId == "market_watch")
        return _toggle(_showMarketWatch), true;
    return false;
}

bool AppShell::_handleKeyEvent(QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat())
        return false;
    const int key = event->key();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;

    switch (key) {
    case Qt::Key_F9:
        return _openOrderDialog(_activeSymbol, {}), true;
    case Qt::Key_F11:
        return _toggle(_isFullscreen), true;
    case Qt::Key_Escape:
        if (_isFullscreen)
            return _toggle(_isFullscreen), true;
        return false;
    case Qt::Key_F8:
        return _showChartProperties(), true;
    // The menu and help advertise F1 as help and F5 as refresh; they do what they say.
    case Qt::Key_F1:
        return showHelpDialog(this), true;
    case Qt::Key_F5:
        return _withChart([](ChartAreaState &c) { c.refreshCandles(); }), _rebuild(), true;
    default:
        break;
    }
    if (ctrl) {
        switch (key) {
        case Qt::Key_M:
            return _toggle(_showMarketWatch), true;
        case Qt::Key_N:
            return _toggle(_showNavigator), true;
        case Qt::Key_T:
            return _toggle(_showTerminal), true;
        case Qt::Key_D:
            return _openDataWindow(), true;
        case Qt::Key_S:
            return _saveChart(true), true;
        case Qt::Key_G:
            return _withChart([](ChartAreaState &c) { c.toggleGrid(); }), true;
        case Qt::Key_P:
            return _exportPng(true), true; // the menu's print, as advertised
        default:
            break;
        }
    }
    if (!ctrl && _isTextInputFocused())
        return false;

    if (!ctrl && !_customShortcuts.isEmpty()) {
        const QString label = ShellKeys::keyLabel(*event);
        for (const QString &id : _shortcutOrder)
            if (_customShortcuts.value(id) == label && ShellKeys::isRemap(id, label) &&
                _runShortcutAction(id))
                return true;
    }
    if (!ctrl && key == Qt::Key_F2) {
        const LoginSnapshot login = _session.login();
        if (login.userId)
            MenuActions::showHistoryCenter(this, *login.userId, login.wireAccountType(),
                                           login.token);
        return true;
    }
    if (!ctrl && key == Qt::Key_F3)
        return MenuActions::showGlobalVarsDialog(this), true;
    if (!ctrl && key == Qt::Key_X && !_isRemapped(QStringLiteral("crosshair")))
        return _withChart([](ChartAreaState &c) { c.toggleCrosshair(); }), true;
    if (ctrl)
        return false;

    if (key >= Qt::Key_1 && key <= Qt::Key_8) {
        const int n = key - Qt::Key_0;
        if (_isRemapped(QStringLiteral("period_%1").arg(n)))
            return false;
        _withChart([&](ChartAreaState &c) { c.switchPeriod(periods[n - 1]); });
        return true;
    }
    if (key == Qt::Key_Equal || key == Qt::Key_Plus) {
        if (_isRemapped(QStringLiteral("zoom_in")))
            return false;
        return _withChart([](ChartAreaState &c) { c.zoomIn(); }), true;
    }
    if (key == Qt::Key_Minus) {
        if (_isRemapped(QStringLiteral("zoom_out")))
            return false;
        return _withChart([](ChartAreaState &c) { c.zoomOut(); }), true;
    }
    const std::pair<int, const char *> letters[] = {{Qt::Key_B, "buy"},
                                                    {Qt::Key_S, "sell"},
                                                    {Qt::Key_C, "close_position"},
                                                    {Qt::Key_T, "order_panel"},
                                                    {Qt::Key_M, "market_watch"}};
    for (const auto &[letter, id] : letters)
        if (key == letter) {
            if (_isRemapped(QLatin1String(id)))
                return false;
            return _runShortcutAction(QLatin1String(id));
        }
    if (key == Qt::Key_Delete) {
        ChartAreaState *chart = _chartKey.state();
        if (!chart)
            return false;
        chart->setDrawTool(QStringLiteral("none"));
        return true;
    }
    return false;
}
