#include "pilvar/emit/formats/xml/storage.hpp"

#include <sys/mman.h>

#include <cstdlib>

namespace pilvar::emit::formats::xml::detail {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool huge(std::size_t bytes) { return bytes >= kHugePage; }

std::size_t rounded(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void* allocate_table(std::size_t bytes) {
  if (!huge(bytes)) return ::operator new(bytes);
  if (bytes > static_cast<std::size_t>(-1) - kHugePage) throw std::bad_alloc();
  void* table = std::aligned_alloc(kHugePage, rounded(bytes));
  if (table == nullptr) throw std::bad_alloc();
  // Only advice: where the system declines, the table is ordinary memory.
  madvise(table, rounded(bytes), MADV_HUGEPAGE);
  return table;
}

void free_table(void* table, std::size_t bytes) noexcept {
  if (!huge(bytes)) {
    ::operator delete(table);
    return;
  }
  std::free(table);
}

}  // namespace pilvar::emit::formats::xml::detail
