// Waiting until the calls already queued on the event loop have run: a call queued now runs after
// every one queued before it (QTimer::singleShot(0, ...) included).
#pragma once

#include <QCoreApplication>
#include <QTest>

#include <memory>

// True once a call queued now has run.
inline bool waitQueuedCallsRan()
{
    auto ran = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [ran] { *ran = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([ran] { return *ran; });
}
