#pragma once
// Readable dumps of fragments and their comparison with golden files,
// shared by the flow tests and the inline layout tests.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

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

// Locations drawn by locators hash the element kinds and layout routines as
// this build of the program knows them: each distinct one is numbered by its
// first appearance instead ("Location(#1)"), so that dumps do not change
// with unrelated code. The dumps write locations whole: numbering their
// short debug form would give two locations that share the low 16 bits one
// number.
inline std::string numbered_locations(const std::string& dump) {
  static const std::regex kLocation(R"(Location\((\d+)\))");
  std::map<std::string, std::size_t> seen;
  std::string out;
  auto last = dump.cbegin();
  for (std::sregex_iterator it(dump.begin(), dump.end(), kLocation), end; it != end; ++it) {
    out.append(last, (*it)[0].first);
    const std::size_t number = seen.try_emplace((*it)[1].str(), seen.size() + 1).first->second;
    out += "Location(#" + std::to_string(number) + ")";
    last = (*it)[0].second;
  }
  out.append(last, dump.cend());
  return out;
}

// Compares `actual` with tests/data/<name>; PILVAR_UPDATE_GOLDEN=1 rewrites
// the file instead.
inline void expect_golden(const std::string& name, const std::string& actual) {
  library::testing::expect_golden_file(std::string(PILVAR_TEST_DATA) + "/" + name, actual);
}

}  // namespace selvo::layout::testing
