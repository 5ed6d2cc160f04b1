/*
 * Reads and writes UserConfiguration as JSON with nlohmann::json, under a top-level
 * "configuration" key. Each enum goes through a name table, and the to_json/from_json overloads
 * let the library convert enums by name, with unknown values falling back to the first table
 * entry. Numbers and booleans are read with strict type checks that throw a type_error naming the
 * key. ConfigurationJSON::read catches any library exception, prints it, resets the configuration
 * to defaults and returns false, while write pretty-prints with a four-space indent. Reading
 * leaves range checks to validate.
 */
#include "vesk_app/vesk_configuration.h"

#include <cstdio>
#include <istream>
#include <limits>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

namespace Vesk {

namespace {

using json = nlohmann::json;
using Config = UserConfiguration;

// Pairs an enumerator with the string stored for it; tables are scanned linearly, so their order
// matters only for the first entry, which is the fallback both ways.
template <typename Enum>
struct EnumName {
    Enum value;
    const char* name;
};

// clang-format off
constexpr EnumName<Config::GraphicsAPI> graphicsAPINames[] = {
    {Config::GraphicsAPI::D3D12, "D3D12"}, {Config::GraphicsAPI::Vulkan, "Vulkan"},
    {Config::GraphicsAPI::Metal, "Metal"}, {Config::GraphicsAPI::Automatic, "Automatic"}};
constexpr EnumName<Config::Resolution> resolutionNames[] = {
    {Config::Resolution::Original, "Original"}, {Config::Resolution::WindowIntegerScale, "WindowIntegerScale"},
    {Config::Resolution::Manual, "Manual"}};
constexpr EnumName<Config::Antialiasing> antialiasingNames[] = {
    {Config::Antialiasing::None, "None"}, {Config::Antialiasing::MSAA2X, "MSAA2X"},
    {Config::Antialiasing::MSAA4X, "MSAA4X"}, {Config::Antialiasing::MSAA8X, "MSAA8X"}};
constexpr EnumName<Config::Filtering> filteringNames[] = {
    {Config::Filtering::Nearest, "Nearest"}, {Config::Filtering::Linear, "Linear"},
    {Config::Filtering::AntiAliasedPixelScaling, "AntiAliasedPixelScaling"}};
constexpr EnumName<Config::AspectRatio> aspectRatioNames[] = {
    {Config::AspectRatio::Original, "Original"}, {Config::AspectRatio::Expand, "Expand"},
    {Config::AspectRatio::Manual, "Manual"}};
constexpr EnumName<Config::Upscale2D> upscale2DNames[] = {
    {Config::Upscale2D::Original, "Original"}, {Config::Upscale2D::ScaledOnly, "ScaledOnly"},
    {Config::Upscale2D::All, "All"}};
constexpr EnumName<Config::RefreshRate> refreshRateNames[] = {
    {Config::RefreshRate::Original, "Original"}, {Config::RefreshRate::Display, "Display"},
    {Config::RefreshRate::Manual, "Manual"}};
constexpr EnumName<Config::InternalColorFormat> internalColorFormatNames[] = {
    {Config::InternalColorFormat::Standard, "Standard"}, {Config::InternalColorFormat::High, "High"},
    {Config::InternalColorFormat::Automatic, "Automatic"}};
constexpr EnumName<Config::HardwareResolve> hardwareResolveNames[] = {
    {Config::HardwareResolve::Disabled, "Disabled"}, {Config::HardwareResolve::Enabled, "Enabled"},
    {Config::HardwareResolve::Automatic, "Automatic"}};
// clang-format on

// A value outside the table writes the first string.
template <typename Enum, size_t N>
void writeName(json& j, Enum value, const EnumName<Enum> (&names)[N]) {
    for (const EnumName<Enum>& entry : names) {
        if (entry.value == value) {
            j = entry.name;
            return;
        }
    }
    j = names[0].name;
}

// A string that matches no entry, or a value of another JSON type, reads as the
// first entry.
template <typename Enum, size_t N>
void readName(const json& j, Enum& value, const EnumName<Enum> (&names)[N]) {
    value = names[0].value;
    if (!j.is_string()) return;
    // get_ref hands back the stored string without a copy, and it is reached only after is_string
    // has succeeded, because get_ref throws for any other type.
    const std::string& text = j.get_ref<const std::string&>();
    for (const EnumName<Enum>& entry : names) {
        if (text == entry.name) {
            value = entry.value;
            return;
        }
    }
}

[[noreturn]] void wrongType(const char* key, const char* expected, const json& value) {
    // Builds a library type_error with id 302, so it reaches the json::exception handler in
    // ConfigurationJSON::read with the key in its message, e.g. "aspectTarget" must be a number,
    // not string.
    throw json::type_error::create(
        302, std::string("\"") + key + "\" must be " + expected + ", not " + value.type_name(), &value);
}

// The library converts booleans to numbers and back; a field of the wrong JSON
// type is an error in this file.
void readNumber(const json& object, const char* key, double& out) {
    auto it = object.find(key);
    if (it == object.end()) return;
    if (!it->is_number()) wrongType(key, "a number", *it);
    // Integers and floats both pass is_number, so a stored 2 reads as 2.0.
    out = it->get<double>();
}

// Out-of-range numbers saturate instead of overflowing the conversion;
// `validate` clamps them to the field's range afterwards.
void readNumber(const json& object, const char* key, int32_t& out) {
    auto it = object.find(key);
    if (it == object.end()) return;
    if (!it->is_number()) wrongType(key, "a number", *it);
    // Converting through double makes a fractional value truncate toward zero, e.g. 2.9 becomes 2
    // and -1.5 becomes -1.
    const double value = it->get<double>();
    constexpr double low = double(std::numeric_limits<int32_t>::min());
    constexpr double high = double(std::numeric_limits<int32_t>::max());
    // Bounds are compared as doubles, so e.g. 3e10 saturates to 2147483647.
    out = value <= low    ? std::numeric_limits<int32_t>::min()
          : value >= high ? std::numeric_limits<int32_t>::max()
                          : int32_t(value);
}

void readBool(const json& object, const char* key, bool& out) {
    auto it = object.find(key);
    if (it == object.end()) return;
    if (!it->is_boolean()) wrongType(key, "a boolean", *it);
    out = it->get<bool>();
}

template <typename Enum>
void readEnum(const json& object, const char* key, Enum& out) {
    auto it = object.find(key);
    // The conversion resolves to the from_json overload for Enum in this namespace by
    // argument-dependent lookup, so an unknown name or a non-string quietly becomes the first
    // entry instead of throwing.
    if (it != object.end()) out = it->template get<Enum>();
}

} // namespace

void to_json(json& j, Config::GraphicsAPI value) { writeName(j, value, graphicsAPINames); }
void from_json(const json& j, Config::GraphicsAPI& value) { readName(j, value, graphicsAPINames); }
void to_json(json& j, Config::Resolution value) { writeName(j, value, resolutionNames); }
void from_json(const json& j, Config::Resolution& value) { readName(j, value, resolutionNames); }
void to_json(json& j, Config::Antialiasing value) { writeName(j, value, antialiasingNames); }
void from_json(const json& j, Config::Antialiasing& value) { readName(j, value, antialiasingNames); }
void to_json(json& j, Config::Filtering value) { writeName(j, value, filteringNames); }
void from_json(const json& j, Config::Filtering& value) { readName(j, value, filteringNames); }
void to_json(json& j, Config::AspectRatio value) { writeName(j, value, aspectRatioNames); }
void from_json(const json& j, Config::AspectRatio& value) { readName(j, value, aspectRatioNames); }
void to_json(json& j, Config::Upscale2D value) { writeName(j, value, upscale2DNames); }
void from_json(const json& j, Config::Upscale2D& value) { readName(j, value, upscale2DNames); }
void to_json(json& j, Config::RefreshRate value) { writeName(j, value, refreshRateNames); }
void from_json(const json& j, Config::RefreshRate& value) { readName(j, value, refreshRateNames); }
void to_json(json& j, Config::InternalColorFormat value) { writeName(j, value, internalColorFormatNames); }
void from_json(const json& j, Config::InternalColorFormat& value) { readName(j, value, internalColorFormatNames); }
void to_json(json& j, Config::HardwareResolve value) { writeName(j, value, hardwareResolveNames); }
void from_json(const json& j, Config::HardwareResolve& value) { readName(j, value, hardwareResolveNames); }

void to_json(json& j, const UserConfiguration& config) {
    // Starting from an empty object drops anything j held; the keys written here are the same ones
    // from_json reads.
    j = json::object();
    // Enum fields become name strings through the to_json overloads above; the other fields stay
    // numbers or booleans.
    j["graphicsAPI"] = config.graphicsAPI;
    j["resolution"] = config.resolution;
    j["displayBuffering"] = config.displayBuffering;
    j["antialiasing"] = config.antialiasing;
    j["resolutionMultiplier"] = config.resolutionMultiplier;
    j["downsampleMultiplier"] = config.downsampleMultiplier;
    j["filtering"] = config.filtering;
    j["aspectRatio"] = config.aspectRatio;
    j["aspectTarget"] = config.aspectTarget;
    j["extAspectRatio"] = config.extAspectRatio;
    j["extAspectTarget"] = config.extAspectTarget;
    j["upscale2D"] = config.upscale2D;
    j["threePointFiltering"] = config.threePointFiltering;
    j["refreshRate"] = config.refreshRate;
    j["refreshRateTarget"] = config.refreshRateTarget;
    j["internalColorFormat"] = config.internalColorFormat;
    j["hardwareResolve"] = config.hardwareResolve;
    j["idleWorkActive"] = config.idleWorkActive;
    j["developerMode"] = config.developerMode;
}

// Missing keys take the defaults, not what the record held before.
void from_json(const json& j, UserConfiguration& config) {
    // A non-object value here, e.g. "configuration": 3, throws with the key in the message.
    if (!j.is_object()) wrongType("configuration", "an object", j);
    // Reading into a fresh record and assigning only at the end means a throw partway through
    // leaves config untouched.
    UserConfiguration read;
    readEnum(j, "graphicsAPI", read.graphicsAPI);
    readEnum(j, "resolution", read.resolution);
    readNumber(j, "displayBuffering", read.displayBuffering);
    readEnum(j, "antialiasing", read.antialiasing);
    readNumber(j, "resolutionMultiplier", read.resolutionMultiplier);
    readNumber(j, "downsampleMultiplier", read.downsampleMultiplier);
    readEnum(j, "filtering", read.filtering);
    readEnum(j, "aspectRatio", read.aspectRatio);
    readNumber(j, "aspectTarget", read.aspectTarget);
    readEnum(j, "extAspectRatio", read.extAspectRatio);
    readNumber(j, "extAspectTarget", read.extAspectTarget);
    readEnum(j, "upscale2D", read.upscale2D);
    readBool(j, "threePointFiltering", read.threePointFiltering);
    readEnum(j, "refreshRate", read.refreshRate);
    readNumber(j, "refreshRateTarget", read.refreshRateTarget);
    readEnum(j, "internalColorFormat", read.internalColorFormat);
    readEnum(j, "hardwareResolve", read.hardwareResolve);
    readBool(j, "idleWorkActive", read.idleWorkActive);
    readBool(j, "developerMode", read.developerMode);
    config = read;
}

bool ConfigurationJSON::read(UserConfiguration& config, std::istream& stream) {
    try {
        // Malformed or empty input makes parse throw a parse_error, which lands in the handler
        // below.
        const json document = json::parse(stream);
        if (!document.is_object()) wrongType("the file", "an object", document);
        auto it = document.find("configuration");
        // A file without a "configuration" key reads as all defaults and still returns true.
        config = it != document.end() ? it->get<UserConfiguration>() : UserConfiguration();
    } catch (const json::exception& e) {
        fprintf(stderr, "JSON parsing error: %s\n", e.what());
        // On any library error the output is reset to defaults, so a caller that ignores the false
        // result still holds a usable record.
        config = UserConfiguration();
        return false;
    }
    // Only badbit counts as failure; failbit or eof left behind by parsing does not.
    return !stream.bad();
}

bool ConfigurationJSON::write(const UserConfiguration& config, std::ostream& stream) {
    json document;
    // Goes through the to_json overload for UserConfiguration, giving the {"configuration": {...}}
    // shape that read expects.
    document["configuration"] = config;
    // std::endl flushes the stream, so a write error shows in badbit before the check.
    stream << document.dump(4) << std::endl;
    return !stream.bad();
}

} // namespace Vesk
