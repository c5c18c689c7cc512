// Hashes of content key memoised results and give elements their locations,
// which end up in exported documents: they must be the same in every run of
// the program, wherever the system loads it.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {
namespace {

constexpr std::string_view kPrefix = "stable hashes: ";

std::string hashes_here() {
  const Content text = Content::pack(text::TextElem{Str("a")});
  const auto content = static_cast<std::uint64_t>(utils::hash128(text));
  const auto element = static_cast<std::uint64_t>(utils::hash128(text.elem()));
  return std::to_string(content) + " " + std::to_string(element);
}

TEST(StableHashes, SameInAnotherRunOfTheProgram) {
  const std::string here = hashes_here();
  if (std::getenv("SELVO_PRINT_STABLE_HASHES") != nullptr) {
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

}  // namespace
}  // namespace selvo::library
