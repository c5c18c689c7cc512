#include "selvo/utils/vips_session.hpp"

#include <vips/vips8>

namespace selvo::utils {

bool ensure_vips() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    started = vips_available() && VIPS_INIT("pilvar") == 0;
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
  std::string text = error.what();
  vips_error_clear();
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      if (!out.empty()) out += "; ";
      out.append(text, start, end - start);
    }
    start = end + 1;
  }
  return out.empty() ? "the image could not be decoded" : out;
}

}  // namespace selvo::utils
