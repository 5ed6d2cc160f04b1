#include "N64Morvex/recompiler.h"
#include "morvex/overlays.h"
#include "morvex_mods/mod_code.h"

namespace morvex::mods {
namespace {

// The calls into game functions a pre-built library binds through its
// "reference_symbol_funcs" array, in the order the array holds them.
bool is_library_reference(const N64Morvex::Reloc& reloc) {
    return reloc.type == N64Morvex::R_MIPS_26 && reloc.reference_symbol &&
           reloc.target_section != N64Morvex::EVENT_SECTION_INDEX &&
           reloc.target_section != N64Morvex::IMPORT_SECTION_INDEX;
}

size_t count_library_references(const N64Morvex::Context& context) {
    size_t count = 0;
    for (const N64Morvex::Section& section : context.sections) {
        for (const N64Morvex::Reloc& reloc : section.relocs) {
            count += is_library_reference(reloc) ? 1 : 0;
        }
    }
    return count;
}

} // namespace

DynamicLibraryCodeHandle::DynamicLibraryCodeHandle(const std::filesystem::path& library_path,
                                                   const N64Morvex::Context& context,
                                                   const ModCodeHandleInputs& inputs)
    : library_(std::make_unique<DynamicLibrary>(library_path)) {
    if (!library_->good()) {
        is_good_ = false;
        return;
    }

    functions_.resize(context.functions.size());
    for (size_t i = 0; i < context.functions.size(); i++) {
        const std::string symbol = N64Morvex::function_symbol_name(context, i);
        functions_[i] = reinterpret_cast<morvex_func_t*>(library_->get_symbol(symbol.c_str()));
        if (functions_[i] == nullptr) {
            is_good_ = false;
            return;
        }
    }

    // Every symbol is looked up even after one is missing, so a library is
    // judged whole; nothing is written into it unless all are there.
    auto find = [this](const char* name) {
        void* symbol = library_->get_symbol(name);
        if (symbol == nullptr) {
            is_good_ = false;
        }
        return symbol;
    };
    // The host writes into the library's arrays by index, so each must be as
    // long as what the symbol file makes the host write.
    auto find_array = [&]<typename T>(LibraryArray<T>& array, const char* name, size_t needed) {
        array.entries = static_cast<T*>(find(name));
        array.capacity = library_->get_symbol_size(array.entries) / sizeof(T);
        if (array.entries != nullptr && array.capacity < needed) {
            is_good_ = false;
        }
    };
    find_array(imported_funcs_, "imported_funcs", context.import_symbols.size());
    find_array(reference_symbol_funcs_, "reference_symbol_funcs", count_library_references(context));
    base_event_index_ = static_cast<uint32_t*>(find("base_event_index"));
    trigger_event_ = static_cast<void**>(find("morvex_trigger_event"));
    get_function_ = static_cast<void**>(find("get_function"));
    cop0_status_write_ = static_cast<void**>(find("cop0_status_write"));
    cop0_status_read_ = static_cast<void**>(find("cop0_status_read"));
    switch_error_ = static_cast<void**>(find("switch_error"));
    do_break_ = static_cast<void**>(find("do_break"));
    // Libraries printed before these two stops existed do not declare them,
    // and their code cannot reach a slot it does not define: such a library
    // loads as it did, and one that declares them has them filled.
    ran_off_end_ = static_cast<void**>(library_->get_symbol("ran_off_end"));
    check_host_stack_ = static_cast<void**>(library_->get_symbol("check_host_stack"));
    reference_section_addresses_ = static_cast<const int32_t**>(find("reference_section_addresses"));
    find_array(section_addresses_, "section_addresses", context.sections.size());
    if (!is_good_) {
        return;
    }

    *base_event_index_ = inputs.base_event_index;
    *trigger_event_ = reinterpret_cast<void*>(inputs.trigger_event);
    *get_function_ = reinterpret_cast<void*>(inputs.get_function);
    *cop0_status_write_ = reinterpret_cast<void*>(inputs.cop0_status_write);
    *cop0_status_read_ = reinterpret_cast<void*>(inputs.cop0_status_read);
    *switch_error_ = reinterpret_cast<void*>(inputs.switch_error);
    *do_break_ = reinterpret_cast<void*>(inputs.do_break);
    if (ran_off_end_ != nullptr) *ran_off_end_ = reinterpret_cast<void*>(inputs.ran_off_end);
    if (check_host_stack_ != nullptr) *check_host_stack_ = reinterpret_cast<void*>(inputs.check_host_stack);
    *reference_section_addresses_ = inputs.reference_section_addresses;
}

uint32_t DynamicLibraryCodeHandle::get_api_version() const {
    return static_cast<uint32_t>(library_ == nullptr ? -1 : library_->get_api_version());
}

void DynamicLibraryCodeHandle::set_imported_function(size_t import_index, GenericFunction function) {
    if (good() && import_index < imported_funcs_.capacity) {
        imported_funcs_.entries[import_index] = std::get<morvex_func_t*>(function);
    }
}

CodeModLoadError DynamicLibraryCodeHandle::populate_reference_symbols(const N64Morvex::Context& context,
                                                                      std::string& error_param) {
    size_t next = 0;
    for (const N64Morvex::Section& section : context.sections) {
        for (const N64Morvex::Reloc& reloc : section.relocs) {
            if (!is_library_reference(reloc)) {
                continue;
            }
            morvex_func_t* function =
                overlays::get_func_by_section_index_function_offset(reloc.target_section, reloc.target_section_offset);
            if (function == nullptr) {
                error_param = reference_symbol_detail(reloc.target_section, reloc.target_section_offset);
                return CodeModLoadError::MissingReferenceSymbol;
            }
            // The construction checked the array against this same count.
            if (good() && next < reference_symbol_funcs_.capacity) {
                reference_symbol_funcs_.entries[next] = function;
            }
            next++;
        }
    }
    return CodeModLoadError::Good;
}

uint32_t DynamicLibraryCodeHandle::get_base_event_index() const {
    return base_event_index_ == nullptr ? 0 : *base_event_index_;
}

void DynamicLibraryCodeHandle::set_local_section_address(size_t section_index, int32_t address) {
    if (good() && section_index < section_addresses_.capacity) {
        section_addresses_.entries[section_index] = address;
    }
}

GenericFunction DynamicLibraryCodeHandle::get_function_handle(size_t function_index) const {
    return function_index < functions_.size() ? functions_[function_index] : nullptr;
}

void DynamicLibraryCodeHandle::set_bad() {
    library_.reset();
    is_good_ = false;
}

} // namespace morvex::mods
