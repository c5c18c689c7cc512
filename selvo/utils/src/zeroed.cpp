#include "selvo/utils/zeroed.hpp"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace selvo::utils {

namespace {

#if defined(__linux__)
// The size of a huge page on the machines we run on. Smaller blocks gain
// nothing from mappings of their own.
constexpr std::size_t kZeroedHugePage = std::size_t{2} << 20;

std::size_t whole_huge_pages(std::size_t bytes) {
  return (bytes + kZeroedHugePage - 1) & ~(kZeroedHugePage - 1);
}

bool zeroed_mapped(std::size_t bytes) { return bytes >= kZeroedHugePage; }

// Maps whole huge pages aligned to their size, so that the system can back
// each with one page; the unaligned ends of a larger mapping go back.
void* map_zeroed_pages(std::size_t bytes) {
  const std::size_t size = whole_huge_pages(bytes);
  void* raw = mmap(nullptr, size + kZeroedHugePage, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = whole_huge_pages(start);
  const std::uintptr_t end = start + size + kZeroedHugePage;
  if (aligned != start) munmap(raw, aligned - start);
  if (end != aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  void* block = reinterpret_cast<void*>(aligned);
  // Only advice: without huge pages the block works the same.
  madvise(block, size, MADV_HUGEPAGE);
  return block;
}

void unmap_zeroed_pages(void* block, std::size_t bytes) { munmap(block, whole_huge_pages(bytes)); }
#else
bool zeroed_mapped(std::size_t) { return false; }
void* map_zeroed_pages(std::size_t) { return nullptr; }
void unmap_zeroed_pages(void*, std::size_t) {}
#endif

}  // namespace

void* allocate_zeroed(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  if (zeroed_mapped(bytes)) return map_zeroed_pages(bytes);
  void* block = std::calloc(bytes, 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void free_zeroed(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (zeroed_mapped(bytes)) {
    unmap_zeroed_pages(block, bytes);
  } else {
    std::free(block);
  }
}

}  // namespace selvo::utils
