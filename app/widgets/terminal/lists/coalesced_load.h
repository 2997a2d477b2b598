// One load of a list at a time. A load asked for while one is under way starts nothing beside it;
// one more runs when it ends, so the list still comes to show the last state. However many asks
// arrive during a load (a burst of stream events), they cost one more load.
#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>

class CoalescedLoad : public QObject {
    Q_OBJECT
public:
    using Load = std::function<QCoro::Task<>()>;
    CoalescedLoad(Load load, QObject *parent);

    // Starts the load, or asks for one more after the one under way. The task ends when the loads
    // it ran are over, also those asked for meanwhile; when it only asked for one more, at once.
    QCoro::Task<> request();
    bool isRunning() const { return _running; }

private:
    Load _load;
    bool _running = false;
    bool _again = false;
};
