// The brand logo: four white bars on a gradient square, pulsing in a wave (PimoLogo) or still
// (PimoLogoSmall), with the brand text under the animated one.
#pragma once

#include <QVariantAnimation>
#include <QWidget>

class PimoLogo : public QWidget {
    Q_OBJECT
public:
    PimoLogo(qreal size, bool showText, qreal textSize, QWidget *parent = nullptr);

    // The bars' scale for the animation value v (0 to 1): 0.8 + 0.2 sin(2π frac(v + 0.1333 i)).
    static qreal barScale(qreal v, int bar);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal _size;
    bool _showText;
    qreal _textSize;
    QVariantAnimation _ctrl; // 0 to 1 in 1500 ms, repeating while the logo exists
};

class PimoLogoSmall : public QWidget {
    Q_OBJECT
public:
    explicit PimoLogoSmall(qreal size, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal _size;
};
