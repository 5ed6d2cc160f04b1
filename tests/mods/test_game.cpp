/*
 * Builds the tiny MIPS game once, registers its single section and compiled functions with the
 * runtime once per process, and on every install() loads the ROM image and the section again. The
 * three extern "C" functions are the host-compiled counterparts of the MIPS source, reading the
 * argument from r4 and leaving the result in r2. call_guest makes a context, sets r4 and r5, calls
 * one of them, and returns r2.
 */
#include "test_game.h"

#include <mutex>

#include "morvex/cartridge.h"
#include "morvex/overlays.h"
#include "morvex_test/guest_memory.h"

extern "C" {
void game_value(uint8_t*, morvex_context* ctx) {
    // Unsigned arithmetic wraps modulo 2^32 before the result is sign-extended into the 64-bit
    // register; for example, 5 gives 16.
    ctx->r2 = morvex::sign_extend_32(static_cast<uint32_t>(ctx->r4) * 3 + 1);
}
void game_replaced(uint8_t*, morvex_context* ctx) {
    ctx->r2 = morvex::sign_extend_32(static_cast<uint32_t>(ctx->r4) + 100);
}
// Compiled as ordinary code: a jump may not be written over it.
void game_plain(uint8_t*, morvex_context* ctx) {
    ctx->r2 = morvex::sign_extend_32(static_cast<uint32_t>(ctx->r4) - 1);
}
}

namespace morvex::test {
namespace {

constexpr const char* game_source = R"(
int game_value(int x) { return x * 3 + 1; }
int game_replaced(int x) { return x + 100; }
int game_plain(int x) { return x - 1; }
)";

// Tables at namespace scope live for the whole program and are filled in by the first install().
FuncEntry game_functions[3];
SectionTableEntry game_sections[1];
int32_t overlays_by_id[] = {-1};

} // namespace

TestGame::TestGame() : build_(build_mips_game(game_source, game_section_vram)) {}

const TestGame& TestGame::get() {
    // A function-local static is built on first use, once, even when called from several threads.
    static const TestGame game;
    return game;
}

GameFunction TestGame::function(const char* name) const {
    // The function's address comes from the cross-compiled build, looked up by name; at() throws
    // for an unknown name.
    return {name, game_section_rom, game_section_vram, build_.functions.at(name).address};
}

void TestGame::install() const {
    static std::once_flag registered;
    // Registration runs once per process; later installs skip it and only reload ROM and the
    // overlay.
    std::call_once(registered, [this] {
        const std::pair<const char*, morvex_func_t*> compiled[] = {
            {"game_value", game_value}, {"game_replaced", game_replaced}, {"game_plain", game_plain}};
        for (size_t i = 0; i < 3; i++) {
            const SymbolInfo& symbol = build_.functions.at(compiled[i].first);
            // Each function is stored by its offset from the section's start address and its size
            // from the build.
            game_functions[i] = {compiled[i].second, symbol.address - game_section_vram, symbol.size};
        }
        game_sections[0] = {game_section_rom, game_section_vram, static_cast<uint32_t>(build_.code.size()),
                            game_functions, 3, nullptr, 0, 0};
        overlays::register_overlays({game_sections, 1, 1}, {overlays_by_id, 1});
    });
    // game_section_rom zero bytes come before the code, so the code starts at ROM offset 0x1000.
    std::vector<uint8_t> rom(game_section_rom, 0);
    rom.insert(rom.end(), build_.code.begin(), build_.code.end());
    set_rom_contents(std::move(rom));
    // Runs on every install, after the ROM is set.
    overlays::init_overlays();
    load_overlay(0, static_cast<int32_t>(game_section_vram));
}

int32_t call_guest(morvex_func_t* function, uint8_t* rdram, int32_t a0, int32_t a1) {
    std::unique_ptr<morvex_context> ctx = make_context();
    // Arguments are sign-extended into the 64-bit registers a0 and a1.
    ctx->r4 = sext32(static_cast<uint32_t>(a0));
    ctx->r5 = sext32(static_cast<uint32_t>(a1));
    function(rdram, ctx.get());
    // Only the low 32 bits of v0 are returned.
    return static_cast<int32_t>(ctx->r2);
}

} // namespace morvex::test
