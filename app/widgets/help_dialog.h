// The read-only help: what the menus offer, with their keys, and the list of shortcuts. It follows
// the language while it is open.
#pragma once

#include <QDialog>
#include <QStringList>

class QVBoxLayout;
class QWidget;

// Opens the help on `context`'s window; a click beside it closes it.
void showHelpDialog(QWidget *context);

class HelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit HelpDialog(QWidget *parent);

    // The lines of every section as shown, for the tests: title first, then its lines.
    QList<QStringList> shownSections() const { return _shown; }

private:
    void _rebuild();
    void _section(QVBoxLayout *column, const QString &title, const QStringList &lines);

    QWidget *_body = nullptr;
    QList<QStringList> _shown;
};
