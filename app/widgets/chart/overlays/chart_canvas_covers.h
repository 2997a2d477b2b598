// What lies over the chart canvas: the opaque cover of a tab still loading (a progress ring, or an
// hourglass when the server had no bars) and the banner of data gone stale.
#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

class ChartLoadingCover : public QWidget {
public:
    explicit ChartLoadingCover(QWidget *parent);
    void setState(bool shown, bool noData, const QString &text);
    const QString &text() const { return _text; }
    bool noData() const { return _noData; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _noData = false;
    QString _text;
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
