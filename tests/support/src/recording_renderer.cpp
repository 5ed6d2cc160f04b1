/*
 * Provides a fake renderer that logs every call into one process-wide RendererRecording, so tests
 * can check which calls arrived, on which thread and with what data. install_recording_renderer
 * registers the factory. Each context copies its setup result and chosen API from the recording
 * when it is built, so a test sets those fields first. Every call appends under the recording's
 * mutex and then notifies changed, which lets a test wait for a call.
 */
#include "morvex_test/recording_renderer.h"

#include <pthread.h>

#include "tessavarine/error_handling.h"

namespace tessavarine::test {
namespace {

class RecordingContext : public renderer::RendererContext {
public:
    RecordingContext() {
        setup_result = recording().setup_result;
        chosen_api = recording().chosen_api;
    }
    bool valid() override {
        note("valid");
        return recording().valid;
    }
    bool update_config(const renderer::GraphicsConfig& old_config,
                       const renderer::GraphicsConfig& new_config) override {
        // A change counts as applied only when the two configurations differ, and each result is
        // logged in call order.
        const bool applied = !(old_config == new_config);
        note("update_config", [&](RendererRecording& r) { r.config_results.push_back(applied); });
        return applied;
    }
    void enable_instant_present() override { note("enable_instant_present"); }
    void send_dl(const OSTask* task) override {
        // Stores a copy of the task, not the pointer.
        note("send_dl", [&](RendererRecording& r) { r.tasks.push_back(*task); });
    }
    void update_screen() override {
        // Captures the VI registers as they are at the moment of this screen update.
        note("update_screen", [](RendererRecording& r) { r.screens.push_back(*renderer::get_vi_regs()); });
    }
    void shutdown() override { note("shutdown"); }
    uint32_t get_display_framerate() const override { return recording().display_framerate; }
    float get_resolution_scale() const override { return 2.0f; }

private:
    template <typename Extra = void (*)(RendererRecording&)>
    void note(
        const char* call, Extra extra = [](RendererRecording&) {}) {
        RendererRecording& r = recording();
        {
            std::lock_guard lock(r.mutex);
            r.calls.emplace_back(call);
            r.call_threads.push_back(current_thread_name());
            extra(r);
        }
        // Notifying after the lock is released lets a waiting test take the mutex at once.
        r.changed.notify_all();
    }
};

std::unique_ptr<renderer::RendererContext> make_context(uint8_t*, renderer::WindowHandle, bool) {
    return std::make_unique<RecordingContext>();
}

} // namespace

RendererRecording& recording() {
    // Function-local static: built on first use and shared by all threads and contexts.
    static RendererRecording instance;
    return instance;
}

void install_recording_renderer() {
    error_handling::set_headless(true);
    renderer::set_callbacks({.create_render_context = make_context});
}

std::string current_thread_name() {
    char name[32] = {};
    // The zeroed buffer leaves an empty name if the call fails. Linux thread names fit in 16 bytes
    // with the terminator.
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

} // namespace tessavarine::test
