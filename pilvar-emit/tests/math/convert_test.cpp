/*
 * Checks formula conversion at three levels: the uncached function, a cache built around a given
 * translator, and the free functions that share one cache with the program's translator. A fake
 * translator stands in for the first two, so its call counter shows when a result came from a
 * check or the cache instead of a translation. Results are compared down to the reason text, so
 * rewording a refusal breaks these tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pilvar/core/caught.hpp"
#include "pilvar/emit/math/convert.hpp"
#include "pilvar/emit/math/latex.hpp"
#include "selvo/utils/message_result.hpp"

namespace pilvar::emit::math {
namespace convert_test {

// Writes its source back as markup, fails on "boom" and refuses "no".
class FakeTranslator final : public latex::Translator {
 public:
  // Counts and records before the source is examined, so a call that throws still leaves both
  // values behind.
  selvo::utils::MessageResult<std::string> translate(std::string_view source) const override {
    ++calls;
    depth_seen = core::caught_depth();
    if (source == "boom") throw std::runtime_error("translator bug");
    if (source == "no") return selvo::utils::unexpected(std::string("cannot"));
    return std::string(source);
  }
  std::span<const latex::Command> commands() const override { return {}; }
  mutable std::atomic<int> calls = 0;
  mutable std::uint32_t depth_seen = 0;
};

TEST(ConvertUncached, Variants) {
  FakeTranslator fake;
  EXPECT_EQ(convert_uncached(std::string(16385, 'x'), fake),
            (Conversion{Conversion::Refused{"longer than 16384 bytes"}}));
  // The 16,385-byte source is one over the limit and is turned down before the translator is
  // reached.
  EXPECT_EQ(fake.calls, 0);
  EXPECT_EQ(convert_uncached("\\def\\x{y}", fake), (Conversion{Conversion::Refused{"defines a macro (\\def)"}}));
  EXPECT_EQ(convert_uncached("no", fake), (Conversion{Conversion::Refused{"cannot"}}));
  EXPECT_EQ(convert_uncached("boom", fake), (Conversion{Conversion::Refused{"the converter stopped"}}));
  // Reads what the "boom" call stored, so this must stay ahead of the next conversion. The depth
  // is 1 inside the translator and back to 0 once the exception has been handled.
  EXPECT_EQ(fake.depth_seen, 1u);
  EXPECT_EQ(core::caught_depth(), 0u);
  EXPECT_EQ(convert_uncached("diff x", fake), (Conversion{Conversion::Markup{"partial x"}}));
  // Bad names in the translated text give Rejected, while the source checks and translator
  // failures above give Refused.
  EXPECT_EQ(convert_uncached("image(x)", fake), (Conversion{Conversion::Rejected{"the name image is not allowed"}}));
}

TEST(ConversionCache, SharesEntriesAndRemembersFailures) {
  FakeTranslator fake;
  ConversionCache cache(fake);
  const auto first = cache.convert("alpha");
  EXPECT_EQ(cache.convert("alpha"), first);
  EXPECT_EQ(fake.calls, 1);
  EXPECT_NE(cache.convert("alpha "), first);  // keys are exact
  EXPECT_EQ(fake.calls, 2);
  // Replaces the entry under this key. The next convert returns Failed without translating again,
  // so the count stays at 2.
  cache.mark_failed("alpha");
  EXPECT_TRUE(std::holds_alternative<Conversion::Failed>(cache.convert("alpha")->value));
  EXPECT_TRUE(std::holds_alternative<Conversion::Markup>(first->value));  // the holder keeps its entry
  EXPECT_EQ(fake.calls, 2);
}

TEST(ConversionCache, ClearsAtTheLimit) {
  FakeTranslator fake;
  ConversionCache cache(fake);
  for (std::size_t i = 0; i < ConversionCache::kLimit; ++i) cache.convert(std::to_string(i));
  EXPECT_EQ(cache.size(), ConversionCache::kLimit);
  // A new key arriving at a full cache empties it first, leaving this entry alone.
  cache.convert("alpha");
  EXPECT_EQ(cache.size(), 1u);
  // With "alpha" already stored, kLimit - 1 distinct multiples of 7919 fill the cache exactly.
  for (std::size_t i = 1; i < ConversionCache::kLimit; ++i) cache.mark_failed(std::to_string(i * 7919));
  EXPECT_EQ(cache.size(), ConversionCache::kLimit);
  cache.mark_failed("beta");
  EXPECT_EQ(cache.size(), 1u);
}

TEST(ConversionCache, FailingTranslatorLeavesTheNextFormulaAlone) {
  FakeTranslator fake;
  ConversionCache cache(fake);
  EXPECT_EQ(*cache.convert("boom"), (Conversion{Conversion::Refused{"the converter stopped"}}));
  EXPECT_EQ(*cache.convert("beta"), (Conversion{Conversion::Markup{"beta"}}));
}

TEST(ConversionCache, ThreadsShareOneCache) {
  FakeTranslator fake;
  ConversionCache cache(fake);
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, &wrong] {
      for (int i = 0; i < 500; ++i) {
        const auto entry = cache.convert(std::to_string(i % 50));
        if (!std::holds_alternative<Conversion::Markup>(entry->value)) ++wrong;
        // No thread converts "boom", so these failures cannot raise the wrong count. They add one
        // key to the 50 from i % 50, giving 51.
        if (i % 97 == 0) cache.mark_failed("boom");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(cache.size(), 51u);
  EXPECT_EQ(core::caught_depth(), 0u);
}

TEST(SharedCache, ConvertsWithTheProgramsTranslator) {
  const auto entry = convert("\\alpha + 1");
  EXPECT_EQ(*entry, (Conversion{Conversion::Markup{"alpha + 1"}}));
  EXPECT_EQ(convert("\\alpha + 1"), entry);
  // This changes the cache shared by the whole process, so later tests converting the same source
  // there would get Failed.
  mark_failed("\\alpha + 1");
  EXPECT_TRUE(std::holds_alternative<Conversion::Failed>(convert("\\alpha + 1")->value));
}

}  // namespace convert_test
}  // namespace pilvar::emit::math
