// The small views of the terminal panel: the tab strip, the journal tab and the account summary
// bar. Each shows what the panel hands it.
#pragma once

#include "widgets/terminal/order_poll.h"
#include "widgets/terminal/records/diff_list_model.h"

#include <QWidget>

#include <vector>

class QLabel;
class QListView;

// The journal's lines as a list model that changes only the rows that differ, so that a new
// line keeps the selected one and the user's place.
class JournalLinesModel : public DiffListModel<QString> {
public:
    using DiffListModel::DiffListModel;
    QVariant data(const QModelIndex &index, int role) const override;
    // The lines as shown; the oldest that went past the journal's bound leave from the top.
    void show(const QStringList &lines);

protected:
    QString keyOf(const QString &line) const override { return line; }
};
class QToolButton;

// The nine tabs, by index, with the localisation keys of their labels.
const std::vector<const char *> &terminalTabKeys();

class TerminalTabBar : public QWidget {
    Q_OBJECT
public:
    explicit TerminalTabBar(Translate t, QWidget *parent = nullptr);
    void setSelected(int index);
    void retranslate();
    QToolButton *tabButton(int index) const { return _tabs.at(size_t(index)); }
    QToolButton *detachButton() const { return _detach; }

signals:
    void tabTapped(int index);
    void detachRequested();

private:
    Translate _t;
    std::vector<QToolButton *> _tabs;
    QToolButton *_detach;
    int _selected = 0;
};

// The journal lines, oldest first, then the funding lines; "no_logs" when both are empty. The
// list stays at its end while the user has not scrolled up.
class JournalTab : public QWidget {
    Q_OBJECT
public:
    explicit JournalTab(Translate t, QWidget *parent = nullptr);
    void showLines(const QStringList &lines);
    void retranslate();
    QListView *list() const { return _list; }

protected:
    void changeEvent(QEvent *event) override;

private:
    Translate _t;
    QStringList _lines;
    JournalLinesModel *_model;
    QListView *_list;
    QLabel *_empty;
};

// balance, equity, margin, free margin, margin level and floating profit in one line.
class AccountSummaryBar : public QWidget {
    Q_OBJECT
public:
    explicit AccountSummaryBar(Translate t, QWidget *parent = nullptr);
    void showSummary(const AccountSummary &summary);
    void retranslate() { showSummary(_summary); }
    // The value label of a cell by its key ("balance", ..., "floating_pnl").
    QLabel *cell(const QString &key) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    Translate _t;
    AccountSummary _summary;
    std::vector<QLabel *> _cells;
};
