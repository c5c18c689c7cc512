// Bytes given to the TOML reader: no crash, hang or unbounded growth, and
// what it reads survives every encoder.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "loading_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = loading_fuzz::loading::read_toml(text);
  if (value) loading_fuzz::exercise(*value);
  return 0;
}
