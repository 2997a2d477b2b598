// One load of a list at a time, and not more often than once a window. The first ask starts a load
// at once; asks that arrive while it runs, or within `window` after it started, are one more load,
// which starts when the first has ended and the window has passed. So a burst of stream events,
// even one spread over a fraction of a second, costs two loads, and the list still comes to show
// the last state.
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class CoalescedLoad : public QObject {
    Q_OBJECT
public:
    using Load = std::function<QCoro::Task<>()>;
    static constexpr std::chrono::milliseconds window{300};

    CoalescedLoad(Load load, QObject *parent);

    // Starts the load, or asks for the one waiting after it. The task ends when the loads it ran
    // are over, also those asked for meanwhile; when it only asked for the waiting one, at once.
    QCoro::Task<> request();
    // A load runs, or one waits for its turn.
    bool isRunning() const { return _running; }

private:
    // Until `window` has passed since the last load started.
    QCoro::Task<> _waitOutWindow();

    Load _load;
    bool _running = false;
    bool _again = false;
    QElapsedTimer _lastStart; // invalid until the first load
};
