#pragma once
// A UI state without a GPU for the framework's tests: the real assets, no
// window, headless message boxes, and a clock the test moves by hand. Tests
// reach the toolkit context through the state record.
#include "morvexui/ui_context.h"
#include "morvexui/ui_element.h"
#include "morvexui/ui_host.h"
#include "morvexui/ui_menus.h"
#include "ui_state_record.h"

#include "sorvo/render_interface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace morvexui::test {

// The asset folder the build fills (documents, style sheet, fonts).
std::filesystem::path test_asset_path(const char* name);

// The clock of the frame loop in tests: moved by hand, never the wall clock.
extern std::chrono::microseconds test_now;

// A framebuffer of a given size, for draw_hook without a GPU.
struct FakeFramebuffer : sorvo::RenderFramebuffer {
    FakeFramebuffer(uint32_t width, uint32_t height) : width(width), height(height) {}
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    bool isValid() const override { return true; }
    uint32_t width;
    uint32_t height;
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the UI with these menus (default: none).
    void start_ui(const UiMenus& menus = {});
    uikit::Context* toolkit() { return get_ui_state()->context.get(); }
    // A new empty context, opened on this thread.
    ContextId open_new_context();
    // Lays the documents out as a frame would (no drawing).
    void layout();
    // Runs a frame of the draw hook at 1920 by 1080.
    void frame();
    // Runs work on this thread while a present thread draws frames without
    // pause; returns once work is done and at least two frames were drawn.
    void while_frames_are_drawn(const std::function<void()>& work);

    UiHost host;
    FakeFramebuffer framebuffer{1920, 1080};
};

// The same UI state for a benchmark: set up when made, torn down when destroyed.
class BenchmarkUi : public UiTest {
public:
    BenchmarkUi() { SetUp(); }
    ~BenchmarkUi() override { TearDown(); }
    void TestBody() override {}
    using UiTest::frame;
};

// The launcher (launcher.rml) and the configuration menu (config_menu.rml) as
// document menus, for start_ui; their contexts' ids once the UI has started.
UiMenus document_menus();
ContextId document_launcher_context();
ContextId document_config_context();

// A document menu for tests: loads an asset document into a context.
class DocumentMenu : public MenuController {
public:
    DocumentMenu(const char* document, ContextId* context) : document(document), context(context) {}
    void load_document() override;
    void register_events(UiEventListenerInstancer&) override {}
    void make_bindings(uikit::Context*) override {}

private:
    const char* document;
    ContextId* context;
};

} // namespace morvexui::test
