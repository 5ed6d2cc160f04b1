/*
 * Builds the sample mod that the symbol-file tests write and read back. sample_mod fills a Context
 * with two dependencies, two imports, one dependency event, a reference section, and two
 * relocatable sections holding five relocs. It also adds three functions, whose words are copied
 * out of sample_image, and one each of replacement, export, callback, event and hook. sample_image
 * gives 0x60 patterned bytes, and sample_base_sections maps base-program vroms to section indices
 * for the reader.
 */
#include "symbol_file_fixture.h"

#include <cstdlib>

namespace n64morvex_test {

using namespace N64Morvex;

// A set but non-numeric variable yields 0, not the fallback, because strtoul returns 0 when it
// reads no digits.
unsigned fuzz_setting(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    return text != nullptr ? unsigned(std::strtoul(text, nullptr, 10)) : fallback;
}

N64Morvex::Context sample_mod() {
    Context context;
    context.add_dependency("*");
    context.add_dependency("othermod");
    context.add_import_symbol("imp_a", 0);
    context.add_import_symbol("imp_b", 1);
    size_t event_index;
    context.add_dependency_event("ev_x", 1, event_index);

    // Reloc 4 is a reference reloc with target section 0, so it points at this entry; one writer
    // test clears this list to make that reloc unwritable.
    context.reference_sections.push_back(ReferenceSection{0x1000, 0x80001000, 0x2000, false});

    Section code;
    code.rom_addr = 0;
    code.ram_addr = 0x81000000;
    code.size = 0x40;
    code.bss_size = 0x10;
    code.name = "mod_section_0";
    code.relocatable = true;
    // One reloc of each kind: a HI16/LO16 pair into section 1 at offset 8, a jump to import 1, a
    // jump raising event 0, and a 32-bit word into reference section 0, all inside the 0x40-byte
    // section.
    code.relocs = {
        Reloc{0x81000000, 8, 0, 1, R_MIPS_HI16, false},
        Reloc{0x81000004, 8, 0, 1, R_MIPS_LO16, false},
        Reloc{0x81000008, 0, 1, IMPORT_SECTION_INDEX, R_MIPS_26, true},
        Reloc{0x8100000C, 0, 0, EVENT_SECTION_INDEX, R_MIPS_26, true},
        Reloc{0x81000020, 0x44, 0, 0, R_MIPS_32, true},
    };
    Section data;
    data.rom_addr = 0x40;
    data.ram_addr = 0x81000040;
    data.size = 0x20;
    data.name = "mod_section_1";
    data.relocatable = true;
    context.sections = {code, data};

    // Word counts are in 4-byte words: two 16-byte functions fill the first half of section 0, and
    // section 1's 32-byte function ends at 0x60, exactly the image's size.
    const struct {
        uint32_t vram, rom_addr, word_count;
        uint16_t section;
    } functions[] = {{0x81000000, 0x00, 4, 0}, {0x81000010, 0x10, 4, 0}, {0x81000040, 0x40, 8, 1}};
    std::vector<uint8_t> image = sample_image();
    for (const auto& entry : functions) {
        Function function;
        function.vram = entry.vram;
        function.rom_addr = entry.rom_addr;
        function.section_index = entry.section;
        function.words.resize(entry.word_count);
        // Copying the image's bytes as they are keeps its byte order in the words, which the round
        // trip compares.
        std::memcpy(function.words.data(), image.data() + entry.rom_addr, entry.word_count * 4);
        context.functions_by_vram[entry.vram].push_back(context.functions.size());
        context.functions.push_back(std::move(function));
    }
    // The reader never fills these per-section lists; the round-trip test sets them back before
    // rewriting.
    context.section_functions = {{0, 1}, {2}};

    context.replacements.push_back(FunctionReplacement{1, 0x1000, 0x80001234, 1});
    context.exported_funcs.push_back(2);
    context.functions[2].name = "exported_fn";
    context.add_callback(0, 0);
    context.add_event_symbol("my_event");
    context.hooks.push_back(FunctionHook{0, 0x1000, 0x80002000, 1});
    return context;
}

std::vector<uint8_t> sample_image() {
    std::vector<uint8_t> image(0x60);
    for (size_t i = 0; i < image.size(); i++) {
        // Each byte is i*7+3 truncated to 8 bits, so every word differs and a misplaced copy shows
        // up.
        image[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return image;
}

const std::unordered_map<uint32_t, uint16_t>& sample_base_sections() {
    static const std::unordered_map<uint32_t, uint16_t> sections = {{0x1000, 0}, {0x5000, 1}};
    return sections;
}

} // namespace n64morvex_test
