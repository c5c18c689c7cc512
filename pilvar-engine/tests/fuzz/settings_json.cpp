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
  const auto settings = decode_settings(text);
  if (!settings || !settings->defaults.validate()) return 0;
  const auto written = settings_text(*settings);
  if (!written) selvo::utils::fault("read settings cannot be written");
  const auto again = decode_settings(*written);
  if (!again || !(*again == *settings)) selvo::utils::fault("settings do not survive their file form");
  return 0;
}
