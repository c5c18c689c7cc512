/*
 * Tests building a Symbol, narrowing it by modifiers, and comparing, printing and calling the
 * result. `make` unwraps a constructed symbol and `apply` feeds it a dotted modifier string one
 * name at a time, so a case can be written as a variant list, a modifier string and an expected
 * text. Built-in symbols are represented by the constant `kTable`, which also supplies a
 * deprecated entry. The tests share no mutable state; each builds its own symbols.
 */
#include "selvo/library/foundations/symbol.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace selvo::library {
namespace symbol_test {

// For variant lists that construct is expected to accept; ConstructorErrors calls construct
// directly to inspect the errors.
Symbol make(std::vector<SymbolVariant> variants) {
  auto symbol = Symbol::construct(variants);
  if (!symbol) ADD_FAILURE() << "construct failed: " << symbol.error().front().error.message;
  return std::move(*symbol);
}

// For "a.b" (size 3) this applies "a", restarts at 2, applies "b", and stops when `start` becomes
// 4. A rejected modifier records a failure and returns the symbol as narrowed so far.
Symbol apply(const Symbol& symbol, std::string_view modifiers) {
  Symbol current = symbol;
  std::size_t start = 0;
  // With `<=`, an empty last part, as in "a.", still reaches apply_modifier. It also means that an
  // empty string applies "" once.
  while (start <= modifiers.size()) {
    std::size_t dot = modifiers.find('.', start);
    if (dot == std::string_view::npos) dot = modifiers.size();
    auto applied = current.apply_modifier(modifiers.substr(start, dot - start));
    if (!applied) {
      ADD_FAILURE() << applied.error();
      return current;
    }
    current = std::move(applied->symbol);
    start = dot + 1;
  }
  return current;
}

TEST(Symbol, ConstructorErrors) {
  // `errors` is the whole expected list. The number in an error is the zero-based position of the
  // offending variant; nullopt marks an error about the list itself.
  struct Case {
    std::vector<SymbolVariant> variants;
    std::vector<SymbolError> errors;
  };
  const std::string cluster_hint = "variant value must be exactly one grapheme cluster";
  // Expected only where the two spellings differ: "b.a" after "a.b" gets this hint, a second "a"
  // after "a" does not.
  const std::string order_hint = "variants with the same modifiers are identical, regardless of their order";
  // "a..b", ".a" and "a." each contain an empty name, reported as the invalid modifier "". Wholly
  // empty modifiers are different: they denote the default variant.
  const std::vector<Case> cases = {
      {{}, {{std::nullopt, {"expected at least one variant", {}}}}},
      {{{"", "ab"}}, {{0, {"invalid variant value: \"ab\"", {cluster_hint}}}}},
      {{{"", ""}}, {{0, {"invalid variant value: \"\"", {cluster_hint}}}}},
      {{{"a.a", "x"}},
       {{0,
         {"duplicate modifier within variant: \"a\"",
          {"modifiers are not ordered, so each one may appear only once"}}}}},
      {{{"", "x"}, {"", "y"}}, {{1, {"duplicate default variant", {}}}}},
      {{{"a", "x"}, {"a", "y"}}, {{1, {"duplicate variant: \"a\"", {}}}}},
      {{{"a.b", "x"}, {"b.a", "y"}}, {{1, {"duplicate variant: \"b.a\"", {order_hint}}}}},
      {{{"1a", "x"}}, {{0, {"invalid symbol modifier: \"1a\"", {}}}}},
      {{{"a..b", "x"}}, {{0, {"invalid symbol modifier: \"\"", {}}}}},
      {{{".a", "x"}}, {{0, {"invalid symbol modifier: \"\"", {}}}}},
      {{{"a.", "x"}}, {{0, {"invalid symbol modifier: \"\"", {}}}}},
      {{{"-a", "x"}}, {{0, {"invalid symbol modifier: \"-a\"", {}}}}},
      // One error per argument, each at its own argument; a bad value still
      // enters its modifier set.
      {{{"", "xy"}, {"b.b", "z"}, {"", "w"}},
       {{0, {"invalid variant value: \"xy\"", {cluster_hint}}},
        {1,
         {"duplicate modifier within variant: \"b\"",
          {"modifiers are not ordered, so each one may appear only once"}}},
        {2, {"duplicate default variant", {}}}}},
      // Only the first repeated name in sorted order is reported.
      {{{"c.b.c.b", "x"}},
       {{0,
         {"duplicate modifier within variant: \"b\"",
          {"modifiers are not ordered, so each one may appear only once"}}}}},
  };
  for (const Case& c : cases) {
    auto result = Symbol::construct(c.variants);
    ASSERT_FALSE(result.has_value());
    // Compares complete lists, so an extra error, a missing one or a different order fails the
    // case.
    EXPECT_EQ(result.error(), c.errors) << (c.errors.empty() ? "" : c.errors[0].error.message);
  }
}

TEST(Symbol, ConstructorAccepts) {
  EXPECT_EQ(make({{"a-b_c", "x"}}).get(), "x");
  // One grapheme cluster may hold several code points, so the rule on values cannot be a count of
  // bytes or code points.
  EXPECT_EQ(make({{"", "e\xCC\x81"}}).get(), "e\xCC\x81");  // e + combining acute
  EXPECT_EQ(make({{"", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"}}).form(),  // ZWJ sequence
            Symbol::Form::Modified);
  EXPECT_EQ(make({{"\xC3\xA9t\xC3\xA9", "x"}}).get(), "x");  // non-ASCII identifier
}

TEST(Symbol, VariantChoice) {
  struct Case {
    std::vector<SymbolVariant> variants;
    const char* modifiers;
    const char* expected;
  };
  // Entries lacking an applied modifier drop out; the cases expect the one with the fewest extra
  // modifiers to win, and the earlier one on a tie. With "a.b", "b.c" and "b", applying "b" keeps
  // all three and picks "z", which has nothing left over. "a.a" gives the same text as "a".
  const std::vector<Case> cases = {
      {{{"a", "x"}, {"b", "y"}}, "", "x"},
      {{{"a", "x"}, {"b", "y"}}, "b", "y"},
      {{{"a.b", "x"}, {"a", "y"}}, "a", "y"},
      {{{"a.b", "x"}, {"a", "y"}}, "a.b", "x"},
      {{{"a.b", "x"}, {"a", "y"}}, "b.a", "x"},
      {{{"a.b", "x"}, {"a", "y"}}, "a.a", "y"},
      {{{"", "x"}, {"a", "y"}, {"a.b", "z"}}, "", "x"},
      {{{"a.b", "z"}, {"", "x"}}, "", "x"},
      {{{"a.b", "x"}, {"b.c", "y"}, {"b", "z"}}, "b", "z"},
  };
  for (const Case& c : cases) {
    Symbol symbol = make(c.variants);
    // An empty string bypasses `apply`, which would otherwise try a modifier named "".
    EXPECT_EQ(std::string(c.modifiers).empty() ? symbol.get() : apply(symbol, c.modifiers).get(),
              c.expected)
        << c.modifiers;
  }
}

TEST(Symbol, UnknownModifier) {
  Symbol symbol = make({{"a", "x"}, {"b", "y"}});
  auto missing = symbol.apply_modifier("c");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "unknown symbol modifier");
  EXPECT_EQ(symbol.get(), "x");  // unchanged
  EXPECT_EQ(Symbol::plain("+").apply_modifier("a").error(), "unknown symbol modifier");
  // "a" and "b" both exist, but no variant has the two together, so "b" is unknown once "a" is
  // applied.
  EXPECT_EQ(apply(symbol, "a").apply_modifier("b").error(), "unknown symbol modifier");
}

// `b` is a copy of `a`, and `c` derives from that copy. If applying a modifier changed state that
// copies share, `a` and `b` would turn to "y" along with `c`.
TEST(Symbol, ApplyingLeavesSharedRecordsAlone) {
  Symbol a = apply(make({{"a", "x"}, {"a.b", "y"}, {"c", "z"}}), "a");
  Symbol b = a;
  Symbol c = apply(b, "b");
  EXPECT_EQ(a.get(), "x");
  EXPECT_EQ(b.get(), "x");
  EXPECT_EQ(c.get(), "y");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

// The third field is the deprecation message, nullopt for entries in good standing.
constexpr std::array<VariantEntry, 3> kTable{{
    {"", "\xE2\x86\x92", std::nullopt},
    {"long", "\xE2\x9F\xB6", std::nullopt},
    {"old", "\xE2\x87\xA2", std::string_view("`arrow.old` is deprecated, use `arrow.dashed`")},
}};

TEST(Symbol, DeprecationWarnsOncePerRecord) {
  Symbol table = Symbol::table(kTable);
  EXPECT_EQ(table.get(), "\xE2\x86\x92");
  auto plain = table.apply_modifier("long");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->deprecation_warning, std::nullopt);

  // The warning travels beside the symbol in a successful result: a deprecated variant still
  // resolves.
  auto first = table.apply_modifier("old");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->deprecation_warning, "`arrow.old` is deprecated, use `arrow.dashed`");
  // Derived symbols share the record's flag and stay quiet.
  auto again = first->symbol.apply_modifier("old");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->deprecation_warning, std::nullopt);
  // A fresh access from the table warns again.
  EXPECT_TRUE(table.apply_modifier("old")->deprecation_warning.has_value());
  EXPECT_EQ(first->symbol, table.apply_modifier("old")->symbol);
}

TEST(Symbol, Representation) {
  EXPECT_EQ(repr(Symbol::plain("+")), "symbol(\"+\")");
  EXPECT_EQ(repr(make({{"", "x"}})), "symbol(\"x\")");
  EXPECT_EQ(repr(Symbol::runtime_char(U'\u2192')), "symbol(\"\xE2\x86\x92\")");
  Symbol s = make({{"", "x"}, {"a", "y"}, {"a.b", "z"}});
  EXPECT_EQ(repr(s), "symbol(\"x\", (\"a\", \"y\"), (\"a.b\", \"z\"))");
  // The default drops out because it lacks "a", and the applied name is stripped from what
  // remains, so "a.b" prints as "b".
  EXPECT_EQ(repr(apply(s, "a")), "symbol(\"y\", (\"b\", \"z\"))");
  EXPECT_EQ(repr(apply(s, "a.b")), "symbol(\"z\")");
  EXPECT_EQ(repr(Symbol::table(kTable)),
            "symbol(\"\xE2\x86\x92\", (\"long\", \"\xE2\x9F\xB6\"), (\"old\", \"\xE2\x87\xA2\"))");
  // Four entries are laid out one per line with a trailing comma, while the three-entry symbols
  // above stay on one line.
  EXPECT_EQ(repr(make({{"", "a"}, {"first", "b"}, {"second", "c"}, {"third", "d"}})),
            "symbol(\n  \"a\",\n  (\"first\", \"b\"),\n  (\"second\", \"c\"),\n  (\"third\", \"d\"),\n)");
  EXPECT_EQ(repr(make({{"", "\""}})), "symbol(\"\\\"\")");
}

TEST(Symbol, EqualityIsStructural) {
  // Each call constructs its own symbol, so equality here cannot come from comparing one object
  // with itself.
  auto build = [] { return make({{"a", "x"}, {"b", "y"}, {"a.b", "z"}}); };
  EXPECT_EQ(build(), build());
  EXPECT_EQ(utils::hash128(build()), utils::hash128(build()));
  // The order of application is part of a symbol's identity: both ways reach "z", yet the symbols
  // and their hashes differ.
  EXPECT_NE(apply(build(), "a.b"), apply(build(), "b.a"));
  EXPECT_EQ(apply(build(), "a.b").get(), apply(build(), "b.a").get());
  EXPECT_NE(utils::hash128(apply(build(), "a.b")), utils::hash128(apply(build(), "b.a")));
  EXPECT_EQ(apply(build(), "a"), apply(build(), "a"));
  // A constructed symbol never equals a built-in or plain one.
  EXPECT_NE(make({{"", "+"}}), Symbol::plain("+"));
  EXPECT_EQ(Symbol::plain("+"), Symbol::plain("+"));
  EXPECT_EQ(Symbol::table(kTable), Symbol::table(kTable));
  // Both sides show the same default text; the shorter list of entries is what makes them unequal.
  EXPECT_NE(Symbol::table(kTable), Symbol::table(std::span(kTable).first(2)));
  EXPECT_NE(apply(Symbol::table(kTable), "long"), apply(make({{"", "\xE2\x86\x92"},
                                                               {"long", "\xE2\x9F\xB6"},
                                                               {"old", "\xE2\x87\xA2"}}),
                                                          "long"));
  // A symbol made from a run-time character equals one constructed from a single default variant,
  // unlike a plain one.
  EXPECT_EQ(Symbol::runtime_char(U'a'), make({{"", "a"}}));
}

// The combining accent is known to both lookups, so getting "accent" shows that the accent lookup
// takes precedence. "(" is known only to the second and shows the fallback.
TEST(Symbol, CallingLooksUpAccentsThenDelimiters) {
  auto accent = [](std::string_view text) -> std::optional<std::string> {
    if (text == "\xCC\x81") return std::string("accent");
    return std::nullopt;
  };
  auto delimiter = [](std::string_view text) -> std::optional<std::string> {
    if (text == "(" || text == "\xCC\x81") return std::string("lr");
    return std::nullopt;
  };
  EXPECT_EQ(*Symbol::plain("\xCC\x81").func<std::string>(accent, delimiter), "accent");
  EXPECT_EQ(*Symbol::plain("(").func<std::string>(accent, delimiter), "lr");
  EXPECT_EQ(Symbol::plain("a").func<std::string>(accent, delimiter).error(),
            "symbol a is not callable");
}

}  // namespace symbol_test
}  // namespace selvo::library
