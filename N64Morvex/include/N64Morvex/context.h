#pragma once
// The input model of the live recompiler: the MIPS code of one batch (sections,
// functions, relocations) and what a mod declares for linking (dependencies,
// imports, events, callbacks, exports, replacements, hooks).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace N64Morvex {

// Section-index markers for symbols that are not in a section.
inline constexpr uint16_t EVENT_SECTION_INDEX = 0xFFFC;
inline constexpr uint16_t IMPORT_SECTION_INDEX = 0xFFFD;
inline constexpr uint16_t ABSOLUTE_SECTION_INDEX = 0xFFFE;

// MIPS ELF relocation type numbers the recompiler acts on.
enum RelocType : uint8_t {
    R_MIPS_NONE = 0,
    R_MIPS_32 = 2,
    R_MIPS_26 = 4,
    R_MIPS_HI16 = 5,
    R_MIPS_LO16 = 6,
};

struct Reloc {
    uint32_t address = 0;               // vram of the relocated instruction or word
    uint32_t target_section_offset = 0; // offset of the target inside its section
    uint32_t symbol_index = 0;          // import or event index for those targets, else 0
    uint16_t target_section = 0;        // section index or one of the markers above
    uint8_t type = 0;                   // RelocType
    bool reference_symbol = false;      // the target lies outside this context
};

struct Section {
    uint32_t rom_addr = 0; // offset of the section's bytes in the image
    uint32_t ram_addr = 0; // link-time address
    uint32_t size = 0;
    uint32_t bss_size = 0;
    std::vector<Reloc> relocs;
    std::string name;
    bool relocatable = false;     // placed at load time
    bool fixed_address = false;   // loaded at its own ram_addr
    bool globally_loaded = false; // loaded for the whole program
    std::optional<uint32_t> got_address;
};

struct Function {
    uint32_t vram = 0;
    uint32_t rom_addr = 0;
    std::vector<uint32_t> words; // as they lie in the image: big-endian words in image byte order
    std::string name;
    uint16_t section_index = 0;
    bool stubbed = false;
    // Text written before the instruction at an index (-1: before the first).
    std::unordered_map<int32_t, std::string> function_hooks;
};

struct ReferenceSection {
    uint32_t rom_addr = 0;
    uint32_t ram_addr = 0; // informational: link address in the base program
    uint32_t size = 0;     // informational: size in the base program
    bool relocatable = false;
};

struct ReferenceSymbol {
    std::string name;
    uint16_t section_index = 0;
    uint32_t section_offset = 0;
};

struct SymbolReference {
    uint16_t section_index = 0;
    size_t symbol_index = 0;
};

struct ImportSymbol : ReferenceSymbol {
    size_t dependency_index = 0;
};

struct DependencyEvent {
    size_t dependency_index = 0;
    std::string event_name;
};

struct EventSymbol : ReferenceSymbol {};

struct Callback {
    size_t function_index = 0;
    size_t dependency_event_index = 0;
};

// Replacements and hooks have the exact layout of their symbol-file entries.
struct FunctionReplacement {
    uint32_t func_index = 0;
    uint32_t base_section_vrom = 0;
    uint32_t base_vram = 0;
    uint32_t flags = 0;
};

struct FunctionHook {
    uint32_t func_index = 0;
    uint32_t base_section_vrom = 0;
    uint32_t base_vram = 0;
    uint32_t flags = 0; // bit 0: run when the hooked function returns
};

static_assert(sizeof(FunctionReplacement) == 16 && sizeof(FunctionHook) == 16);

class Context {
public:
    Context() = default;
    Context(Context&& other) noexcept;
    Context& operator=(Context&& other) noexcept;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context() = default;

    bool add_dependency(const std::string& name);
    void add_import_symbol(const std::string& name, size_t dependency_index);
    bool add_dependency_event(const std::string& event_name, size_t dependency_index, size_t& dependency_event_index);
    bool add_callback(size_t dependency_event_index, size_t function_index);
    void add_event_symbol(const std::string& name);

    std::vector<ReferenceSection> reference_sections;
    std::vector<ReferenceSymbol> reference_symbols;
    std::unordered_map<std::string, SymbolReference> reference_symbols_by_name;
    bool all_reference_sections_relocatable = false;
    std::vector<Section> sections;
    std::vector<Function> functions;
    std::vector<std::vector<size_t>> section_functions;
    std::unordered_map<uint32_t, std::vector<size_t>> functions_by_vram;
    std::unordered_map<uint16_t, uint16_t> section_redirects;
    std::vector<uint8_t> rom;
    bool skip_r26_addend_check = true;
    bool use_lookup_for_all_function_calls = false;
    std::vector<std::string> dependencies;
    std::unordered_map<std::string, size_t> dependencies_by_name;
    std::vector<ImportSymbol> import_symbols;
    std::vector<DependencyEvent> dependency_events;
    std::vector<std::unordered_map<std::string, size_t>> dependency_events_by_name;
    std::vector<std::unordered_map<std::string, size_t>> dependency_imports_by_name;
    std::vector<FunctionReplacement> replacements;
    std::vector<size_t> exported_funcs;
    std::vector<Callback> callbacks;
    std::vector<EventSymbol> event_symbols;
    std::vector<FunctionHook> hooks;
    bool trace_mode = false;
};

} // namespace N64Morvex
