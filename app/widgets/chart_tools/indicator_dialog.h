// The indicator dialog: the catalogue grouped in collapsible categories on the left, the period,
// colour and line style on the right. Add closes it and hands the indicator to its caller.
#pragma once

#include "ui/modal_dialog.h"
#include "widgets/chart/indicators/indicator_catalogue.h"

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QScrollArea;

class IndicatorDialog : public ModalDialog {
    Q_OBJECT
public:
    IndicatorDialog(QWidget *context, std::function<void(const IndicatorDef &)> onAdd,
                    std::optional<QString> preselect);

    const IndicatorDialogState &state() const { return _state; }

private:
    static QString _t(const QString &key);
    void _build();
    QWidget *_buildGroupedList();
    QWidget *_categoryHeader(const IndicatorCat &category, int count);
    QWidget *_indicatorRow(const IndicatorEntry &entry);
    QWidget *_buildParamPanel();
    QWidget *_swatchRow();
    QWidget *_lineStyleSelector();
    void _refillList();     // keeps the scroll position
    void _showParameters(); // period text, swatches and style from the state
    void _onAdd();

    IndicatorDialogState _state;
    std::function<void(const IndicatorDef &)> _addCallback;
    QWidget *_content = nullptr;
    QScrollArea *_list = nullptr;
    QLineEdit *_period = nullptr;
    QList<QPushButton *> _swatches;
    QPushButton *_solid = nullptr;
    QPushButton *_dashed = nullptr;
};
