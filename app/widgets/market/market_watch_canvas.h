// The two painted surfaces of the quote list: the column header (titles, sorting, resize handles,
// the full titles as tooltips) and the rows. Both lay their columns out after the panel's
// column edges, so a title always stands over its figures, also when the rows scroll sideways.
#pragma once

#include <QWidget>

#include <optional>

class MarketWatch;
struct SymbolItem;

class QuoteHeader : public QWidget {
public:
    explicit QuoteHeader(MarketWatch *panel);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The handle between column `i` and `i + 1` at this laid-out x, or -1.
    int _handleAt(double x) const;
    // The shown column at this laid-out x, or -1.
    int _columnAt(double x) const;
    double _laidOutX(const QPointF &at) const;

    MarketWatch *_panel;
    int _dragHandle = -1;
    int _lastX = 0;
};

class QuoteRows : public QWidget {
public:
    QuoteRows(MarketWatch *panel, QWidget *parent);

    // Takes the height of the shown rows and the width of the columns, and repaints.
    void sync();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void _priceCell(QPainter &p, const QRectF &cell, const QString &text, std::optional<int> flash,
                    int direction);
    void _paintRow(QPainter &p, const SymbolItem &row, int position);

    MarketWatch *_panel;
};
