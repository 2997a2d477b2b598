// Fault modes that tests set per route (the route's pattern, or a literal path), applied to the
// next requests of that route.
#pragma once

#include "base/json.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct Fault {
    enum class Mode {
        Reply,       // answer `status` and `body` at once instead of the route's answer
        SlowBody,    // headers and half the body at once, the rest after `delayMs`
        Stall,       // nothing until `delayMs`, then the whole answer
        Drop,        // close the connection without a byte
        DropMidBody, // headers and half the body, then close
        LargeBody,   // a valid JSON object of `bytes` bytes, written as fast as the client reads
        Hold,        // nothing until the test releases the held answers (or clears the faults)
    };
    Mode mode = Mode::Reply;
    std::optional<int> status;        // none: the route's status
    std::optional<QByteArray> body;   // none: the route's body
    std::optional<QByteArray> method; // none: every method
    int delayMs = 30000;
    qint64 bytes = 20 * 1024 * 1024; // LargeBody: the body's size
    bool announceLength = true;      // LargeBody: false sends no Content-Length
    int remaining = -1;              // requests it still applies to; -1 without end
};

class FaultTable {
public:
    // Reads {"route", "mode", "status"?, "body"?, "delay_ms"?, "count"?, "method"?}. Modes:
    // "status" and "reply" (status and body), "malformed", "list", "blank", "slow_body", "stall",
    // "drop", "drop_mid_body", "large_body" (with "bytes"? and "unsized"?), "hold", "none" (clears
    // the route). False with `error` set when it is not valid.
    bool set(const Json &faultSpec, QString *error);
    // Clears every fault and sends the held answers.
    void clear();

    // An answer of the mode Hold, sent by `release`; and sending them all, answering how many.
    void hold(std::function<void()> send) { _held.push_back(std::move(send)); }
    int release();

    // The fault for a request of `route` (or of `path`, when no route matched), counted as used.
    std::optional<Fault> take(const QString &route, const QString &path, const QByteArray &method);

    static std::optional<Fault> parse(const Json &faultSpec, QString *error);

private:
    QHash<QString, Fault> _faults;
    std::vector<std::function<void()>> _held;
};
