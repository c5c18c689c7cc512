/*
 * Pins down the 64-bit identifiers PicoStr gives to texts and the way back to the text. Short
 * texts over a small alphabet are packed into the identifier itself with the top bit set, the 65
 * listed exceptions are numbered 1 to 65, and other texts are numbered from 66 as they are first
 * interned. Compile-time and run-time construction must agree on the first two forms. Dynamic
 * numbers depend on what the process interned earlier, so exact ones are checked in a single test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "selvo/utils/fault.hpp"
#include "selvo/utils/pico.hpp"

namespace selvo::utils {
namespace pico_test {

constexpr std::uint64_t kInline = std::uint64_t{1} << 63;

// Known when the engine is built: checked by the compiler.
static_assert(PicoStr::constant("a").raw() == (kInline | 1));
static_assert(PicoStr::constant("h5").raw() == 39);
static_assert(PicoStr::constant("accept-charset").raw() == 1);
static_assert(PicoStr::constant("writingsuggestions").raw() == 65);
static_assert(!PicoStr::try_constant("abcdefghijklm").has_value());

// Each character takes five bits, the first one lowest: a to z are 1 to 26, '-' is 27, '1' to '4'
// are 28 to 31. "ab" is thus 1 + 2 * 32 = 65, and only the top bit tells it from table entry 65.
TEST(PicoStr, InlineForm) {
  struct Case {
    std::string_view text;
    std::uint64_t id;
  };
  const Case cases[] = {
      {"", kInline},
      {"a", kInline | 1},
      {"b", kInline | 2},
      {"ab", kInline | 1 | (2 << 5)},
      {"-", kInline | 27},
      {"h4", kInline | 8 | (31 << 5)},
      {"z1", kInline | 26 | (28 << 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PicoStr::intern(c.text).raw(), c.id);
    EXPECT_EQ(PicoStr::constant(c.text).raw(), c.id);
    EXPECT_EQ(PicoStr::intern(c.text).resolve(), c.text);
  }
  EXPECT_EQ(PicoStr().raw(), kInline);
  // Twelve characters fill 60 bits; a thirteenth would need 65.
  EXPECT_TRUE(PicoStr::try_constant("abcdefghijkl").has_value());
  EXPECT_EQ(PicoStr::intern("abcdefghijkl").resolve(), "abcdefghijkl");
}

TEST(PicoStr, ExceptionTable) {
  const auto& table = detail::kPicoExceptions;
  ASSERT_EQ(table.size(), 65u);
  // Identifiers are positions plus one, so adding an entry renumbers those sorted after it and
  // moves the first dynamic number.
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
  for (std::size_t k = 0; k < table.size(); ++k) {
    SCOPED_TRACE(table[k]);
    EXPECT_FALSE(table[k].size() <= 12 &&
                 table[k].find_first_not_of("abcdefghijklmnopqrstuvwxyz-1234") == std::string_view::npos);
    EXPECT_EQ(PicoStr::intern(table[k]).raw(), k + 1);
    EXPECT_EQ(PicoStr::constant(table[k]).resolve(), table[k]);
  }
  EXPECT_EQ(PicoStr::intern("h5").raw(), 39u);
  EXPECT_EQ(PicoStr::intern("h6").raw(), 40u);
}

TEST(PicoStr, NeverInline) {
  // Checked without interning, so that the dynamic identifiers below stay fresh.
  for (std::string_view text : {"A", "h0", "h5", "h9", "a_b", "\xc3\xa9", "abcdefghijklm"}) {
    SCOPED_TRACE(text);
    auto known = PicoStr::try_constant(text);
    // "h5" does have a value here, 39 from the table, so the check is on the top bit and not on
    // absence.
    EXPECT_TRUE(!known || (known->raw() & kInline) == 0);
  }
}

TEST(PicoStr, DynamicIdentifiersStartAfterTheTable) {
  // Runs in a process of its own under CTest, so these are the first texts
  // interned dynamically.
  PicoStr first = PicoStr::intern("a dynamic text");
  PicoStr second = PicoStr::intern("Another");
  EXPECT_EQ(first.raw(), 66u);
  EXPECT_EQ(second.raw(), 67u);
  EXPECT_EQ(PicoStr::intern("a dynamic text"), first);
  EXPECT_EQ(first.resolve(), "a dynamic text");
  // Interning a known text again uses up no number, so this third new text gets 68. The loop below
  // interns further new ones and has to come after.
  PicoStr long_text = PicoStr::intern("abcdefghijklm");
  EXPECT_EQ(long_text.raw(), 68u);
  for (std::string_view text : {"A", "h0", "a_b", "\xc3\xa9", "abcdefghijklm"}) {
    EXPECT_EQ(PicoStr::intern(text).resolve(), text);
  }
  EXPECT_EQ(PicoStr::intern("abcdefghijklm"), long_text);
}

TEST(PicoStr, ConcurrentInterningAgrees) {
  std::vector<std::vector<std::uint64_t>> seen(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    // Each thread appends only to its own element of a vector sized beforehand, so the results
    // need no lock.
    threads.emplace_back([&seen, t] {
      for (int i = 0; i < 200; ++i) {
        seen[t].push_back(PicoStr::intern("Label " + std::to_string(i)).raw());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& ids : seen) EXPECT_EQ(ids, seen[0]);
  EXPECT_EQ(std::set<std::uint64_t>(seen[0].begin(), seen[0].end()).size(), 200u);
  EXPECT_EQ(PicoStr::intern("Label 7").resolve(), "Label 7");
}

TEST(PicoStr, ConstantErrors) {
  EXPECT_EQ(PicoStr::constant_error("abcdefghijklm"),
            "failed to compile-time intern string \"abcdefghijklm\". the maximum "
            "auto-internible string length is 12. you can add an exception to "
            "selvo/utils/tools/pico_exceptions.txt to intern longer strings.");
  EXPECT_EQ(PicoStr::constant_error("Abc"),
            "failed to compile-time intern string \"Abc\". can only auto-intern the chars "
            "'a'-'z', '1'-'4', and '-'. you can add an exception to "
            "selvo/utils/tools/pico_exceptions.txt to intern longer strings.");
  // The 600 characters alone exceed the limit: the whole message is cut to 512 bytes.
  EXPECT_EQ(PicoStr::constant_error(std::string(600, 'x')).size(), 512u);

  auto failed = catch_faults([] { return PicoStr::constant("Abc"); });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, PicoStr::constant_error("Abc"));
}

TEST(ResolvedPicoStr, DisplaysWithWidthAndAlignment) {
  std::ostringstream out;
  // The width holds for one output only: "ab" gets four spaces and the bar none.
  out << std::setw(6) << std::left << PicoStr::intern("ab").resolve() << "|";
  out << std::setw(16) << std::right << PicoStr::intern("accept-charset").resolve();
  EXPECT_EQ(out.str(), "ab    |  accept-charset");
}

}  // namespace pico_test
}  // namespace selvo::utils
