/*
 * Checks the text layer: placeholder filling, lookups in the English and Spanish catalogues,
 * plural forms, number writing and the pseudo language. tn ties these together, as it picks a form
 * by the plural rules, writes the count with separators and fills the placeholders. The debug sink
 * and the pseudo-language switch outlive a single call, so the tests that set them put them back
 * before they end; a setting left on would reach later tests in the same process. Expected texts
 * repeat catalogue entries word for word, so a change of wording there has to be made here too.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/number.hpp"
#include "pilvar/core/plural.hpp"
#include "pilvar/core/pseudo.hpp"

namespace pilvar::core {
namespace i18n_test {

using i18n::Var;

TEST(Fill, ReplacesEveryOccurrenceAndKeepsUnknownPlaceholders) {
  EXPECT_EQ(i18n::fill("{a} and {a}, not {b}", {{"a", "x"}}), "x and x, not {b}");
  // Without a closing brace there is no placeholder, and the rest of the text is kept as it
  // stands.
  EXPECT_EQ(i18n::fill("open {a", {{"a", "x"}}), "open {a");
  EXPECT_EQ(i18n::fill("{a} then {", {{"a", "x"}}), "x then {");
  EXPECT_EQ(i18n::fill("empty {}", {{"", "name"}}), "empty name");
  // When a name is given twice, the first pair counts.
  EXPECT_EQ(i18n::fill("{a}", {{"a", "first"}, {"a", "second"}}), "first");
  // The name runs from the first opening brace to the next closing one, so it is "{a" here and the
  // second closing brace stays as text.
  EXPECT_EQ(i18n::fill("{{a}}", {{"{a", "v"}}), "v}");
  // A value is never filled again.
  EXPECT_EQ(i18n::fill("{a}", {{"a", "{b}"}, {"b", "no"}}), "{b}");
  EXPECT_EQ(i18n::fill("no placeholders", {}), "no placeholders");
}

TEST(Lookup, TextsInBothLanguages) {
  EXPECT_EQ(i18n::t(Lang::En, "app.tagline"), "Save anything as a PDF. Nothing leaves your computer.");
  EXPECT_EQ(i18n::t(Lang::Es, "app.tagline"), "Guarda lo que quieras como PDF. Nada sale de tu computadora.");
  EXPECT_EQ(i18n::t(Lang::Es, "error.generic", {{"message", "x"}}), "Algo salió mal: x");
  // An unknown key comes back as its own text, so a missing entry is visible instead of blank.
  EXPECT_EQ(i18n::t(Lang::En, "no.such.key", {{"key", "v"}}), "no.such.key");
  EXPECT_EQ(i18n::plain(Lang::Es, "number.group"), ",");
  EXPECT_EQ(i18n::plain(Lang::En, "number.locale"), "en-US");
  EXPECT_EQ(i18n::plain(Lang::Es, "number.locale"), "es-419");
  // A plural entry has no single text, so plain gives nullopt just as it does for an unknown key;
  // lookup tells the two cases apart.
  EXPECT_EQ(i18n::plain(Lang::En, "pdf.code.lines"), std::nullopt);
  EXPECT_EQ(i18n::plain(Lang::En, "no.such.key"), std::nullopt);
  EXPECT_TRUE(i18n::has_key(Lang::Es, "app.name"));
  EXPECT_FALSE(i18n::has_key(Lang::Es, "no.such.key"));
  ASSERT_NE(i18n::lookup(Lang::En, "pdf.code.lines"), nullptr);
  EXPECT_TRUE(std::holds_alternative<i18n::Plural>(*i18n::lookup(Lang::En, "pdf.code.lines")));
  EXPECT_EQ(i18n::lookup(Lang::En, "no.such.key"), nullptr);
}

TEST(Lookup, PluralRecordThroughTGivesOtherForm) {
  // t gets no number to choose a form by, and without a count pair the placeholder stays in the
  // text.
  EXPECT_EQ(i18n::t(Lang::En, "pdf.code.lines", {{"lang", "Go"}}), "Go · {count} lines");
  EXPECT_EQ(i18n::t(Lang::En, "pdf.code.lines", {{"lang", "Go"}, {"count", "7"}}), "Go · 7 lines");
}

TEST(Lookup, TnPicksThePluralFormAndWritesTheCount) {
  struct Case {
    Lang lang;
    std::uint64_t n;
    const char* expected;
  };
  // Zero takes the plural wording in both languages. One million in Spanish has the form Many, yet
  // its expected text reads the same as for Other.
  const Case cases[] = {
      {Lang::En, 1, "Go · 1 line"},      {Lang::En, 0, "Go · 0 lines"},
      {Lang::En, 2, "Go · 2 lines"},     {Lang::En, 1000, "Go · 1,000 lines"},
      {Lang::Es, 1, "Go · 1 línea"},     {Lang::Es, 0, "Go · 0 líneas"},
      {Lang::Es, 2, "Go · 2 líneas"},    {Lang::Es, 1000000, "Go · 1,000,000 líneas"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(i18n::tn(c.lang, "pdf.code.lines", c.n, {{"lang", "Go"}}), c.expected) << c.n;
  }
  // The written count wins over a caller's own pair.
  EXPECT_EQ(i18n::tn(Lang::En, "pdf.code.lines", 3, {{"count", "x"}, {"lang", "C"}}), "C · 3 lines");
  // A text entry still gets the count offered.
  EXPECT_EQ(i18n::tn(Lang::En, "error.generic", 5, {{"message", "{count}"}}), "Something went wrong: {count}");
  // The key itself is filled like a text, with the count grouped: 12345 becomes 12,345.
  EXPECT_EQ(i18n::tn(Lang::En, "no.key.{count}", 12345), "no.key.12,345");
  // A long list of values is handled like a short one.
  std::vector<Var> many;
  // Eleven pairs that the text does not use come first, so lang is the twelfth and must still be
  // found.
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}) many.emplace_back(name, name);
  many.emplace_back("lang", "Lua");
  EXPECT_EQ(i18n::tn(Lang::En, "pdf.code.lines", 1, many), "Lua · 1 line");
}

TEST(Lookup, MissingSpanishKeyFallsBackAndIsLoggedOnce) {
  // The shipped catalogues have the same keys, so the key used here is in
  // neither: the Spanish lookup still records and logs it, once.
  std::vector<std::string> records;
  i18n::set_debug_sink([&](std::string_view target, std::string_view text) {
    records.push_back(std::string(target) + "|" + std::string(text));
  });
  EXPECT_EQ(i18n::t(Lang::Es, "test.only.missing"), "test.only.missing");
  // Asking for the same key again, through tn or lookup, must add no second record.
  EXPECT_EQ(i18n::tn(Lang::Es, "test.only.missing", 2), "test.only.missing");
  EXPECT_EQ(i18n::lookup(Lang::Es, "test.only.missing"), nullptr);
  // An English miss has no other language to fall back on and adds no record; nor do plain and
  // has_key below, even for Spanish.
  EXPECT_EQ(i18n::t(Lang::En, "test.only.english_missing"), "test.only.english_missing");
  EXPECT_FALSE(i18n::plain(Lang::Es, "test.only.missing2").has_value());
  EXPECT_FALSE(i18n::has_key(Lang::Es, "test.only.missing3"));
  // The sink refers to the local records, so it must be removed before the test returns. The
  // assertion below can return early, hence this order.
  i18n::set_debug_sink({});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], "pilvar_core::i18n|i18n: `test.only.missing` isn't in es.json; using English");
}

TEST(Lookup, PseudoLanguageAppliesToEnglishOnly) {
  i18n::set_pseudo_language(true);
  const std::string english = i18n::t(Lang::En, "error.generic", {{"message", "ok"}});
  const std::string counted = i18n::tn(Lang::En, "pdf.code.lines", 2, {{"lang", "Go"}});
  const std::string spanish = i18n::t(Lang::Es, "error.generic", {{"message", "ok"}});
  i18n::set_pseudo_language(false);
  // The transform runs on the template before the values go in, so "ok" and "Go" keep their plain
  // letters.
  EXPECT_EQ(english, i18n::fill(i18n::pseudo::transform("Something went wrong: {message}"), {{"message", "ok"}}));
  EXPECT_EQ(counted, i18n::fill(i18n::pseudo::transform("{lang} · {count} lines"), {{"lang", "Go"}, {"count", "2"}}));
  EXPECT_EQ(spanish, "Algo salió mal: ok");
  EXPECT_EQ(i18n::t(Lang::En, "error.generic", {{"message", "ok"}}), "Something went wrong: ok");
}

TEST(Plural, FormsOfBothLanguages) {
  using i18n::plural::Form;
  struct Case {
    Lang lang;
    double x;
    Form form;
  };
  // The sign does not count, so -1 takes One as 1 does, while 1.5 and NaN fall to Other. Spanish
  // gives Many to whole millions such as 2000000, but not to 1000001 or 0.
  const Case cases[] = {
      {Lang::En, 1, Form::One},         {Lang::En, 0, Form::Other},       {Lang::En, 2, Form::Other},
      {Lang::En, 1.5, Form::Other},     {Lang::En, 1.0, Form::One},       {Lang::En, -1, Form::One},
      {Lang::Es, 1, Form::One},         {Lang::Es, 1.5, Form::Other},     {Lang::Es, 1000000, Form::Many},
      {Lang::Es, 2000000, Form::Many},  {Lang::Es, 1000001, Form::Other}, {Lang::Es, 0, Form::Other},
      {Lang::En, std::nan(""), Form::Other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(i18n::plural::form(c.lang, c.x), c.form) << lang_code(c.lang) << " " << c.x;
  }
}

TEST(Plural, RulesFileReading) {
  const auto table = i18n::plural::parse_rules(*i18n::embedded_file("i18n/plural-rules.json"));
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->size(), 2u);
  // Spanish has three forms but two rules, because Other is the result when no rule applies.
  EXPECT_EQ(table->at("es").size(), 2u);

  // A rule may also be a pair of form and conditions, in place of an object with "form" and "if".
  const auto pair_form = i18n::plural::parse_rules(R"({"xx": [["one", [["n", "=", 1]]]]})");
  ASSERT_TRUE(pair_form.has_value());
  EXPECT_EQ(i18n::plural::form_by(pair_form->at("xx"), 1), i18n::plural::Form::One);

  const auto bad = i18n::plural::parse_rules(R"({"xx": [{"form": "one", "if": [["w", "=", 1]]}]})");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "xx: unknown condition `w =`");
  // An extra field, a negative value and a top level that is not an object each make the read
  // fail.
  EXPECT_FALSE(i18n::plural::parse_rules(R"({"xx": [{"form": "one", "if": [], "x": 1}]})").has_value());
  EXPECT_FALSE(i18n::plural::parse_rules(R"({"xx": [{"form": "one", "if": [["n", "=", -1]]}]})").has_value());
  EXPECT_FALSE(i18n::plural::parse_rules("[]").has_value());
}

TEST(Number, Count) {
  EXPECT_EQ(i18n::number::count(Lang::En, 0), "0");
  EXPECT_EQ(i18n::number::count(Lang::En, 999), "999");
  EXPECT_EQ(i18n::number::count(Lang::En, 1000), "1,000");
  EXPECT_EQ(i18n::number::count(Lang::Es, 1234567), "1,234,567");
  // The largest 64-bit value has twenty digits, which leaves two in the first group.
  EXPECT_EQ(i18n::number::count(Lang::En, 18446744073709551615ull), "18,446,744,073,709,551,615");
}

TEST(Number, Decimal) {
  struct Case {
    double x;
    std::uint16_t places;
    const char* expected;
  };
  // Exact ties go to the even digit: 10.25 gives 10.2 and 2.5 gives 2. Trailing zeros are dropped,
  // so places is an upper limit and 4.0 gives 4. A value that rounds to zero loses its sign, as
  // -0.04 does.
  const Case cases[] = {
      {10.0, 1, "10"},     {10.04, 1, "10"},   {10.25, 1, "10.2"},     {1234.56, 1, "1,234.6"},
      {0.04, 1, "0"},      {-0.04, 1, "0"},    {-1.25, 1, "-1.2"},     {12345.0, 1, "12,345"},
      {0.25, 1, "0.2"},    {-0.0, 1, "0"},     {4.25, 1, "4.2"},       {4.0, 1, "4"},
      {2.5, 0, "2"},       {1.005, 3, "1.005"}, {1e6, 2, "1,000,000"},
      {INFINITY, 1, "inf"}, {NAN, 1, "NaN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(i18n::number::decimal(Lang::En, c.x, c.places), c.expected) << c.x;
  }
}

TEST(Pseudo, Transform) {
  EXPECT_EQ(i18n::pseudo::transform(""), "");
  // The padding grows with the text: four characters get two tildes and ten get four, yet a single
  // one still gets one.
  EXPECT_EQ(i18n::pseudo::transform("Save"), "\u27E6Šåvé ~~\u27E7");
  EXPECT_EQ(i18n::pseudo::transform("{"), "\u27E6{ ~\u27E7");
  // The placeholder name must stay unaccented, or fill would no longer find it.
  EXPECT_EQ(i18n::pseudo::transform("a {name} b"), "\u27E6å {name} b ~~~~\u27E7");
  // Letters after a stray closing brace are accented again; ñ, é and digits pass.
  EXPECT_EQ(i18n::pseudo::transform("}a ñé 12"), "\u27E6}å ñé 12 ~~~\u27E7");
  EXPECT_EQ(i18n::fill(i18n::pseudo::transform("Hi {name}"), {{"name", "Ann"}}), "\u27E6Hî Ann ~~~~\u27E7");
}

}  // namespace i18n_test
}  // namespace pilvar::core
