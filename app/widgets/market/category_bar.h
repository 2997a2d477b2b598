// The quote list's category tabs. They wrap onto as many rows as the width needs, so every tab
// stays in view and whole in every language; only a tap chooses one, and the chosen one is
// underlined in the accent colour.
#pragma once

#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

class CategoryBar : public QWidget {
    Q_OBJECT
public:
    explicit CategoryBar(QWidget *parent = nullptr);

    // The tabs' texts, in bar order; the chosen tab stays at its position when there still is one.
    void setTabs(const QStringList &texts);
    int count() const { return int(_texts.size()); }
    QString tabText(int index) const { return _texts.value(index); }
    int currentIndex() const { return _current; }
    void setCurrentIndex(int index);
    // Where tab `index` shows, in the bar's coordinates.
    QRect tabRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void tabBarClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The tabs laid out left to right in rows for `width`.
    QList<QRect> _layOut(int width) const;
    void _relayout();

    QStringList _texts;
    QList<QRect> _rects; // laid out left to right
    int _current = -1;
};
