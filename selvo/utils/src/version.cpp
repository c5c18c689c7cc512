/*
 * Parses the built-in version text on the first version() call and returns copies of that one
 * result afterwards.
 */
#include "selvo/utils/version.hpp"

#include <charconv>

#include "selvo/utils/fault.hpp"

namespace selvo::utils {

namespace {

constexpr std::string_view kRawVersion = "0.15.1";

// Reads "major.minor.patch"; anything else is a broken build constant.
EngineVersion parse(std::string_view raw) {
  EngineVersion version{raw};
  const char* at = raw.data();
  const char* end = raw.data() + raw.size();
  std::uint32_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto [next, error] = std::from_chars(at, end, *parts[i]);
    // For an unsigned target from_chars accepts no sign or leading space, and a number beyond 32
    // bits sets error.
    if (error != std::errc() || next == at) fault("invalid engine version");
    at = next;
    if (i < 2) {
      if (at == end || *at != '.') fault("invalid engine version");
      ++at;
    }
  }
  // Text left after the third number, as in "0.15.1-a", is refused here.
  if (at != end) fault("invalid engine version");
  return version;
}

}  // namespace

EngineVersion version() {
  static const EngineVersion kParsed = parse(kRawVersion);
  return kParsed;
}

}  // namespace selvo::utils
