// Any export message is classified without failing: the characters of a
// missing-glyph message (which repeat document text, escapes included) are
// valid UTF-8, and the switches never name a standard that was not chosen.
// The first byte picks the switches.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pilvar/render/export.hpp"
#include "selvo/utils/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view message(reinterpret_cast<const char*>(data), size);
  std::uint8_t pick = 0;
  if (!message.empty()) {
    pick = static_cast<std::uint8_t>(message.front());
    message.remove_prefix(1);
  }
  const pilvar::render::ExportSwitches switches{false, (pick & 1) != 0, (pick & 2) != 0};
  const auto failure = pilvar::render::standard::classify(message, switches);
  if (!switches.archival && !switches.accessible) {
    if (failure) std::abort();
    return 0;
  }
  if (!failure) std::abort();
  if ((failure->pdf_a && !switches.archival) || (failure->pdf_ua && !switches.accessible)) std::abort();
  if (failure->kind != pilvar::render::StandardFailure::Kind::MissingGlyphs && !failure->chars.empty()) std::abort();
  if (selvo::utils::utf8::is_valid(message) && !selvo::utils::utf8::is_valid(failure->chars)) std::abort();
  return 0;
}
