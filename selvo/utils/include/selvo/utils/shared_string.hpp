#pragma once
// The engine's string: UTF-8 bytes, up to 15 of them stored inline, longer
// texts in a reference-counted heap buffer that copies share until one of
// them changes it. Copying costs at most one atomic increment.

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
    if (!is_inline()) heap()->refs.fetch_add(1, std::memory_order_relaxed);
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
    return is_inline() ? (raw_[kTagByte] & 0x7f) : load_word(kSizeOffset);
  }
  bool empty() const { return size() == 0; }
  const char* data() const {
    return is_inline() ? reinterpret_cast<const char*>(raw_) : heap_bytes(heap());
  }
  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }  // NOLINT: implicit by design
  std::string str() const { return std::string(view()); }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size(); }
  bool is_inline() const { return (raw_[kTagByte] & 0x80) != 0; }

  // `text` written `times` times over, in one buffer of the final size.
  static SharedString repeated(std::string_view text, std::size_t times);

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
    if (!a.is_inline() && !b.is_inline() && a.heap() == b.heap()) return true;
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
  // whose top bit is always clear. Inline form: bytes 0..14 hold the text,
  // byte 15 holds 0x80 | size.
  static constexpr std::size_t kTagByte = 15;
  static constexpr std::size_t kSizeOffset = 8;

  struct Heap {
    std::atomic<std::size_t> refs;
    std::size_t capacity;
  };
  static char* heap_bytes(Heap* heap) { return reinterpret_cast<char*>(heap + 1); }

  std::size_t load_word(std::size_t offset) const {
    std::size_t word;
    std::memcpy(&word, raw_ + offset, sizeof word);
    return word;
  }
  Heap* heap() const {
    Heap* heap;
    std::memcpy(&heap, raw_, sizeof heap);
    return heap;
  }
  void set_inline_size(std::size_t size) {
    raw_[kTagByte] = static_cast<unsigned char>(0x80 | size);
  }
  void set_heap(Heap* heap, std::size_t size) {
    std::memcpy(raw_, &heap, sizeof heap);
    std::memcpy(raw_ + kSizeOffset, &size, sizeof size);
  }
  void set_heap_size(std::size_t size) { std::memcpy(raw_ + kSizeOffset, &size, sizeof size); }

  bool heap_is_unique() const { return heap()->refs.load(std::memory_order_acquire) == 1; }
  void init(const char* bytes, std::size_t size);
  void release() noexcept {
    if (!is_inline() && heap()->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      free_heap(heap());
    }
  }
  static Heap* allocate(std::size_t capacity);
  static void free_heap(Heap* heap) noexcept;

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
