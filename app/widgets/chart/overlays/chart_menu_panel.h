// One raised column of the chart context menu: rows of translated labels, one highlighted, a
// chevron on rows that open a sub-panel and, in the stand-alone indicator list, the code at the
// right. Tells of the pointer entering a row and of a tap on one.
#pragma once

#include "widgets/chart/overlays/chart_menu_items.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

class ChartMenuPanel : public QWidget {
    Q_OBJECT
public:
    struct Look {
        int rowHeight = ChartMenuItems::rowHeight;
        int minWidth = ChartMenuItems::panelWidth;
        int maxWidth = ChartMenuItems::panelWidth;
        bool codeHints = false; // the item's key in small grey text at the right
    };

    ChartMenuPanel(std::function<QString(const QString &)> translate, Look look,
                   QWidget *parent = nullptr);

    void setItems(const QList<ChartMenuItem> &items);
    void setHighlighted(std::optional<int> row);
    // The rows that switch something on and off, by key, with their state: a check mark shows
    // the ones that are on.
    void setSwitches(const QHash<QString, bool> &switches);
    const QList<ChartMenuItem> &items() const { return _items; }
    std::optional<int> highlighted() const { return _highlighted; }
    // Where row `index` lies in the panel, for the pointer.
    QRect rowRect(int index) const;

signals:
    void hovered(const QString &key, int index);
    void tapped(const QString &key);
    void pointerLeft();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int _rowAt(QPointF pos) const;
    void _paintChevron(QPainter &p, const QRect &text, bool mirrored);
    void _paintCheckMark(QPainter &p, const QRect &text, bool mirrored);
    void _resize();

    std::function<QString(const QString &)> _translate;
    Look _look;
    QList<ChartMenuItem> _items;
    QHash<QString, bool> _switches;
    std::optional<int> _highlighted;
    int _pointerRow = -1;
    int _pressedRow = -1;
};
