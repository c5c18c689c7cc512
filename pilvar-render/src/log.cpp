#include "pilvar/render/log.hpp"

#include <atomic>
#include <string>

#include "selvo/utils/vips_session.hpp"

namespace pilvar::render::log {

namespace {
std::atomic<DebugSink> g_debug_sink{nullptr};

// The image library's own warnings (a truncated picture's tile errors) are
// records of this log, one line each, from the start of any program that
// renders: by default the library writes them to the error stream.
const bool g_image_library_routed = [] {
  selvo::utils::set_library_warning_sink(
      [](std::string_view message) { debug("pilvar_render::images", "the image library: " + std::string(message)); });
  return true;
}();
}  // namespace

void set_debug_sink(DebugSink sink) { g_debug_sink.store(sink, std::memory_order_release); }

void debug(std::string_view target, std::string_view message) {
  if (DebugSink sink = g_debug_sink.load(std::memory_order_acquire)) sink(target, message);
}

}  // namespace pilvar::render::log
