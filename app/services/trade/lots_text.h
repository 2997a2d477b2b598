// Lots as the trader reads them wherever they are shown: the trade and history tabs, the position
// dialogs, the journal, notices and the automation cards.
#pragma once

#include <QString>

#include <initializer_list>

namespace Lots {

// The number the service holds as its shortest exact text, with at least two decimals (0.10,
// 0.005, 1.25, 3.00); "-" for no number.
QString text(double lots);

// A sum of lots rounded to the finest decimals among them, so that 0.1 + 0.005 is 0.105 rather
// than the 0.10500000000000001 of binary arithmetic. NaN when one of them is NaN.
class Sum {
public:
    void add(double lots);
    double value() const;

private:
    double _total = 0;
    int _decimals = 0;
};

} // namespace Lots
