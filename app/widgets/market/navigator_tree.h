// The rows of the navigator's trees: plain records of what a row shows and does, the row widgets
// drawn from them, and the small line icons they carry.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace NavigatorTree {

enum class Icon {
    AccountTree,
    Chevron,
    Folder,
    FolderOpen,
    Category,
    CheckCircle,
    Coin,
    AccountCircle,
    LineChart,
    PersonAdd,
    Logout,
};

// A row without children.
struct Leaf {
    QString key; // the row's object name is "row_" + key
    QString label;
    QString sublabel; // smaller and grey below the label; may be empty
    Icon icon = Icon::LineChart;
    bool selected = false;
    bool active = false;
    std::function<void()> onTap;
    std::function<void(const QPoint &globalPos)> onRightClick; // may be empty
};

// An expandable row; its children follow it while it is open. A node holds either nodes or
// leaves.
struct Node {
    QString key;
    QString label;
    Icon closedIcon = Icon::Folder;
    Icon openIcon = Icon::FolderOpen;
    bool expanded = false;
    std::function<void()> onTap;
    std::function<void(const QPoint &globalPos)> onRightClick; // may be empty
    std::vector<Node> nodes;
    std::vector<Leaf> leaves;
};

// Rows indented by 16 px for each level below the root.
QWidget *nodeRow(const Node &node, int depth, QWidget *parent);
QWidget *leafRow(const Leaf &leaf, int depth, QWidget *parent);

// A line icon of `size` logical pixels in one colour.
QPixmap icon(Icon which, const QColor &colour, int size = 16, bool pointsDown = false);

} // namespace NavigatorTree
