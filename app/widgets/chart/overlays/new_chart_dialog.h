// The new-chart dialog: a market and one of its symbols from the built-in table; "add" hands the
// symbol back, "cancel" or a tap beside the dialog changes nothing.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace new_chart_dialog {

// The five market keys in their order, and which one a symbol category belongs to.
const QStringList &marketKeys();
QString _chartCategoryKey(const QString &category);
// The table's symbols of a market key, in table order.
QStringList symbolsOf(const QString &marketKey);

// Opens the dialog over `context`'s window; `t` translates keys.
void showNewChartDialog(QWidget *context, std::function<QString(const QString &)> t,
                        std::function<void(const QString &symbol)> onAdd);

} // namespace new_chart_dialog
