// The drawing-objects dialog: the drawing objects of one chart tab (a symbol and a period) from
// the chart area's own list, shown or hidden one by one or all together, located on the chart,
// recoloured, widened and deleted. It keeps no copy: every action edits that list in place and
// finds its object again by identity, then tells the chart area through its on-changed callback.
#pragma once

#include "base/json.h"
#include "ui/modal_dialog.h"

#include <QList>
#include <QString>

#include <functional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

class DrawObjectsDialog : public ModalDialog {
    Q_OBJECT
public:
    using Translate = std::function<QString(const QString &)>;

    static constexpr int dialogWidth = 380;
    static constexpr int rowHeight = 34;
    static constexpr int listMaxHeight = 280;
    static constexpr int styleDialogWidth = 240;

    // Opens the dialog modally over `context` and returns it at once; a click beside it closes it.
    static DrawObjectsDialog *showFor(QWidget *context, Json &drawObjects,
                                      std::function<void()> onChanged,
                                      std::function<void(const Json &record)> locate,
                                      const QString &period, const QString &symbol);

    // The label of a kind through `t`; a kind it does not know shows as itself, untranslated.
    static QString typeLabel(const QString &kind, const Translate &t);

    // The draw-object colour set of the style dialog, in order: accent, buy, sell, warn.
    static const QList<quint32> &colourSet();

    // The records of the dialog's symbol and period, as indices into the list, in list order.
    QList<int> _current() const;

private:
    DrawObjectsDialog(QWidget *context, Json &drawObjects, std::function<void()> onChanged,
                      std::function<void(const Json &record)> locate, QString period,
                      QString symbol);

    void _changed();
    void _rebuild();
    QWidget *_buildList(const QList<int> &rows);
    QWidget *_buildRow(const Json &record, int row);
    void _setAllVisible(bool visible);
    void _clearAll();
    void _toggleVisible(qint64 id);
    void _delete(qint64 id);
    void _locate(qint64 id, int row);
    void _editStyle(qint64 id);
    void _scrollTo(int index);
    Json *_record(qint64 id); // the object in the list now; nullptr when it is gone
    static QString _t(const QString &key);

    Json &_list;
    std::function<void()> _onChanged;
    std::function<void(const Json &)> _locateCallback;
    QString _period;
    QString _symbol;
    QPushButton *_showAll = nullptr;
    QPushButton *_hideAll = nullptr;
    QPushButton *_clear = nullptr;
    QVBoxLayout *_bodyColumn = nullptr;
    QWidget *_body = nullptr;
    QScrollArea *_scroll = nullptr; // the list while there are rows
};
