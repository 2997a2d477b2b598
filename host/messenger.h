// Named binary channels between the host and the application inside the engine, and the method
// channel on top of them.
#pragma once

#include "method_codec.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vantric {

using BinaryReply = std::function<void(const Bytes &answer)>;
using BinaryMessageHandler = std::function<void(const Bytes &message, BinaryReply reply)>;

class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    // Delivers `message` to the channel's handler; `reply` gets its answer, the empty answer when
    // the channel has no handler.
    virtual void send(const std::string &channel, const Bytes &message, BinaryReply reply = {}) = 0;
    // An empty handler removes the channel's.
    virtual void setMessageHandler(const std::string &channel, BinaryMessageHandler handler) = 0;
};

// Handlers on the same thread, called at once.
class LocalMessenger : public BinaryMessenger {
public:
    void send(const std::string &channel, const Bytes &message, BinaryReply reply = {}) override;
    void setMessageHandler(const std::string &channel, BinaryMessageHandler handler) override;

private:
    std::map<std::string, BinaryMessageHandler> _handlers;
};

// The answer to one method call. Only the first answer is sent; one never given is sent as not
// implemented when the object goes, so that every call is answered exactly once.
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply);
    ~MethodResult();
    MethodResult(const MethodResult &) = delete;
    MethodResult &operator=(const MethodResult &) = delete;

    void success(const std::optional<EncodableValue> &value = std::nullopt);
    void error(const std::string &code, const std::string &message,
               const std::optional<EncodableValue> &details = std::nullopt);
    void notImplemented();

private:
    void answer(const Bytes &bytes);

    BinaryReply _reply;
    bool _answered = false;
};

using MethodCallHandler =
    std::function<void(const MethodCall &call, std::unique_ptr<MethodResult> result)>;

namespace MethodChannel {

// Serves `channel` on `messenger` in the standard method encoding; a message that does not decode
// is answered as not implemented.
void setHandler(BinaryMessenger &messenger, const std::string &channel, MethodCallHandler handler);

// Calls a method and hands the decoded answer to `done` (nullopt: the answer did not decode).
void invoke(BinaryMessenger &messenger, const std::string &channel, const MethodCall &call,
            std::function<void(std::optional<MethodAnswer>)> done = {});

} // namespace MethodChannel

} // namespace vantric
