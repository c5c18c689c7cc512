/*
 * Keeps a window size in a small JSON file in the settings folder: loading answers no size when
 * the file is absent or its content doesn't fit, and saving logs a failed write instead of
 * returning it.
 */
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "gtk_shell.hpp"
#include "pilvar/engine/logging.hpp"
#include "pilvar/engine/save/atomic.hpp"
#include "pilvar/engine/settings.hpp"

namespace pilvar::desktop::gtk {

namespace {

// Every window's size is kept under one key, so a new window opens with
// the size the last closed one had; positions are not kept.
constexpr const char* kFileName = "window-state.json";
constexpr const char* kKey = "window";
constexpr int kMaxSide = 100000;

std::filesystem::path state_file() { return engine::settings::config_dir() / kFileName; }

}  // namespace

std::optional<SavedSize> load_window_size() {
  std::ifstream in(state_file(), std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, malformed or empty text gives a discarded value, which is not an
  // object and so ends as no size below.
  const auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (!json.is_object() || !json.contains(kKey) || !json[kKey].is_object()) return std::nullopt;
  const auto& entry = json[kKey];
  // A number written with a fraction, such as 800.0, counts as a float and is refused.
  if (!entry.contains("width") || !entry.contains("height") || !entry["width"].is_number_integer() ||
      !entry["height"].is_number_integer())
    return std::nullopt;
  const int width = entry["width"].get<int>();
  const int height = entry["height"].get<int>();
  // Both sides must lie in 1 to 100000, ends included: 100000 x 1 loads, 0 x 600 doesn't.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return std::nullopt;
  return SavedSize{width, height};
}

void save_window_size(SavedSize size) {
  const nlohmann::json json = {{kKey, {{"width", size.width}, {"height", size.height}}}};
  // A folder that can't be made isn't reported here; the write below then fails and logs it.
  std::error_code ignored;
  std::filesystem::create_directories(state_file().parent_path(), ignored);
  const std::string text = json.dump(2) + "\n";
  if (auto written = engine::save::atomic::write_atomic(state_file(), text, engine::save::atomic::Mode::Replace); !written)
    engine::logging::warn("pilvar_desktop_lib::window_state",
                          "couldn't keep the window size: " + written.error().message());
}

}  // namespace pilvar::desktop::gtk
