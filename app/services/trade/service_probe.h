// One request to the trade service that tells whether it answers: the settings dialog's connection
// test. The outcome is what the service or the network gave, never a guess.
#pragma once

#include "services/trade/http_client.h"

#include <QString>

#include <qcoro/qcorotask.h>

struct ProbeOutcome {
    HttpFailure failure = HttpFailure::None; // None: an answer arrived
    int status = 0;                          // its HTTP status
    qint64 elapsedMs = 0;                    // from sending until the answer or the failure

    bool answered() const { return failure == HttpFailure::None; }
    bool healthy() const { return answered() && status >= 200 && status < 300; }
};

namespace ServiceProbe {

// The address the terminal's requests go to: the API host in use.
QString address();

// One GET of the version route, which needs no login, on the API host; each phase within 10 s.
QCoro::Task<ProbeOutcome> probe();

} // namespace ServiceProbe
