/*
 * Boots the runtime and runs it until exit. start registers the callbacks, creates graphics and
 * the window, reserves RDRAM and launches the Game Start Thread, then services this thread until
 * exit and tears everything down in a fixed order. The Game Start Thread sleeps on game_status
 * until start_game moves it from None to Running. It then loads the game code, overlays, patch
 * data, low-memory words, mods, heap and save state, and runs the game's entrypoint. A failed ROM
 * or mod load puts the status back to None, so the thread waits for the next start_game.
 */
#include "morvex/start.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "morvex/cartridge.h"
#include "morvex/game_registry.h"
#include "morvex/heap.h"
#include "morvex/mod_services.h"
#include "morvex/overlays.h"
#include "morvex/rdram.h"
#include "morvex/rom_selection.h"
#include "morvex/save_memory.h"
#include "morvex/thread_entry.h"
#include "tessavarine/runtime_state.h"
#include "tessavarine/timers.h"

namespace tessavarine {

void set_callbacks(const renderer::callbacks_t& renderer, const audio_callbacks_t& audio,
                   const input::callbacks_t& input, const events::callbacks_t& events,
                   const error_handling::callbacks_t& error_handling, const threads::callbacks_t& threads) {
    // The runtime's RSP hooks are this library's constants_init and run_task; run_task in turn
    // looks up microcode through the callbacks that start stored earlier.
    rsp::set_callbacks(rsp::callbacks_t{morvex::rsp::constants_init, morvex::rsp::run_task});
    renderer::set_callbacks(renderer);
    set_audio_callbacks(audio);
    input::set_callbacks(input);
    events::set_callbacks(events);
    error_handling::set_callbacks(error_handling);
    threads::set_callbacks(threads);
    // Every game thread the runtime creates enters through run_thread_function.
    threads::set_entry_callbacks(threads::entry_callbacks_t{run_thread_function});
}

// Called on the Game Start Thread, so set_main_thread marks that thread; it comes first, before
// events, timers, audio and thread cleanup are set up.
void preinit(uint8_t* rdram, renderer::WindowHandle window) {
    set_main_thread();
    init_events(rdram, window);
    init_timers(rdram);
    init_audio();
    init_thread_cleanup();
}

} // namespace tessavarine

namespace morvex {
namespace {

// Mods are placed here, and the heap begins right after the RAM they used; for example, mods using
// 0x20000 bytes put the heap at 0x81020000.
constexpr uint32_t mod_load_address = 0x81000000u;
constexpr uint32_t game_code_rom_offset = 0x1000;
constexpr uint32_t game_code_size = 0x100000;
constexpr uint32_t game_code_cartridge_address = 0x10001000u;
constexpr uint32_t patch_code_address = 0x80801000u;

void store_word(uint8_t* rdram, uint32_t address, uint32_t value) {
    // The host offset is the KSEG0 address minus rdram_kseg0_base, so address must be a KSEG0
    // address inside RDRAM.
    std::memcpy(rdram + (address - rdram_kseg0_base), &value, sizeof(value));
}

// Loads the enabled mods; false (with every failure in one message box) when
// any failed.
bool load_mods(const GameEntry& entry, uint8_t* rdram, uint32_t& ram_used) {
    const mods::services_t& services = mods::get_services();
    // A game with no mod id, or a build without a mod loader, succeeds with ram_used unchanged.
    if (entry.mod_game_id.empty() || services.load_mods == nullptr) {
        return true;
    }
    std::vector<mods::ModLoadFailure> failures =
        services.load_mods(entry, rdram, static_cast<int32_t>(mod_load_address), ram_used);
    if (failures.empty()) {
        return true;
    }
    // One line per failure, as "name: error", with " (parameter)" appended when a parameter is
    // given.
    std::string text = "Error loading mods:\n\n";
    for (const mods::ModLoadFailure& failure : failures) {
        text += failure.display_name + ": " + failure.error_text;
        if (!failure.parameter.empty()) {
            text += " (" + failure.parameter + ")";
        }
        text += "\n";
    }
    tessavarine::error_handling::message_box(text.c_str());
    return false;
}

// One attempt at booting the requested game; true when the thread is done
// (booted, or quitting), false when the start was abandoned.
bool wait_for_game_started(uint8_t* rdram, morvex_context* ctx) {
    std::atomic<tessavarine::GameStatus>& status = tessavarine::game_status();
    // Blocks while the status is still None. Any later value other than Running, such as a quit,
    // makes this attempt return true and ends the thread's loop.
    status.wait(tessavarine::GameStatus::None, std::memory_order_acquire);
    if (status.load(std::memory_order_acquire) != tessavarine::GameStatus::Running) {
        return true;
    }

    std::u8string game_id = current_game_id();
    if (!load_stored_rom(game_id)) {
        tessavarine::error_handling::message_box("Error opening stored ROM! Please restart this program.");
        // Resetting to None lets the next start_game's compare-exchange from None succeed;
        // returning false sends the thread back to wait.
        status.store(tessavarine::GameStatus::None, std::memory_order_release);
        return false;
    }
    const GameEntry* entry = current_game_entry();

    overlays::init_overlays();
    // 0x10001000 is 0x10000000 plus game_code_rom_offset, so the overlay table and the ROM read
    // cover the same 1 MiB of game code, placed at the entrypoint.
    load_overlays(game_code_rom_offset, static_cast<uint32_t>(entry->entrypoint_address), game_code_size);
    do_rom_read(rdram, entry->entrypoint_address, game_code_cartridge_address, game_code_size);
    overlays::read_patch_data(rdram, static_cast<int32_t>(patch_code_address));

    // Set the same way run_thread_function sets it for every game thread.
    ctx->f_odd = &ctx->f0.u32h;
    ctx->mips3_float_mode = 0;
    store_word(rdram, 0x80000300u, 1);           // TV type: NTSC
    store_word(rdram, 0x80000308u, 0xB0000000u); // cartridge ROM base
    store_word(rdram, 0x8000030Cu, 0);           // reset type: cold
    store_word(rdram, 0x80000318u, 0x00800000u); // memory size told to the game

    if (entry->on_init_callback != nullptr) {
        // The game's hook runs after the low-memory words are written and before mods load.
        entry->on_init_callback(rdram, ctx);
    }

    uint32_t mod_ram_used = 0;
    if (!load_mods(*entry, rdram, mod_ram_used)) {
        status.store(tessavarine::GameStatus::None, std::memory_order_release);
        return false;
    }
    // The heap starts just past the mod area.
    init_heap(rdram, mod_load_address + mod_ram_used);

    // The type must be set before init_saving, which sizes the save buffer from get_save_type.
    set_save_type(entry->save_type);
    tessavarine::init_saving(rdram);

    try {
        entry->entrypoint(rdram, ctx);
    } catch (const tessavarine::thread_terminated&) {}
    return true;
}

void game_start_thread(uint8_t* rdram, tessavarine::renderer::WindowHandle window) {
    tessavarine::set_native_thread_name("Game Start Thread");
    tessavarine::preinit(rdram, window);
    morvex_context ctx;
    // Zeroed once and reused by every attempt; each attempt sets the fields it needs again.
    std::memset(&ctx, 0, sizeof(ctx));
    while (!wait_for_game_started(rdram, &ctx)) {}
}

} // namespace

void start_game(const std::u8string& game_id) {
    // The id is stored before the status changes, so the thread woken by notify_all reads the new
    // game. If the status is not None, no one is notified.
    set_current_game(game_id);
    tessavarine::GameStatus expected = tessavarine::GameStatus::None;
    if (tessavarine::game_status().compare_exchange_strong(expected, tessavarine::GameStatus::Running,
                                                           std::memory_order_acq_rel)) {
        tessavarine::game_status().notify_all();
    }
}

bool start(const Configuration& configuration) {
    set_project_version(configuration.project_version);
    check_all_stored_roms();

    // Stores the lookup run_task uses to find microcode; it must be set before any thread exists.
    rsp::set_callbacks(configuration.rsp_callbacks);
    tessavarine::set_callbacks(configuration.renderer_callbacks, configuration.audio_callbacks,
                               configuration.input_callbacks, configuration.events_callbacks,
                               configuration.error_handling_callbacks, configuration.threads_callbacks);

    const tessavarine::gfx_callbacks_t& gfx = configuration.gfx_callbacks;
    // The graphics context may stay null, and a window is created only when the configuration
    // supplies neither a window nor a layer.
    void* graphics_context = gfx.create_gfx != nullptr ? gfx.create_gfx() : nullptr;
    tessavarine::renderer::WindowHandle window = configuration.window_handle;
    if (window.window == nullptr && window.layer == nullptr && gfx.create_window != nullptr) {
        window = gfx.create_window(graphics_context);
    }
    tessavarine::set_message_queue_control(configuration.message_queue_control);

    const mods::services_t& mod_services = mods::get_services();
    if (mod_services.initialize_and_scan != nullptr) {
        mod_services.initialize_and_scan();
    } else {
        std::printf("[WARN] This build has no mod system; games start without mods\n");
    }

    uint8_t* rdram = reserve_rdram();
    // Fails before any thread is started, so there is nothing to join.
    if (rdram == nullptr) {
        tessavarine::error_handling::message_box("Failed to allocate memory!");
        return false;
    }
    register_heap_exports();
    if (mod_services.register_exports != nullptr) {
        mod_services.register_exports();
    }

    // Set by the Game Start Thread as it ends; read by this thread.
    std::atomic<bool> start_thread_done{false};
    // The flag lives in this stack frame; the thread is joined before start returns.
    std::thread start_thread([&start_thread_done, rdram, window] {
        game_start_thread(rdram, window);
        start_thread_done.store(true, std::memory_order_release);
    });
    auto serve_main_thread = [&] {
        // Polls with a 1 ms sleep, then lets the graphics layer handle its per-frame work on this
        // thread.
        tessavarine::sleep_milliseconds(1);
        if (gfx.update_gfx != nullptr) {
            gfx.update_gfx(graphics_context);
        }
    };

    while (!tessavarine::is_exited()) {
        serve_main_thread();
    }
    // The Gfx Thread ends the process as soon as it is released, so pending
    // saves must reach their file and the Timer Thread must have ended first.
    tessavarine::flush_saving();
    tessavarine::join_timer_thread();
    // Released only after saves are flushed and the Timer Thread has ended.
    tessavarine::graphics_shutdown_ready().release();

    // A quit that comes while the renderer is still being made: its set-up may
    // wait for work on this thread (window queries), so this thread keeps
    // doing that work until the Game Start Thread, which waits for the
    // renderer, has ended.
    while (!start_thread_done.load(std::memory_order_acquire)) {
        serve_main_thread();
    }
    // The remaining threads are joined after the Game Start Thread. join_saving_thread does
    // nothing when flush_saving has already joined the thread.
    start_thread.join();
    tessavarine::join_event_threads();
    tessavarine::join_thread_cleaner_thread();
    tessavarine::join_saving_thread();
    // A failure to release RDRAM is only printed; start still returns true.
    if (!release_rdram(rdram)) {
        std::printf("Failed to free rdram\n");
    }
    return true;
}

} // namespace morvex
