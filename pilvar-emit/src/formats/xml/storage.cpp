#include "pilvar/emit/formats/xml/storage.hpp"

#include <sys/mman.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace pilvar::emit::formats::xml::detail {

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Requests from here on are kept for reuse.
constexpr std::size_t kKeptFrom = std::size_t{64} << 10;

bool kept(std::size_t bytes) { return bytes >= kKeptFrom; }

std::size_t rounded(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) & ~(unit - 1); }

// A kept block starts with its own size, so that it is known by what it
// really holds, whatever the table last made of it asked for.
constexpr std::size_t kHeader = 64;

// A block of `bytes` (whole pages) straight from the system, aligned to huge
// pages when it spans one; null when the system refuses.
void* map(std::size_t bytes) {
  if (bytes < kHugePage) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
  }
  // Mapped with a huge page to spare, then trimmed to an aligned start.
  void* mapped = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto at = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (at + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  const std::size_t head = aligned - at;
  if (head != 0) munmap(mapped, head);
  munmap(reinterpret_cast<void*>(aligned + bytes), kHugePage - head);
  // Only advice: where the system declines, the block is ordinary memory.
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void unmap(void* block) noexcept {
  if (block == nullptr) return;
  std::size_t bytes = 0;
  std::memcpy(&bytes, block, sizeof bytes);
  munmap(block, bytes);
}

// The blocks this thread's documents gave back, at most `kSlots` of them
// and `kMaxTotal` bytes together; a block above `kMaxKept` goes back to the
// system at once.
class SpareBlocks final {
 public:
  SpareBlocks() = default;
  SpareBlocks(const SpareBlocks&) = delete;
  SpareBlocks& operator=(const SpareBlocks&) = delete;
  ~SpareBlocks() {
    for (Slot& slot : slots_) unmap(slot.block);
    gone = true;
  }

  // A kept block of at least `bytes`, the smallest that fits; null when
  // none does.
  void* take(std::size_t bytes) {
    Slot* best = nullptr;
    for (Slot& slot : slots_) {
      if (slot.block != nullptr && slot.bytes >= bytes && (best == nullptr || slot.bytes < best->bytes)) best = &slot;
    }
    if (best == nullptr) return nullptr;
    total_ -= best->bytes;
    return std::exchange(*best, Slot{}).block;
  }

  // Keeps `block` in place of the smallest kept one when it is larger, then
  // lets the smallest go until the total is within bounds.
  void give(void* block, std::size_t bytes) noexcept {
    Slot* smallest = this->smallest();
    if (bytes > kMaxKept || (smallest->block != nullptr && smallest->bytes >= bytes)) {
      unmap(block);
      return;
    }
    unmap(smallest->block);
    total_ = total_ - smallest->bytes + bytes;
    *smallest = Slot{block, bytes};
    while (total_ > kMaxTotal) {
      Slot* drop = nullptr;
      for (Slot& slot : slots_) {
        if (slot.block != nullptr && (drop == nullptr || slot.bytes < drop->bytes)) drop = &slot;
      }
      total_ -= drop->bytes;
      unmap(std::exchange(*drop, Slot{}).block);
    }
  }

  // Set once the thread's blocks are destroyed; blocks freed later (by
  // documents that outlive them) go straight back to the system.
  static thread_local bool gone;

 private:
  static constexpr std::size_t kSlots = 12;
  static constexpr std::size_t kMaxKept = std::size_t{64} << 20;
  static constexpr std::size_t kMaxTotal = std::size_t{96} << 20;
  struct Slot {
    void* block = nullptr;
    std::size_t bytes = 0;
  };

  Slot* smallest() {
    Slot* found = &slots_[0];
    for (Slot& slot : slots_) {
      if (slot.bytes < found->bytes) found = &slot;
    }
    return found;
  }

  std::array<Slot, kSlots> slots_{};
  std::size_t total_ = 0;
};

thread_local bool SpareBlocks::gone = false;
thread_local SpareBlocks spare;

}  // namespace

void* allocate_table(std::size_t bytes) {
  if (!kept(bytes)) return ::operator new(bytes);
  if (bytes > static_cast<std::size_t>(-1) - 2 * kHugePage) throw std::bad_alloc();
  const bool huge = bytes + kHeader >= kHugePage;
  const std::size_t size = rounded(bytes + kHeader, huge ? kHugePage : kPage);
  auto* block = static_cast<std::byte*>(SpareBlocks::gone ? nullptr : spare.take(size));
  if (block == nullptr) {
    block = static_cast<std::byte*>(map(size));
    if (block == nullptr) throw std::bad_alloc();
    std::memcpy(block, &size, sizeof size);
  }
  return block + kHeader;
}

void free_table(void* table, std::size_t bytes) noexcept {
  if (!kept(bytes)) {
    ::operator delete(table);
    return;
  }
  std::byte* block = static_cast<std::byte*>(table) - kHeader;
  if (SpareBlocks::gone) {
    unmap(block);
    return;
  }
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  spare.give(block, size);
}

}  // namespace pilvar::emit::formats::xml::detail
