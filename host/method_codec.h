// The standard method encoding of the engine's channels: a call is a method name and one argument;
// an answer is success with an optional value, an error with code, message and optional details,
// or not implemented (an empty answer).
#pragma once

#include "encodable_value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantric {

using Bytes = std::vector<std::uint8_t>;

struct MethodError {
    std::string code;
    std::string message;
    std::optional<EncodableValue> details;
};

// A decoded answer.
struct MethodAnswer {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    std::optional<EncodableValue> value; // success only
    MethodError error;                   // error only
};

namespace MethodCodec {

Bytes encodeCall(const MethodCall &call);
std::optional<MethodCall> decodeCall(const Bytes &bytes);

Bytes encodeSuccess(const std::optional<EncodableValue> &value);
Bytes encodeError(const MethodError &error);
// Not implemented is the empty answer.
std::optional<MethodAnswer> decodeAnswer(const Bytes &bytes);

} // namespace MethodCodec

} // namespace vantric
