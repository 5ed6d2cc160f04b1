#pragma once
// JSON form of the two-valued setting enumerations: the enumerator name. A
// value other than 0 or 1 writes the value-0 string; any JSON value other than
// the two strings reads as value 0.

#include <nlohmann/json_fwd.hpp>

#include "pellnor/settings_store.h"

namespace pellnor {

void to_json(nlohmann::json& out, TargetingMode value);
void from_json(const nlohmann::json& in, TargetingMode& value);
void to_json(nlohmann::json& out, FilmGrainMode value);
void from_json(const nlohmann::json& in, FilmGrainMode& value);
void to_json(nlohmann::json& out, RadioBoxMode value);
void from_json(const nlohmann::json& in, RadioBoxMode& value);
void to_json(nlohmann::json& out, AimInvertMode value);
void from_json(const nlohmann::json& in, AimInvertMode& value);

} // namespace pellnor

namespace morvex {

void to_json(nlohmann::json& out, BackgroundInputMode value);
void from_json(const nlohmann::json& in, BackgroundInputMode& value);

} // namespace morvex
