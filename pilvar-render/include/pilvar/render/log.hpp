#pragma once
// Where the engine's log records go. The application installs its logger;
// until then records are discarded.

#include <string_view>

namespace pilvar::render::log {

// Receives a record's target (the module it comes from) and its text; called
// from any thread.
using DebugSink = void (*)(std::string_view target, std::string_view message);
using WarningSink = DebugSink;

void set_debug_sink(DebugSink sink);
void debug(std::string_view target, std::string_view message);

// Problems the program survives.
void set_warning_sink(WarningSink sink);
void warn(std::string_view target, std::string_view message);

}  // namespace pilvar::render::log
