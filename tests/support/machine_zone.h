// The machine's own time zone for the length of a scope (TZ, read again at once), for tests whose
// outcome must not depend on where the machine stands.
#pragma once

#include "test_env.h"

#include <ctime>
#include <memory>

class MachineZone {
public:
    explicit MachineZone(const QString &zone) : _env(std::make_unique<ScopedEnv>("TZ", zone))
    {
        tzset();
    }
    ~MachineZone()
    {
        _env.reset();
        tzset();
    }
    MachineZone(const MachineZone &) = delete;
    MachineZone &operator=(const MachineZone &) = delete;

private:
    std::unique_ptr<ScopedEnv> _env;
};
