/*
 * Checks that a version acts as a list of 32-bit components that goes on with zeros: comparison,
 * hashing and indexes past the end follow from that, while display, size and named access go by
 * the components actually given.
 */
#include "selvo/library/foundations/version.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace selvo::library {
namespace version_test {

Version v(std::vector<std::uint32_t> components) { return Version(std::move(components)); }

TEST(Version, ConstructorConcatenatesArguments) {
  // An argument is one component or a list of them, and they join in order: 1, then 2 and 3, then
  // 4.
  const std::vector<VersionComponents> args = {
      {1u}, {std::vector<std::uint32_t>{2, 3}}, {4u}, {std::vector<std::uint32_t>{}}};
  Version version = Version::construct(args);
  EXPECT_EQ(display(version), "1.2.3.4");
  EXPECT_EQ(version.size(), 4u);
  EXPECT_EQ(Version::construct({}).size(), 0u);
}

TEST(Version, DisplayAndRepresentation) {
  EXPECT_EQ(display(Version()), "");
  EXPECT_EQ(repr(Version()), "version()");
  EXPECT_EQ(display(v({1, 2, 3})), "1.2.3");
  EXPECT_EQ(repr(v({1, 2, 3})), "version(1, 2, 3)");
  EXPECT_EQ(repr(v({4294967295u})), "version(4294967295)");
  // Zeros are kept as given.
  EXPECT_EQ(display(v({1, 0, 0})), "1.0.0");
}

TEST(Version, ComparisonPadsWithZeros) {
  struct Case {
    Version a, b;
    std::strong_ordering expected;
  };
  // Components compare as numbers, so 1.2 is less than 1.10. A shorter version is padded: 1
  // becomes 1.0.0, which is less than 1.0.1.
  const Case cases[] = {
      {Version(), v({0}), std::strong_ordering::equal},
      {Version(), v({0, 0, 0}), std::strong_ordering::equal},
      {v({1, 0, 0}), v({1}), std::strong_ordering::equal},
      {v({1, 2}), v({1, 10}), std::strong_ordering::less},
      {v({1, 2}), v({1, 1, 9}), std::strong_ordering::greater},
      {v({2}), v({1, 99, 99}), std::strong_ordering::greater},
      {v({1}), v({1, 0, 1}), std::strong_ordering::less},
      {v({4294967295u}), v({1}), std::strong_ordering::greater},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a <=> c.b, c.expected) << display(c.a) << " vs " << display(c.b);
    EXPECT_EQ(c.a == c.b, c.expected == std::strong_ordering::equal);
    // Equal versions need equal hashes, so trailing zeros must not affect the hash: 1.0.0 has to
    // hash like 1.
    if (c.expected == std::strong_ordering::equal) {
      EXPECT_EQ(utils::hash128(c.a), utils::hash128(c.b)) << display(c.a);
    }
  }
  EXPECT_NE(utils::hash128(v({1, 2})), utils::hash128(v({1, 2, 1})));
}

TEST(Version, PositionalAccess) {
  const Version version = v({1, 2, 3});
  EXPECT_EQ(*version.at(0), 1);
  EXPECT_EQ(*version.at(-1), 3);
  EXPECT_EQ(*version.at(-3), 1);
  // Index 3 lies past the end and reads as zero, but -4 plus the length 3 is -1, before the start,
  // and fails.
  EXPECT_EQ(*version.at(3), 0);
  EXPECT_EQ(*version.at(100), 0);
  EXPECT_EQ(version.at(-4).error(), "component index out of bounds (index: -4, len: 3)");
  // This index has no positive counterpart in 64 bits, so negating it would overflow.
  EXPECT_EQ(version.at(INT64_MIN).error(),
            "component index out of bounds (index: -9223372036854775808, len: 3)");
  EXPECT_EQ(Version().at(-1).error(), "component index out of bounds (index: -1, len: 0)");
  EXPECT_EQ(*v({4294967295u}).at(0), 4294967295);
}

TEST(Version, NamedAccess) {
  const Version one = v({1});
  EXPECT_EQ(*one.component("major"), 1);
  // Unlike an index, a name beyond the given components is an error and not zero. Names are
  // case-sensitive.
  for (const char* name : {"minor", "patch", "build", "Major", ""})
    EXPECT_EQ(one.component(name).error(), "unknown version component") << name;
  for (const char* name : {"major", "minor", "patch"})
    EXPECT_EQ(Version().component(name).error(), "unknown version component");
  EXPECT_EQ(*v({1, 2, 3, 4}).component("patch"), 3);
}

TEST(Version, CopiesShareTheirComponents) {
  const Version a = v({1, 2});
  const Version b = a;
  EXPECT_EQ(a.components().data(), b.components().data());
  // A version without components has no storage to share, only a null pointer.
  EXPECT_EQ(Version().components().data(), nullptr);
}

}  // namespace version_test
}  // namespace selvo::library
