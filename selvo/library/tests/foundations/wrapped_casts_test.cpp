// The casts of math classes, syntax modes and wrapped types.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arg_cases.hpp"
#include "selvo/library/foundations/choices.hpp"
#include "selvo/library/foundations/natives.hpp"
#include "selvo/library/math/values.hpp"

namespace selvo::library::arg_instances_test {

template <class T>
std::string cast_shown(const Value& value) {
  // Shows only whether the cast succeeds, or the message without its hints; a test that needs the
  // result itself calls the cast directly.
  auto cast = FromValue<T>::cast(value);
  return cast.has_value() ? "ok" : cast.error().message;
}

TEST(WrappedCasts, MathClassByName) {
  // The message lists the names in the order of the info's members, which the index checks depend
  // on: large is the sixth name and so sits at index 5.
  constexpr std::string_view kNames =
      "expected \"normal\", \"punctuation\", \"opening\", \"closing\", \"fence\", \"large\", \"relation\", "
      "\"unary\", \"binary\", or \"vary\"";
  auto large = FromValue<utils::MathClass>::cast(str_value("large"));
  ASSERT_TRUE(large.has_value());
  EXPECT_EQ(large.value(), utils::MathClass::Large);
  EXPECT_EQ(cast_shown<utils::MathClass>(str_value("alphabetic")), kNames);
  EXPECT_EQ(cast_shown<utils::MathClass>(str_value("Normal")), kNames);
  // A symbol is refused even for a valid name, unlike in the cast to a string. Its type is added
  // to the message because it is not a string; a wrong string gets the list alone.
  EXPECT_EQ(cast_shown<utils::MathClass>(symbol("normal")), std::string(kNames) + ", found symbol");
  EXPECT_EQ(cast_shown<utils::MathClass>(int_value(1)), std::string(kNames) + ", found integer");
  CastInfo info = FromValue<utils::MathClass>::info();
  ASSERT_EQ(info.members().size(), 10U);
  // The comparison includes the description with its line breaks, so a change of wording fails
  // here too.
  EXPECT_EQ(info.members()[5],
            CastInfo::value(str_value("large"),
                            "A large operator like `sum`.\n\nIf the body is a single glyph, this class vertically "
                            "centers it on the\nmath axis (where the fraction line sits) and stretches it "
                            "vertically\nwhen in @math.display[`display`] style."));
  EXPECT_EQ(info.members()[0], CastInfo::value(str_value("normal"), "The default class for non-special things."));
}

TEST(WrappedCasts, SyntaxMode) {
  EXPECT_EQ(cast_shown<EvalMode>(str_value("math")), "ok");
  EXPECT_EQ(cast_shown<EvalMode>(str_value("text")), "expected \"markup\", \"math\", or \"code\"");
  EXPECT_EQ(cast_shown<EvalMode>(int_value(1)), "expected \"markup\", \"math\", or \"code\", found integer");
}

TEST(WrappedCasts, Wrappers) {
  struct Row {
    const char* label;
    // Holds the function and not its result, which lets one loop ask casts of unrelated types for
    // their message.
    CastInfo (*info)();
    std::string expected;
  };
  // A wrapper adds its own alternative after those of the type it wraps, so the nesting order
  // shows: Smart around an option ends in auto, an option around Smart ends in none.
  const Row rows[] = {
      {"option content", &FromValue<std::optional<Content>>::info, "content or none"},
      {"option paint", &FromValue<std::optional<Paint>>::info, "color, gradient, tiling, or none"},
      {"smart relative", &FromValue<Smart<Rel>>::info, "relative length or auto"},
      {"smart vertical alignment", &FromValue<Smart<VAlignment>>::info, "alignment or auto"},
      {"smart option content", &FromValue<Smart<std::optional<Content>>>::info, "content, none, or auto"},
      {"option smart content", &FromValue<std::optional<Smart<Content>>>::info, "content, auto, or none"},
      {"auto or none", &FromValue<AutoOrNone>::info, "none or auto"},
      {"array of content", &FromValue<std::vector<Content>>::info, "array"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.info().error(probe_value()).message, "expected " + row.expected + ", found version");
  }
  // An array's first refused item ends the cast with that item's failure.
  auto items = FromValue<std::vector<std::optional<Paint>>>::cast(array_of({Value(), int_value(1), str_value("a")}));
  ASSERT_FALSE(items.has_value());
  EXPECT_EQ(items.error().message, "expected color, gradient, tiling, or none, found integer");
}

}  // namespace selvo::library::arg_instances_test
