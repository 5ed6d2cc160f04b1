/*
 * Parses RCSS colour text into a Colourb. It accepts hex forms, rgb()/rgba() functions and names
 * looked up in the colour name table. parse_colour trims the input and picks the parser by its
 * first characters; each parser returns nullopt when the text cannot be a colour.
 */
#include "uikit/colour.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace uikit {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

uint8_t clamp_byte(long long v) { return uint8_t(std::clamp<long long>(v, 0, 255)); }

// v still starts with '#', so the sizes count it: 4 is #rgb, 5 #rgba, 7 #rrggbb and 9 #rrggbbaa.
// Any other length, or any non-hex character, gives nullopt.
std::optional<Colourb> parse_hex(std::string_view v) {
    std::vector<int> digits;
    for (char c : v.substr(1)) {
        int d = hex_digit(c);
        if (d < 0) return std::nullopt;
        digits.push_back(d);
    }
    Colourb c;
    switch (v.size()) {
    case 4:
    case 5:
        // A short digit is doubled by multiplying by 17, so #a00 gives red 170.
        c.r = uint8_t(digits[0] * 17);
        c.g = uint8_t(digits[1] * 17);
        c.b = uint8_t(digits[2] * 17);
        c.a = v.size() == 5 ? uint8_t(digits[3] * 17) : 255;
        return c;
    case 7:
    case 9:
        c.r = uint8_t(digits[0] * 16 + digits[1]);
        c.g = uint8_t(digits[2] * 16 + digits[3]);
        c.b = uint8_t(digits[4] * 16 + digits[5]);
        c.a = v.size() == 9 ? uint8_t(digits[6] * 16 + digits[7]) : 255;
        return c;
    default: return std::nullopt;
    }
}

// Percentages scale by 2.55 in single precision and are truncated.
uint8_t percent_channel(std::string_view part) {
    // Drops the trailing '%'; 50% gives 127.
    std::string number(part.substr(0, part.size() - 1));
    float f = std::strtof(number.c_str(), nullptr) * 2.55f;
    return clamp_byte((long long)f);
}

// Takes the text between the first '(' and the last ')' and splits it on commas; rgba needs four
// parts and rgb three. Numbers that fail to parse read as 0 instead of failing, and channels
// clamp, so rgb(300, -5, x) gives 255, 0, 0.
std::optional<Colourb> parse_function(std::string_view v) {
    size_t open = v.find('(');
    size_t close = v.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    std::vector<std::string_view> parts;
    std::string_view inner = v.substr(open + 1, close - open - 1);
    size_t start = 0;
    while (true) {
        size_t comma = inner.find(',', start);
        parts.push_back(
            trim(inner.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // v[3] is the letter after "rgb", which is 'a' only for rgba.
    const bool has_alpha = v.size() > 3 && v[3] == 'a';
    if (has_alpha ? parts.size() != 4 : parts.size() != 3) return std::nullopt;
    uint8_t channels[3];
    for (int i = 0; i < 3; ++i) {
        std::string_view p = parts[size_t(i)];
        if (!p.empty() && p.back() == '%') {
            channels[i] = percent_channel(p);
        } else {
            channels[i] = clamp_byte(std::strtoll(std::string(p).c_str(), nullptr, 10));
        }
    }
    uint8_t alpha = 255;
    if (has_alpha) {
        std::string_view p = parts[3];
        if (!p.empty() && p.back() == '%') {
            alpha = percent_channel(p);
        } else {
            // Alpha is a fraction of 255 unless given as a percentage: 0.5 gives 127.
            double a = std::strtod(std::string(p).c_str(), nullptr) * 255.0;
            alpha = clamp_byte((long long)a);
        }
    }
    return Colourb{channels[0], channels[1], channels[2], alpha};
}

} // namespace

std::optional<Colourb> parse_colour(std::string_view value) {
    value = trim(value);
    if (value.empty()) return std::nullopt;
    if (value[0] == '#') return parse_hex(value);
    // This prefix test is case-sensitive, while names are matched after lowering their case.
    if (value.size() >= 3 && value.substr(0, 3) == "rgb") return parse_function(value);
    std::string lower(value);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (int i = 0; i < detail::colour_name_count; ++i) {
        if (lower == detail::colour_names[i].name) return detail::colour_names[i].colour;
    }
    return std::nullopt;
}

} // namespace uikit
