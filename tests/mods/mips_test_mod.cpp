/*
 * Builds MIPS test binaries with a cross compiler. build_mips_mod turns C source into a mod image
 * plus a symbol file, and build_mips_game turns C source into raw game code with its function
 * symbols. Both write a linker script, compile and link it in a temporary folder through
 * compile_and_link, and read the resulting ELF. For a mod, the script first binds each import,
 * event and game call to a placeholder address. describe_mod_sections then receives the map from
 * those names to their real targets. Functions, callbacks, hooks and replacements are added to the
 * context before symbols_to_bin_v1 serializes it.
 */
#include "mips_test_mod.h"

#include <algorithm>
#include <fstream>

#include "N64Morvex/symbol_file.h"
#include "morvex_test/mips_mod_image.h"
#include "morvex_test/temp_folder.h"

namespace morvex::test {
namespace {

// .text is linked at this address, and .data follows it, aligned to 16.
constexpr uint32_t mod_link_address = 0x80400000u;
// Outside symbols are given addresses the mod never reaches, so that the
// linker can encode calls to them; the symbol file names their real targets.
constexpr uint32_t outside_symbol_base = 0x8F800000u;

// Targets the vr4300 with the 32-bit ABI and no PIC or small data, freestanding and with no
// builtins. Sibling calls are off so that each call stays a real call rather than a jump.
constexpr const char* compile_flags =
    "-march=vr4300 -mabi=32 -mfp32 -mno-abicalls -fno-pic -G0 -O2 -mno-check-zero-division -ffreestanding "
    "-fno-builtin -fno-optimize-sibling-calls";
// These sections are dropped at link time.
constexpr const char* discards =
    "/DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment) *(.gnu.attributes) *(.note*) *(.mdebug*) }";

// Returns the tool's failure text, or nothing when both steps succeed; the outputs are code.o and
// then code.elf.
std::optional<std::string> compile_and_link(const TempFolder& folder, const std::string& source,
                                            const std::string& script) {
    std::ofstream(folder / "code.c") << source;
    std::ofstream(folder / "code.ld") << script;
    if (auto failure = mips_gcc(folder / "code.c", std::string(compile_flags) + " -c", folder / "code.o")) {
        return failure;
    }
    // -Wl,-q keeps relocations in the linked ELF, the entry point is 0, and the given script
    // places the sections.
    return mips_gcc(folder / "code.o",
                    std::string(compile_flags) + " -nostdlib -static -Wl,-q -Wl,--build-id=none -Wl,-e,0 -T " +
                        (folder / "code.ld").string(),
                    folder / "code.elf");
}

// Returns functions.size(), one past the last index, when no function has that name.
size_t function_index(const N64Morvex::Context& context, const std::string& name) {
    for (size_t i = 0; i < context.functions.size(); i++) {
        if (context.functions[i].name == name) return i;
    }
    return context.functions.size();
}

} // namespace

MipsModBuild build_mips_mod(const MipsModSpec& spec) {
    MipsModBuild build;
    N64Morvex::Context context;
    std::map<std::string, OutsideTarget> outside;
    std::string script = "SECTIONS {\n";
    uint32_t next_outside = outside_symbol_base;
    // Each outside symbol gets the next address, 8 bytes apart, in the order defined: the first at
    // 0x8F800000, the second at 0x8F800008.
    auto define_outside = [&](const std::string& name, OutsideTarget target) {
        outside[name] = target;
        // to_string writes the address in decimal, which the linker script reads as a plain
        // number.
        script += "    " + name + " = " + std::to_string(next_outside) + ";\n";
        next_outside += 8;
    };

    // add_dependency is called for every use, and the index is then looked up in
    // dependencies_by_name.
    auto dependency = [&](const std::string& name) {
        context.add_dependency(name);
        return context.dependencies_by_name.at(name);
    };
    for (size_t i = 0; i < spec.imports.size(); i++) {
        const auto& [name, from] = spec.imports[i];
        context.add_import_symbol(name, dependency(from));
        // Imports are numbered by their position in spec.imports.
        define_outside(name, {N64Morvex::IMPORT_SECTION_INDEX, uint32_t(i), 0});
    }
    for (size_t i = 0; i < spec.events.size(); i++) {
        context.add_event_symbol(spec.events[i]);
        define_outside(spec.events[i], {N64Morvex::EVENT_SECTION_INDEX, uint32_t(i), 0});
    }
    for (const GameFunction& game : spec.game_calls) {
        // Game calls share one reference section for each section ROM address; a new one is
        // appended the first time an address is seen.
        auto section = std::find_if(context.reference_sections.begin(), context.reference_sections.end(),
                                    [&](const auto& s) { return s.rom_addr == game.section_rom; });
        if (section == context.reference_sections.end()) {
            section = context.reference_sections.insert(context.reference_sections.end(),
                                                        N64Morvex::ReferenceSection{game.section_rom, 0, 0, true});
        }
        define_outside(game.name,
                       {uint16_t(section - context.reference_sections.begin()), 0, game.vram - game.section_vram});
    }
    // After the placeholders, the location counter moves to the link address, so .text starts at
    // 0x80400000.
    script += "    . = " + std::to_string(mod_link_address) +
              ";\n"
              "    .text : { *(.text*) }\n"
              "    .data ALIGN(16) : { *(.rodata*) *(.data*) *(.sdata*) *(.sbss*) *(.bss*) *(COMMON) }\n    " +
              std::string(discards) + "\n}\n";

    TempFolder folder;
    if (auto failure = compile_and_link(folder, spec.c_source, script)) {
        build.failure = *failure;
        return build;
    }
    build.elf_symbols = read_symbols(folder / "code.elf");
    std::vector<uint8_t> image;
    // Both sections are described into image and context, and a non-empty return is failure text.
    build.failure = describe_mod_sections(folder / "code.elf", {".text", ".data"}, true, image, context, outside);
    if (!build.failure.empty()) {
        return build;
    }
    // sections[1] is .data, the second section name passed above.
    build.data_link_address = context.sections[1].ram_addr;
    std::vector<std::pair<uint32_t, std::string>> functions;
    for (const auto& [name, symbol] : build.elf_symbols) {
        // Only function symbols with a size become context functions.
        if (symbol.function && symbol.size > 0) functions.emplace_back(symbol.address, name);
    }
    // Sorting by address makes the function indices follow their layout order.
    std::sort(functions.begin(), functions.end());
    for (const auto& [address, name] : functions) {
        N64Morvex::Function function;
        function.vram = address;
        // The ROM address is the section's ROM start plus the function's offset within .text.
        function.rom_addr = context.sections[0].rom_addr + (address - context.sections[0].ram_addr);
        function.name = name;
        // words is only sized here, one per 4-byte instruction.
        function.words.resize(build.elf_symbols[name].size / 4);
        // Every function is placed in section 0 and is exported.
        context.section_functions[0].push_back(context.functions.size());
        context.exported_funcs.push_back(context.functions.size());
        context.functions.push_back(std::move(function));
    }
    for (const auto& [function, from, event] : spec.callbacks) {
        size_t dependency_event = 0;
        // add_dependency_event writes the event's index into dependency_event, which add_callback
        // then pairs with the function.
        context.add_dependency_event(event, dependency(from), dependency_event);
        context.add_callback(dependency_event, function_index(context, function));
    }
    for (const auto& [function, game, at_return] : spec.hooks) {
        context.hooks.push_back({uint32_t(function_index(context, function)), game.section_rom, game.vram,
                                 at_return ? 1u : 0u});
    }
    for (const auto& [function, game, flags] : spec.replacements) {
        context.replacements.push_back({uint32_t(function_index(context, function)), game.section_rom, game.vram, flags});
    }
    std::vector<uint8_t> symbols = N64Morvex::symbols_to_bin_v1(context);
    // An empty result is treated as a write failure, but symbols and binary are still filled in.
    if (symbols.empty()) {
        build.failure = "the symbol file could not be written";
    }
    build.symbols.assign(symbols.begin(), symbols.end());
    build.binary.assign(image.begin(), image.end());
    return build;
}

MipsGameBuild build_mips_game(const std::string& c_source, uint32_t vram) {
    MipsGameBuild build;
    TempFolder folder;
    const std::string script = "SECTIONS {\n    . = " + std::to_string(vram) + ";\n    .text : { *(.text*) }\n    " +
                               discards + "\n}\n";
    if (auto failure = compile_and_link(folder, c_source, script)) {
        build.failure = *failure;
        return build;
    }
    auto text = read_section(folder / "code.elf", ".text");
    // .text must start exactly at vram, the address the caller links the game code for.
    if (!text || text->address != vram) {
        build.failure = "the game's code is not at its address";
        return build;
    }
    build.code = text->bytes;
    for (const auto& [name, symbol] : read_symbols(folder / "code.elf")) {
        // Only function symbols with a size are kept, keyed by name.
        if (symbol.function && symbol.size > 0) build.functions[name] = symbol;
    }
    return build;
}

} // namespace morvex::test
