// Small controls that the shell's dialogs share: text in the dialog's colours, a title bar with an
// accent glyph, buttons in the accent or falling colour, and an on/off switch.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLayout>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QWidget;

namespace DialogParts {

// Colours of the current look (they follow isDarkUi).
QColor mainText();
QColor greyText();
QColor fieldBackground();
QColor border();

// A plain-text label; `weight` is a QFont::Weight.
QLabel *label(const QString &text, int pixelSize, QColor color = {}, int weight = 400);
// One line `width` px wide in the main text colour, cut with "…" when longer; the whole text
// is its tooltip.
QLabel *elidedLabel(const QString &text, int pixelSize, int width);

// The glyph in the accent colour and the title at 14 px semi-bold, over a thin bottom border.
QWidget *titleBar(const QString &glyph, const QString &title);
// The same, with any widget in place of the glyph (a logo).
QWidget *titleBar(QWidget *icon, const QString &title);

// Filled in the accent colour with white semi-bold text.
QPushButton *accentButton(const QString &text);
// An accent outline and accent text.
QPushButton *outlinedButton(const QString &text);
// Text only, in the main text colour (or `color`).
QPushButton *textButton(const QString &text, QColor color = {});

// A 1 px line across the dialog.
QWidget *divider();
// Notes that the user can select and copy, wrapped, at the top left.
QLabel *selectableText(const QString &text, const QString &name);

// A supported language's name in its own language ("简体中文", "English"); fixed, not translated.
QString languageName(const QString &code);

} // namespace DialogParts

// An on/off switch: accent when on, grey when off. Checkable; toggled() tells of a change.
class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A small turning arc in the accent colour: the "progress circle" of loading states.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(int diameter = 24, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int _diameter;
    int _angle = 0;
    int _timer = 0;
};

// Lays its items out in rows, left to right, starting a new row when the next item does not fit.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(int gap, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override { return _items.value(index); }
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return _arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override;

private:
    int _arrange(const QRect &rect, bool place) const;

    int _gap;
    QList<QLayoutItem *> _items;
};
