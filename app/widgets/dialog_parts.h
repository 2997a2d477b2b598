// Small controls that the shell's dialogs share: text in the dialog's colours, a title bar with an
// accent glyph, buttons in the accent or falling colour, and an on/off switch.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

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
