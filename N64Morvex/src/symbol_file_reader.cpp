// Reader of the version-1 mod symbol file. Every count and range in the file is
// checked against the bytes actually present before anything is sized from it
// or indexed with it, so a damaged or crafted file is refused, never trusted.

#include <cstdio>
#include <cstring>
#include <optional>

#include "N64Morvex/symbol_file.h"
#include "symbol_file_format.h"

namespace N64Morvex {
namespace {

namespace layout = symbol_file;

// Section counts up to this value pass, so the indices read_section hands out run from 0 to 0xFFDB
// and never reach the first marker value.
constexpr uint32_t max_sections = 0xFFDC;

// The table counts that follow the magic and version, kept in the order parse() reads the tables.
// Each count bounds a loop only after fits() has shown that its entries lie in the bytes that
// remain.
struct Header {
    uint32_t num_sections;
    uint32_t num_dependencies;
    uint32_t num_imports;
    uint32_t num_dependency_events;
    uint32_t num_replacements;
    uint32_t num_exports;
    uint32_t num_callbacks;
    uint32_t num_events;
    uint32_t num_hooks;
    uint32_t string_data_size;
};

// Walks the file once with the cursor position_, each read step consuming its table and leaving
// the cursor at the next. Sections, functions, relocations and symbols are appended to context_,
// and word_counts_ gets one entry per function. A failed step leaves context_ partly filled, and
// parse_mod_symbols clears it.
class V1Parser {
public:
    // Only references are kept: the bytes, the map, context_ and word_counts_ must outlive
    // parse().
    V1Parser(std::span<const uint8_t> bytes, const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom,
             Context& context, std::vector<uint32_t>& word_counts)
        : bytes_(bytes), sections_by_vrom_(sections_by_vrom), context_(context), word_counts_(word_counts) {}

    // The && chain stops at the first failing step, and each step starts where the previous one
    // left position_. The order matters: imports index the registered dependencies, callbacks
    // index dependency events, and replacements, exports and hooks index the functions read with
    // the sections. The relocation check needs the events. remaining() == 0 refuses trailing
    // bytes.
    bool parse() {
        return read_header() && read_sections() && read_dependencies() && read_imports() && read_dependency_events() &&
               read_replacements() && read_exports() && read_callbacks() && read_events() && read_hooks() &&
               remaining() == 0 && check_symbol_relocations();
    }

private:
    // Every advance of position_ follows a fits() check, so position_ never passes bytes_.size()
    // and this subtraction cannot wrap.
    size_t remaining() const { return bytes_.size() - position_; }
    // Whether `count` entries of `entry_size` bytes lie within the file from here.
    bool fits(uint64_t count, size_t entry_size) const { return count <= remaining() / entry_size; }
    // Little-endian word at `offset` from the position; the caller checked fits.
    uint32_t u32(size_t offset) const { return u32_at(position_ + offset); }
    // Builds the word byte by byte, so neither host byte order nor buffer alignment matters; bytes
    // 01 02 00 00 give 0x201, which is 513.
    uint32_t u32_at(size_t at) const {
        const uint8_t* p = bytes_.data() + at;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    // Leaves position_ at the first section header, just past the string data.
    bool read_header();
    bool read_sections();
    // Functions of all sections, when every section lies within the file.
    std::optional<size_t> function_count() const;
    // index becomes the section's number, the suffix of its name, and the section_index of its
    // functions.
    bool read_section(size_t index);
    // Each table reader below checks its whole count with fits() first, then reads its entries in
    // place, advancing position_ by the entry size on each loop step.
    bool read_dependencies();
    bool read_imports();
    bool read_dependency_events();
    bool read_replacements();
    bool read_exports();
    bool read_callbacks();
    bool read_events();
    bool read_hooks();
    // Relocations against imports and events, once both are known.
    bool check_symbol_relocations() const;
    // message is a printf format that takes, in order, the entry, start, size and the total string
    // data size.
    bool read_name(const char* message, size_t entry, uint32_t start, uint32_t size, std::string& name) const;

    // The whole file, magic and version included, since read_header's offsets count from byte 0.
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
    // Keyed by a base section's vrom; resolves relocations that target sections outside this file.
    const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom_;
    Context& context_;
    // Filled by read_section alongside context_.functions, so index i here is function i there.
    std::vector<uint32_t>& word_counts_; // instruction words of each function, filled from the image later
    Header header_{};
    // Points into bytes_ and no terminator is assumed: names are copied with their explicit
    // length.
    const char* strings_ = nullptr;
};

// The counts sit at offsets 12 through 48, past the magic and version that parse_mod_symbols
// checked; 12 bytes plus ten 4-byte words gives header_size, 52.
bool V1Parser::read_header() {
    if (!fits(1, layout::header_size)) {
        return false;
    }
    header_.num_sections = u32(12);
    header_.num_dependencies = u32(16);
    header_.num_imports = u32(20);
    header_.num_dependency_events = u32(24);
    header_.num_replacements = u32(28);
    header_.num_exports = u32(32);
    header_.num_callbacks = u32(36);
    header_.num_events = u32(40);
    header_.num_hooks = u32(44);
    header_.string_data_size = u32(48);
    position_ += layout::header_size;
    if (header_.string_data_size % 4 != 0) {
        std::printf("String data size of %zu is not a multiple of 4\n", size_t(header_.string_data_size));
        return false;
    }
    // With an entry size of 1, this checks that the whole string data lies in the file.
    if (!fits(header_.string_data_size, 1)) {
        return false;
    }
    // strings_ is set only after that check, so read_name can index up to string_data_size.
    strings_ = reinterpret_cast<const char*>(bytes_.data() + position_);
    position_ += header_.string_data_size;
    return true;
}

// The 64-bit sum keeps a large start from wrapping: in 32 bits, start 0xFFFFFFF0 with size 0x20
// would wrap to 0x10 and pass.
bool V1Parser::read_name(const char* message, size_t entry, uint32_t start, uint32_t size, std::string& name) const {
    if (uint64_t(start) + size > header_.string_data_size) {
        std::printf(message, entry, start, size, size_t(header_.string_data_size));
        return false;
    }
    // Any bytes are copied, including zeros; a size of 0 gives an empty name.
    name.assign(strings_ + start, size);
    return true;
}

bool V1Parser::read_sections() {
    // Section indices are 16-bit and the values from 0xFFDC up are markers
    // (events, imports, absolute symbols): more sections cannot be named.
    if (header_.num_sections > max_sections) {
        std::printf("Section count of %u is more than the %u that section indices can name\n", header_.num_sections,
                    max_sections);
        return false;
    }
    // Every section needs at least its header, so a count the file cannot hold
    // is never used to size anything.
    if (fits(header_.num_sections, layout::section_header_size)) {
        // Reserves only when the headers alone fit: a remainder of 100 bytes holds at most 3
        // headers of 28 bytes.
        context_.sections.reserve(header_.num_sections);
    }
    // Reserving the file's whole function count once keeps reading linear;
    // the count is only trusted when every section's entries lie in the file.
    if (std::optional<size_t> total = function_count()) {
        context_.functions.reserve(*total);
        context_.functions_by_vram.reserve(*total);
        word_counts_.reserve(*total);
    }
    // read_section checks each section again, so a file whose total function_count could not vouch
    // for still fails with a message here rather than reading past the end.
    for (size_t i = 0; i < header_.num_sections; i++) {
        if (!read_section(i)) {
            return false;
        }
    }
    return true;
}

// A dry run over the section headers with a local cursor, leaving position_ unchanged. The counts
// are widened to 64 bits, so funcs * 8 + relocs * 16 cannot overflow. For example, funcs 2 and
// relocs 1 need 2 * 8 + 1 * 16 = 32 bytes after the 28-byte header.
std::optional<size_t> V1Parser::function_count() const {
    size_t total = 0;
    size_t position = position_;
    for (size_t i = 0; i < header_.num_sections; i++) {
        if (bytes_.size() - position < layout::section_header_size) {
            return std::nullopt;
        }
        uint64_t funcs = u32_at(position + 20);
        uint64_t relocs = u32_at(position + 24);
        uint64_t entries = funcs * layout::function_entry_size + relocs * layout::reloc_entry_size;
        position += layout::section_header_size;
        // The subtraction cannot wrap: the earlier checks keep position within bytes_.size().
        if (entries > bytes_.size() - position) {
            return std::nullopt;
        }
        position += entries;
        // Each function needs an 8-byte entry in the file, so total is bounded by the file size
        // over 8.
        total += funcs;
    }
    return total;
}

// Header words: flags at 0, rom address 4, ram address 8, size 12, bss size 16, function count 20,
// relocation count 24.
bool V1Parser::read_section(size_t index) {
    if (!fits(1, layout::section_header_size)) {
        return false;
    }
    uint32_t flags = u32(0);
    // The section is appended before its checks; on failure it stays until parse_mod_symbols
    // resets the context.
    Section& section = context_.sections.emplace_back();
    section.rom_addr = u32(4);
    section.ram_addr = u32(8);
    section.size = u32(12);
    section.bss_size = u32(16);
    uint32_t num_funcs = u32(20);
    uint32_t num_relocs = u32(24);
    section.name = "mod_section_" + std::to_string(index);
    section.relocatable = true;
    section.fixed_address = (flags & layout::flag_fixed_address) != 0;
    section.globally_loaded = (flags & layout::flag_globally_loaded) != 0;
    position_ += layout::section_header_size;

    // Together with the next check, this accepts only sections with both flags set or with
    // neither.
    if (section.fixed_address && !section.globally_loaded) {
        std::printf("Fixed address sections that aren't globally loaded aren't currently supported\n");
        return false;
    }
    if (section.globally_loaded && !section.fixed_address) {
        std::printf("A globally loaded section must have a fixed address\n");
        return false;
    }
    if (!fits(num_funcs, layout::function_entry_size)) {
        std::printf("Failed to read funcs (count: %d)\n", int(num_funcs));
        return false;
    }
    // Computed after the function entries passed fits(), so relocs_position is at most
    // bytes_.size() and the subtraction below cannot wrap.
    size_t relocs_position = position_ + size_t(num_funcs) * layout::function_entry_size;
    // Dividing the remainder, rather than multiplying num_relocs by the entry size, keeps the
    // comparison free of overflow.
    if ((bytes_.size() - relocs_position) / layout::reloc_entry_size < num_relocs) {
        std::printf("Failed to read relocs (count: %d)\n", int(num_relocs));
        return false;
    }

    // The function list grows geometrically across sections: reserving each
    // section's own count on top would move every earlier function once per
    // section, quadratic in a file of many small sections.
    for (size_t j = 0; j < num_funcs; j++, position_ += layout::function_entry_size) {
        // Function entry: the offset within the section at 0, the size in bytes at 4.
        uint32_t offset = u32(0);
        uint32_t size = u32(4);
        // The alignment checked is that of the function's file offset, the section's rom address
        // plus the offset, not the offset alone.
        if ((section.rom_addr + offset) % 4 != 0) {
            std::printf("Function %zu in section %zu file offset is not a multiple of 4\n", j, index);
            return false;
        }
        if (size % 4 != 0) {
            std::printf("Function %zu in section %zu size is not a multiple of 4\n", j, index);
            return false;
        }
        // Summed in 64 bits so that a large offset plus a size cannot wrap under section.size.
        if (uint64_t(offset) + size > section.size) {
            std::printf("Function %zu in section %zu (offset %u, size %u) extends beyond the section's size of %u\n", j,
                        index, offset, size, section.size);
            return false;
        }
        size_t function_index = context_.functions.size();
        Function& function = context_.functions.emplace_back();
        function.vram = section.ram_addr + offset;
        function.rom_addr = section.rom_addr + offset;
        function.section_index = static_cast<uint16_t>(index);
        // Only the word count is kept; parse_mod_symbols copies the words from the image once
        // every table has been read.
        word_counts_.push_back(size / 4);
        // functions_by_vram holds a list per address, so several functions may share a vram;
        // function_starting_at picks among them by section.
        context_.functions_by_vram[function.vram].push_back(function_index);
    }

    section.relocs.reserve(num_relocs);
    for (size_t k = 0; k < num_relocs; k++, position_ += layout::reloc_entry_size) {
        // Relocation entry: the offset within the section at 0, the type at 4, the symbol index or
        // target offset at 8, and the target at 12.
        uint32_t offset = u32(0);
        uint32_t target = u32(12);
        // section.size < 4 is tested first so that section.size - 4 cannot wrap; the offset must
        // leave room for a 4-byte word, so a size of 8 allows offsets 0 through 4.
        if (section.size < 4 || offset > section.size - 4) {
            std::printf("Reloc %zu in section %zu (offset %u) lies outside the section's size of %u\n", k, index,
                        offset, section.size);
            return false;
        }
        Reloc& reloc = section.relocs.emplace_back();
        reloc.address = section.ram_addr + offset;
        // Only the low 8 bits of the type word are kept.
        reloc.type = static_cast<uint8_t>(u32(4));
        // Both marker values have the top bit set, so they must be matched before the
        // local-section test, which would otherwise catch them.
        if (target == layout::event_target || target == layout::import_target) {
            reloc.target_section = target == layout::event_target ? EVENT_SECTION_INDEX : IMPORT_SECTION_INDEX;
            reloc.symbol_index = u32(8);
            reloc.target_section_offset = 0;
            reloc.reference_symbol = true;
        } else if (target & layout::local_section_bit) {
            // Only the low 16 bits name the section; the bits between them and the top bit are not
            // looked at.
            uint32_t local = target & 0xFFFF;
            // Compared with the header's count rather than the sections read so far, so a
            // relocation may name a later section of the file.
            if (local >= header_.num_sections) {
                std::printf("Reloc %zu in section %zu references local section %u, but only %zu exist\n", k, index,
                            local, size_t(header_.num_sections));
                return false;
            }
            reloc.target_section = static_cast<uint16_t>(local);
            reloc.target_section_offset = u32(8);
            reloc.symbol_index = 0;
            reloc.reference_symbol = false;
        } else {
            auto found = sections_by_vrom_.find(target);
            if (found == sections_by_vrom_.end()) {
                std::printf("Reloc %zu in section %zu has a target section vrom (%08X) that doesn't match any "
                            "original section\n",
                            k, index, target);
                return false;
            }
            reloc.target_section = found->second;
            reloc.target_section_offset = u32(8);
            reloc.symbol_index = 0;
            reloc.reference_symbol = true;
        }
    }
    return true;
}

// Entry: the name's start at 4 and its size at 8; the word at 0 is not read.
bool V1Parser::read_dependencies() {
    if (!fits(header_.num_dependencies, layout::dependency_entry_size)) {
        std::printf("Failed to read dependencies (count: %zu)\n", size_t(header_.num_dependencies));
        return false;
    }
    context_.dependencies.reserve(header_.num_dependencies);
    for (size_t i = 0; i < header_.num_dependencies; i++, position_ += layout::dependency_entry_size) {
        std::string name;
        if (!read_name("Dependency %zu has a name start of %u and size of %u, which extend beyond the string "
                       "data's total size of %zu\n",
                       i, u32(4), u32(8), name)) {
            return false;
        }
        // A repeated name is not registered again.
        context_.add_dependency(name);
    }
    return true;
}

bool V1Parser::read_imports() {
    if (!fits(header_.num_imports, layout::import_entry_size)) {
        std::printf("Failed to read imports (count: %zu)\n", size_t(header_.num_imports));
        return false;
    }
    context_.import_symbols.reserve(header_.num_imports);
    // Repeated dependency names register fewer dependencies than the header
    // counts; an index must name one that was registered.
    size_t registered = context_.dependencies.size();
    for (size_t i = 0; i < header_.num_imports; i++, position_ += layout::import_entry_size) {
        std::string name;
        if (!read_name("Import %zu has a name start of %u and size of %u, which extend beyond the string data's "
                       "total size of %zu\n",
                       i, u32(0), u32(4), name)) {
            return false;
        }
        // The third word of an import entry is the index into the registered dependencies.
        uint32_t dependency = u32(8);
        if (dependency >= registered) {
            std::printf("Import %zu belongs to dependency %u, but only %zu dependencies were specified\n", i,
                        dependency, registered);
            return false;
        }
        context_.add_import_symbol(name, dependency);
    }
    return true;
}

bool V1Parser::read_dependency_events() {
    if (!fits(header_.num_dependency_events, layout::dependency_event_entry_size)) {
        std::printf("Failed to read dependency events (count: %zu)\n", size_t(header_.num_dependency_events));
        return false;
    }
    context_.dependency_events.reserve(header_.num_dependency_events);
    for (size_t i = 0; i < header_.num_dependency_events; i++, position_ += layout::dependency_event_entry_size) {
        std::string name;
        if (!read_name("Dependency event %zu has a name start of %u and size of %u, which extend beyond the "
                       "string data's total size of %zu\n",
                       i, u32(0), u32(4), name)) {
            return false;
        }
        // add_dependency_event reports an index through this out parameter, which the reader does
        // not use.
        size_t ignored;
        context_.add_dependency_event(name, u32(8), ignored);
    }
    return true;
}

bool V1Parser::read_replacements() {
    if (!fits(header_.num_replacements, layout::replacement_entry_size)) {
        std::printf("Failed to read replacements (count: %zu)\n", size_t(header_.num_replacements));
        return false;
    }
    // resize rather than reserve, because each entry is assigned in place by its index below.
    context_.replacements.resize(header_.num_replacements);
    for (size_t i = 0; i < header_.num_replacements; i++, position_ += layout::replacement_entry_size) {
        FunctionReplacement& entry = context_.replacements[i];
        // The four words go into FunctionReplacement's fields in order, func_index among them.
        entry = FunctionReplacement{u32(0), u32(4), u32(8), u32(12)};
        // The loader points the base function at functions[func_index].
        if (entry.func_index >= context_.functions.size()) {
            std::printf("Replacement %zu has a function index of %u, but the symbol file only has %zu functions\n", i,
                        entry.func_index, context_.functions.size());
            return false;
        }
    }
    return true;
}

bool V1Parser::read_exports() {
    if (!fits(header_.num_exports, layout::export_entry_size)) {
        std::printf("Failed to read exports (count: %zu)\n", size_t(header_.num_exports));
        return false;
    }
    context_.exported_funcs.resize(header_.num_exports);
    for (size_t i = 0; i < header_.num_exports; i++, position_ += layout::export_entry_size) {
        // The function index is checked before the name is read, so the message names the index
        // first.
        uint32_t function_index = u32(0);
        if (function_index >= context_.functions.size()) {
            std::printf("Export %zu has a function index of %u, but the symbol file only has %zu functions\n", i,
                        function_index, context_.functions.size());
            return false;
        }
        std::string name;
        if (!read_name("Export %zu has a name start of %u and size of %u, which extend beyond the string data's "
                       "total size of %zu\n",
                       i, u32(4), u32(8), name)) {
            return false;
        }
        Function& function = context_.functions[function_index];
        // read_section leaves every function name empty, so a name here can only come from an
        // earlier export.
        if (!function.name.empty()) {
            std::printf("Function %u is exported twice (%s and %s)\n", function_index, function.name.c_str(),
                        name.c_str());
            return false;
        }
        context_.exported_funcs[i] = function_index;
        // The export's name becomes the function's own name.
        function.name = std::move(name);
    }
    return true;
}

bool V1Parser::read_callbacks() {
    if (!fits(header_.num_callbacks, layout::callback_entry_size)) {
        std::printf("Failed to read callbacks (count: %zu)\n", size_t(header_.num_callbacks));
        return false;
    }
    context_.callbacks.reserve(header_.num_callbacks);
    // Dependency events with a bad dependency or a repeated name register
    // nothing, so the registered count is the bound.
    size_t registered = context_.dependency_events.size();
    for (size_t i = 0; i < header_.num_callbacks; i++, position_ += layout::callback_entry_size) {
        // Entry: the dependency event index at 0 and the function index at 4, both checked before
        // registering.
        uint32_t event = u32(0);
        uint32_t function = u32(4);
        if (event >= registered) {
            std::printf("Callback %zu is connected to dependency event %u, but only %zu dependency events were "
                        "specified\n",
                        i, event, registered);
            return false;
        }
        if (function >= context_.functions.size()) {
            std::printf("Callback %zu uses function %u, but only %zu functions were specified\n", i, function,
                        context_.functions.size());
            return false;
        }
        context_.add_callback(event, function);
    }
    return true;
}

bool V1Parser::read_events() {
    if (!fits(header_.num_events, layout::event_entry_size)) {
        std::printf("Failed to read events (count: %zu)\n", size_t(header_.num_events));
        return false;
    }
    context_.event_symbols.reserve(header_.num_events);
    // Each entry is a name alone, its start at 0 and its size at 4.
    for (size_t i = 0; i < header_.num_events; i++, position_ += layout::event_entry_size) {
        std::string name;
        if (!read_name("Event %zu has a name start of %u and size of %u, which extend beyond the string data's "
                       "total size of %zu\n",
                       i, u32(0), u32(4), name)) {
            return false;
        }
        context_.add_event_symbol(name);
    }
    return true;
}

bool V1Parser::read_hooks() {
    if (!fits(header_.num_hooks, layout::hook_entry_size)) {
        std::printf("Failed to read hooks (count: %zu)\n", size_t(header_.num_hooks));
        return false;
    }
    context_.hooks.resize(header_.num_hooks);
    for (size_t i = 0; i < header_.num_hooks; i++, position_ += layout::hook_entry_size) {
        FunctionHook& entry = context_.hooks[i];
        // The four words go into FunctionHook's fields in order; only func_index is checked.
        entry = FunctionHook{u32(0), u32(4), u32(8), u32(12)};
        if (entry.func_index >= context_.functions.size()) {
            std::printf("Hook %zu has a function index of %u, but the symbol file only has %zu functions\n", i,
                        entry.func_index, context_.functions.size());
            return false;
        }
    }
    return true;
}

// Runs after every table is read, because the event bound needs event_symbols. It scans the
// relocations of every section and looks only at those aimed at an import or an event.
bool V1Parser::check_symbol_relocations() const {
    for (size_t i = 0; i < context_.sections.size(); i++) {
        const std::vector<Reloc>& relocs = context_.sections[i].relocs;
        for (size_t k = 0; k < relocs.size(); k++) {
            const Reloc& reloc = relocs[k];
            bool event = reloc.target_section == EVENT_SECTION_INDEX;
            if (!event && reloc.target_section != IMPORT_SECTION_INDEX) {
                continue;
            }
            // An import may be a host function and an event is no function at
            // all: neither has an RDRAM address the code could compute.
            if (reloc.type == R_MIPS_HI16 || reloc.type == R_MIPS_LO16) {
                std::printf("Reloc %zu in section %zu (type %u) takes the address of %s %u, which has none in RDRAM\n",
                            k, i, unsigned(reloc.type), event ? "event" : "import", reloc.symbol_index);
                return false;
            }
            // The runtime numbers events of all mods in one row: an index past
            // this mod's own would raise another mod's event.
            if (event && reloc.symbol_index >= context_.event_symbols.size()) {
                std::printf("Reloc %zu in section %zu raises event %u, but only %zu events were specified\n", k, i,
                            reloc.symbol_index, context_.event_symbols.size());
                return false;
            }
        }
    }
    return true;
}

// Clears the whole context, so a refused file leaves no sections or functions behind for the
// caller to use.
ModSymbolsError fail(Context& context, ModSymbolsError error) {
    context = Context();
    return error;
}

} // namespace

ModSymbolsError parse_mod_symbols(std::span<const uint8_t> symbols, std::span<const uint8_t> image,
                                  const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom, Context& context) {
    // Reset first, so that even the early returns below leave an empty context.
    context = Context();
    // Twelve bytes cover the magic and the version word that follows it; the parser reads the rest
    // of the header from the same buffer.
    if (symbols.size() < 12 || std::memcmp(symbols.data(), symbol_file::magic.data(), symbol_file::magic.size()) != 0) {
        return ModSymbolsError::NotASymbolFile;
    }
    uint32_t version =
        uint32_t(symbols[8]) | uint32_t(symbols[9]) << 8 | uint32_t(symbols[10]) << 16 | uint32_t(symbols[11]) << 24;
    if (version != symbol_file::version) {
        return ModSymbolsError::UnknownSymbolFileVersion;
    }

    std::vector<uint32_t> word_counts;
    // The parser reads from byte 0 and its header offsets skip the magic and version checked here.
    if (!V1Parser(symbols, sections_by_vrom, context, word_counts).parse()) {
        return fail(context, ModSymbolsError::CorruptSymbolFile);
    }

    // word_counts has one entry per function, since read_section pushes to both together.
    for (size_t i = 0; i < context.functions.size(); i++) {
        Function& function = context.functions[i];
        uint64_t byte_count = uint64_t(word_counts[i]) * 4;
        // The 64-bit sum keeps rom_addr plus the byte count from wrapping under image.size().
        if (uint64_t(function.rom_addr) + byte_count > image.size()) {
            return fail(context, ModSymbolsError::FunctionOutOfBounds);
        }
        function.words.resize(word_counts[i]);
        // Skipped for an empty function, where words holds no storage to copy into.
        if (byte_count != 0) {
            // The image bytes are copied unchanged into the function's words.
            std::memcpy(function.words.data(), image.data() + function.rom_addr, byte_count);
        }
    }

    // The loader copies each section's bytes out of the image.
    for (size_t i = 0; i < context.sections.size(); i++) {
        const Section& section = context.sections[i];
        // The function checks alone do not cover a section, because its functions may span only
        // part of it.
        if (uint64_t(section.rom_addr) + section.size > image.size()) {
            std::printf("Section %zu (offset %u, size %u) extends beyond the code image's size of %zu\n", i,
                        section.rom_addr, section.size, image.size());
            return fail(context, ModSymbolsError::CorruptSymbolFile);
        }
    }
    return ModSymbolsError::Good;
}

} // namespace N64Morvex
