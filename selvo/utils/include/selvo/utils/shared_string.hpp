#pragma once
// The engine's string: UTF-8 bytes, up to 15 of them stored inline, longer
// texts in a reference-counted heap buffer that copies share until one of
// them changes it. Copying costs at most one atomic increment. A long piece
// of a text may share the text's buffer too (see `substr`).

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "selvo/utils/hash.hpp"

namespace selvo::utils {

class SharedString final {
 public:
  static constexpr std::size_t kInlineCapacity = 15;

  SharedString() noexcept { set_inline_size(0); }
  SharedString(std::string_view text) {  // NOLINT: implicit by design
    init(text.data(), text.size());
  }
  explicit SharedString(const char* text) : SharedString(std::string_view(text)) {}
  explicit SharedString(const std::string& text) : SharedString(std::string_view(text)) {}

  SharedString(const SharedString& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    if (!is_inline()) counted()->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedString(SharedString&& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    other.set_inline_size(0);
  }
  SharedString& operator=(const SharedString& other) noexcept {
    SharedString(other).swap(*this);
    return *this;
  }
  SharedString& operator=(SharedString&& other) noexcept {
    SharedString(std::move(other)).swap(*this);
    return *this;
  }
  ~SharedString() { release(); }

  std::size_t size() const {
    return is_inline() ? (raw_[kTagByte] & 0x7f) : (load_word(kSizeOffset) & kSizeMask);
  }
  bool empty() const { return size() == 0; }
  const char* data() const {
    if (is_inline()) return reinterpret_cast<const char*>(raw_);
    return is_piece() ? piece()->bytes : heap_bytes(heap());
  }
  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }  // NOLINT: implicit by design
  std::string str() const { return std::string(view()); }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size(); }
  bool is_inline() const { return (raw_[kTagByte] & 0x80) != 0; }

  // `text` written `times` times over, in one buffer of the final size.
  static SharedString repeated(std::string_view text, std::size_t times);

  // The bytes [pos, pos + count) (clamped to the text). A piece that keeps
  // at least half of a heap buffer shares it, in constant time: cutting the
  // front off a long text again and again then costs what is cut, not what
  // is left. Shorter pieces are copied, so that a piece never holds alive a
  // buffer more than twice its size.
  SharedString substr(std::size_t pos, std::size_t count = std::string_view::npos) const;

  void push_back(char c) { append(std::string_view(&c, 1)); }
  void append(std::string_view text);
  SharedString& operator+=(std::string_view text) {
    append(text);
    return *this;
  }
  void clear() noexcept {
    release();
    set_inline_size(0);
  }
  // Bytes that may be changed in place; copies a shared buffer first.
  char* data_mut();

  void swap(SharedString& other) noexcept {
    unsigned char tmp[sizeof raw_];
    std::memcpy(tmp, raw_, sizeof raw_);
    std::memcpy(raw_, other.raw_, sizeof raw_);
    std::memcpy(other.raw_, tmp, sizeof raw_);
  }

  friend SharedString operator+(SharedString left, std::string_view right) {
    left.append(right);
    return left;
  }

  friend bool operator==(const SharedString& a, const SharedString& b) {
    // Strings sharing one buffer or piece hold the same bytes: a shared
    // buffer is never changed in place, and a piece never changes.
    if (!a.is_inline() && !b.is_inline() && a.counted() == b.counted()) return true;
    return a.view() == b.view();
  }
  friend bool operator==(const SharedString& a, std::string_view b) { return a.view() == b; }
  // Writes the text, so that messages stream and print like strings.
  friend std::ostream& operator<<(std::ostream& out, const SharedString& text);
  friend std::strong_ordering operator<=>(const SharedString& a, const SharedString& b) {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const SharedString& a, std::string_view b) {
    return a.view() <=> b;
  }

  friend void hash_into(StableHasher& hasher, const SharedString& text) {
    hash_into(hasher, text.view());
  }

 private:
  // Heap form: bytes 0..7 hold the buffer pointer, bytes 8..15 the size,
  // whose top bit is always clear. Piece form: as the heap form, with the
  // pointer to a `Piece` and bit 62 of the size set. Inline form: bytes
  // 0..14 hold the text, byte 15 holds 0x80 | size (bit 0x40 clear).
  static constexpr std::size_t kTagByte = 15;
  static constexpr std::size_t kSizeOffset = 8;
  static constexpr std::size_t kPieceBit = std::size_t{1} << 62;
  static constexpr std::size_t kSizeMask = kPieceBit - 1;

  struct Counted {
    std::atomic<std::size_t> refs;
  };
  struct Heap : Counted {
    std::size_t capacity;
  };
  // A piece of a heap buffer, which it holds a reference to.
  struct Piece : Counted {
    Heap* owner;
    const char* bytes;
  };
  static char* heap_bytes(Heap* heap) { return reinterpret_cast<char*>(heap + 1); }

  std::size_t load_word(std::size_t offset) const {
    std::size_t word;
    std::memcpy(&word, raw_ + offset, sizeof word);
    return word;
  }
  Counted* counted() const {
    Counted* counted;
    std::memcpy(&counted, raw_, sizeof counted);
    return counted;
  }
  // Only for the heap form, and `piece` only for the piece form.
  Heap* heap() const { return static_cast<Heap*>(counted()); }
  Piece* piece() const { return static_cast<Piece*>(counted()); }
  bool is_piece() const { return (raw_[kTagByte] & 0x40) != 0; }
  void set_inline_size(std::size_t size) {
    raw_[kTagByte] = static_cast<unsigned char>(0x80 | size);
  }
  void set_counted(Counted* counted, std::size_t word) {
    std::memcpy(raw_, &counted, sizeof counted);
    std::memcpy(raw_ + kSizeOffset, &word, sizeof word);
  }
  void set_heap(Heap* heap, std::size_t size) { set_counted(heap, size); }
  void set_heap_size(std::size_t size) { std::memcpy(raw_ + kSizeOffset, &size, sizeof size); }

  // A piece counts as shared: its bytes belong to its owner.
  bool heap_is_unique() const {
    return !is_piece() && heap()->refs.load(std::memory_order_acquire) == 1;
  }
  void init(const char* bytes, std::size_t size);
  void release() noexcept {
    if (!is_inline() && counted()->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      if (is_piece()) {
        free_piece(piece());
      } else {
        free_heap(heap());
      }
    }
  }
  static Heap* allocate(std::size_t capacity);
  static void free_heap(Heap* heap) noexcept;
  static void free_piece(Piece* piece) noexcept;

  alignas(8) unsigned char raw_[16];
};

static_assert(sizeof(SharedString) == 16);

}  // namespace selvo::utils

// Transparent, so that maps keyed by SharedString can be searched with a view.
template <>
struct std::hash<selvo::utils::SharedString> {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};
