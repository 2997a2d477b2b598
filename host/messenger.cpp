/*
 * Carries calls and answers between named channels as bytes, with method calls layered on the raw
 * messages. The local messenger runs the handler inside send(), while a method handler receives a
 * MethodResult that it may keep and answer later. Encoding and decoding happen only in the
 * MethodChannel functions, so a messenger never looks into the bytes it delivers.
 */
#include "messenger.h"

namespace vantric {

void LocalMessenger::send(const std::string &channel, const Bytes &message, BinaryReply reply)
{
    if (!reply)
        reply = [](const Bytes &) {};
    const auto found = _handlers.find(channel);
    if (found == _handlers.end()) {
        reply({});
        return;
    }
    // A copy: the handler may replace itself while it runs.
    const BinaryMessageHandler handler = found->second;
    handler(message, std::move(reply));
}

void LocalMessenger::setMessageHandler(const std::string &channel, BinaryMessageHandler handler)
{
    if (handler)
        _handlers[channel] = std::move(handler);
    else
        _handlers.erase(channel);
}

MethodResult::MethodResult(BinaryReply reply) : _reply(std::move(reply)) {}

MethodResult::~MethodResult()
{
    // Has no effect once an answer has gone out, because answer() lets only the first one through.
    notImplemented();
}

void MethodResult::success(const std::optional<EncodableValue> &value)
{
    answer(MethodCodec::encodeSuccess(value));
}

void MethodResult::error(const std::string &code, const std::string &message,
                         const std::optional<EncodableValue> &details)
{
    answer(MethodCodec::encodeError({code, message, details}));
}

void MethodResult::notImplemented()
{
    answer({});
}

void MethodResult::answer(const Bytes &bytes)
{
    if (_answered)
        return;
    // Set before the reply runs, so a reply that reaches this object again cannot send a second
    // answer.
    _answered = true;
    if (_reply)
        _reply(bytes);
}

namespace MethodChannel {

void setHandler(BinaryMessenger &messenger, const std::string &channel, MethodCallHandler handler)
{
    if (!handler) {
        messenger.setMessageHandler(channel, {});
        return;
    }
    messenger.setMessageHandler(
        channel, [handler = std::move(handler)](const Bytes &message, BinaryReply reply) {
            auto result = std::make_unique<MethodResult>(std::move(reply));
            const std::optional<MethodCall> call = MethodCodec::decodeCall(message);
            if (!call) {
                result->notImplemented();
                return;
            }
            // Ownership of the result moves to the handler; dropping it unanswered sends the empty
            // answer.
            handler(*call, std::move(result));
        });
}

void invoke(BinaryMessenger &messenger, const std::string &channel, const MethodCall &call,
            std::function<void(std::optional<MethodAnswer>)> done)
{
    messenger.send(channel, MethodCodec::encodeCall(call),
                   [done = std::move(done)](const Bytes &answer) {
                       // Without a callback the answer is discarded undecoded.
                       if (done)
                           done(MethodCodec::decodeAnswer(answer));
                   });
}

} // namespace MethodChannel

} // namespace vantric
