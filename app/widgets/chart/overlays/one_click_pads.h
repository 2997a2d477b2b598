// A row of two pads, "buy" and "sell", laid over the whole window around the pointer in one-click
// mode. A tap opens the new-order dialog with that side chosen; the row goes away after 2 s.
#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

class OneClickPads : public QWidget {
    Q_OBJECT
public:
    static constexpr int lifeMs = 2000;

    // `window` holds the row; (x, y) in its coordinates. `open` is called with "buy" or "sell".
    OneClickPads(QWidget *window, QPoint at, std::function<QString(const QString &)> t,
                 std::function<void(const QString &side)> open);

private:
    QTimer *_life = nullptr; // a child named "padLife", so that its time left can be read
};
