#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "selvo/utils/hash.hpp"

namespace selvo::utils {
namespace hash_test {

Hash128 make_hash(std::uint64_t high, std::uint64_t low) { return (Hash128{high} << 64) | low; }

std::vector<unsigned char> from_hex(std::string_view hex) {
  std::vector<unsigned char> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

Hash128 hash_bytes(const std::vector<unsigned char>& bytes) {
  StableHasher hasher;
  hasher.write(bytes.data(), bytes.size());
  return hasher.finish128();
}

// SipHash-1-3, 128-bit output, all-zero key. Computed by tools/siphash_ref.py,
// which checks itself against the published SipHash-2-4 vectors first.
struct Vector {
  std::string_view message_hex;
  std::uint64_t high;
  std::uint64_t low;
};
constexpr Vector kVectors[] = {
    {"", 0xb91c5ed031fb3303, 0x2134935d61d9b40d},
    {"61", 0x5fcd71c255370408, 0x3710b5e872fbf647},
    {"616263", 0xf62f6f431c20d2cd, 0x64b4eeb45bb5ba18},
    {"00010203040506", 0x898647dc0d0ce8bc, 0xf3a0dc9aa6a83398},
    {"0001020304050607", 0x07a507cc441650c6, 0x8a9a193357f1e7cd},
    {"000102030405060708", 0xe28d4cc0d1838bfb, 0x5dd1a6fd4832c3b1},
    {"000102030405060708090a0b0c0d0e", 0xf954bd9d934087f3, 0xd17b440059accb51},
    {"000102030405060708090a0b0c0d0e0f", 0xc64c3a1be5bea00b, 0xa835ecded469b0be},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
     "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f",
     0x1dc1e4ba2acc988e, 0x496576dfa7cfe7f3},
    {"54686520717569636b2062726f776e20666f78206a756d7073206f76657220746865206c617a7920646f67",
     0x95bce62aa742131b, 0x7d3dc76f96eadba7},
};

TEST(StableHasher, MatchesReferenceVectors) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.message_hex);
    EXPECT_EQ(hash_bytes(from_hex(v.message_hex)), make_hash(v.high, v.low));
  }
}

TEST(StableHasher, FinishIsTheSecondHalf) {
  StableHasher hasher;
  hasher.write("abc", 3);
  EXPECT_EQ(hasher.finish(), 0xf62f6f431c20d2cdu);
  // Finishing does not consume the state.
  EXPECT_EQ(hasher.finish128(), make_hash(0xf62f6f431c20d2cd, 0x64b4eeb45bb5ba18));
}

TEST(StableHasher, AnySplitOfTheInputGivesTheSameHash) {
  std::vector<unsigned char> bytes(64);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
  Hash128 whole = hash_bytes(bytes);
  for (std::size_t a = 0; a <= bytes.size(); a += 3) {
    for (std::size_t b = a; b <= bytes.size(); b += 5) {
      StableHasher hasher;
      hasher.write(bytes.data(), a);
      hasher.write(bytes.data() + a, b - a);
      hasher.write(bytes.data() + b, bytes.size() - b);
      ASSERT_EQ(hasher.finish128(), whole) << a << " " << b;
    }
  }
  StableHasher split;
  split.write("ab", 2);
  split.write("c", 1);
  EXPECT_EQ(split.finish128(), hash_bytes({'a', 'b', 'c'}));
}

// Short writes join the pending bytes or complete a word: every length up
// to a word and past it, after every number of pending bytes.
TEST(StableHasher, ShortWritesAfterAnyPendingBytes) {
  std::vector<unsigned char> bytes(40);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(0xa5 ^ (i * 31));
  for (std::size_t pending = 0; pending <= 9; ++pending) {
    for (std::size_t size = 0; size <= 10; ++size) {
      StableHasher hasher;
      hasher.write(bytes.data(), pending);
      hasher.write(bytes.data() + pending, size);
      // A second short write sees what the first left pending.
      hasher.write(bytes.data() + pending + size, 3);
      const std::size_t total = pending + size + 3;
      ASSERT_EQ(hasher.finish128(),
                hash_bytes(std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<long>(total))))
          << pending << " " << size;
    }
  }
}

// Long writes read whole words at both ends of the run: after every number
// of pending bytes, every length from just past a word to several words
// gives what the same bytes fed one at a time give. Each run is copied to
// a buffer of its own size, so that a read past either end would be a read
// outside it.
TEST(StableHasher, LongWritesAfterAnyPendingBytes) {
  std::vector<unsigned char> bytes(64);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(0x3c ^ (i * 57));
  for (std::size_t pending = 0; pending <= 8; ++pending) {
    for (std::size_t size = 9; size <= 40; ++size) {
      StableHasher hasher;
      StableHasher one_by_one;
      for (std::size_t i = 0; i < pending; ++i) one_by_one.write(&bytes[i], 1);
      hasher.write(bytes.data(), pending);
      const std::vector<unsigned char> run(bytes.begin() + static_cast<long>(pending),
                                           bytes.begin() + static_cast<long>(pending + size));
      hasher.write(run.data(), run.size());
      for (const unsigned char byte : run) one_by_one.write(&byte, 1);
      // What the run left pending is taken up by the next write.
      hasher.write(bytes.data() + pending + size, 5);
      for (std::size_t i = pending + size; i < pending + size + 5; ++i) one_by_one.write(&bytes[i], 1);
      ASSERT_EQ(hasher.finish128(), one_by_one.finish128()) << pending << " " << size;
    }
  }
}

// A run of words feeds what the words would feed one by one: runs shorter
// and longer than it holds at once, a hash as its low word then its high
// one, and direct writes after `feed`, behind pending bytes or not.
TEST(WordRun, FeedsTheWordsAsTheirOwnWritesWould) {
  for (std::size_t pending = 0; pending <= 3; pending += 3) {
    for (std::size_t count = 0; count <= 40; count += 7) {
      StableHasher run_fed;
      StableHasher one_by_one;
      run_fed.write("abc", pending);
      one_by_one.write("abc", pending);
      {
        WordRun words(run_fed);
        for (std::uint64_t i = 0; i < count; ++i) {
          const std::uint64_t word = 0x0102030405060708 * (i + 1);
          words.put(word);
          one_by_one.write_usize(word);
        }
        words.put_hash(make_hash(0x1111, 0x2222));
        hash_into(one_by_one, make_hash(0x1111, 0x2222));
        words.feed();
        run_fed.write("x", 1);
        one_by_one.write("x", 1);
        words.put(7);
        one_by_one.write_usize(7);
      }
      ASSERT_EQ(run_fed.finish128(), one_by_one.finish128()) << pending << " " << count;
    }
  }
  // Words kept instead of fed, then fed whole, feed the same.
  std::vector<std::uint64_t> kept;
  {
    WordRun words(kept);
    for (std::uint64_t i = 0; i < 20; ++i) words.put(i * 0x9e3779b97f4a7c15);
  }
  ASSERT_EQ(kept.size(), 20U);
  StableHasher whole;
  StableHasher one_by_one;
  whole.write(kept.data(), kept.size() * sizeof(std::uint64_t));
  for (std::uint64_t i = 0; i < 20; ++i) one_by_one.write_usize(i * 0x9e3779b97f4a7c15);
  EXPECT_EQ(whole.finish128(), one_by_one.finish128());
}

TEST(StableHasher, FeedingConventions) {
  // A machine word is its 8 little-endian bytes.
  StableHasher word;
  word.write_usize(42);
  EXPECT_EQ(word.finish128(), hash_bytes({42, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(word.finish128(), make_hash(0xd3e300802a0c3baf, 0x38a9b9d2840b2cbd));

  // A text is its bytes and a 0xFF terminator.
  EXPECT_EQ(hash128(std::string_view("hello")),
            make_hash(0x6a4e45bf82c2c7d6, 0x63e88709613557cd));
  EXPECT_EQ(hash128(std::string("hello")), hash128("hello"));
  // Terminators keep neighbouring texts apart.
  EXPECT_NE(hash128(std::pair<std::string, std::string>("ab", "c")),
            hash128(std::pair<std::string, std::string>("a", "bc")));

  // Integers at their own width, little-endian.
  EXPECT_EQ(hash128(std::uint16_t{0x0102}), hash_bytes({0x02, 0x01}));
  EXPECT_EQ(hash128(std::int32_t{-1}), hash_bytes({0xff, 0xff, 0xff, 0xff}));
  EXPECT_EQ(hash128(true), hash_bytes({1}));
  EXPECT_EQ(hash128(1.0), hash128(std::uint64_t{0x3ff0000000000000}));
  EXPECT_NE(hash128(0.0), hash128(-0.0));

  // Enumerations and optionals as a variant index plus fields.
  enum class Color : std::uint8_t { Red, Green };
  EXPECT_EQ(hash128(Color::Green), hash128(std::uint64_t{1}));
  EXPECT_EQ(hash128(std::optional<std::uint8_t>()), hash128(std::uint64_t{0}));
  EXPECT_EQ(hash128(std::optional<std::uint8_t>(9)), hash_bytes({1, 0, 0, 0, 0, 0, 0, 0, 9}));

  // Sequences lead with their length.
  std::vector<std::uint8_t> items = {1, 2};
  EXPECT_EQ(hash128(items), hash_bytes({2, 0, 0, 0, 0, 0, 0, 0, 1, 2}));
  std::vector<std::string> texts = {"a"};
  EXPECT_EQ(hash128(texts), hash_bytes({1, 0, 0, 0, 0, 0, 0, 0, 'a', 0xff}));
}

// A value that counts how often it is hashed.
struct Counted {
  int value = 0;
  static inline std::atomic<int> hashes{0};
  friend void hash_into(StableHasher& hasher, const Counted& counted) {
    ++hashes;
    hash_into(hasher, counted.value);
  }
  friend bool operator==(const Counted&, const Counted&) = default;
};

TEST(LazyHash, ComputesOnceAndAgainAfterMutableAccess) {
  const Hash128 seven = hash128(Counted{7});
  const Hash128 eight = hash128(Counted{8});
  Counted::hashes = 0;
  LazyHash<Counted> lazy(Counted{7});
  EXPECT_EQ(lazy.cached_hash(), 0u);

  Hash128 first = hash128(lazy);
  Hash128 second = hash128(lazy);
  EXPECT_EQ(first, second);
  EXPECT_EQ(lazy.hash(), seven);
  EXPECT_EQ(Counted::hashes, 1);

  // Another thread uses the stored hash.
  std::thread([&] { EXPECT_EQ(lazy.hash(), seven); }).join();
  EXPECT_EQ(Counted::hashes, 1);

  // Outer hashers see the 16 bytes of the hash, not the value.
  StableHasher outer;
  outer.write(&seven, sizeof seven);
  EXPECT_EQ(hash128(lazy), outer.finish128());

  lazy.get_mut().value = 8;
  EXPECT_EQ(lazy.cached_hash(), 0u);
  EXPECT_EQ(lazy.hash(), eight);
  EXPECT_EQ(Counted::hashes, 2);

  LazyHash<Counted> copy = lazy;
  EXPECT_EQ(copy.cached_hash(), eight);
  EXPECT_EQ(copy, lazy);
  copy.get_mut().value = 9;
  EXPECT_NE(copy, lazy);
}

// Readers racing with writers that store and clear the cell must only ever
// see 0 or one of the whole hashes, never a mix of halves.
TEST(LazyHash, ConcurrentReadersNeverSeeHalfAHash) {
  LazyHash<std::uint64_t> lazy(0);
  Hash128 expected = hash128(std::uint64_t{0});
  std::atomic<bool> stop{false};
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  // Writers: hash (store) and clear (store 0) over and over.
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        (void)lazy.hash();
        (void)lazy.get_mut();
      }
    });
  }
  for (int r = 0; r < 4; ++r) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200000; ++i) {
        Hash128 seen = lazy.cached_hash();
        if (seen != 0 && seen != expected) torn = true;
      }
    });
  }
  for (std::size_t i = 2; i < threads.size(); ++i) threads[i].join();
  stop = true;
  threads[0].join();
  threads[1].join();
  EXPECT_FALSE(torn);
}

// Either half may be 0; storing 0 clears the cell.
TEST(HashCell, KeepsWholeHashes) {
  const Hash128 hashes[] = {make_hash(1, 2), make_hash(5, 0), make_hash(0, 9)};
  for (const Hash128 hash : hashes) {
    HashCell cell;
    EXPECT_EQ(cell.load(), 0u);
    cell.store(hash);
    EXPECT_EQ(cell.load(), hash);
    cell.store(0);
    EXPECT_EQ(cell.load(), 0u);
    cell.store(hash);
    EXPECT_EQ(cell.load(), hash);
    EXPECT_EQ(HashCell(hash).load(), hash);
  }
}

TEST(ManuallyHash, FeedsTheGivenHash) {
  ManuallyHash<std::string> manual("theme", make_hash(1, 2));
  EXPECT_EQ(manual.hash(), make_hash(1, 2));
  EXPECT_EQ(*manual, "theme");
  Hash128 given = make_hash(1, 2);
  StableHasher expected;
  expected.write(&given, sizeof given);
  EXPECT_EQ(hash128(manual), expected.finish128());
}

}  // namespace hash_test
}  // namespace selvo::utils
