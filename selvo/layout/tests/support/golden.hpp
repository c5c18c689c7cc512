#pragma once
// Readable dumps of fragments and their comparison with golden files,
// shared by the flow tests and the inline layout tests.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "golden_file.hpp"
#include "selvo/layout/dump.hpp"
#include "selvo/layout/flow.hpp"

namespace selvo::layout::testing {

using library::Hint;
using library::SourceDiagnostic;

// Every frame of the fragment as `dump_frame` writes it, or the errors.
inline std::string describe(const DiagResult<Fragment>& result) {
  if (!result) {
    std::string out = "error:";
    for (const SourceDiagnostic& diag : result.error()) {
      out += " " + diag.message.str();
      for (const Hint& hint : diag.hints) out += " | " + hint.text.str();
    }
    return out + "\n";
  }
  std::string out;
  std::size_t index = 0;
  for (const Frame& frame : result->frames()) {
    out += "region " + std::to_string(++index) + ": " + dump_frame(frame);
  }
  return out;
}

// Each "Location(<digits>)" of `dump` replaced by what `replace` makes of
// the digits. Scanned by hand: a regular expression here compiled its
// matcher's templates again in every test file.
template <class Replace>
std::string replace_locations(const std::string& dump, Replace replace) {
  constexpr std::string_view kOpen = "Location(";
  std::string out;
  std::size_t last = 0;
  std::size_t pos = 0;
  while ((pos = dump.find(kOpen, pos)) != std::string::npos) {
    const std::size_t digits = pos + kOpen.size();
    std::size_t end = digits;
    while (end < dump.size() && dump[end] >= '0' && dump[end] <= '9') ++end;
    if (end == digits || end == dump.size() || dump[end] != ')') {
      ++pos;
      continue;
    }
    out.append(dump, last, pos - last);
    out += replace(std::string_view(dump).substr(digits, end - digits));
    last = pos = end + 1;
  }
  out.append(dump, last);
  return out;
}

// Locations drawn by locators hash the element kinds and layout routines as
// this build of the program knows them: each distinct one is numbered by its
// first appearance instead ("Location(#1)"), so that dumps do not change
// with unrelated code. The dumps write locations whole: numbering their
// short debug form would give two locations that share the low 16 bits one
// number.
inline std::string numbered_locations(const std::string& dump) {
  std::map<std::string, std::size_t, std::less<>> seen;
  return replace_locations(dump, [&](std::string_view digits) {
    const std::size_t number = seen.try_emplace(std::string(digits), seen.size() + 1).first->second;
    return "Location(#" + std::to_string(number) + ")";
  });
}

// Compares `actual` with tests/data/<name>; PILVAR_UPDATE_GOLDEN=1 rewrites
// the file instead.
inline void expect_golden(const std::string& name, const std::string& actual) {
  library::testing::expect_golden_file(std::string(PILVAR_TEST_DATA) + "/" + name, actual);
}

}  // namespace selvo::layout::testing
