/*
 * Defines JSON conversion for the settings enums through PELLNOR_ENUM_JSON, each with its table of
 * names. The on/off settings share one table.
 */
#include "pellnor/settings_enums.h"

#include "pellnor/json_values.h"

namespace pellnor {
namespace {

constexpr std::array<std::string_view, 2> targeting_names{"Switch", "Hold"};
constexpr std::array<std::string_view, 2> on_off_names{"On", "Off"};
constexpr std::array<std::string_view, 2> radio_box_names{"Expand", "Original"};

} // namespace

PELLNOR_ENUM_JSON(TargetingMode, targeting_names)
PELLNOR_ENUM_JSON(FilmGrainMode, on_off_names)
PELLNOR_ENUM_JSON(RadioBoxMode, radio_box_names)
PELLNOR_ENUM_JSON(AimInvertMode, on_off_names)

} // namespace pellnor

namespace morvex {

// This conversion lives in morvex, so the shared table is reached through its pellnor namespace.
PELLNOR_ENUM_JSON(BackgroundInputMode, pellnor::on_off_names)

} // namespace morvex
