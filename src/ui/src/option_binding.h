#pragma once
// Enumerated settings shown as their texts, and settings bound through the
// shell's store. Builders run in the UI's set-up; the bound getters and setters
// run on the UI thread under ui_state_mutex.
#include "morvexui/menu_host.h"

#include "uikit/data_model.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace morvexui {

// An enumeration's texts in value order (row i is value i).
using OptionTexts = std::span<const char* const>;

// option_texts.cpp
extern const OptionTexts targeting_mode_texts;
extern const OptionTexts on_off_texts;
extern const OptionTexts radio_box_texts;
extern const OptionTexts resolution_texts;
extern const OptionTexts window_mode_texts;
extern const OptionTexts aspect_ratio_texts;
extern const OptionTexts hud_ratio_texts;
extern const OptionTexts antialiasing_texts;
extern const OptionTexts refresh_rate_texts;

// option_binding.cpp
// A value with no row shows the first row's text.
std::string option_text(OptionTexts texts, uint32_t value);
// Text matching no row exactly (letter case included) gives the first row's value, 0.
uint32_t option_value(OptionTexts texts, const std::string& text);

// Binds the variable to an enumerated value through its texts. Every write
// also marks the graphics page's "options_changed" and "ds_info" dirty,
// whatever the enumeration.
void bind_option(uikit::DataModelConstructor& constructor, const std::string& name, OptionTexts texts,
                 std::function<uint32_t()> get, std::function<void(uint32_t)> set);
// An enumerated setting of the shell's store.
void bind_setting_option(uikit::DataModelConstructor& constructor, const std::string& name, OptionTexts texts,
                         Setting setting);
// An integer setting of the shell's store, read and written in place.
void bind_setting(uikit::DataModelConstructor& constructor, const std::string& name, Setting setting);
// The same, and a write marks the variable dirty in `model`.
void bind_atomic(uikit::DataModelConstructor& constructor, uikit::DataModelHandle model, const char* name,
                 Setting setting);

// An int written by a document: a boolean as 0 or 1, a floating value
// truncated, text as a signed decimal number, anything else 0; clamped to int.
int variant_to_int(const uikit::Variant& value);
// An argument of a data event or transform: absent when the document passed
// fewer; text is read as an unsigned decimal number.
std::optional<int64_t> argument_as_index(const std::vector<uikit::Variant>& arguments, size_t position);

// The store's value, or 0 when the shell offers none.
int read_setting(Setting setting);
void write_setting(Setting setting, int value);

} // namespace morvexui
