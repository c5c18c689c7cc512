#include "pilvar/render/log.hpp"

#include <atomic>

namespace pilvar::render::log {

namespace {
std::atomic<DebugSink> g_debug_sink{nullptr};
}  // namespace

void set_debug_sink(DebugSink sink) { g_debug_sink.store(sink, std::memory_order_release); }

void debug(std::string_view target, std::string_view message) {
  if (DebugSink sink = g_debug_sink.load(std::memory_order_acquire)) sink(target, message);
}

}  // namespace pilvar::render::log
