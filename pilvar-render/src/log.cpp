#include "pilvar/render/log.hpp"

#include <atomic>

namespace pilvar::render::log {

namespace {
std::atomic<DebugSink> g_debug_sink{nullptr};
std::atomic<WarningSink> g_warning_sink{nullptr};

void send(const std::atomic<DebugSink>& to, std::string_view target, std::string_view message) {
  if (DebugSink sink = to.load(std::memory_order_acquire)) sink(target, message);
}
}  // namespace

void set_debug_sink(DebugSink sink) { g_debug_sink.store(sink, std::memory_order_release); }
void debug(std::string_view target, std::string_view message) { send(g_debug_sink, target, message); }

void set_warning_sink(WarningSink sink) { g_warning_sink.store(sink, std::memory_order_release); }
void warn(std::string_view target, std::string_view message) { send(g_warning_sink, target, message); }

}  // namespace pilvar::render::log
