#pragma once
// "graphics.json": the graphics configuration as a JSON object of eleven keys,
// enumerations as their strings.

#include <nlohmann/json_fwd.hpp>

#include <filesystem>

#include "tessavarine/graphics_config.h"

namespace tessavarine::renderer {

// Each enumeration to and from its string; a value outside the table writes the
// first string, and any JSON value matching no string reads as value 0.
void to_json(nlohmann::json& out, Resolution value);
void from_json(const nlohmann::json& in, Resolution& value);
void to_json(nlohmann::json& out, WindowMode value);
void from_json(const nlohmann::json& in, WindowMode& value);
void to_json(nlohmann::json& out, HUDRatioMode value);
void from_json(const nlohmann::json& in, HUDRatioMode& value);
void to_json(nlohmann::json& out, GraphicsApi value);
void from_json(const nlohmann::json& in, GraphicsApi& value);
void to_json(nlohmann::json& out, AspectRatio value);
void from_json(const nlohmann::json& in, AspectRatio& value);
void to_json(nlohmann::json& out, Antialiasing value);
void from_json(const nlohmann::json& in, Antialiasing& value);
void to_json(nlohmann::json& out, RefreshRate value);
void from_json(const nlohmann::json& in, RefreshRate& value);
void to_json(nlohmann::json& out, HighPrecisionFramebuffer value);
void from_json(const nlohmann::json& in, HighPrecisionFramebuffer& value);

} // namespace tessavarine::renderer

namespace tessavarine {

void to_json(nlohmann::json& out, const renderer::GraphicsConfig& config);
// Every field from its key, or its default when the key is absent or unusable.
void from_json(const nlohmann::json& in, renderer::GraphicsConfig& config);

} // namespace tessavarine

namespace pellnor {

// Installs a configuration with every default.
void reset_graphics_options();
// The installed configuration as the file's object.
nlohmann::json graphics_config_json();
bool save_graphics_config(const std::filesystem::path& path);
// False (nothing installed) when neither the file nor its backup parses.
bool load_graphics_config(const std::filesystem::path& path);

} // namespace pellnor
