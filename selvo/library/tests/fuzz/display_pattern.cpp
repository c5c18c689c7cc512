// Parses arbitrary display patterns and formats every kind of datetime with
// the ones that parse.
#include <cstddef>
#include <cstdint>
#include <string>

#include "selvo/library/foundations/datetime.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace selvo::library;
  auto pattern = DisplayPattern::parse(std::string(reinterpret_cast<const char*>(data), size));
  if (!pattern) return 0;
  const Datetime date = *Datetime::from_ymd(-9999, 1, 1);
  const Datetime time = *Datetime::from_hms(23, 59, 59, 123456789);
  for (const Datetime& value : {date, time, Datetime::combine(date, time)})
    (void)value.display(&*pattern);
  return 0;
}
