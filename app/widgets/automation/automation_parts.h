// Parts the automated-order views share: small wrapped text, choice chips, and the scrolling
// list of rows under an "empty" text that both tabs rebuild.
#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace AutomationParts {

// `text` as `on` shows it: under a right-to-left language each figure, price, range and date
// keeps the order it is written in ("-5.30", not "5.30-"; "1.134~1.204", not "1.204~1.134").
QString asWritten(const QWidget *on, const QString &text);
// 12 px plain text, wrapped; the main text colour unless `color` is given.
QLabel *smallText(const QString &text, QColor color = {});
// A checkable chip, filled in the accent colour while `selected`.
QPushButton *choiceChip(const QString &text, const QString &name, bool selected);
// Shows a chip chosen or not, in place.
void styleChip(QPushButton *chip, bool selected);

// The rows of a tab: a centred "empty" text, or a scrolling column of rows.
class RowList {
public:
    // Adds both to `column`; the rows' widgets are children of `rows()`.
    RowList(QVBoxLayout *column, QWidget *owner, const QString &emptyText, const QString &emptyName,
            const QString &listName);

    QWidget *rows() const { return _rows; }
    // Takes every row away; each goes later, since its button may be the one whose click rebuilt
    // the list. A row gone in this way answers true to retired().
    void clear();
    void append(QWidget *row);
    // Shows the rows, or the empty text when there is none.
    void showEmpty(bool empty);
    void setEmptyText(const QString &text);
    static bool retired(const QWidget *row);

private:
    QLabel *_empty;
    QScrollArea *_scroll;
    QWidget *_rows;
    QVBoxLayout *_list;
};

} // namespace AutomationParts
