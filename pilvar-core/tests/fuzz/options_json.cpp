// Options as the page and the settings file send them: reading never crashes,
// and whatever reads back writes out and reads again to the same record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "pilvar/core/limits.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/core/scan.hpp"
#include "pilvar/core/shapes.hpp"
#include "selvo/utils/fault.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pilvar::core;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Reading the text directly also bounds its depth; reading it after an
  // unbounded parse below must cope with any depth.
  (void)ConvertOptions::parse(text);
  const auto json = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_discarded()) return 0;
  if (const auto options = ConvertOptions::from_json(json)) {
    (void)options->validate();
    (void)limits::estimate_pages(size * 1000003u, *options, size % 2 == 0);
    (void)limits::estimate_data_pages(size, *options);
    (void)limits::estimate_table_pages(~std::uint64_t{0} - size, *options);
    (void)options->watermark.text(Lang::Es);
    const auto again = ConvertOptions::from_json(options->to_json());
    if (!again || !(*again == *options)) selvo::utils::fault("options do not survive their JSON form");
  }
  // The strict reader of command arguments; a float too large for a double
  // reads as infinite and is written as null, so only valid options must
  // come back the same.
  if (const auto strict = wire::read<ConvertOptions>(json); strict && strict->validate()) {
    const auto again = wire::read<ConvertOptions>(wire::write(*strict));
    if (!again || !(*again == *strict)) selvo::utils::fault("options do not survive their wire form");
  }
  (void)wire::read<ScanOptions>(json);
  if (const auto scan = ScanOptions::from_json(json)) {
    const auto again = ScanOptions::from_json(scan->to_json());
    if (!again || !(*again == *scan)) selvo::utils::fault("scan options do not survive their JSON form");
  }
  return 0;
}
