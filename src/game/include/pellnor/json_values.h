#pragma once
// Conversions of JSON values shared by the settings files.

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <string_view>
#include <type_traits>

namespace pellnor {

// Integer settings read JSON integers (cut to 32 bits), floating values
// (truncated toward zero) and booleans (1 or 0). False for anything else.
bool int_from_json(const nlohmann::json& value, int& out);

// Enumerations are stored as strings. Each has a table of strings in value
// order: a value outside the table writes the first string, and any JSON value
// that matches no string exactly reads as value 0.

template <typename E, size_t N>
void write_enum(nlohmann::json& out, E value, const std::array<std::string_view, N>& names) {
    auto index = static_cast<size_t>(value);
    out = std::string(names[index < N ? index : 0]);
}

template <typename E, size_t N>
void read_enum(const nlohmann::json& in, E& value, const std::array<std::string_view, N>& names) {
    value = static_cast<E>(0);
    if (!in.is_string()) {
        return;
    }
    const std::string& text = in.get_ref<const std::string&>();
    for (size_t i = 0; i < N; i++) {
        if (names[i] == text) {
            value = static_cast<E>(i);
            return;
        }
    }
}

// The member `key` converted to T when `root` is an object holding it with a
// usable type, else `fallback`. Enumerations convert through their from_json.
template <typename T>
T from_or_default(const nlohmann::json& root, const std::string& key, T fallback) {
    if (!root.is_object()) {
        return fallback;
    }
    auto found = root.find(key);
    if (found == root.end()) {
        return fallback;
    }
    if constexpr (std::is_same_v<T, int>) {
        int value = fallback;
        return int_from_json(*found, value) ? value : fallback;
    } else if constexpr (std::is_same_v<T, bool>) {
        return found->is_boolean() ? found->template get<bool>() : fallback;
    } else {
        return found->template get<T>();
    }
}

} // namespace pellnor

// Defines to_json and from_json of Type over a string table, in the namespace
// where it is used (where the enumeration lives, so lookup finds them).
#define PELLNOR_ENUM_JSON(Type, names)                                                                                 \
    void to_json(nlohmann::json& out, Type value) { ::pellnor::write_enum(out, value, names); }                        \
    void from_json(const nlohmann::json& in, Type& value) { ::pellnor::read_enum(in, value, names); }
