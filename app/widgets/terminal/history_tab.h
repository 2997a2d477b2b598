// The history tab: the closed orders of the signed-in account in fixed-width columns, a spinner
// during the panel's first load, a message in place of the rows, and the CSV export button.
#pragma once

#include "widgets/terminal/records/diff_list_model.h"
#include "widgets/terminal/records/history_format.h"

#include <QWidget>

#include <optional>

class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;
class CellsHeader;

struct HistoryTabState {
    QList<Json> history;
    bool loading = false;
    std::optional<QString> message;
    int tzOffsetHours = 8;
    QString accountNumber; // "-" without one
};

class HistoryListModel : public DiffListModel<Json> {
public:
    using DiffListModel::DiffListModel;

protected:
    QString keyOf(const Json &row) const override;
};

class HistoryTab : public QWidget {
    Q_OBJECT
public:
    explicit HistoryTab(Translate t, QWidget *parent = nullptr);

    void showState(const HistoryTabState &state);
    void retranslate();

    HistoryListModel &model() { return *_model; }
    QToolButton *exportButton() const { return _export; }

signals:
    void exportRequested();

private:
    Translate _t;
    HistoryTabState _state;
    HistoryListModel *_model;
    CellsHeader *_header;
    QToolButton *_export;
    QStackedWidget *_body;
    QLabel *_spinner;
    QLabel *_message;
    QListView *_list;
};
