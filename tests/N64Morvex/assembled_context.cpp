/*
 * Builds an analysis context from hand-written assembly. Each function body is wrapped in global,
 * type and size directives, then assembled and linked with the MIPS toolchain at the given base,
 * and the linked .text and symbol table are read back. The image holds only .text, as one section
 * named "code" starting at the base. Each function takes its address, image offset and words from
 * the symbols and the image, is indexed by address, and is listed under section 0. If the
 * toolchain fails, a test failure is recorded and an empty context is returned.
 */
#include "assembled_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "morvex_test/mips_toolchain.h"

namespace n64morvex_test {

N64Morvex::Context assemble_context(const std::vector<AsmFunction>& functions, const std::string& trailer,
                                    uint32_t base) {
    std::ostringstream source;
    // noreorder and noat make the assembler keep instructions and delay slots as written and leave
    // $at alone.
    source << ".set noreorder\n.set noat\n.text\n";
    for (const AsmFunction& function : functions) {
        source << ".globl " << function.name << "\n.type " << function.name << ",@function\n"
               << function.name << ":\n"
               << function.body << "\n.size " << function.name << ", .-" << function.name << "\n";
    }
    // The trailer is appended after all the functions. Only what it places in .text reaches the
    // image.
    source << trailer << "\n";

    morvex::test::TempFolder folder;
    std::ofstream(folder / "code.s") << source.str();
    char address[32];
    std::snprintf(address, sizeof(address), "0x%08X", base);
    // The first function is the link entry, so the list must not be empty.
    auto failure = morvex::test::mips_gcc(folder / "code.s",
                                          std::string("-march=vr4300 -mabi=32 -mno-abicalls -fno-pic -nostdlib "
                                                      "-static -Wl,-e,") +
                                              functions.front().name + " -Wl,-Ttext=" + address,
                                          folder / "code.elf");
    EXPECT_FALSE(failure) << *failure;
    N64Morvex::Context context;
    if (failure) {
        return context;
    }
    auto text = morvex::test::read_section(folder / "code.elf", ".text");
    EXPECT_TRUE(text && text->address == base);
    context.rom = text->bytes;
    N64Morvex::Section section;
    section.ram_addr = base;
    section.size = uint32_t(context.rom.size());
    section.name = "code";
    context.sections.push_back(section);

    auto symbols = morvex::test::read_symbols(folder / "code.elf");
    for (const AsmFunction& asm_function : functions) {
        const auto& symbol = symbols.at(asm_function.name);
        N64Morvex::Function function;
        function.vram = symbol.address;
        // The image starts at the base, so a function's image offset is its address minus the
        // base.
        function.rom_addr = symbol.address - base;
        function.name = asm_function.name;
        function.words.resize(symbol.size / 4);
        // A function of size 0 has no words, and no buffer to copy into.
        if (symbol.size > 0) {
            // The raw bytes are copied into words, which leaves them in host order over big-endian
            // bytes.
            std::memcpy(function.words.data(), context.rom.data() + function.rom_addr, symbol.size);
        }
        // The index is taken before push_back, so it is the new function's position. Functions at
        // the same address share one list.
        context.functions_by_vram[function.vram].push_back(context.functions.size());
        context.functions.push_back(std::move(function));
    }
    context.section_functions.emplace_back();
    for (size_t i = 0; i < context.functions.size(); i++) context.section_functions[0].push_back(i);
    return context;
}

} // namespace n64morvex_test
