// What lies over the chart canvas: the opaque cover of a tab without bars (a progress ring while it
// loads, an hourglass when the server had no bars, a broken link when the load failed) and the
// banner of data gone stale.
#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

class ChartLoadingCover : public QWidget {
public:
    enum class Look { Loading, NoData, Failed };

    explicit ChartLoadingCover(QWidget *parent);
    // `ground` is the chart's own background, chosen or the look's.
    void setState(bool shown, Look look, const QString &text, QColor ground);
    const QString &text() const { return _text; }
    Look look() const { return _look; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look _look = Look::Loading;
    QString _text;
    QColor _ground = Qt::black;
    int _angle = 0;
    QTimer _spin; // turns the ring while the cover is shown
};

class ChartStaleBanner : public QWidget {
public:
    explicit ChartStaleBanner(QWidget *parent);
    void setText(const QString &text);
    const QString &text() const { return _text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
};
