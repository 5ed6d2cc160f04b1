/*
 * Starts a UI without a GPU for each test, with headless error handling, a silenced log, and a
 * host whose asset path is the test folder and whose clock is test_now. start_ui tears a running
 * UI down before installing new menus, and TearDown closes the current context, deinitialises and
 * clears menus, host and log sink. Frames go through the draw hook into a fake framebuffer, on the
 * test thread or from a second thread while work runs.
 */
#include "ui_fixture.h"

#include "morvexui/ui_render_hooks.h"

#include "tessavarine/error_handling.h"
#include "uikit/log.h"

#include <atomic>
#include <thread>

namespace morvexui::test {

// Not reset in SetUp, so whatever a test moves it to carries into the next test.
std::chrono::microseconds test_now{1'000'000'000};

namespace {

// Filled by DocumentMenu::load_document through its pointer and read back by the
// document_*_context getters.
ContextId launcher_context;
ContextId config_context;

} // namespace

std::filesystem::path test_asset_path(const char* name) { return std::filesystem::path(MORVEXUI_TEST_ASSETS) / name; }

void UiTest::SetUp() {
    tessavarine::error_handling::set_headless(true);
    // Fonts the documents name but a test does not load are expected here.
    uikit::set_log_sink([](uikit::LogLevel, const std::string&) {});
    // Cleared first so no callback set by an earlier test survives.
    host = {};
    host.get_asset_path = test_asset_path;
    host.now = [] { return test_now; };
    set_ui_host(host);
    start_ui();
}

void UiTest::start_ui(const UiMenus& menus) {
    // Deinit first, since SetUp has already started the UI once.
    deinit_hook();
    set_ui_menus(menus);
    set_ui_host(host);
    init_hook(nullptr, nullptr);
}

void UiTest::TearDown() {
    try_close_current_context();
    deinit_hook();
    set_ui_menus({});
    set_ui_host({});
    uikit::set_log_sink({});
}

ContextId UiTest::open_new_context() {
    const ContextId context = create_context();
    context.open();
    return context;
}

void UiTest::layout() {
    std::lock_guard lock(ui_state_mutex());
    toolkit()->set_dimensions({1920, 1080});
    toolkit()->update();
}

void UiTest::frame() { draw_hook(nullptr, &framebuffer); }

// The atomics are shared with the present thread by reference, so the thread is joined before
// returning.
void UiTest::while_frames_are_drawn(const std::function<void()>& work) {
    std::atomic<bool> drawing{true};
    std::atomic<int> frames{0};
    std::thread present([&] {
        while (drawing.load()) {
            frame();
            frames.fetch_add(1);
        }
    });
    work();
    // The work never waits on the frames, so some may only come now.
    while (frames.load() < 2) std::this_thread::yield();
    drawing.store(false);
    present.join();
}

// Writes the new context's id through the pointer into the matching file-local id.
void DocumentMenu::load_document() { *context = create_context(test_asset_path(document)); }

UiMenus document_menus() {
    UiMenus menus;
    menus.create_launcher_menu = []() -> std::unique_ptr<MenuController> {
        return std::make_unique<DocumentMenu>("launcher.rml", &launcher_context);
    };
    menus.create_config_menu = []() -> std::unique_ptr<MenuController> {
        return std::make_unique<DocumentMenu>("config_menu.rml", &config_context);
    };
    menus.get_launcher_context_id = document_launcher_context;
    menus.get_config_context_id = document_config_context;
    return menus;
}

ContextId document_launcher_context() { return launcher_context; }

ContextId document_config_context() { return config_context; }

} // namespace morvexui::test
