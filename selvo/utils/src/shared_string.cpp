#include "selvo/utils/shared_string.hpp"

#include <algorithm>
#include <new>
#include <ostream>

#include "selvo/utils/fault.hpp"

namespace selvo::utils {

namespace {
// Sizes live in 62 bits (the top bits tag the inline and piece forms).
constexpr std::size_t kMaxSize = (std::size_t{1} << 62) - 1;
constexpr std::size_t kMinHeapCapacity = 32;
}  // namespace

std::ostream& operator<<(std::ostream& out, const SharedString& text) {
  return out << text.view();
}

SharedString::Heap* SharedString::allocate(std::size_t capacity) {
  // Every producer of outside text stays far below this under its budget.
  if (capacity > kMaxSize) fault("string too long");
  void* memory = ::operator new(sizeof(Heap) + capacity);
  return new (memory) Heap{{1}, capacity};
}

void SharedString::free_heap(Heap* heap) noexcept {
  heap->~Heap();
  ::operator delete(heap);
}

void SharedString::free_piece(Piece* piece) noexcept {
  Heap* owner = piece->owner;
  delete piece;
  if (owner->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) free_heap(owner);
}

void SharedString::init(const char* bytes, std::size_t size) {
  if (size <= kInlineCapacity) {
    // The two words are put together from loads of the text and stored
    // whole: a copy of `size` bytes stores them in pieces, and the caller's
    // first read of a word of the string, right after, then waits for the
    // pieces instead of taking the word from the store.
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    auto load = [bytes]<class Word>(std::size_t at, Word) {
      Word word;
      std::memcpy(&word, bytes + at, sizeof word);
      return static_cast<std::uint64_t>(word);
    };
    if (size >= 8) {
      low = load(0, std::uint64_t{});
      // The last eight bytes, of which the first 16 - size are low's again.
      if (size > 8) high = load(size - 8, std::uint64_t{}) >> (8 * (16 - size));
    } else if (size >= 4) {
      low = load(0, std::uint32_t{}) | (load(size - 4, std::uint32_t{}) << (8 * (size - 4)));
    } else if (size != 0) {
      low = load(0, std::uint8_t{}) | (load(size / 2, std::uint8_t{}) << (8 * (size / 2))) |
            (load(size - 1, std::uint8_t{}) << (8 * (size - 1)));
    }
    high |= std::uint64_t{0x80 | size} << 56;
    std::memcpy(raw_, &low, sizeof low);
    std::memcpy(raw_ + 8, &high, sizeof high);
    return;
  }
  Heap* heap = allocate(size);
  std::memcpy(heap_bytes(heap), bytes, size);
  set_heap(heap, size);
}

void SharedString::append(std::string_view text) {
  if (text.empty()) return;
  std::size_t old_size = size();
  if (text.size() > kMaxSize - old_size) fault("string too long");
  std::size_t new_size = old_size + text.size();
  // The appended text may lie inside this string; it always ends at or
  // before old_size, so copying it to old_size never overlaps.
  if (is_inline()) {
    if (new_size <= kInlineCapacity) {
      std::memcpy(raw_ + old_size, text.data(), text.size());
      set_inline_size(new_size);
      return;
    }
  } else if (heap_is_unique() && heap()->capacity >= new_size) {
    std::memcpy(heap_bytes(heap()) + old_size, text.data(), text.size());
    set_heap_size(new_size);
    return;
  }
  std::size_t capacity = std::max({new_size, 2 * old_size, kMinHeapCapacity});
  Heap* fresh = allocate(capacity);
  std::memcpy(heap_bytes(fresh), data(), old_size);
  std::memcpy(heap_bytes(fresh) + old_size, text.data(), text.size());
  release();
  set_heap(fresh, new_size);
}

SharedString SharedString::repeated(std::string_view text, std::size_t times) {
  SharedString out;
  if (text.empty() || times == 0) return out;
  if (times > kMaxSize / text.size()) fault("string too long");
  const std::size_t size = text.size() * times;
  char* bytes;
  if (size <= kInlineCapacity) {
    bytes = reinterpret_cast<char*>(out.raw_);
    out.set_inline_size(size);
  } else {
    Heap* heap = allocate(size);
    bytes = heap_bytes(heap);
    out.set_heap(heap, size);
  }
  // The copies made so far are copied again at once, so a short text
  // repeated many times takes a few dozen copies rather than one per repeat.
  std::memcpy(bytes, text.data(), text.size());
  std::size_t filled = text.size();
  while (filled < size) {
    const std::size_t chunk = std::min(filled, size - filled);
    std::memcpy(bytes + filled, bytes, chunk);
    filled += chunk;
  }
  return out;
}

SharedString SharedString::substr(std::size_t pos, std::size_t count) const {
  const std::size_t total = size();
  pos = std::min(pos, total);
  count = std::min(count, total - pos);
  if (count <= kInlineCapacity || is_inline()) return SharedString(std::string_view(data() + pos, count));
  Heap* owner = is_piece() ? piece()->owner : heap();
  if (count < owner->capacity - count) return SharedString(std::string_view(data() + pos, count));
  auto* made = new Piece{{{1}}, owner, data() + pos};
  owner->refs.fetch_add(1, std::memory_order_relaxed);
  SharedString out;
  out.set_counted(made, count | kPieceBit);
  return out;
}

char* SharedString::data_mut() {
  if (is_inline()) return reinterpret_cast<char*>(raw_);
  if (!heap_is_unique()) {
    std::size_t n = size();
    Heap* fresh = allocate(n);
    std::memcpy(heap_bytes(fresh), data(), n);
    release();
    set_heap(fresh, n);
  }
  return heap_bytes(heap());
}

}  // namespace selvo::utils
