#pragma once
// A small tagged value used for event parameters.
#include <cstdint>
#include <string>
#include <variant>

namespace uikit {

class Variant {
public:
    Variant() = default;
    Variant(bool v) : value_(v) {}
    Variant(int v) : value_(int64_t(v)) {}
    Variant(int64_t v) : value_(v) {}
    Variant(uint64_t v) : value_(int64_t(v)) {}
    Variant(float v) : value_(double(v)) {}
    Variant(double v) : value_(v) {}
    Variant(const char* v) : value_(std::string(v)) {}
    Variant(std::string v) : value_(std::move(v)) {}

    bool empty() const { return std::holds_alternative<std::monostate>(value_); }
    bool is_bool() const { return std::holds_alternative<bool>(value_); }
    bool is_int() const { return std::holds_alternative<int64_t>(value_); }
    bool is_double() const { return std::holds_alternative<double>(value_); }
    bool is_string() const { return std::holds_alternative<std::string>(value_); }

    // Conversions: booleans read as 0/1, floating values are truncated toward zero,
    // text is parsed as a decimal number (0 when it is not one), empty gives the fallback.
    int64_t to_int(int64_t fallback = 0) const;
    double to_double(double fallback = 0.0) const;
    bool to_bool(bool fallback = false) const;
    std::string to_string(const std::string& fallback = {}) const;

    bool operator==(const Variant&) const = default;

private:
    std::variant<std::monostate, bool, int64_t, double, std::string> value_;
};

} // namespace uikit
