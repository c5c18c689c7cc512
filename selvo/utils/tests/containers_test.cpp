#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "selvo/utils/ordered_map.hpp"
#include "selvo/utils/shared_string.hpp"
#include "selvo/utils/shared_vec.hpp"

namespace selvo::utils {
namespace containers_test {

using namespace std::string_view_literals;

TEST(SharedString, InlineUpToFifteenBytes) {
  struct Case {
    std::string_view text;
    bool is_inline;
  };
  for (const Case& c : {Case{"", true}, Case{"a", true}, Case{"fifteen bytes!!", true},
                        Case{"sixteen bytes!!!", false}, Case{"a rather longer text here", false}}) {
    SCOPED_TRACE(c.text);
    SharedString s(c.text);
    EXPECT_EQ(s.is_inline(), c.is_inline);
    EXPECT_EQ(s.size(), c.text.size());
    EXPECT_EQ(s.view(), c.text);
  }
}

TEST(SharedString, AppendCrossesIntoTheHeap) {
  SharedString s("fifteen bytes!!");
  SharedString before = s;
  s.push_back('?');
  EXPECT_FALSE(s.is_inline());
  EXPECT_EQ(s, "fifteen bytes!!?");
  EXPECT_EQ(before, "fifteen bytes!!");
  s += " and more";
  EXPECT_EQ(s, "fifteen bytes!!? and more");
  // Appending a string to itself reads the old bytes before they move.
  s.append(s);
  EXPECT_EQ(s, "fifteen bytes!!? and morefifteen bytes!!? and more");
  SharedString small("ab");
  small.append(small);
  EXPECT_EQ(small, "abab");
  EXPECT_EQ(SharedString("x") + "yz", "xyz");
}

// The copies double up to the last one, which only part of them fills.
TEST(SharedString, RepeatedFillsEveryCopy) {
  struct Case {
    std::string_view text;
    std::size_t times;
  };
  for (const Case& c : {Case{"", 5}, Case{"ab", 0}, Case{"x", 1}, Case{"abc", 5},
                        Case{"abc", 6}, Case{"ab", 1000}, Case{"\u00e9t\u00e9", 37},
                        Case{"a text long enough for the heap", 3}}) {
    SCOPED_TRACE(std::string(c.text) + " x" + std::to_string(c.times));
    std::string expected;
    for (std::size_t i = 0; i < c.times; ++i) expected += c.text;
    const SharedString repeated = SharedString::repeated(c.text, c.times);
    EXPECT_EQ(repeated.view(), expected);
    EXPECT_EQ(repeated.is_inline(), expected.size() <= 15);
  }
}

TEST(SharedString, CopiesAreIsolated) {
  SharedString original("a text long enough for the heap");
  SharedString copy = original;
  EXPECT_EQ(copy.data(), original.data());  // shared, not copied

  copy += "!";
  EXPECT_EQ(original, "a text long enough for the heap");
  EXPECT_EQ(copy, "a text long enough for the heap!");

  SharedString other = original;
  other.data_mut()[0] = 'A';
  EXPECT_EQ(original, "a text long enough for the heap");
  EXPECT_EQ(other, "A text long enough for the heap");

  original.clear();
  EXPECT_TRUE(original.empty());
  EXPECT_EQ(other, "A text long enough for the heap");

  SharedString moved = std::move(other);
  EXPECT_EQ(moved, "A text long enough for the heap");
}

TEST(SharedString, ComparesAndHashesAsText) {
  SharedString heap("a text long enough for the heap");
  SharedString inline_text("abc");
  EXPECT_EQ(inline_text, "abc"sv);
  EXPECT_EQ("abc"sv, inline_text);
  EXPECT_EQ(inline_text, std::string("abc"));
  EXPECT_LT(SharedString("a"), heap);
  EXPECT_GT(inline_text, heap);
  EXPECT_GT(SharedString("b"), "abc"sv);
  EXPECT_EQ(hash128(heap), hash128(std::string_view("a text long enough for the heap")));
  EXPECT_EQ(std::hash<SharedString>{}(inline_text), std::hash<std::string_view>{}("abc"));
}

TEST(SharedString, SharedAcrossThreads) {
  SharedString text("a text long enough for the heap");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([text] {
      for (int i = 0; i < 10000; ++i) {
        SharedString copy = text;
        copy.push_back('x');
        ASSERT_EQ(copy.size(), text.size() + 1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(text, "a text long enough for the heap");
}

TEST(SharedVec, CopyOnWrite) {
  SharedVec<int> original = {1, 2, 3};
  SharedVec<int> copy = original;
  EXPECT_TRUE(copy.shares_with(original));

  copy.push_back(4);
  EXPECT_FALSE(copy.shares_with(original));
  EXPECT_EQ(original.vector(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(copy.vector(), (std::vector<int>{1, 2, 3, 4}));

  SharedVec<int> second = original;
  original.at_mut(0) = 10;
  EXPECT_EQ(second[0], 1);
  EXPECT_EQ(original[0], 10);

  // A unique vector changes in place.
  const int* before = copy.data();
  copy.at_mut(1) = 20;
  EXPECT_EQ(copy.data(), before);

  copy.erase(0);
  copy.insert(0, 7);
  copy.pop_back();
  EXPECT_EQ(copy.vector(), (std::vector<int>{7, 20, 3}));
  EXPECT_EQ(copy.get(3), nullptr);
}

TEST(SharedVec, EmptyAllocatesNothingAndHashesLikeAVector) {
  SharedVec<std::string> empty;
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.begin(), empty.end());
  EXPECT_EQ(hash128(empty), hash128(std::vector<std::string>{}));

  SharedVec<std::string> texts = {"a", "b"};
  EXPECT_EQ(hash128(texts), hash128(std::vector<std::string>{"a", "b"}));
  std::string joined;
  for (const auto& text : texts) joined += text;
  EXPECT_EQ(joined, "ab");
  EXPECT_EQ(texts, (SharedVec<std::string>{"a", "b"}));
  EXPECT_FALSE(texts == empty);
}

using Map = OrderedMap<SharedString, int>;

std::vector<std::string> keys_of(const Map& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key.str());
  return keys;
}

// Small maps search linearly, larger ones through their index: both paths.
class OrderedMapSizes : public ::testing::TestWithParam<int> {};

TEST_P(OrderedMapSizes, KeepsInsertionOrderThroughInsertAndRemove) {
  int n = GetParam();
  Map map;
  std::vector<std::string> expected;
  for (int i = n - 1; i >= 0; --i) {
    std::string key = "key number " + std::to_string(i);
    EXPECT_TRUE(map.insert(SharedString(key), i));
    expected.push_back(key);
  }
  EXPECT_EQ(keys_of(map), expected);

  // Replacing a value keeps its position.
  EXPECT_FALSE(map.insert(SharedString("key number 0"), 100));
  EXPECT_EQ(keys_of(map), expected);
  EXPECT_EQ(*map.find("key number 0"sv), 100);

  for (int i = 0; i < n; ++i) {
    std::string key = "key number " + std::to_string(i);
    ASSERT_TRUE(map.contains(std::string_view(key)));
    EXPECT_EQ(*map.index_of(std::string_view(key)), static_cast<std::size_t>(n - 1 - i));
  }
  EXPECT_EQ(map.find("missing"sv), nullptr);

  // Remove every other key; the rest keep their order and stay findable.
  for (int i = 0; i < n; i += 2) {
    auto removed = map.remove(std::string_view("key number " + std::to_string(i)));
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(*removed, i == 0 ? 100 : i);
  }
  EXPECT_FALSE(map.remove("key number 0"sv).has_value());
  std::vector<std::string> left;
  for (const auto& key : expected) {
    if (std::stoi(key.substr(11)) % 2 == 1) left.push_back(key);
  }
  EXPECT_EQ(keys_of(map), left);
  for (int i = 1; i < n; i += 2) {
    EXPECT_EQ(*map.find(std::string_view("key number " + std::to_string(i))), i);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, OrderedMapSizes, ::testing::Values(1, 8, 9, 40, 300));

TEST(OrderedMap, CopyOnWrite) {
  Map original = {{SharedString("a"), 1}, {SharedString("b"), 2}};
  Map copy = original;
  EXPECT_TRUE(copy.shares_with(original));

  *copy.find_mut("a"sv) = 10;
  copy.insert(SharedString("c"), 3);
  EXPECT_EQ(*original.find("a"sv), 1);
  EXPECT_FALSE(original.contains("c"sv));
  EXPECT_EQ(keys_of(copy), (std::vector<std::string>{"a", "b", "c"}));

  Map second = original;
  original.remove("a"sv);
  EXPECT_EQ(keys_of(second), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(keys_of(original), (std::vector<std::string>{"b"}));
}

TEST(OrderedMap, HashesEntriesInOrder) {
  Map ab = {{SharedString("a"), 1}, {SharedString("b"), 2}};
  Map ba = {{SharedString("b"), 2}, {SharedString("a"), 1}};
  EXPECT_NE(hash128(ab), hash128(ba));
  EXPECT_EQ(hash128(ab), hash128(std::vector<std::pair<std::string, int>>{{"a", 1}, {"b", 2}}));
}

// Keys whose hashes all collide are still told apart by equality.
struct Collide {
  std::size_t operator()(int) const { return 0; }
};

TEST(OrderedMap, CollidingHashesNeverConfuseKeys) {
  OrderedMap<int, int, Collide> map;
  for (int i = 0; i < 50; ++i) map.insert(i, i * i);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(*map.find(i), i * i);
  EXPECT_EQ(map.find(50), nullptr);
}

}  // namespace containers_test
}  // namespace selvo::utils
