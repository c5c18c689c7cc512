// Hashes of content key memoised results and give elements their locations,
// which end up in exported documents: they must be the same in every run of
// the program, wherever the system loads it.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include <unistd.h>

#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/pico.hpp"

namespace selvo::library {
namespace stable_hash_test {

constexpr std::string_view kPrefix = "stable hashes: ";

// Texts that are not short names get numbers in the order the process
// first meets them; the second process meets these two the other way round.
std::string hashes_here(bool other_order) {
  std::array<std::string_view, 2> names{"Stable-Hash-First-Name", "Stable-Hash-Second-Name"};
  if (other_order) std::swap(names[0], names[1]);
  for (const std::string_view name : names) (void)utils::PicoStr::intern(name);
  const Content text = Content::pack(text::TextElem{Str("a")});
  const auto content = static_cast<std::uint64_t>(utils::hash128(text));
  const auto element = static_cast<std::uint64_t>(utils::hash128(text.elem()));
  const auto name = static_cast<std::uint64_t>(utils::hash128(utils::PicoStr::intern("Stable-Hash-Second-Name")));
  return std::to_string(content) + " " + std::to_string(element) + " " + std::to_string(name);
}

TEST(StableHashes, SameInAnotherRunOfTheProgram) {
  const bool child_run = std::getenv("SELVO_PRINT_STABLE_HASHES") != nullptr;
  const std::string here = hashes_here(child_run);
  if (child_run) {
    std::printf("%.*s%s\n", static_cast<int>(kPrefix.size()), kPrefix.data(), here.c_str());
    return;
  }
  // A second process of the same program is loaded at other addresses.
  std::array<char, 4096> self{};
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  ASSERT_GT(length, 0);
  const std::string command = "SELVO_PRINT_STABLE_HASHES=1 '" + std::string(self.data(), length) +
                              "' --gtest_filter=StableHashes.SameInAnotherRunOfTheProgram 2>/dev/null";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string there;
  std::array<char, 512> line{};
  while (std::fgets(line.data(), line.size(), child) != nullptr) {
    const std::string_view text(line.data());
    if (text.starts_with(kPrefix)) there = std::string(text.substr(kPrefix.size()));
  }
  pclose(child);
  if (!there.empty() && there.back() == '\n') there.pop_back();
  EXPECT_EQ(there, here);
}

}  // namespace stable_hash_test
}  // namespace selvo::library
