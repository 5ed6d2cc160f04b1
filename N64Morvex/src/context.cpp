/*
 * Implements Context's move operations and the methods that register dependencies, imports, events
 * and callbacks. Each add method appends to a vector and records the new element's position in a
 * name map, so a later lookup by name yields an index into that vector. add_dependency must run
 * before any per-dependency add, since it sizes the per-dependency event and import maps.
 */
#include "N64Morvex/context.h"

#include <utility>

namespace N64Morvex {

// Members first take their default initializers, then the move assignment takes over other's
// contents.
Context::Context(Context&& other) noexcept { *this = std::move(other); }

// Containers are taken over and left empty in the source, so a moved-from
// Context is a fresh one apart from its flags.
Context& Context::operator=(Context&& other) noexcept {
    // Moving a Context onto itself changes nothing.
    if (this == &other) {
        return *this;
    }
    reference_sections = std::exchange(other.reference_sections, {});
    reference_symbols = std::exchange(other.reference_symbols, {});
    reference_symbols_by_name = std::exchange(other.reference_symbols_by_name, {});
    all_reference_sections_relocatable = other.all_reference_sections_relocatable;
    sections = std::exchange(other.sections, {});
    functions = std::exchange(other.functions, {});
    section_functions = std::exchange(other.section_functions, {});
    functions_by_vram = std::exchange(other.functions_by_vram, {});
    section_redirects = std::exchange(other.section_redirects, {});
    rom = std::exchange(other.rom, {});
    skip_r26_addend_check = other.skip_r26_addend_check;
    use_lookup_for_all_function_calls = other.use_lookup_for_all_function_calls;
    dependencies = std::exchange(other.dependencies, {});
    dependencies_by_name = std::exchange(other.dependencies_by_name, {});
    import_symbols = std::exchange(other.import_symbols, {});
    dependency_events = std::exchange(other.dependency_events, {});
    dependency_events_by_name = std::exchange(other.dependency_events_by_name, {});
    dependency_imports_by_name = std::exchange(other.dependency_imports_by_name, {});
    replacements = std::exchange(other.replacements, {});
    exported_funcs = std::exchange(other.exported_funcs, {});
    callbacks = std::exchange(other.callbacks, {});
    event_symbols = std::exchange(other.event_symbols, {});
    hooks = std::exchange(other.hooks, {});
    trace_mode = other.trace_mode;
    return *this;
}

// Returns false on a duplicate name. A new dependency's index is its position in the list, and the
// per-dependency event and import maps grow with it so that index is valid in both.
bool Context::add_dependency(const std::string& name) {
    if (dependencies_by_name.contains(name)) {
        return false;
    }
    size_t index = dependencies_by_name.size();
    dependencies.push_back(name);
    dependencies_by_name.emplace(name, index);
    dependency_events_by_name.resize(dependencies.size());
    dependency_imports_by_name.resize(dependencies.size());
    return true;
}

// The caller guarantees that the dependency exists.
void Context::add_import_symbol(const std::string& name, size_t dependency_index) {
    // Registering the same name again for the same dependency points the map at the newest symbol;
    // the older one stays in import_symbols.
    size_t index = import_symbols.size();
    dependency_imports_by_name[dependency_index][name] = index;
    ImportSymbol symbol;
    symbol.name = name;
    symbol.section_index = IMPORT_SECTION_INDEX;
    symbol.section_offset = 0;
    symbol.dependency_index = dependency_index;
    import_symbols.push_back(std::move(symbol));
}

// Returns false for an unknown dependency. An event name already registered for that dependency
// returns its existing index, so each dependency and name pair has exactly one entry in
// dependency_events.
bool Context::add_dependency_event(const std::string& event_name, size_t dependency_index,
                                   size_t& dependency_event_index) {
    if (dependency_index >= dependencies_by_name.size()) {
        return false;
    }
    auto& by_name = dependency_events_by_name[dependency_index];
    if (auto found = by_name.find(event_name); found != by_name.end()) {
        dependency_event_index = found->second;
        return true;
    }
    dependency_event_index = dependency_events.size();
    dependency_events.push_back(DependencyEvent{dependency_index, event_name});
    by_name.emplace(event_name, dependency_event_index);
    return true;
}

// Neither index is checked, and the method always returns true.
bool Context::add_callback(size_t dependency_event_index, size_t function_index) {
    callbacks.push_back(Callback{function_index, dependency_event_index});
    return true;
}

void Context::add_event_symbol(const std::string& name) {
    size_t index = event_symbols.size();
    // Event symbols are found through the reference-symbol name map under the event section index.
    // A repeated name, even one already used by a reference symbol, points that entry at the
    // newest event symbol.
    reference_symbols_by_name[name] = SymbolReference{EVENT_SECTION_INDEX, index};
    EventSymbol symbol;
    symbol.name = name;
    symbol.section_index = EVENT_SECTION_INDEX;
    symbol.section_offset = 0;
    event_symbols.push_back(std::move(symbol));
}

} // namespace N64Morvex
