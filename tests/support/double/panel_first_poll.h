// A terminal panel polls the orders once after its first frame, beside the polls a test starts.
// A test that changes what the double holds waits until that first poll reached the double (its
// requests cleared before the panel was made): its answer then holds nothing the test changes,
// and it cannot land after the test's own polls with what was there before.
#pragma once

#include "service_double.h"

#include <QTest>

inline bool firstPollReached(ServiceDouble &service)
{
    return QTest::qWaitFor([&service] {
        for (const Json &entry : service.requests())
            if (JsonText::fromStd(entry.value("target", "")).contains("status=pending"))
                return true;
        return false;
    });
}
