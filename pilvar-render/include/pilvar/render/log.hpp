#pragma once
// Where the render bridge's log records go. The application installs its
// logger; until then debug records are discarded.

#include <string_view>

namespace pilvar::render::log {

// Receives a record's target (the module it comes from) and its text; called
// from any render thread.
using DebugSink = void (*)(std::string_view target, std::string_view message);

void set_debug_sink(DebugSink sink);
void debug(std::string_view target, std::string_view message);

}  // namespace pilvar::render::log
