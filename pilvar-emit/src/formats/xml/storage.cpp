#include "pilvar/emit/formats/xml/storage.hpp"

#include <sys/mman.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace pilvar::emit::formats::xml::detail {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool huge(std::size_t bytes) { return bytes >= kHugePage; }

std::size_t rounded(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// The last large tables this thread gave back, kept for its next document:
// a program reads documents one after another (a check and then the reading
// of the same text, the chapters of a book), and memory the system has just
// handed over costs a fault and a clearing of every page on first touch.
// Two are kept, a document's nodes and its attributes; tables above the cap
// go back to the system at once.
class SpareTables final {
 public:
  SpareTables() = default;
  SpareTables(const SpareTables&) = delete;
  SpareTables& operator=(const SpareTables&) = delete;
  ~SpareTables() {
    for (Slot& slot : slots_) std::free(slot.table);
    gone = true;
  }

  // A kept table of at least `bytes` (whole huge pages), the smallest that
  // fits; null when none does.
  void* take(std::size_t bytes) {
    Slot* best = nullptr;
    for (Slot& slot : slots_) {
      if (slot.table != nullptr && slot.bytes >= bytes && (best == nullptr || slot.bytes < best->bytes)) best = &slot;
    }
    if (best == nullptr) return nullptr;
    best->bytes = 0;
    return std::exchange(best->table, nullptr);
  }

  // Keeps `table` in place of the smallest kept one when it is larger.
  void give(void* table, std::size_t bytes) noexcept {
    Slot* smallest = &slots_[0];
    for (Slot& slot : slots_) {
      if (slot.bytes < smallest->bytes) smallest = &slot;
    }
    if (bytes > kMaxKept || (smallest->table != nullptr && smallest->bytes >= bytes)) {
      std::free(table);
      return;
    }
    std::free(smallest->table);
    *smallest = Slot{table, bytes};
  }

  // Set once the thread's tables are destroyed; tables freed later (by
  // documents that outlive them) go straight back to the system.
  static thread_local bool gone;

 private:
  static constexpr std::size_t kMaxKept = std::size_t{64} << 20;
  struct Slot {
    void* table = nullptr;
    std::size_t bytes = 0;  // whole huge pages
  };
  std::array<Slot, 2> slots_{};
};

thread_local bool SpareTables::gone = false;
thread_local SpareTables spare;

// A large table is a block of whole huge pages that starts with its own
// size, so that a kept block is known by what it really holds, whatever
// the table last made of it asked for.
constexpr std::size_t kHeader = 64;

}  // namespace

void* allocate_table(std::size_t bytes) {
  if (!huge(bytes)) return ::operator new(bytes);
  if (bytes > static_cast<std::size_t>(-1) - 2 * kHugePage) throw std::bad_alloc();
  const std::size_t size = rounded(bytes + kHeader);
  auto* block = static_cast<std::byte*>(SpareTables::gone ? nullptr : spare.take(size));
  if (block == nullptr) {
    block = static_cast<std::byte*>(std::aligned_alloc(kHugePage, size));
    if (block == nullptr) throw std::bad_alloc();
    // Only advice: where the system declines, the table is ordinary memory.
    madvise(block, size, MADV_HUGEPAGE);
    std::memcpy(block, &size, sizeof size);
  }
  return block + kHeader;
}

void free_table(void* table, std::size_t bytes) noexcept {
  if (!huge(bytes)) {
    ::operator delete(table);
    return;
  }
  std::byte* block = static_cast<std::byte*>(table) - kHeader;
  if (SpareTables::gone) {
    std::free(block);
    return;
  }
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  spare.give(block, size);
}

}  // namespace pilvar::emit::formats::xml::detail
