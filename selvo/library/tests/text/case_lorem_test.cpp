/*
 * Checks the case functions, the lorem text and the shared space and line break of the text
 * module. Some tests call the C++ functions directly, others go by name through a scope filled by
 * text::define, which also covers argument parsing and the spans of errors. Results and failures
 * of these calls are compared as one string, either the repr of the value or the message with its
 * span number. The long lorem test compares each text with the one a word longer.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "selvo/library/text/case.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "selvo/library/text/lorem.hpp"
#include "selvo/library/text/natives.hpp"
#include "selvo/library/text/space.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library {
namespace case_lorem_test {

using testing::ArgSpec;
using testing::make_args;

// The scope is built on first use and shared by the tests here, which only read it.
const Scope& global() {
  static const Scope kScope = [] {
    Scope scope = Scope::library();
    text::define(scope);
    return scope;
  }();
  return kScope;
}

// Calls a bound function by name in a fresh engine, so no state passes from one call to the next.
// Gives the repr of the result, in which strings keep their quotes, or the described failure.
std::string call(std::string_view name, std::vector<ArgSpec> args) {
  const Binding* binding = global().get(name);
  EXPECT_NE(binding, nullptr) << name;
  // EXPECT_NE records the failure but goes on, so this return keeps the null from being
  // dereferenced. ASSERT_NE can't be used in a function that returns a value.
  if (binding == nullptr) return "unbound";
  testing::TestEngine t;
  const auto result = value_as_func(binding->value)->call_impl(t.engine, t.context, make_args(std::move(args)));
  if (!result) return testing::describe(result);
  return repr(*result);
}

Value s(std::string_view text) { return Value::from_str(Str(text)); }

// Iteration must give the names in the order they were defined, and the whole list is compared, so
// a new definition has to be added here at its place.
TEST(TextScope, BindsInOrder) {
  std::vector<std::string> names;
  for (const auto& [name, binding] : global()) {
    names.push_back(name.str());
    EXPECT_EQ(binding.category, BindingCategory::Text) << name.str();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"text", "smartquote", "linebreak", "smallcaps", "sub", "super", "raw",
                                             "underline", "overline", "strike", "highlight", "upper", "lower",
                                             "lorem"}));
}

// Mappings work on whole strings, not letter by letter: the result may be longer than the input,
// and the lower case of sigma depends on its neighbours. The digraph at the start of a word
// becomes its full upper case, not its title case.
TEST(Case, StringMappingTable) {
  const struct {
    std::string_view text;
    Case to;
    std::string_view expected;
  } cases[] = {
      {"Hello, World", Case::Upper, "HELLO, WORLD"},
      {"Hello, World", Case::Lower, "hello, world"},
      {"straße", Case::Upper, "STRASSE"},           // one letter becomes two
      {"ΟΔΟΣ", Case::Lower, "οδος"},                // final sigma at the end of a word
      {"ΣΑΣ ΚΑΙ", Case::Lower, "σας και"},          // and only there
      {"Σ", Case::Lower, "σ"},                      // not after a letter
      {"ǆemal", Case::Upper, "ǄEMAL"},
      {"ﬁne", Case::Upper, "FINE"},                 // a ligature expands
      {"İ", Case::Lower, "i̇"},                     // dotted capital I keeps its dot
      {"", Case::Upper, ""},
      {"123 !?", Case::Upper, "123 !?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(to_case(c.text, c.to), c.expected);
  }
}

// Span numbers tell which part is blamed: 3 is the argument list, 10 the value, and 1011 the
// second argument itself, its value span 11 plus 1000. A symbol is accepted as text and comes back
// as a string.
TEST(Case, NativesTakeStringsAndContent) {
  EXPECT_EQ(call("upper", {{"", s("abc"), 10}}), "\"ABC\"");
  EXPECT_EQ(call("lower", {{"", s("ÀB"), 10}}), "\"àb\"");
  EXPECT_EQ(call("upper", {{"", Value::from_symbol(Symbol::plain("a")), 10}}), "\"A\"");
  EXPECT_EQ(call("upper", {}), "missing argument: text @ 3");
  EXPECT_EQ(call("upper", {{"", Value::from_int(1), 10}}), "expected string or content, found integer @ 10");
  EXPECT_EQ(call("upper", {{"", s("a"), 10}, {"", s("b"), 11}}), "unexpected argument @ 1011");
}

// Changing the case of content wraps it in a styled element whose style carries the change; the
// text inside isn't touched at that point.
TEST(Case, ContentIsStyledNotConverted) {
  const Caseable styled = change_case(Caseable(Content::empty()), Case::Upper);
  const Content* content = std::get_if<Content>(&styled);
  ASSERT_NE(content, nullptr);
  const auto* packed = content->to_packed<foundations::StyledElem>();
  ASSERT_NE(packed, nullptr);
  // The chain points into the styles of the packed element, so `styled` has to stay alive while it
  // is read.
  StyleChain chain((*packed)->styles);
  const auto* change =
      chain.find_as<std::optional<Case>>(text::TextElem::elem(), static_cast<std::uint8_t>(text::InternalField::CaseChange));
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(*change, Case::Upper);
  // None is the empty content, which stays content.
  const auto none = FromValue<Caseable>::cast(Value::none());
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(std::holds_alternative<Content>(*none));
}

const std::string kEnDash = "\u2013";

// The words of a text, without the dashes between them.
std::vector<std::string> words_of(const std::string& text, bool* saw_dash = nullptr) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    // Without a further space find gives npos, which min turns into the text's length. In "Lorem
    // ipsum." the second word runs from 6 to 12, and start then becomes 13, which ends the loop.
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string word = text.substr(start, end - start);
    if (word == kEnDash) {
      if (saw_dash != nullptr) *saw_dash = true;
    } else {
      // Two spaces in a row give an empty word between them.
      EXPECT_FALSE(word.empty()) << "double space in " << text;
      words.push_back(word);
    }
    start = end + 1;
  }
  return words;
}

// Zero words give an empty text without a full stop. A negative count is refused at the value's
// span, before it could turn into a huge unsigned number.
TEST(Lorem, FixedTexts) {
  EXPECT_EQ(lorem(0), "");
  EXPECT_EQ(lorem(1), "Lorem.");
  EXPECT_EQ(lorem(2), "Lorem ipsum.");
  EXPECT_EQ(call("lorem", {{"", Value::from_int(2), 10}}), "\"Lorem ipsum.\"");
  EXPECT_EQ(call("lorem", {{"", Value::from_int(0), 10}}), "\"\"");
  EXPECT_EQ(call("lorem", {{"", Value::from_int(-1), 10}}), "number must be at least zero @ 10");
  EXPECT_EQ(call("lorem", {}), "missing argument: words @ 3");
}

// Word counts, determinism, prefixes, sentence starts and endings over many
// lengths.
TEST(Lorem, WordsFollowTheRules) {
  bool saw_dash = false;
  bool saw_comma_end = false;
  // At the start of each round `words` holds the text of n words; the loop makes the text of n + 1
  // and hands it on at its end.
  std::vector<std::string> words = words_of(lorem(1));
  for (std::uint64_t n = 1; n <= 400; ++n) {
    SCOPED_TRACE(n);
    const std::string longer_text = lorem(n + 1);
    // A second call must give the same text.
    EXPECT_EQ(longer_text, lorem(n + 1));
    ASSERT_FALSE(longer_text.empty());
    EXPECT_TRUE(longer_text.back() == '.' || longer_text.back() == '!' || longer_text.back() == '?');
    const std::vector<std::string> longer = words_of(longer_text, &saw_dash);
    ASSERT_EQ(words.size(), n);
    ASSERT_EQ(longer.size(), n + 1);
    // The dash must be the en dash, not two hyphens, which words_of would count as a word.
    EXPECT_EQ(std::count(longer.begin(), longer.end(), "--"), 0);
    // The text for n words is the start of the one for n + 1, but for the
    // ending of its last word.
    for (std::size_t i = 0; i + 1 < n; ++i) EXPECT_EQ(words[i], longer[i]);
    // The word that ended the shorter text, as it stands when another follows it. For n = 1 that
    // is "Lorem" in "Lorem ipsum.", against "Lorem." alone.
    const std::string& word = longer[n - 1];
    const char end = word.back();
    if (end == '.' || end == '!' || end == '?') {
      EXPECT_EQ(words.back(), word);
    } else {
      std::string cut = word;
      while (!cut.empty() && std::ispunct(static_cast<unsigned char>(cut.back()))) cut.pop_back();
      // Punctuation that doesn't end a sentence gives way to a full stop: a word ending in a comma
      // loses the comma first. A word without any just gains the stop.
      EXPECT_EQ(words.back(), cut + ".");
      saw_comma_end = saw_comma_end || end == ',';
    }
    // A word after a sentence end starts in upper case.
    for (std::size_t i = 1; i < longer.size(); ++i) {
      const char before = longer[i - 1].back();
      if (before == '.' || before == '!' || before == '?') {
        // Compares the first byte with its own upper case, so a word starting with something that
        // has no case passes too.
        EXPECT_EQ(to_case(longer[i], Case::Upper).substr(0, 1), longer[i].substr(0, 1)) << longer[i];
      }
    }
    words = longer;
  }
  // Shows that the lengths tried really reached a dash and a cut comma; otherwise the checks above
  // could pass without meeting either.
  EXPECT_TRUE(saw_dash);
  EXPECT_TRUE(saw_comma_end);
}

// The 64-bit type matters, as shifting a plain int by 40 would be undefined.
TEST(Lorem, HugeCountsFailAsOutOfMemory) { EXPECT_THROW(lorem(std::uint64_t{1} << 40), std::bad_alloc); }

// Equal addresses show that both calls return the same object. Field names are looked up per
// element and by exact case, and `justify` is unset on the shared line break, not set to false.
TEST(SharedElements, SpaceAndLinebreakAreBuiltOnce) {
  const Content& space = text::shared_space();
  EXPECT_TRUE(space.is<text::SpaceElem>());
  EXPECT_EQ(&space, &text::shared_space());
  EXPECT_EQ(space.repr(), "[ ]");
  const Content& linebreak = text::shared_linebreak();
  ASSERT_TRUE(linebreak.is<text::LinebreakElem>());
  EXPECT_FALSE((*linebreak.to_packed<text::LinebreakElem>())->justify.is_set());
  EXPECT_EQ(text::LinebreakElem::elem().field_id("justify"), std::optional<std::uint8_t>(0));
  EXPECT_EQ(text::LinebreakElem::elem().field_id("Justify"), std::nullopt);
  EXPECT_EQ(text::SpaceElem::elem().field_id("justify"), std::nullopt);
  // A copy shares the element.
  const Content copy = space;
  EXPECT_EQ(copy, space);
}

}  // namespace case_lorem_test
}  // namespace selvo::library
