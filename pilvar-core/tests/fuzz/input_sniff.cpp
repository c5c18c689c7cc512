// The content and name tests applied to every input file and locale tag.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pilvar/core/encodings.hpp"
#include "pilvar/core/region.hpp"
#include "pilvar/core/scan.hpp"

// Results are discarded, so a run fails only when a call crashes, hangs or trips a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pilvar::core;
  // Both views borrow the fuzzer's buffer without copying, and the text view may hold NUL bytes or
  // invalid UTF-8.
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)Sniff{}.matches(bytes);
  (void)kinds::is_binary_plist("plist", bytes);
  (void)ScanOptions{}.kind_of(std::string(text));
  (void)ScanOptions{}.skips_folder(text);
  (void)region::region_of_locale(text);
  (void)region::language_of_locale(text);
  (void)encodings::slug(text);
  return 0;
}
