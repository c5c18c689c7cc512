#pragma once
// Lengths, ratios, angles and colours of the language as CSS text. Numbers
// are rounded to a fixed number of places per kind and printed as the
// shortest decimal that reads back, never with an exponent.

#include <cstddef>
#include <string>

#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/library/visualize/color.hpp"

namespace selvo::html::css {

// A number rounded to `places` (halves away from zero) in plain decimal
// notation; a value that is not finite or of magnitude 2^53 or more is
// printed unrounded, and a negative value that rounds to zero as "-0".
std::string number(double value, int places);

// A sum of terms written into `out`: nothing written gives "0", one term
// stands alone, more are wrapped in "calc(" and ")" when the writer finishes
// (at the end of its scope).
class CalcWriter final {
 public:
  explicit CalcWriter(std::string& out) : out_(out), start_(out.size()) {}
  ~CalcWriter();
  CalcWriter(const CalcWriter&) = delete;
  CalcWriter& operator=(const CalcWriter&) = delete;

  // A term `value` rounded to `places` with `suffix`; a zero term writes
  // nothing. Later terms go in as " + x" or " - |x|".
  void term(double value, int places, std::string_view suffix);

 private:
  std::string& out_;
  std::size_t start_;
  std::size_t terms_ = 0;
};

// The CSS forms, appended to `out`.
void emit(std::string& out, const library::Rel& rel);
void emit(std::string& out, const library::Length& length);
void emit(std::string& out, const library::Color& color);

// The same as a new text.
std::string to_css(const library::Rel& rel);
std::string to_css(const library::Length& length);
std::string to_css(const library::Color& color);

}  // namespace selvo::html::css
