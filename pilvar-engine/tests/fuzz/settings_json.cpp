// The settings file and the install seed as found on disk: reading never
// crashes, and settings that read back and pass the options check write
// out and read again to the same record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pilvar/engine/settings.hpp"
#include "selvo/utils/fault.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pilvar::engine::settings;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto decoded = decode_settings(text);
  if (!decoded || !decoded->settings.defaults.validate()) return 0;
  const Settings& settings = decoded->settings;
  const auto written = settings_text(settings);
  if (!written) selvo::utils::fault("read settings cannot be written");
  // What was read, the built-in values of members that didn't read
  // included, writes out and reads back whole.
  const auto again = decode_settings(*written);
  if (!again || !again->problems.empty() || !(again->settings == settings)) {
    selvo::utils::fault("settings do not survive their file form");
  }
  return 0;
}
