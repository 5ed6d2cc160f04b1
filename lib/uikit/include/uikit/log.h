#pragma once
// One channel for the toolkit's diagnostics: parsers and loaders report malformed
// input here as warnings and carry on with what they could read.
#include <functional>
#include <string>

namespace uikit {

enum class LogLevel { Error, Warning, Info };

// Replaces the sink (by default lines go to stderr as "[uikit] warning: ...").
// Passing an empty function restores the default. Returns the previous sink.
using LogSink = std::function<void(LogLevel, const std::string&)>;
LogSink set_log_sink(LogSink sink);

void log_message(LogLevel level, const std::string& text);
void log_warning(const std::string& text);

} // namespace uikit
