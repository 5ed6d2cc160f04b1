/*
 * Converts the held value to int, double, bool or string, testing the alternatives bool, int64_t,
 * double and string in turn. fallback is returned only when the value holds none of them.
 */
#include "uikit/variant.h"

#include <cmath>
#include <cstdlib>

namespace uikit {

int64_t Variant::to_int(int64_t fallback) const {
    if (const bool* b = std::get_if<bool>(&value_)) return *b ? 1 : 0;
    if (const int64_t* i = std::get_if<int64_t>(&value_)) return *i;
    if (const double* d = std::get_if<double>(&value_)) {
        // Non-finite values, and magnitudes above 9.2e18, give 0 rather than fallback. Other
        // values truncate toward zero, so -2.7 gives -2.
        if (!std::isfinite(*d) || std::fabs(*d) > 9.2e18) return 0;
        return int64_t(*d);
    }
    // strtoll reads only leading digits: "42px" gives 42, and "abc" gives 0, not fallback.
    if (const std::string* s = std::get_if<std::string>(&value_)) return std::strtoll(s->c_str(), nullptr, 10);
    return fallback;
}

double Variant::to_double(double fallback) const {
    if (const bool* b = std::get_if<bool>(&value_)) return *b ? 1.0 : 0.0;
    if (const int64_t* i = std::get_if<int64_t>(&value_)) return double(*i);
    if (const double* d = std::get_if<double>(&value_)) return *d;
    if (const std::string* s = std::get_if<std::string>(&value_)) return std::strtod(s->c_str(), nullptr);
    return fallback;
}

bool Variant::to_bool(bool fallback) const {
    if (const bool* b = std::get_if<bool>(&value_)) return *b;
    if (const int64_t* i = std::get_if<int64_t>(&value_)) return *i != 0;
    if (const double* d = std::get_if<double>(&value_)) return *d != 0.0;
    // Only the empty string, "0" and "false" are false. Anything else, including "no", is true.
    if (const std::string* s = std::get_if<std::string>(&value_)) return !s->empty() && *s != "0" && *s != "false";
    return fallback;
}

std::string Variant::to_string(const std::string& fallback) const {
    if (const bool* b = std::get_if<bool>(&value_)) return *b ? "true" : "false";
    if (const int64_t* i = std::get_if<int64_t>(&value_)) return std::to_string(*i);
    if (const double* d = std::get_if<double>(&value_)) {
        char buffer[32];
        // %g keeps six significant digits, so 1234567.0 becomes "1.23457e+06".
        std::snprintf(buffer, sizeof buffer, "%g", *d);
        return buffer;
    }
    if (const std::string* s = std::get_if<std::string>(&value_)) return *s;
    return fallback;
}

} // namespace uikit
