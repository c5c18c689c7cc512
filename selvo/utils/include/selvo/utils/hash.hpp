#pragma once
// The engine's one stable hash: SipHash-1-3 with 128-bit output under an
// all-zero key. Every memoised computation and every cached hash is keyed by
// it, so what a value feeds must depend only on the value, never on the
// process or the platform:
//   - fixed-width integers: their bytes, little-endian, at their own width;
//   - machine words, lengths and variant indices: 8 bytes via write_usize;
//   - texts: their UTF-8 bytes followed by one 0xFF byte;
//   - records: field by field, in declaration order.
//
// A type takes part by providing `void hash_into(StableHasher&, const T&)`
// where argument-dependent lookup finds it (usually as a hidden friend).

#include <array>
#include <atomic>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace selvo::utils {

static_assert(std::endian::native == std::endian::little,
              "the hasher reads message words in native order");

using Hash128 = unsigned __int128;

class StableHasher final {
 public:
  // Feeds raw bytes; any split of a byte sequence gives the same hash.
  // Most writes are a field of at most a word (a flag, an integer, a cached
  // hash's half): those are merged into the pending word here, where the
  // compiler sees their constant size, and only longer runs take the loop.
  void write(const void* data, std::size_t size) {
    if (size <= 8) {
      write_short(static_cast<const unsigned char*>(data), size);
    } else {
      write_long(static_cast<const unsigned char*>(data), size);
    }
  }
  void write(std::span<const std::byte> bytes) { write(bytes.data(), bytes.size()); }

  // Feeds a machine word as exactly 8 little-endian bytes.
  void write_usize(std::uint64_t word) { write(&word, 8); }

  // The full 128-bit finalisation on a copy of the state: the first output
  // half in the low 64 bits, the second in the high 64 bits.
  Hash128 finish128() const {
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    std::uint64_t last = ((length_ & 0xff) << 56) | tail_;
    v3 ^= last;
    round(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xee;
    round(v0, v1, v2, v3);
    round(v0, v1, v2, v3);
    round(v0, v1, v2, v3);
    std::uint64_t first = v0 ^ v1 ^ v2 ^ v3;
    v1 ^= 0xdd;
    round(v0, v1, v2, v3);
    round(v0, v1, v2, v3);
    round(v0, v1, v2, v3);
    std::uint64_t second = v0 ^ v1 ^ v2 ^ v3;
    return (Hash128{second} << 64) | first;
  }

  // What a 64-bit hashing interface sees: the second half of finish128.
  std::uint64_t finish() const { return static_cast<std::uint64_t>(finish128() >> 64); }

 private:
  // At most eight bytes: they complete the pending word or join it.
  void write_short(const unsigned char* bytes, std::size_t size) {
    length_ += size;
    const std::uint64_t word = load_partial(bytes, size);
    const unsigned pending = tail_size_;
    if (pending + size < 8) {
      tail_ |= word << (8 * pending);
      tail_size_ = pending + static_cast<unsigned>(size);
      return;
    }
    compress(tail_ | (word << (8 * pending)));
    // The bytes of `word` the completed word took; the rest start the next.
    const unsigned taken = 8 - pending;
    tail_size_ = static_cast<unsigned>(size) - taken;
    tail_ = tail_size_ != 0 ? word >> (8 * taken) : 0;
  }

  // Kept out of the callers, which inline the short writes. More than
  // eight bytes: whole words can be read at both ends of the run, where
  // only the pending word's remainder or the run's last few bytes are
  // taken. The state is worked on in locals: the bytes may lie anywhere,
  // the hasher included, so compressing into the members would store them
  // back before every read of the next word.
  [[gnu::noinline]] void write_long(const unsigned char* bytes, std::size_t size) {
    length_ += size;
    const unsigned char* const end = bytes + size;
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    if (tail_size_ != 0) {
      // The shift drops the bytes the pending word has no room for.
      compress(v0, v1, v2, v3, tail_ | (load_word(bytes) << (8 * tail_size_)));
      bytes += 8 - tail_size_;
    }
    for (; end - bytes >= 8; bytes += 8) compress(v0, v1, v2, v3, load_word(bytes));
    const auto rest = static_cast<unsigned>(end - bytes);
    // The last `rest` bytes are the high ones of the run's last word.
    tail_ = rest != 0 ? load_word(end - 8) >> (8 * (8 - rest)) : 0;
    tail_size_ = rest;
    v0_ = v0;
    v1_ = v1;
    v2_ = v2;
    v3_ = v3;
  }

  static std::uint64_t load_word(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    return word;
  }

  // The first `count` (at most 8) bytes as a little-endian word, zero above.
  // Built byte by byte rather than with a variable-length copy: once inlined,
  // GCC cannot always see that `count` stays within the word and would warn
  // about copying past it; compilers still merge the constant-length cases
  // into single loads.
  static std::uint64_t load_partial(const unsigned char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
    return word;
  }

  static void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2,
                    std::uint64_t& v3) {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  static void compress(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3,
                       std::uint64_t word) {
    v3 ^= word;
    round(v0, v1, v2, v3);
    v0 ^= word;
  }
  void compress(std::uint64_t word) { compress(v0_, v1_, v2_, v3_, word); }

  // Initial state for the zero key; v1 carries the 128-bit mode's 0xee.
  std::uint64_t v0_ = 0x736f6d6570736575;
  std::uint64_t v1_ = 0x646f72616e646f6d ^ 0xee;
  std::uint64_t v2_ = 0x6c7967656e657261;
  std::uint64_t v3_ = 0x7465646279746573;
  std::uint64_t length_ = 0;
  std::uint64_t tail_ = 0;
  unsigned tail_size_ = 0;
};

// Word-sized fields gathered and fed as one write, with the bytes their
// own writes would feed. Every write of its own loads the hasher's state
// and stores it back, which for a record of many flags and numbers (a
// stroke, an element's parts) costs more than compressing them. What it
// holds is fed when it is full, when asked and when it ends; the hasher is
// fed directly only after `feed`.
class WordRun final {
 public:
  explicit WordRun(StableHasher& hasher) : hasher_(&hasher) {}
  // Keeps the words instead, for a feed that is made once and fed whole
  // again and again.
  explicit WordRun(std::vector<std::uint64_t>& kept) : kept_(&kept) {}
  WordRun(const WordRun&) = delete;
  WordRun& operator=(const WordRun&) = delete;
  ~WordRun() { feed(); }

  void put(std::uint64_t word) {
    if (count_ == kWords) feed();
    words_[count_++] = word;
  }
  // As `hash_into` feeds a 128-bit hash: the low word first.
  void put_hash(Hash128 hash) {
    put(static_cast<std::uint64_t>(hash));
    put(static_cast<std::uint64_t>(hash >> 64));
  }
  void feed() {
    if (count_ == 0) return;
    if (hasher_ != nullptr) {
      hasher_->write(words_.data(), count_ * sizeof(std::uint64_t));
    } else {
      kept_->insert(kept_->end(), words_.begin(), words_.begin() + static_cast<std::ptrdiff_t>(count_));
    }
    count_ = 0;
  }

 private:
  static constexpr std::size_t kWords = 16;
  StableHasher* hasher_ = nullptr;
  std::vector<std::uint64_t>* kept_ = nullptr;
  std::array<std::uint64_t, kWords> words_;
  std::size_t count_ = 0;
};

// Types for which `put_words(WordRun&, const T&)`, found by argument-
// dependent lookup, puts what `hash_into` feeds for a value when that is
// words alone, and otherwise puts nothing and gives false. A holder that
// shares such values between many records may then make a value's feed
// once and feed it whole.
template <class T>
inline constexpr bool kPutsWords = false;

// ---- Feeding the common types --------------------------------------------

template <class T>
  requires std::same_as<T, bool>
void hash_into(StableHasher& hasher, T value) {
  unsigned char byte = value ? 1 : 0;
  hasher.write(&byte, 1);
}

template <class T>
  requires(std::integral<T> && !std::same_as<T, bool>)
void hash_into(StableHasher& hasher, T value) {
  hasher.write(&value, sizeof value);
}

inline void hash_into(StableHasher& hasher, unsigned __int128 value) {
  hasher.write(&value, sizeof value);
}
inline void hash_into(StableHasher& hasher, __int128 value) {
  hasher.write(&value, sizeof value);
}

// Floats are fed as their bit patterns, so 0.0 and -0.0 differ.
inline void hash_into(StableHasher& hasher, double value) {
  hash_into(hasher, std::bit_cast<std::uint64_t>(value));
}
inline void hash_into(StableHasher& hasher, float value) {
  hash_into(hasher, std::bit_cast<std::uint32_t>(value));
}

// Enumerations are fed as their variant index.
template <class T>
  requires std::is_enum_v<T>
void hash_into(StableHasher& hasher, T value) {
  hasher.write_usize(static_cast<std::uint64_t>(value));
}

inline void hash_into(StableHasher& hasher, std::string_view text) {
  static constexpr unsigned char kTerminator = 0xff;
  hasher.write(text.data(), text.size());
  hasher.write(&kTerminator, 1);
}
inline void hash_into(StableHasher& hasher, const std::string& text) {
  hash_into(hasher, std::string_view(text));
}
inline void hash_into(StableHasher& hasher, const char* text) {
  hash_into(hasher, std::string_view(text));
}

template <class T>
void hash_into(StableHasher& hasher, const std::optional<T>& value) {
  hasher.write_usize(value ? 1 : 0);
  if (value) hash_into(hasher, *value);
}

template <class... Ts>
void hash_into(StableHasher& hasher, const std::variant<Ts...>& value) {
  hasher.write_usize(value.index());
  std::visit([&hasher](const auto& alternative) { hash_into(hasher, alternative); }, value);
}

template <class A, class B>
void hash_into(StableHasher& hasher, const std::pair<A, B>& value) {
  hash_into(hasher, value.first);
  hash_into(hasher, value.second);
}

template <class... Ts>
void hash_into(StableHasher& hasher, const std::tuple<Ts...>& value) {
  std::apply([&hasher](const auto&... fields) { (hash_into(hasher, fields), ...); }, value);
}

// Sequences: the length as a machine word, then the items.
template <class T>
void hash_into(StableHasher& hasher, std::span<const T> items) {
  hasher.write_usize(items.size());
  if constexpr ((std::integral<T> && !std::same_as<T, bool>) || std::same_as<T, std::byte>) {
    hasher.write(items.data(), items.size_bytes());
  } else {
    for (const T& item : items) hash_into(hasher, item);
  }
}

template <class T, class A>
void hash_into(StableHasher& hasher, const std::vector<T, A>& items) {
  hash_into(hasher, std::span<const T>(items));
}

inline void hash_into(StableHasher& hasher, std::byte value) {
  hasher.write(&value, 1);
}

// A static record's address (an element kind's or a native function's record,
// a function) as a stable hash may take it: its distance from a fixed point of
// the program. Address-space randomisation moves the program as a whole, so the
// distance is the same in every run of one build, and so are the hashes and the
// locations derived from them; the address itself is not.
std::uint64_t static_offset(std::uintptr_t address);
inline std::uint64_t static_offset(const void* record) {
  return static_offset(reinterpret_cast<std::uintptr_t>(record));
}

// Feeds several values in order, as the fields of a record.
template <class... Ts>
void hash_fields(StableHasher& hasher, const Ts&... fields) {
  (hash_into(hasher, fields), ...);
}

// The 128-bit stable hash of a value.
template <class T>
Hash128 hash128(const T& value) {
  StableHasher hasher;
  hash_into(hasher, value);
  return hasher.finish128();
}

// ---- Cached hashes ---------------------------------------------------------

// A cached hash that threads share without a lock: 0 while none is kept.
// Plain words and a flag instead of one 16-byte atomic, which compiles to
// calls into the atomics library: the halves are written first and the flag
// published after them, so a reader that sees the flag sees the halves that
// go with it. Clearing lowers the flag only. Writers that race store the
// same hash; storing another one happens only with the value held alone.
class HashCell final {
 public:
  HashCell() = default;
  explicit HashCell(Hash128 hash) { store(hash); }
  HashCell(const HashCell&) = delete;
  HashCell& operator=(const HashCell&) = delete;

  Hash128 load() const {
    if (!kept_.load(std::memory_order_acquire)) return 0;
    return (static_cast<Hash128>(high_.load(std::memory_order_relaxed)) << 64) |
           low_.load(std::memory_order_relaxed);
  }

  void store(Hash128 hash) {
    if (hash == 0) {
      kept_.store(false, std::memory_order_release);
      return;
    }
    low_.store(static_cast<std::uint64_t>(hash), std::memory_order_relaxed);
    high_.store(static_cast<std::uint64_t>(hash >> 64), std::memory_order_relaxed);
    kept_.store(true, std::memory_order_release);
  }

 private:
  std::atomic<std::uint64_t> low_{0};
  std::atomic<std::uint64_t> high_{0};
  std::atomic<bool> kept_{false};
};

// A value with its hash computed on first use and kept until the value is
// changed, in a HashCell: a reader on any thread sees either 0 (not
// computed) or the whole hash. Two threads that both find 0 compute and
// store the same hash, which is harmless.
template <class T>
class LazyHash final {
 public:
  LazyHash() = default;
  explicit LazyHash(T value) : value_(std::move(value)) {}
  LazyHash(const LazyHash& other) : hash_(other.hash_.load()), value_(other.value_) {}
  LazyHash(LazyHash&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
      : hash_(other.hash_.load()), value_(std::move(other.value_)) {
    other.hash_.store(0);
  }
  LazyHash& operator=(const LazyHash& other) {
    if (this != &other) {
      value_ = other.value_;
      hash_.store(other.hash_.load());
    }
    return *this;
  }
  LazyHash& operator=(LazyHash&& other) noexcept(std::is_nothrow_move_assignable_v<T>) {
    if (this != &other) {
      value_ = std::move(other.value_);
      hash_.store(other.hash_.load());
      other.hash_.store(0);
    }
    return *this;
  }

  const T& get() const { return value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }

  // Mutable access forgets the cached hash before the caller can change the value.
  T& get_mut() {
    hash_.store(0);
    return value_;
  }

  // The hash of the value, computed now if it is not cached yet.
  Hash128 hash() const {
    Hash128 cached = hash_.load();
    if (cached == 0) {
      cached = hash128(value_);
      hash_.store(cached);
    }
    return cached;
  }

  // The cached hash, or 0 when none is stored.
  Hash128 cached_hash() const { return hash_.load(); }

  friend void hash_into(StableHasher& hasher, const LazyHash& lazy) {
    Hash128 hash = lazy.hash();
    hasher.write(&hash, sizeof hash);
  }

  // Unequal hashes prove the values differ; equal ones still compare the values.
  friend bool operator==(const LazyHash& a, const LazyHash& b)
    requires std::equality_comparable<T>
  {
    Hash128 ha = a.cached_hash();
    Hash128 hb = b.cached_hash();
    if (ha != 0 && hb != 0 && ha != hb) return false;
    return a.value_ == b.value_;
  }

 private:
  mutable HashCell hash_;
  T value_{};
};

// A value paired with a hash supplied by whoever builds it, for large records
// whose identity is known in advance. It feeds the 16 bytes of that hash.
template <class T>
class ManuallyHash final {
 public:
  ManuallyHash(T value, Hash128 hash) : value_(std::move(value)), hash_(hash) {}

  const T& get() const { return value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }
  Hash128 hash() const { return hash_; }

  friend void hash_into(StableHasher& hasher, const ManuallyHash& manual) {
    hasher.write(&manual.hash_, sizeof manual.hash_);
  }

  friend bool operator==(const ManuallyHash& a, const ManuallyHash& b)
    requires std::equality_comparable<T>
  {
    return a.hash_ == b.hash_ && a.value_ == b.value_;
  }

 private:
  T value_;
  Hash128 hash_;
};

}  // namespace selvo::utils
