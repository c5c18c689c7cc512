#include "selvo/utils/vips_session.hpp"

#include <glib.h>
#include <vips/vips8>

#include <atomic>
#include <cstdlib>

namespace selvo::utils {

namespace {

std::atomic<LibraryWarningSink> g_library_warning_sink{nullptr};

void library_warning(const gchar* /*domain*/, GLogLevelFlags /*level*/, const gchar* message, gpointer /*data*/) {
  if (message == nullptr) return;
  if (LibraryWarningSink sink = g_library_warning_sink.load(std::memory_order_acquire)) sink(one_line(message));
}

}  // namespace

void set_library_warning_sink(LibraryWarningSink sink) {
  g_library_warning_sink.store(sink, std::memory_order_release);
}

std::string one_line(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) {
      if (!out.empty()) out += "; ";
      out.append(text, start, end - start);
    }
    start = end + 1;
  }
  return out;
}

bool ensure_vips() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    if (!vips_available()) return;
    // Before the start, which may warn too. The library's debugging and
    // information records stay off, as the default handler keeps them.
    g_log_set_handler("VIPS",
                      static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                                  G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                      library_warning, nullptr);
    started = VIPS_INIT("pilvar") == 0;
    if (!started) return;
    vips_cache_set_max(0);
    vips_concurrency_set(1);
  });
  return started;
}

namespace {
std::shared_mutex& vips_mutex() {
  static std::shared_mutex mutex;
  return mutex;
}
}  // namespace

std::unique_lock<std::shared_mutex> vips_alone() { return std::unique_lock(vips_mutex()); }

std::shared_lock<std::shared_mutex> vips_shared() { return std::shared_lock(vips_mutex()); }

std::string vips_message(const vips::VError& error) {
  std::string out = one_line(error.what());
  vips_error_clear();
  return out.empty() ? "the image could not be decoded" : out;
}

bool room_for(std::uint64_t bytes) {
  if (bytes > SIZE_MAX / 2) return false;
  // Large blocks are mapped on their own and unmapped when freed, so the
  // room found is given back whole for the decoder to take.
  void* probe = std::malloc(static_cast<std::size_t>(bytes));
  if (probe == nullptr) return false;
  std::free(probe);
  return true;
}

std::uint64_t gif_canvas_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 10) return 0;
  const std::uint64_t width = bytes[6] | std::uint64_t{bytes[7]} << 8;
  const std::uint64_t height = bytes[8] | std::uint64_t{bytes[9]} << 8;
  return width * height * 4;
}

}  // namespace selvo::utils
