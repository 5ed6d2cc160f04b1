/*
 * Helpers shared by code handles: building the set of runtime callbacks, checking a mod's API
 * version, and formatting the location of a missing symbol.
 */
#include "N64Morvex/traps.h"
#include "morvex/cpu_state.h"
#include "morvex/overlays.h"
#include "morvex/traps.h"
#include "morvex_mods/mod_code.h"
#include "morvex_mods/mod_events.h"

namespace morvex::mods {

ModCodeHandleInputs runtime_code_inputs(uint32_t base_event_index) {
    ModCodeHandleInputs inputs;
    inputs.base_event_index = base_event_index;
    inputs.trigger_event = morvex_trigger_event;
    inputs.get_function = get_function;
    inputs.cop0_status_write = cop0_status_write;
    inputs.cop0_status_read = cop0_status_read;
    inputs.switch_error = switch_error;
    inputs.do_break = do_break;
    inputs.ran_off_end = N64Morvex::ran_off_end;
    inputs.check_host_stack = N64Morvex::check_host_stack;
    inputs.reference_section_addresses = overlays::get_section_addresses_by_row();
    return inputs;
}

CodeModLoadError validate_api_version(uint32_t api_version, std::string& error_param) {
    switch (api_version) {
    case 1: return CodeModLoadError::Good;
    // Only version 1 is accepted. The all-ones value is reported as missing, and any other value
    // is written in decimal to error_param.
    case 0xFFFFFFFFu: return CodeModLoadError::MissingApiVersion;
    default: error_param = std::to_string(api_version); return CodeModLoadError::UnsupportedApiVersion;
    }
}

std::string reference_symbol_detail(uint16_t section_index, uint32_t offset) {
    char text[64];
    // The section is printed in hex with no prefix and the offset with 0x. Section 3 at offset
    // 0x1c gives "section: 3 func offset: 0x1c".
    std::snprintf(text, sizeof(text), "section: %x func offset: 0x%x", unsigned(section_index), unsigned(offset));
    return text;
}

} // namespace morvex::mods
