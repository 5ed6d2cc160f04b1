/*
 * Wraps mod code that is translated at load time into callable host functions. The constructor
 * passes runtime callbacks, hook maps and section-address tables to a live generator and
 * translates every function in order. It keeps the output only if all of them succeed. The later
 * setters patch that output's import jumps, reference-symbol jumps and local section addresses.
 * Every accessor checks for a missing output first, so a handle whose build stopped early answers
 * with nulls or an internal error.
 */
#include <sstream>

#include "N64Morvex/recompiler.h"
#include "morvex/cpu_state.h"
#include "morvex/overlays.h"
#include "morvex_mods/mod_code.h"
#include "morvex_mods/mod_hooks.h"
#include "tessavarine/threads.h"

namespace morvex::mods {

LiveRecompilerCodeHandle::LiveRecompilerCodeHandle(const N64Morvex::Context& context,
                                                   const ModCodeHandleInputs& inputs,
                                                   std::unordered_map<size_t, size_t> entry_hooks,
                                                   std::unordered_map<size_t, size_t> return_hooks,
                                                   std::vector<size_t> game_section_indices, bool regenerated)
    : base_event_index_(inputs.base_event_index) {
    // For mod code, each section gets one slot that starts at zero and is filled by
    // set_local_section_address. Regenerated game code leaves this vector empty, so those setter
    // calls do nothing.
    if (!regenerated) {
        local_section_addresses_.assign(context.sections.size(), 0);
    }
    N64Morvex::LiveGeneratorInputs generator_inputs;
    generator_inputs.base_event_index = inputs.base_event_index;
    generator_inputs.cop0_status_write = inputs.cop0_status_write;
    generator_inputs.cop0_status_read = inputs.cop0_status_read;
    generator_inputs.set_cop1_cs = set_cop1_cs;
    generator_inputs.get_cop1_cs = get_cop1_cs;
    generator_inputs.switch_error = inputs.switch_error;
    generator_inputs.do_break = inputs.do_break;
    generator_inputs.get_function = inputs.get_function;
    generator_inputs.syscall_handler = nullptr;
    generator_inputs.pause_self = ::pause_self;
    generator_inputs.trigger_event = inputs.trigger_event;
    generator_inputs.reference_section_addresses = inputs.reference_section_addresses;
    // Rebuilt game code finds its sections where the runtime keeps them.
    generator_inputs.local_section_addresses =
        regenerated ? inputs.reference_section_addresses : local_section_addresses_.data();
    generator_inputs.run_hook = run_hook;
    generator_inputs.entry_func_hooks = std::move(entry_hooks);
    generator_inputs.return_func_hooks = std::move(return_hooks);
    generator_inputs.section_address_indices = std::move(game_section_indices);

    N64Morvex::LiveGenerator generator(context.functions.size(), generator_inputs);
    for (size_t i = 0; i < context.functions.size(); i++) {
        // The translator's messages are of no use to a player.
        std::ostringstream messages;
        // The first function that fails to translate ends construction before any output is
        // stored, so output_ stays null.
        if (!N64Morvex::recompile_function_live(generator, context, i, messages, {}, true)) {
            return;
        }
    }
    output_ = std::make_unique<N64Morvex::LiveGeneratorOutput>(generator.finish());
    is_good_ = output_->good;
}

void LiveRecompilerCodeHandle::set_imported_function(size_t import_index, GenericFunction function) {
    if (output_ != nullptr) {
        output_->populate_import_symbol_jumps(import_index, std::get<morvex_func_t*>(function));
    }
}

CodeModLoadError LiveRecompilerCodeHandle::populate_reference_symbols(const N64Morvex::Context&,
                                                                      std::string& error_param) {
    if (output_ == nullptr) {
        return CodeModLoadError::InternalError;
    }
    // Each reference jump names a game function by section index and offset. The first one the
    // overlay table cannot resolve stops the loop and puts its location in error_param; slots
    // before it are already set.
    for (size_t slot = 0; slot < output_->num_reference_symbol_jumps(); slot++) {
        const N64Morvex::ReferenceJumpDetails details = output_->get_reference_symbol_jump_details(slot);
        morvex_func_t* function =
            overlays::get_func_by_section_index_function_offset(details.section, details.section_offset);
        if (function == nullptr) {
            error_param = reference_symbol_detail(details.section, details.section_offset);
            return CodeModLoadError::MissingReferenceSymbol;
        }
        output_->set_reference_symbol_jump(slot, function);
    }
    return CodeModLoadError::Good;
}

void LiveRecompilerCodeHandle::set_local_section_address(size_t section_index, int32_t address) {
    if (section_index < local_section_addresses_.size()) {
        local_section_addresses_[section_index] = address;
    }
}

GenericFunction LiveRecompilerCodeHandle::get_function_handle(size_t function_index) const {
    if (output_ == nullptr || function_index >= output_->functions.size()) {
        // An out-of-range index or a missing output gives a null function pointer held inside the
        // variant, not an empty variant.
        return static_cast<morvex_func_t*>(nullptr);
    }
    return output_->functions[function_index];
}

} // namespace morvex::mods
