/*
 * Converts between enumerated values and the texts documents show, turns document variants into
 * ints and indices, and binds data-model variables to the shell's settings store.
 * bind_setting_option stacks read_setting and write_setting under bind_option's text mapping.
 * bind_setting and bind_atomic bind the raw integer instead. Every store access goes through
 * menu_host, which quietly yields 0 or does nothing when the shell gives no callback.
 */
#include "option_binding.h"

#include "config_models.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace morvexui {

// Example with on_off_texts: value 1 gives "Off", value 5 falls back to "On".
std::string option_text(OptionTexts texts, uint32_t value) { return value < texts.size() ? texts[value] : texts[0]; }

// A linear search where the first exact match wins: "Off" gives 1 in on_off_texts.
uint32_t option_value(OptionTexts texts, const std::string& text) {
    for (size_t row = 0; row < texts.size(); ++row) {
        if (text == texts[row]) return uint32_t(row);
    }
    return 0;
}

int variant_to_int(const uikit::Variant& value) {
    // Wide values are saturated, not wrapped: 3000000000 becomes INT_MAX.
    return int(std::clamp<int64_t>(value.to_int(0), INT_MIN, INT_MAX));
}

std::optional<int64_t> argument_as_index(const std::vector<uikit::Variant>& arguments, size_t position) {
    if (position >= arguments.size()) return std::nullopt;
    const uikit::Variant& argument = arguments[position];
    if (argument.is_string()) {
        // "-1" as text is not a row: it reads as a huge number, which no range holds.
        const std::string text = argument.to_string();
        // strtoull stops at the first non-digit, so "12abc" gives 12 and "abc" gives 0.
        const unsigned long long parsed = std::strtoull(text.c_str(), nullptr, 10);
        return parsed > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(parsed);
    }
    return argument.to_int(0);
}

int read_setting(Setting setting) {
    const MenuHost& host = menu_host();
    return host.get_setting != nullptr ? host.get_setting(setting) : 0;
}

void write_setting(Setting setting, int value) {
    const MenuHost& host = menu_host();
    if (host.set_setting != nullptr) host.set_setting(setting, value);
}

void bind_option(uikit::DataModelConstructor& constructor, const std::string& name, OptionTexts texts,
                 std::function<uint32_t()> get, std::function<void(uint32_t)> set) {
    // The getter maps the current value to its text. The setter maps the written text back to a
    // value, so unknown text stores 0.
    constructor.bind_func(
        name, [texts, get](uikit::Variant& out) { out = option_text(texts, get()); },
        [texts, set](const uikit::Variant& in) {
            set(option_value(texts, in.to_string()));
            // The graphics page's variables are marked after the store was written, so they
            // re-read the new value.
            uikit::DataModelHandle graphics = config_models().graphics;
            graphics.dirty_variable("options_changed");
            graphics.dirty_variable("ds_info");
        });
}

void bind_setting_option(uikit::DataModelConstructor& constructor, const std::string& name, OptionTexts texts,
                         Setting setting) {
    // A negative store value turns into a huge uint32_t and so shows as the first row: -1 becomes
    // 4294967295, which displays texts[0].
    bind_option(
        constructor, name, texts, [setting] { return uint32_t(read_setting(setting)); },
        [setting](uint32_t value) { write_setting(setting, int(value)); });
}

void bind_setting(uikit::DataModelConstructor& constructor, const std::string& name, Setting setting) {
    constructor.bind_func(
        name, [setting](uikit::Variant& out) { out = read_setting(setting); },
        [setting](const uikit::Variant& in) { write_setting(setting, variant_to_int(in)); });
}

void bind_atomic(uikit::DataModelConstructor& constructor, uikit::DataModelHandle model, const char* name,
                 Setting setting) {
    // The name is copied into a string the setter owns, so the caller's pointer need not outlive
    // the binding.
    const std::string variable = name;
    constructor.bind_func(
        variable, [setting](uikit::Variant& out) { out = read_setting(setting); },
        [setting, model, variable](const uikit::Variant& in) mutable {
            write_setting(setting, variant_to_int(in));
            // The variable is marked dirty after the write, so the document re-reads the stored
            // value rather than the one it wrote.
            model.dirty_variable(variable);
        });
}

} // namespace morvexui
