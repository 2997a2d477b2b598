/*
 * Sends a single version request to the API host and reports failure, status and elapsed time. An
 * answer with an error status still counts as answered, though not as healthy.
 */
#include "services/trade/service_probe.h"

#include "base/service_addresses.h"
#include "services/trade/api_host_request.h"

#include <QElapsedTimer>

#include <chrono>

namespace ServiceProbe {

QString address()
{
    return ServiceAddresses::apiHost();
}

QCoro::Task<ProbeOutcome> probe()
{
    using namespace std::chrono_literals;
    // The limits apply per phase, so a slow probe can take longer than 10 s in total.
    HttpLimits limits;
    limits.connect = 10s;
    limits.headers = 10s;
    limits.body = 10s;
    HttpRequest request =
        ApiHostRequest::make("GET", QStringLiteral("/api/v1/app/version?platform=desktop"), {},
                             std::nullopt, ApiHostRequest::ContentType::None);
    // Started before the send, so connecting is part of the measured time.
    QElapsedTimer clock;
    clock.start();
    const HttpReply reply = co_await HttpClient(limits).send(std::move(request));
    ProbeOutcome outcome;
    // A body past the limit still came from the service.
    outcome.failure = reply.failure == HttpFailure::TooLarge ? HttpFailure::None : reply.failure;
    outcome.status = reply.status;
    outcome.elapsedMs = clock.elapsed();
    co_return outcome;
}

} // namespace ServiceProbe
