// The MathML operator dictionary's edge cases: categories by form and the
// fallback between forms, overlays, the two-character operators, the fence
// and inline-axis lists and the identifiers a browser turns italic.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "selvo/html/operators.hpp"

namespace operators_test {

using selvo::html::mathml::Form;
using selvo::html::mathml::OperatorInfo;
using selvo::html::mathml::OperatorProperties;

// One row of the table below. With exact false, a lookup that finds nothing under the asked form
// may use another form's entry; with exact true it may not. So "(" asked for as infix gives "F"
// through its prefix entry, or "Default" when exact.
struct Lookup {
  std::string_view text;
  Form form;
  bool exact;
  std::string_view category;
};

TEST(OperatorDictionary, Categories) {
  // The bar shows why "ForceDefault" is separate from "Default": it has prefix and postfix
  // entries, "F" and "G", yet an inexact infix lookup borrows neither. U+223C behaves the same
  // way, with "D" as its prefix entry. U+2211 has no such guard, so its inexact infix lookup does
  // borrow "J". An overlay need not change the category, as "+" with U+0338 is "B" and U+2192 with
  // it is "A".
  const Lookup rows[] = {
      {"", Form::Infix, false, "Default"},
      {"abc", Form::Infix, false, "Default"},
      {"ab", Form::Infix, false, "Default"},
      {"=", Form::Infix, false, "Default"},
      {"=\u0338", Form::Infix, true, "Default"},
      {"+\u0338", Form::Infix, true, "B"},
      {"<\u20d2", Form::Prefix, true, "Default"},
      {"\u2192\u0338", Form::Infix, true, "A"},
      {"|", Form::Infix, false, "ForceDefault"},
      {"|", Form::Prefix, false, "F"},
      {"|", Form::Postfix, false, "G"},
      {"\u223c", Form::Infix, false, "ForceDefault"},
      {"\u223c", Form::Prefix, true, "D"},
      {"-", Form::Prefix, true, "D"},
      {"-", Form::Infix, true, "B"},
      {"\u2212", Form::Infix, true, "B"},
      {"*", Form::Infix, true, "C"},
      {"/", Form::Infix, true, "K"},
      {"\\", Form::Infix, true, "K"},
      {"\u2190", Form::Infix, true, "A"},
      {"\u2195", Form::Infix, true, "A"},
      {"(", Form::Prefix, true, "F"},
      {"(", Form::Infix, false, "F"},
      {"(", Form::Infix, true, "Default"},
      {")", Form::Infix, false, "G"},
      {"\u2211", Form::Infix, false, "J"},
      {"\u2211", Form::Infix, true, "Default"},
      {"\u220f", Form::Prefix, true, "J"},
      {"\u222b", Form::Prefix, true, "H"},
      {"\u2233", Form::Prefix, true, "H"},
      {"^", Form::Postfix, true, "I"},
      {"_", Form::Postfix, true, "I"},
      // The ASCII accents also have infix entries; the combining arrows above
      // stretch along the inline axis but are in no entry.
      {"^", Form::Infix, true, "C"},
      {"_", Form::Infix, true, "K"},
      {"\u20d7", Form::Postfix, true, "Default"},
      {"\u20d7", Form::Postfix, false, "Default"},
      {"\u0311", Form::Postfix, true, "E"},
      {"\u201b", Form::Postfix, true, "E"},
      {"\u2218", Form::Infix, true, "C"},
      {"\u2206", Form::Infix, true, "K"},
      // The dotted fence opens and closes.
      {"\u2999", Form::Prefix, true, "F"},
      {"\u2999", Form::Postfix, true, "G"},
      {"\u2032", Form::Postfix, true, "E"},
      {"\u2037", Form::Postfix, true, "E"},
      {"!!", Form::Postfix, true, "E"},
      {"++", Form::Postfix, true, "E"},
      {"||", Form::Postfix, true, "E"},
      {"||", Form::Prefix, true, "D"},
      {"->", Form::Infix, false, "Default"},
      {"//", Form::Infix, false, "Default"},
      {",", Form::Infix, true, "M"},
      {";", Form::Infix, true, "M"},
      {":", Form::Infix, true, "M"},
      {",", Form::Prefix, true, "Default"},
      {"\u221a", Form::Prefix, true, "L"},
      {"\u2202", Form::Prefix, true, "L"},
      {"\u2146", Form::Prefix, true, "L"},
      {"\u2146", Form::Infix, false, "L"},
      {"\U0001EEF0", Form::Postfix, true, "I"},
      {"\U0001EEF1", Form::Postfix, true, "I"},
      {"\U0001EEF0", Form::Infix, true, "Default"},
      {"\U0001EEF0", Form::Prefix, true, "Default"},
      // Keys from U+0320 belong to the two-character operators, so a single
      // character there is in no entry.
      {"\u0331", Form::Postfix, false, "Default"},
      {"\u0320", Form::Postfix, false, "Default"},
      // Outside the keyed ranges.
      {"\u3008", Form::Prefix, false, "Default"},
      {"x\U0001D465", Form::Infix, false, "Default"},
  };
  for (const Lookup& row : rows) {
    // A mismatch does not stop the loop, so one run reports each wrong row, and the message
    // carries the whole key because all rows share this line.
    EXPECT_EQ(OperatorInfo::of(row.text, row.form, row.exact).category(), row.category)
        << "\"" << row.text << "\" form " << static_cast<int>(row.form) << " exact " << row.exact;
  }
}

TEST(OperatorDictionary, RecordsOfCategories) {
  // Text with no entry gets this record, with equal space on both sides, no properties and no
  // form. Spaces are fractions of an em in eighteenths, and EXPECT_EQ allows no tolerance, so the
  // table must hold the very double that the quotient gives.
  const OperatorInfo& fallback = OperatorInfo::of("", Form::Infix, false);
  EXPECT_EQ(fallback.lspace, 5.0 / 18.0);
  EXPECT_EQ(fallback.rspace, 5.0 / 18.0);
  EXPECT_EQ(fallback.properties, OperatorProperties{});
  EXPECT_FALSE(fallback.form.has_value());

  // The same character is spaced by its form: 4/18 on the left as a binary minus, nothing as a
  // sign. A record found in the dictionary also names its form, unlike the fallback.
  const OperatorInfo& minus = OperatorInfo::of("-", Form::Infix, true);
  EXPECT_EQ(minus.lspace, 4.0 / 18.0);
  EXPECT_EQ(minus.form, Form::Infix);
  EXPECT_EQ(OperatorInfo::of("-", Form::Prefix, true).lspace, 0.0);

  // Each has call looks at one property, so a wrong record shows which of them is off.
  const OperatorInfo& sum = OperatorInfo::of("\u2211", Form::Prefix, true);
  EXPECT_EQ(sum.lspace, 3.0 / 18.0);
  EXPECT_TRUE(sum.properties.has(OperatorProperties::kLargeop));
  EXPECT_TRUE(sum.properties.has(OperatorProperties::kMovablelimits));
  EXPECT_TRUE(sum.properties.has(OperatorProperties::kSymmetric));
  EXPECT_FALSE(sum.properties.has(OperatorProperties::kStretchy));

  // Unlike the sum, an integral keeps its limits where they are in inline style.
  const OperatorInfo& integral = OperatorInfo::of("\u222b", Form::Prefix, true);
  EXPECT_FALSE(integral.properties.has(OperatorProperties::kMovablelimits));

  // Comparing the whole bit set also proves that no other property is present, which separate has
  // calls would not show.
  const OperatorInfo& paren = OperatorInfo::of("(", Form::Prefix, true);
  EXPECT_EQ(paren.properties.bits, OperatorProperties::kStretchy | OperatorProperties::kSymmetric);
  EXPECT_EQ(OperatorInfo::of("\u2192", Form::Infix, true).properties.bits, OperatorProperties::kStretchy);

  // These two records are lopsided in opposite ways: the root has its space before it, the comma
  // after it. Swapping lspace and rspace in the table would fail here, though it would go
  // unnoticed in the fallback record.
  const OperatorInfo& sqrt = OperatorInfo::of("\u221a", Form::Prefix, true);
  EXPECT_EQ(sqrt.lspace, 3.0 / 18.0);
  EXPECT_EQ(sqrt.rspace, 0.0);
  const OperatorInfo& comma = OperatorInfo::of(",", Form::Infix, true);
  EXPECT_EQ(comma.lspace, 0.0);
  EXPECT_EQ(comma.rspace, 3.0 / 18.0);
}

TEST(OperatorDictionary, Fences) {
  // The whole text has to match, so "(x" is no fence although it starts with one, and neither is a
  // fence character followed by an overlay. U+29FD and U+29FE sit on either side of a boundary.
  // U+0331 is a fence here even though the category lookup above has no entry for it, so the two
  // must not be derived from each other.
  const std::pair<std::string_view, bool> rows[] = {
      {"(", true},  {")", true},   {"[", true},   {"]", true},  {"{", true},   {"|", true},  {"}", true},
      {"||", true}, {"\u2308", true}, {"\u230b", true}, {"\u27e8", true}, {"\u2999", true},
      {"\u29fd", true}, {"\u0331", true}, {"(x", false}, {"", false}, {"\\", false}, {"+", false},
      {"\u2980\u0338", false}, {"\u29fe", false}, {"&&", false},
  };
  for (const auto& [text, fence] : rows) EXPECT_EQ(selvo::html::mathml::is_fence(text), fence) << text;
}

TEST(OperatorDictionary, InlineAxis) {
  // Neighbours pin the ends of ranges: U+FE38 and U+1EEF1 are in, U+FE39 and U+1EEF2 are out. The
  // rightwards arrow U+2192 stretches along this axis, while the upwards arrow U+2191 does not.
  const std::pair<char32_t, bool> rows[] = {
      {U'=', true},    {0x2192, true},  {0x23DE, true},  {U'^', true},  {0xFE38, true}, {0x2B95, true},
      {0x1EEF0, true}, {0x1EEF1, true}, {U'(', false},   {U'|', false}, {0x2211, false}, {0x2191, false},
      {0x1EEF2, false}, {0xFE39, false},
  };
  for (const auto& [c, horizontal] : rows) {
    // The character is printed as a decimal number, since C++20 streams refuse char32_t. A failure
    // for U+2192 therefore reads 8594.
    EXPECT_EQ(selvo::html::mathml::stretches_horizontally(c), horizontal) << static_cast<std::uint32_t>(c);
  }
}

TEST(OperatorDictionary, AutomaticItalic) {
  // Only a single character can qualify, so "xy" and the empty string do not. U+1D465 is already
  // an italic letter and is left alone. U+03A2 is an unassigned gap among the Greek capitals, so a
  // plain range check from U+0393 upwards would wrongly accept it.
  const std::pair<std::string_view, bool> rows[] = {
      {"x", true},       {"Z", true},       {"\u0393", true}, {"\u2202", true}, {"\u03c2", true},
      {"\u0131", true},  {"\u2207", true},  {"\u03f5", true}, {"xy", false},    {"1", false},
      {"\u03a2", false}, {"", false},       {"\U0001D465", false}, {"\u03d0", false},
  };
  for (const auto& [text, italic] : rows) EXPECT_EQ(selvo::html::mathml::will_auto_transform(text), italic) << text;
}

}  // namespace operators_test
