/*
 * Keeps one fault per route pattern or literal path, together with the answers held back by the
 * hold mode. A JSON spec passes through set and parse into the table, and take hands a copy to the
 * connection for each matching request, counting down limited faults and removing them after their
 * last use. Held answers wait as callbacks until release or clear runs them.
 */
#include "fault_table.h"

#include <utility>

namespace {

// A JSON string gives its bare characters, without quotes; another value gives its JSON text, so a
// body may be written as an object. Absent and null both mean no override.
std::optional<QByteArray> bytesOf(const Json &faultSpec, const char *key)
{
    const auto it = faultSpec.find(key);
    if (it == faultSpec.end() || it->is_null())
        return std::nullopt;
    return it->is_string() ? QByteArray::fromStdString(it->get<std::string>())
                           : JsonText::dump(*it);
}

} // namespace

std::optional<Fault> FaultTable::parse(const Json &faultSpec, QString *error)
{
    const std::string mode = faultSpec.value("mode", std::string("status"));
    Fault fault;
    if (mode == "status" || mode == "reply") {
        fault.mode = Fault::Mode::Reply;
    } else if (mode == "malformed") {
        // The canned bodies keep the default mode Reply: they go out at once and replace only the
        // body.
        fault.body = QByteArray(R"({"success": tru)");
    } else if (mode == "list") {
        fault.body = QByteArray(R"([{"success": true}])");
    } else if (mode == "blank") {
        fault.body = QByteArray(" \r\n\t ");
    } else if (mode == "slow_body") {
        fault.mode = Fault::Mode::SlowBody;
    } else if (mode == "stall") {
        fault.mode = Fault::Mode::Stall;
    } else if (mode == "hold") {
        fault.mode = Fault::Mode::Hold;
    } else if (mode == "drop") {
        fault.mode = Fault::Mode::Drop;
    } else if (mode == "drop_mid_body") {
        fault.mode = Fault::Mode::DropMidBody;
    } else if (mode == "large_body") {
        fault.mode = Fault::Mode::LargeBody;
        fault.bytes = faultSpec.value("bytes", fault.bytes);
        fault.announceLength = !faultSpec.value("unsized", false);
    } else {
        *error = QStringLiteral("unknown mode ") + QString::fromStdString(mode);
        return std::nullopt;
    }
    if (faultSpec.contains("status") && faultSpec["status"].is_number_integer())
        fault.status = faultSpec["status"].get<int>();
    // Applied after the mode, so an explicit body wins over a canned one.
    if (const auto body = bytesOf(faultSpec, "body"))
        fault.body = body;
    if (const auto method = bytesOf(faultSpec, "method"))
        fault.method = method->toUpper();
    fault.delayMs = faultSpec.value("delay_ms", fault.delayMs);
    fault.remaining = faultSpec.value("count", -1);
    return fault;
}

bool FaultTable::set(const Json &faultSpec, QString *error)
{
    if (!faultSpec.is_object() || !faultSpec.contains("route") || !faultSpec["route"].is_string()) {
        *error = QStringLiteral("a fault needs a route");
        return false;
    }
    const QString route = QString::fromStdString(faultSpec["route"].get<std::string>());
    // Handled before parse, which does not know this mode.
    if (faultSpec.value("mode", std::string()) == "none") {
        _faults.remove(route);
        return true;
    }
    const auto fault = parse(faultSpec, error);
    if (!fault)
        return false;
    // Replaces an earlier fault for the same key, with its remaining count; a spec that fails to
    // parse leaves the earlier one in force.
    _faults.insert(route, *fault);
    return true;
}

void FaultTable::clear()
{
    _faults.clear();
    release();
}

int FaultTable::release()
{
    // The list is emptied before the callbacks run, so an answer held meanwhile lands in the new
    // list and not in the one being walked.
    const std::vector<std::function<void()>> held = std::exchange(_held, {});
    for (const auto &send : held)
        send();
    return int(held.size());
}

// Tries the route pattern first, then the literal path. A fault for another method is passed over
// without using up its count.
std::optional<Fault> FaultTable::take(const QString &route, const QString &path,
                                      const QByteArray &method)
{
    for (const QString &key : {route, path}) {
        auto it = _faults.find(key);
        if (key.isEmpty() || it == _faults.end())
            continue;
        if (it->method && *it->method != method)
            continue;
        // Copied first because the erase below destroys the entry. With a count of 2, the first
        // request leaves 1, and the second leaves 0 and removes the fault.
        const Fault fault = *it;
        if (it->remaining > 0 && --it->remaining == 0)
            _faults.erase(it);
        return fault;
    }
    return std::nullopt;
}
