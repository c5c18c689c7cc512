#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "selvo/utils/ordered_map.hpp"
#include "selvo/utils/shared_string.hpp"
#include "selvo/utils/shared_vec.hpp"
#include "selvo/utils/zeroed.hpp"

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

// Every inline length, cut from the middle of a longer text so that the
// bytes around the piece differ from it, keeps exactly its own bytes.
TEST(SharedString, EveryInlineLengthKeepsItsBytes) {
  const std::string around = "\x01\xFF" "abcdefghijklmnopqrstuvwxyz\x80\x7F" "0123456789" "\xFE\x02";
  for (std::size_t size = 0; size <= SharedString::kInlineCapacity; ++size) {
    for (std::size_t at = 0; at + size <= around.size(); ++at) {
      const std::string_view piece = std::string_view(around).substr(at, size);
      SharedString s(piece);
      ASSERT_TRUE(s.is_inline()) << size;
      ASSERT_EQ(s.size(), size) << at;
      ASSERT_EQ(s.view(), piece) << "size " << size << " at " << at;
      SharedString grown = s;
      grown.push_back('!');
      ASSERT_EQ(grown.view(), std::string(piece) + "!") << "size " << size << " at " << at;
      ASSERT_EQ(s.view(), piece);
    }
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

TEST(SharedString, SubstrSharesLongPiecesAndCopiesShortOnes) {
  const std::string text = "0123456789abcdefghijklmnopqrstuvwxyz!?";  // 38 bytes
  struct Case {
    std::size_t pos;
    std::size_t count;
    bool shared;
  };
  for (const Case& c : {Case{0, 38, true}, Case{1, 37, true}, Case{19, 19, true}, Case{20, 18, false},
                        Case{5, 10, false}, Case{0, 15, false}, Case{30, 100, false},
                        Case{40, 5, false}, Case{2, std::string::npos, true}}) {
    SCOPED_TRACE(std::to_string(c.pos) + "+" + std::to_string(c.count));
    const SharedString whole(text);
    const SharedString piece = whole.substr(c.pos, c.count);
    const std::string expected = c.pos <= text.size() ? text.substr(c.pos, c.count) : std::string();
    EXPECT_EQ(piece.view(), expected);
    EXPECT_EQ(piece.data() == whole.data() + std::min(c.pos, text.size()), c.shared);
    EXPECT_EQ(hash128(piece), hash128(std::string_view(expected)));
  }
}

TEST(SharedString, PiecesOutliveAndNeverChangeTheirText) {
  SharedString piece;
  {
    SharedString whole("a text long enough for the heap, cut in front");
    piece = whole.substr(2);
    // A piece of a piece is a piece of the text.
    SharedString again = piece.substr(1);
    EXPECT_EQ(again.data(), whole.data() + 3);
    EXPECT_EQ(again, "ext long enough for the heap, cut in front");
  }
  EXPECT_EQ(piece, "text long enough for the heap, cut in front");
  const SharedString copy = piece;
  EXPECT_EQ(copy.data(), piece.data());

  SharedString grown = piece;
  grown += "!";
  EXPECT_EQ(grown, "text long enough for the heap, cut in front!");
  SharedString changed = piece;
  changed.data_mut()[0] = 'T';
  EXPECT_EQ(changed, "Text long enough for the heap, cut in front");
  EXPECT_EQ(piece, "text long enough for the heap, cut in front");
  EXPECT_EQ(copy, piece);
  EXPECT_NE(changed, piece);

  // Cutting the front off again and again keeps the text whole, also where
  // the piece stops sharing its buffer.
  SharedString rest = SharedString(std::string(200, 'x') + "end");
  for (std::size_t i = 0; i < 200; ++i) {
    rest = rest.substr(1);
    ASSERT_EQ(rest.size(), 202 - i);
  }
  EXPECT_EQ(rest, "end");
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


// Hashes that crowd keys together, so that probes run long, wrap around the
// end of the table and pass keys with the same tag or the same home.
struct SameHome {  // every key starts at slot 0; tags differ
  std::size_t operator()(int key) const { return static_cast<std::size_t>(key) << 40; }
};
struct SameTag {  // homes differ; every tag is 0
  std::size_t operator()(int key) const { return static_cast<std::size_t>(key) % 5; }
};
struct NearEnd {  // homes bunch at the last slots of any table size
  std::size_t operator()(int key) const {
    return ~std::size_t{0} - static_cast<std::size_t>(key % 3);
  }
};

// One step of a script: insert key i (value i * 7 + round) or remove it.
struct MapStep {
  bool insert;
  int from;
  int to;    // keys from..to-1
  int step;  // every step-th key
};

struct MapScript {
  const char* name;
  std::vector<MapStep> steps;
};

// Runs a script against a plain vector of pairs and checks after every
// step that both agree on order, on every present key and on absent ones.
template <class Hash>
void check_against_model(const MapScript& script) {
  OrderedMap<int, int, Hash> map;
  std::vector<std::pair<int, int>> model;
  int round = 0;
  int largest = 0;
  for (const MapStep& step : script.steps) {
    ++round;
    for (int key = step.from; key < step.to; key += step.step) {
      largest = std::max(largest, key + 1);
      auto it = std::find_if(model.begin(), model.end(), [&](auto& e) { return e.first == key; });
      if (step.insert) {
        const int value = key * 7 + round;
        EXPECT_EQ(map.insert(key, value), it == model.end()) << script.name << " key " << key;
        if (it == model.end()) {
          model.emplace_back(key, value);
        } else {
          it->second = value;
        }
      } else {
        auto removed = map.remove(key);
        ASSERT_EQ(removed.has_value(), it != model.end()) << script.name << " key " << key;
        if (it != model.end()) {
          EXPECT_EQ(*removed, it->second) << script.name << " key " << key;
          model.erase(it);
        }
      }
    }
    ASSERT_EQ(map.size(), model.size()) << script.name << " after step " << round;
    for (std::size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(map.entry_at(i), model[i]) << script.name << " after step " << round;
      ASSERT_EQ(map.index_of(model[i].first), i) << script.name << " after step " << round;
    }
    for (int key = 0; key <= largest; ++key) {
      bool present = std::any_of(model.begin(), model.end(), [&](auto& e) { return e.first == key; });
      ASSERT_EQ(map.contains(key), present) << script.name << " key " << key << " step " << round;
    }
  }
}

const MapScript kMapScripts[] = {
    // Growth across the limit of the linear search and each doubling of the
    // index up to a few thousand keys.
    {"grow", {{true, 0, 3000, 1}}},
    {"grow to the linear limit then past it", {{true, 0, 8, 1}, {true, 8, 9, 1}, {true, 9, 17, 1}}},
    // Removal back below the linear limit, then growth again.
    {"shrink to linear and regrow", {{true, 0, 40, 1}, {false, 0, 35, 1}, {true, 100, 140, 1}}},
    // Removal from runs of colliding slots, then look-ups and new keys.
    {"remove every other", {{true, 0, 600, 1}, {false, 0, 600, 2}, {true, 0, 600, 3}}},
    {"remove from the front", {{true, 0, 300, 1}, {false, 0, 250, 1}, {true, 300, 400, 1}}},
    {"remove from the back", {{true, 0, 300, 1}, {false, 150, 300, 1}, {true, 0, 300, 1}}},
    {"remove absent keys", {{true, 0, 50, 2}, {false, 1, 50, 2}, {false, 0, 50, 4}}},
    {"replace values", {{true, 0, 100, 1}, {true, 0, 100, 1}, {false, 10, 20, 1}, {true, 0, 30, 1}}},
};

TEST(OrderedMap, AgreesWithAModelUnderEveryHash) {
  for (const MapScript& script : kMapScripts) {
    check_against_model<std::hash<int>>(script);
    check_against_model<IndexHash<int>>(script);
    check_against_model<SameHome>(script);
    check_against_model<SameTag>(script);
    check_against_model<NearEnd>(script);
    check_against_model<Collide>(script);
  }
}

// A change through one holder is never seen through another, whichever of
// them changes and however the change moves the index.
struct SharedChange {
  const char* name;
  int size;
  void (*change)(Map& map);
};

const SharedChange kSharedChanges[] = {
    {"insert new small", 5, [](Map& m) { m.insert(SharedString("new"), -1); }},
    {"insert new crossing the linear limit", 8, [](Map& m) { m.insert(SharedString("new"), -1); }},
    {"insert new growing the index", 15, [](Map& m) { m.insert(SharedString("new"), -1); }},
    {"insert present", 40, [](Map& m) { m.insert(SharedString("k3"), -1); }},
    {"find_mut", 40, [](Map& m) { *m.find_mut("k7"sv) = -1; }},
    {"value_at_mut", 40, [](Map& m) { m.value_at_mut(0) = -1; }},
    {"remove", 40, [](Map& m) { m.remove("k0"sv); }},
    {"remove to linear", 9, [](Map& m) { m.remove("k4"sv); }},
    {"clear", 40, [](Map& m) { m.clear(); }},
};

std::string key_of(int i) { return std::string("k").append(std::to_string(i)); }

TEST(OrderedMap, CopiesShareUntilOneChanges) {
  for (const SharedChange& c : kSharedChanges) {
    for (bool change_copy : {true, false}) {
      Map original;
      for (int i = 0; i < c.size; ++i) original.insert(SharedString(key_of(i)), i);
      Map copy = original;
      ASSERT_TRUE(copy.shares_with(original)) << c.name;
      c.change(change_copy ? copy : original);
      const Map& kept = change_copy ? original : copy;
      ASSERT_EQ(kept.size(), static_cast<std::size_t>(c.size)) << c.name;
      for (int i = 0; i < c.size; ++i) {
        const std::string key = key_of(i);
        EXPECT_EQ(kept.entry_at(static_cast<std::size_t>(i)).first, std::string_view(key)) << c.name;
        ASSERT_NE(kept.find(std::string_view(key)), nullptr) << c.name << " " << key;
        EXPECT_EQ(*kept.find(std::string_view(key)), i) << c.name << " " << key;
      }
      EXPECT_FALSE(kept.contains("new"sv)) << c.name;
    }
  }
}

// The index hash of text: equal for a string and its view, and different
// for texts that differ in any byte, length or position (short, at the
// 4-, 8- and 16-byte edges of its loads, and long).
TEST(OrderedMap, IndexHashOfTextTellsTextsApart) {
  const IndexHash<SharedString> hash;
  std::vector<std::string> texts = {"", "a", "b", "ab", "ba", "abc", "abd", "abcd", "abce",
                                    "abcdefg", "abcdefh", "abcdefgh", "abcdefgi", "abcdefghijklmnop",
                                    "abcdefghijklmnoq", "abcdefghijklmnopq", "bbcdefghijklmnopq",
                                    std::string(100, 'x'), std::string(100, 'x').append("y"),
                                    std::string("y").append(100, 'x'), std::string(2, '\0'),
                                    std::string(3, '\0')};
  for (int i = 0; i < 2000; ++i) texts.push_back(std::to_string(i));
  std::vector<std::uint64_t> hashes;
  for (const std::string& text : texts) {
    EXPECT_EQ(hash(SharedString(text)), hash(std::string_view(text))) << text;
    hashes.push_back(hash(std::string_view(text)));
  }
  std::sort(hashes.begin(), hashes.end());
  EXPECT_EQ(std::adjacent_find(hashes.begin(), hashes.end()), hashes.end());
}

// Zeroed blocks of every size class (heap, and whole or partial huge
// pages) are zero throughout and writable to their last byte.
TEST(Zeroed, BlocksAreZeroAndWritable) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  for (std::size_t bytes : {std::size_t{1}, std::size_t{4096}, 2 * kMiB - 1, 2 * kMiB,
                            2 * kMiB + 1, 5 * kMiB}) {
    auto* block = static_cast<unsigned char*>(allocate_zeroed(bytes));
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_EQ(std::count(block, block + bytes, 0), static_cast<std::ptrdiff_t>(bytes)) << bytes;
    block[0] = 1;
    block[bytes - 1] = 2;
    EXPECT_EQ(block[bytes - 1], 2) << bytes;
    free_zeroed(block, bytes);
  }
  EXPECT_EQ(allocate_zeroed(0), nullptr);
  free_zeroed(nullptr, 0);
}

}  // namespace containers_test
}  // namespace selvo::utils
