/*
 * Tests replacing chosen formulas in finished markup with their fallback text. Error ranges are
 * first mapped to formula indices, then those formulas are rewritten, dropped from the list, and
 * counted in a single warning. The offsets of the remaining formulas must follow each change in
 * length, which the tests check by cutting the markup at the stored positions.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/math/fallback.hpp"
#include "pilvar/emit/svo/buf.hpp"

namespace pilvar::emit {
namespace fallback_test {

using core::Warning;

// Three formulas "<AAAA>", "<BB>", "<CCC>" in "x<AAAA>y<BB>z<CCC>".
EmitOutput three_formulas() {
  EmitOutput out;
  out.markup = "x<AAAA>y<BB>z<CCC>";
  // The third and fourth values are half-open byte offsets into the markup: "<AAAA>" fills 1 to 7,
  // the "y" sits at 7, and "<BB>" starts at 8.
  out.formulas = {
      {"a", "[a]", 1, 7, 0, 0},
      {"b", "[bb]", 8, 12, 1, 1},
      {"c", "[c]", 13, 18, 2, 2},
  };
  return out;
}

// Returns 0 when there is no such warning, so callers cannot tell a missing one from a zero count.
std::uint64_t fallback_count(const EmitOutput& out) {
  for (const Warning& w : out.warnings)
    if (const auto* f = std::get_if<Warning::MathFallback>(&w.kind())) return f->count;
  return 0;
}

TEST(FormulasAt, RangesWhollyInside) {
  const EmitOutput out = three_formulas();
  // {10, 14} runs from the second formula into the third and matches neither. {13, 18} covers the
  // third exactly and {14, 15} lies within it, yet index 2 is reported once.
  const std::vector<ErrorRange> errors = {{2, 3}, {10, 14}, {13, 18}, {14, 15}};
  EXPECT_EQ(formulas_at(out, errors), (std::vector<std::size_t>{0, 2}));
  const std::vector<ErrorRange> none = {{0, 1}, {6, 9}};
  EXPECT_TRUE(formulas_at(out, none).empty());
}

TEST(FallBack, RewritesChosenFormulasFromTheEnd) {
  EmitOutput out = three_formulas();
  out.warnings.emplace_back(Warning::LooksLikeMarkdown{});
  // Unsorted, repeated and out-of-range indices are accepted: 2 counts once and 99 is ignored, so
  // two formulas are replaced.
  const std::vector<std::size_t> indices = {2, 0, 2, 99};
  fall_back(out, indices);
  EXPECT_EQ(out.markup, "x[a]y<BB>z[c]");
  ASSERT_EQ(out.formulas.size(), 1u);
  EXPECT_EQ(out.formulas[0].source, "b");
  // "<AAAA>" shrinks from 6 bytes to 3, moving "<BB>" from 8 to 5. Replacing the third formula
  // does not move it.
  EXPECT_EQ(out.formulas[0].start, 5u);
  EXPECT_EQ(out.formulas[0].end, 9u);
  EXPECT_EQ(out.markup.substr(5, 4), "<BB>");
  EXPECT_EQ(fallback_count(out), 2u);
  ASSERT_EQ(out.warnings.size(), 2u);

  // Indices refer to the current list, where "b" is now entry 0. The count grows from 2 to 3 in
  // the existing warning.
  const std::vector<std::size_t> rest = {0};
  fall_back(out, rest);
  EXPECT_EQ(out.markup, "x[a]y[bb]z[c]");
  EXPECT_TRUE(out.formulas.empty());
  EXPECT_EQ(fallback_count(out), 3u);
  EXPECT_EQ(out.warnings.size(), 2u);
}

TEST(FallBack, LongerFallbackShiftsLaterFormulasForward) {
  EmitOutput out = three_formulas();
  out.formulas[0].fallback = "[aaaaaaaaaa]";
  const std::vector<std::size_t> first = {0};
  fall_back(out, first);
  // The fallback is 12 bytes against 6, so the start moves from 8 to 14.
  EXPECT_EQ(out.formulas[0].start, 14u);
  EXPECT_EQ(out.markup.substr(out.formulas[1].start, 5), "<CCC>");
}

TEST(SetFallbackCount, AddsReplacesAndRemoves) {
  std::vector<Warning> warnings = {Warning(Warning::LooksLikeMarkdown{})};
  math::formulas::set_fallback_count(warnings, 0);
  EXPECT_EQ(warnings.size(), 1u);
  math::formulas::set_fallback_count(warnings, 3);
  ASSERT_EQ(warnings.size(), 2u);
  warnings.emplace_back(Warning::PdfExtrasDropped{});
  math::formulas::set_fallback_count(warnings, 5);
  ASSERT_EQ(warnings.size(), 3u);
  // The count is updated in place, keeping its position ahead of the later warning.
  EXPECT_EQ(std::get<Warning::MathFallback>(warnings[1].kind()).count, 5u);
  math::formulas::set_fallback_count(warnings, 0);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Warning::PdfExtrasDropped>(warnings[1].kind()));
}

// A whole document: formulas written through the markup buffer, assembled,
// located by an error inside the second one and shown as source.
TEST(FallBack, AssembledDocument) {
  EmitBody body;
  body.name = "doc";
  body.buf.text("before");
  body.buf.formula("\\alpha", "alpha", false, std::nullopt, 0, 0);
  body.buf.text("middle");
  body.buf.formula("\\frac{a}{b}", "frac(a, b)", true, "a over b", 1, 1);
  body.buf.formula("x", "x", false, std::nullopt, 2, 2);
  EmitOutput out = document(std::move(body), core::ConvertOptions{});
  ASSERT_EQ(out.formulas.size(), 3u);
  // Copies are needed because fall_back edits the list and its offsets.
  const math::Formula second = out.formulas[1];
  const math::Formula third = out.formulas[2];
  const std::vector<ErrorRange> errors = {{second.start + 10, second.start + 12}};
  const auto hit = formulas_at(out, errors);
  ASSERT_EQ(hit, (std::vector<std::size_t>{1}));
  fall_back(out, hit);

  svo::SvoBuf source;
  source.math_src("\\frac{a}{b}", true);
  // The second formula's old start still holds, since nothing before it changed.
  EXPECT_EQ(out.markup.substr(second.start, source.markup.size()), source.markup);
  ASSERT_EQ(out.formulas.size(), 2u);
  const std::uint64_t length = out.formulas[1].end - out.formulas[1].start;
  EXPECT_EQ(length, third.end - third.start);
  EXPECT_EQ(out.markup.substr(out.formulas[1].start, length).rfind("#pvr-math(", 0), 0u);
  EXPECT_EQ(out.formulas[1].source, "x");
  EXPECT_EQ(fallback_count(out), 1u);
}

}  // namespace fallback_test
}  // namespace pilvar::emit
