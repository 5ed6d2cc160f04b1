/*
 * Sends toolkit diagnostics to one replaceable sink and falls back to stderr with a level prefix
 * when no sink is set.
 */
#include "uikit/log.h"

#include <cstdio>
#include <mutex>

namespace uikit {
namespace {

// The toolkit's one diagnostic sink; guarded because loaders may run on any thread.
std::mutex sink_mutex;
LogSink current_sink;

} // namespace

// Returns the previous sink so a caller can restore it.
LogSink set_log_sink(LogSink sink) {
    std::lock_guard lock(sink_mutex);
    LogSink previous = std::move(current_sink);
    current_sink = std::move(sink);
    return previous;
}

void log_message(LogLevel level, const std::string& text) {
    LogSink sink;
    {
        std::lock_guard lock(sink_mutex);
        sink = current_sink;
    }
    if (sink) {
        sink(level, text);
        return;
    }
    const char* prefix = level == LogLevel::Error ? "error" : level == LogLevel::Warning ? "warning" : "info";
    std::fprintf(stderr, "[uikit] %s: %s\n", prefix, text.c_str());
}

void log_warning(const std::string& text) { log_message(LogLevel::Warning, text); }

} // namespace uikit
