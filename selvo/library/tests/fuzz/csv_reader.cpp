// Bytes given to the CSV reader with the first byte as the delimiter and
// the row type: no crash, and what it reads survives every encoder.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "loading_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char delimiter = static_cast<char>(data[0] & 0x7f);
  const auto rows = (data[0] & 0x80) != 0 ? loading_fuzz::loading::RowType::Dict : loading_fuzz::loading::RowType::Array;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto value = loading_fuzz::loading::read_csv(text, delimiter, rows);
  if (value) loading_fuzz::exercise(*value);
  return 0;
}
