#pragma once
// The options a mod declares in its manifest ("config_schema"), and the value
// of one option as the menus, the stored files and mod code see it.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace morvex::mods {

enum class ConfigOptionType : uint32_t {
    None = 0, // never produced by the parser
    Enum = 1,
    Number = 2,
    String = 3,
};

struct ConfigOptionEnum {
    std::vector<std::string> options; // the choices, in manifest order
    uint32_t default_value = 0;       // index into options
};

struct ConfigOptionNumber {
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;
    int32_t precision = 0;
    bool percent = false;
    double default_value = 0.0;
};

struct ConfigOptionString {
    std::string default_value;
};

struct ConfigOption {
    std::string id; // how code and storage address the option
    std::string name;
    std::string description;
    ConfigOptionType type = ConfigOptionType::None;
    // The alternative always matches type: Enum, Number, String.
    std::variant<ConfigOptionEnum, ConfigOptionNumber, ConfigOptionString> variant;
};

struct ConfigSchema {
    std::vector<ConfigOption> options;                     // manifest order
    std::unordered_map<std::string, size_t> options_by_id; // first option of an id wins
};

// Nothing, an Enum choice's index, a Number, or a String.
using ConfigValue = std::variant<std::monostate, uint32_t, double, std::string>;

// The type names of the manifest, matched exactly: "Enum", "Number", "String".
extern const std::unordered_map<std::string, ConfigOptionType> config_option_map;

// The option's default as a value of its own alternative (nothing for None).
ConfigValue default_config_value(const ConfigOption& option);

} // namespace morvex::mods
