// The values that travel over a method channel, and a method call made of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantric {

struct EncodableValue;
using EncodableList = std::vector<EncodableValue>;

struct EncodableValue {
    using Variant =
        std::variant<std::monostate, bool, std::int64_t, double, std::string, EncodableList>;

    EncodableValue() = default;
    EncodableValue(bool value) : value(value) {}
    EncodableValue(int value) : value(std::int64_t(value)) {}
    EncodableValue(std::int64_t value) : value(value) {}
    EncodableValue(double value) : value(value) {}
    EncodableValue(const char *text) : value(std::string(text)) {}
    EncodableValue(std::string text) : value(std::move(text)) {}
    EncodableValue(EncodableList list) : value(std::move(list)) {}

    bool operator==(const EncodableValue &other) const { return value == other.value; }

    Variant value;
};

// A method name and its one argument; no argument at all is not the same as a null argument.
struct MethodCall {
    std::string method;
    std::optional<EncodableValue> arguments;
};

} // namespace vantric
