// The read-only help: what the menus offer, with their keys, and the list of shortcuts. It follows
// the language while it is open. Opened by showHelpDialog (menu_actions.h).
#pragma once

#include "ui/modal_dialog.h"

#include <QStringList>

class QVBoxLayout;
class QWidget;

class HelpDialog : public ModalDialog {
    Q_OBJECT
public:
    explicit HelpDialog(QWidget *context);

    // The lines of every section as shown, for the tests: title first, then its lines.
    QList<QStringList> shownSections() const { return _shown; }

private:
    void _rebuild();
    void _section(QVBoxLayout *column, const QString &title, const QStringList &lines);

    QWidget *_body = nullptr;
    QList<QStringList> _shown;
};
