#include "selvo/utils/memo.hpp"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo_blocks.hpp"

namespace selvo::utils {
namespace {

// Every live cache, so that one call can age them all. Like the caches of
// the process it is never destroyed, so it outlives every cache, even one a
// thread still uses while the process ends.
class Registry final {
 public:
  static Registry& get() {
    static auto& registry = *new Registry;
    return registry;
  }

  void add(MemoCacheBase* cache) {
    std::lock_guard lock(mutex_);
    caches_.push_back(cache);
  }

  void remove(MemoCacheBase* cache) {
    std::lock_guard lock(mutex_);
    std::erase(caches_, cache);
  }

  void evict(std::size_t max_age) {
    std::lock_guard lock(mutex_);
    for (MemoCacheBase* cache : caches_) cache->evict(max_age);
  }

 private:
  std::mutex mutex_;
  std::vector<MemoCacheBase*> caches_;
};

}  // namespace

void MemoCacheBase::enroll() { Registry::get().add(this); }

void MemoCacheBase::withdraw() { Registry::get().remove(this); }

void evict(std::size_t max_age) { Registry::get().evict(max_age); }

void begin_pass() { detail::g_pass.fetch_add(1, std::memory_order_relaxed); }

namespace {
std::atomic<std::size_t> g_result_bytes{0};
}  // namespace

std::size_t memo_bytes_held() { return g_result_bytes.load(std::memory_order_relaxed); }

namespace detail {

bool reserve_result_bytes(std::size_t bytes) {
  std::size_t held = g_result_bytes.load(std::memory_order_relaxed);
  do {
    if (bytes > kMemoByteBudget || held > kMemoByteBudget - bytes) return false;
  } while (!g_result_bytes.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
  return true;
}

void release_result_bytes(std::size_t bytes) {
  if (bytes != 0) g_result_bytes.fetch_sub(bytes, std::memory_order_relaxed);
}

}  // namespace detail

namespace detail {
namespace {

constexpr std::align_val_t kRecordAlign{kRunAlign};

Record* child_in(const std::byte* item) {
  Record* child;
  std::memcpy(&child, item, sizeof child);
  return child;
}

// A child is known by the record it refers to, which no read id can equal:
// a read id's high word is never all ones for a pointer-sized low word
// chosen by the allocator, and a hash is uniform.
Fingerprint child_id(const Record* child) {
  return {reinterpret_cast<std::uintptr_t>(child), ~std::uint64_t{0}};
}

void destroy_child(void* item) {
  // Dropping the reference the item held, as a RecordRef would.
  RecordRef::adopt(child_in(static_cast<const std::byte*>(item)));
}

constexpr ItemKind kChildKind{item_size(sizeof(Record*), alignof(Record*)),
                              ItemRole::Child,
                              nullptr,
                              &destroy_child,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

// Records already walked in one pass: a nested record reachable along
// several paths (a call made by several callers) is checked once.
class Visited final {
 public:
  // Whether `record` was not seen before; it is seen from now on.
  bool insert(const Record* record) {
    if (count_ < kInline) {
      for (std::size_t i = 0; i < count_; ++i) {
        if (inline_[i] == record) return false;
      }
      inline_[count_++] = record;
      return true;
    }
    if (std::find(inline_, inline_ + kInline, record) != inline_ + kInline) return false;
    return more_.insert(record).second;
  }

 private:
  static constexpr std::size_t kInline = 16;
  const Record* inline_[kInline];
  std::size_t count_ = 0;
  std::unordered_set<const Record*> more_;
};

// A Visited made on first use: most records refer to no other, and a hit
// should not pay for clearing the set.
class LazyVisited final {
 public:
  LazyVisited() {}  // NOLINT: the union member stays unmade
  ~LazyVisited() {
    if (made_) visited_.~Visited();
  }
  LazyVisited(const LazyVisited&) = delete;
  LazyVisited& operator=(const LazyVisited&) = delete;

  Visited* operator->() {
    if (!made_) {
      ::new (&visited_) Visited;
      made_ = true;
    }
    return &visited_;
  }

 private:
  bool made_ = false;
  union {
    Visited visited_;
  };
};

bool validate_items(const std::byte* begin, const std::byte* end, const void* value,
                    LazyVisited& visited) {
  bool holds = true;
  for_each_run(begin, end, [&](const ItemKind& kind, const std::byte* items, std::size_t count) {
    if (!holds) return;
    if (kind.role == ItemRole::Read) {
      holds = kind.holds(items, count, value);
    } else if (kind.role == ItemRole::Child) {
      for (std::size_t i = 0; i < count && holds; ++i) {
        const Record* child = child_in(items + i * kind.size);
        holds = !visited->insert(child) || validate_items(child->begin(), child->end(), value, visited);
      }
    }
  });
  return holds;
}

void count_reads_into(const std::byte* begin, const std::byte* end,
                      std::unordered_set<Hash128, Hash128Bucket>& ids, Visited& visited) {
  for_each_run(begin, end, [&](const ItemKind& kind, const std::byte* items, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::byte* item = items + i * kind.size;
      if (kind.role == ItemRole::Read) {
        Fingerprint id = id_of(item);
        ids.insert(static_cast<Hash128>(id.high) << 64 | id.low);
      } else if (kind.role == ItemRole::Child) {
        const Record* child = child_in(item);
        if (visited.insert(child)) count_reads_into(child->begin(), child->end(), ids, visited);
      }
    }
  });
}

void relocate_items(std::byte* to, std::byte* from, std::size_t bytes, bool relocates) {
  if (!relocates) {
    std::memcpy(to, from, bytes);
    return;
  }
  for_each_run(from, from + bytes, [&](const ItemKind& kind, const std::byte* items, std::size_t count) {
    const std::size_t offset = static_cast<std::size_t>(items - from);
    std::memcpy(to + offset - sizeof(RunHeader), from + offset - sizeof(RunHeader), sizeof(RunHeader));
    if (kind.relocate == nullptr) {
      std::memcpy(to + offset, from + offset, count * kind.size);
      return;
    }
    for (std::size_t i = 0; i < count; ++i) {
      kind.relocate(to + offset + i * kind.size, from + offset + i * kind.size);
    }
  });
}

void destroy_range(std::byte* begin, std::byte* end) {
  for_each_run(begin, end, [](const ItemKind& kind, const std::byte* items, std::size_t count) {
    if (kind.destroy == nullptr) return;
    if (kind.role == ItemRole::Child) {
      // The counts of large records a caller refers to are seldom still
      // cached: fetched together, their misses overlap.
      for (std::size_t i = 0; i < count; ++i) __builtin_prefetch(child_in(items + i * kind.size), 1);
    }
    for (std::size_t i = 0; i < count; ++i) kind.destroy(const_cast<std::byte*>(items + i * kind.size));
  });
}

// Calls found(id) for the id of every read and child of the log [begin,
// end), in order, until it returns true; whether it did.
template <class Found>
bool for_each_id(const std::byte* begin, const std::byte* end, Found&& found) {
  bool done = false;
  for_each_run(begin, end, [&](const ItemKind& kind, const std::byte* items, std::size_t count) {
    if (done || kind.role == ItemRole::Change) return;
    for (std::size_t i = 0; i < count && !done; ++i) {
      const std::byte* item = items + i * kind.size;
      done = found(kind.role == ItemRole::Read ? id_of(item) : child_id(child_in(item)));
    }
  });
  return done;
}

// The largest record whose items a log copies in instead of referring to
// it: a few reads, so that copying costs no more than the reference.
constexpr std::uint32_t kLargestCopiedRecord = 4 * 64;

// Whether a record is small and holds only reads whose items are plain
// bytes (no hook to move or end them) and references to other records, so
// that a log of reads may copy its items.
bool copies_as_bytes(const Record& record) {
  if (record.end() - record.begin() > std::ptrdiff_t{kLargestCopiedRecord}) return false;
  bool plain = true;
  for_each_run(record.begin(), record.end(),
               [&plain](const ItemKind& kind, const std::byte*, std::size_t) {
                 plain = plain && (kind.role == ItemRole::Child ||
                                   (kind.role == ItemRole::Read && kind.relocate == nullptr &&
                                    kind.destroy == nullptr));
               });
  return plain;
}

// Where an id is placed in the builder's index.
std::size_t index_slot(std::uint64_t low, std::uint64_t high) {
  const std::uint64_t mixed = mix_id({low, high});
  return static_cast<std::size_t>(mixed ^ (mixed >> 29));
}


}  // namespace

// ---- Blocks ------------------------------------------------------------------

namespace {

// Large enough that a slab's allocation is paid by dozens of misses, small
// enough that a few long-kept blocks keep little memory with them.
constexpr std::size_t kSlabBytes = std::size_t{32} << 10;
// Larger blocks come from the allocator: one would keep a good part of its
// slab, and its record's reads cost more than the allocation.
constexpr std::size_t kLargestSlabBlock = kSlabBytes / 16;
// Each block is preceded by the slab it was cut from (null: the allocator's).
constexpr std::size_t kBlockHeader = kRunAlign;
constexpr std::align_val_t kSlabAlign{64};

// The count of a slab starts at a bias far above the blocks it can hold, so
// that frees (which count it down) cannot end it while its thread still cuts
// blocks from it without touching the count; when the thread moves on it
// takes off the bias less the blocks it cut, and whoever brings the count to
// zero frees the slab.
constexpr std::int64_t kSlabBias = std::int64_t{1} << 62;

struct alignas(64) Slab {
  std::atomic<std::int64_t> live{kSlabBias};
};

void release_slab(Slab* slab, std::int64_t count) {
  if (slab->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
    slab->~Slab();
    ::operator delete(static_cast<void*>(slab), kSlabAlign);
  }
}

// The slab the thread cuts blocks from. Trivially destructible, so that
// reaching it costs no check for its construction; the thread lets go of
// its slab through ArenaExit.
struct Arena {
  Slab* slab;
  std::byte* next;
  std::byte* end;
  std::int64_t cut;
  bool ended;  // the thread is ending: blocks come from the allocator
};
constinit thread_local Arena t_arena{nullptr, nullptr, nullptr, 0, false};
// The number of ShortLivedBlocks alive on the thread.
constinit thread_local std::uint32_t t_short_lived_blocks = 0;

void leave_slab(Arena& arena) {
  if (arena.slab == nullptr) return;
  Slab* slab = std::exchange(arena.slab, nullptr);
  arena.next = arena.end = nullptr;
  release_slab(slab, kSlabBias - std::exchange(arena.cut, 0));
}

struct ArenaExit {
  ~ArenaExit() {
    leave_slab(t_arena);
    t_arena.ended = true;
  }
};
thread_local ArenaExit t_arena_exit;

void* cut_block(Slab* slab, std::byte* at) {
  std::memcpy(at, &slab, sizeof slab);
  return at + kBlockHeader;
}

void* allocate_block_slowly(std::size_t total) {
  Arena& arena = t_arena;
  if (total > kLargestSlabBlock || arena.ended) {
    return cut_block(nullptr, static_cast<std::byte*>(::operator new(total, kRecordAlign)));
  }
  void* memory = ::operator new(kSlabBytes, kSlabAlign);
  // Reaching the exit object makes the thread run it when it ends.
  [[maybe_unused]] ArenaExit* exit = &t_arena_exit;
  leave_slab(arena);
  auto* slab = ::new (memory) Slab;
  arena.slab = slab;
  arena.next = static_cast<std::byte*>(memory) + align_up(sizeof(Slab), kRunAlign);
  arena.end = static_cast<std::byte*>(memory) + kSlabBytes;
  arena.next += total;
  arena.cut = 1;
  return cut_block(slab, arena.next - total);
}

}  // namespace

void* allocate_block(std::size_t bytes) {
  const std::size_t total = align_up(bytes, kRunAlign) + kBlockHeader;
  if (t_short_lived_blocks != 0) {
    return cut_block(nullptr, static_cast<std::byte*>(::operator new(total, kRecordAlign)));
  }
  Arena& arena = t_arena;
  if (static_cast<std::size_t>(arena.end - arena.next) >= total) {
    std::byte* at = arena.next;
    arena.next = at + total;
    ++arena.cut;
    return cut_block(arena.slab, at);
  }
  return allocate_block_slowly(total);
}

void free_block(void* block) noexcept {
  std::byte* at = static_cast<std::byte*>(block) - kBlockHeader;
  Slab* slab;
  std::memcpy(&slab, at, sizeof slab);
  if (slab == nullptr) {
    ::operator delete(static_cast<void*>(at), kRecordAlign);
  } else {
    release_slab(slab, 1);
  }
}

// ---- Scratch -----------------------------------------------------------------

namespace {

// The buffers a growing log passes through (its items, and beyond a few
// reads the copy of its ids and their index), one of each size, kept by the
// thread that let go of them for its next miss. A miss of a hundred reads
// goes through nine of them; from the general allocator they cost a good
// part of the miss, and how much depends on how its free lists happen to lie.
// Sizes are powers of two, so that a kept buffer fits any later request.
constexpr int kSmallestScratch = 8;  // 256 bytes
constexpr int kLargestScratch = 16;  // 64 KiB

struct Scratch {
  void* kept[kLargestScratch - kSmallestScratch + 1];
  bool ended;  // the thread is ending: buffers go back to the allocator
};
constinit thread_local Scratch t_scratch{};

struct ScratchExit {
  ~ScratchExit() {
    for (void*& buffer : t_scratch.kept) {
      if (buffer != nullptr) ::operator delete(std::exchange(buffer, nullptr), kRecordAlign);
    }
    t_scratch.ended = true;
  }
};
thread_local ScratchExit t_scratch_exit;

// The place of a buffer of `bytes` bytes among the kept ones, or -1.
int scratch_class(std::size_t bytes) {
  // Not std::has_single_bit: without a popcount instruction in the target
  // it is a library call, paid on every buffer taken and given back.
  if ((bytes & (bytes - 1)) != 0) return -1;
  const int width = std::bit_width(bytes) - 1;
  return width >= kSmallestScratch && width <= kLargestScratch ? width - kSmallestScratch : -1;
}

void* take_scratch(std::size_t bytes) {
  const int place = scratch_class(bytes);
  if (place >= 0 && t_scratch.kept[place] != nullptr) {
    return std::exchange(t_scratch.kept[place], nullptr);
  }
  return ::operator new(bytes, kRecordAlign);
}

void give_scratch(void* buffer, std::size_t bytes) noexcept {
  if (buffer == nullptr) return;
  const int place = scratch_class(bytes);
  if (place >= 0 && !t_scratch.ended && t_scratch.kept[place] == nullptr) {
    // Reaching the exit object makes the thread run it when it ends.
    [[maybe_unused]] ScratchExit* exit = &t_scratch_exit;
    t_scratch.kept[place] = buffer;
    return;
  }
  ::operator delete(buffer, kRecordAlign);
}

// The capacity of a grown log whose record fills a buffer of a kept size.
std::size_t grown_capacity(std::size_t needed) {
  return std::bit_ceil(sizeof(Record) + needed) - sizeof(Record);
}

}  // namespace

// ---- Records -----------------------------------------------------------------

Record* Record::allocate(std::size_t capacity) {
  if (capacity > std::numeric_limits<std::uint32_t>::max() - kRunAlign) {
    fault("a memoised call recorded more than 4 GiB of reads");
  }
  void* memory = take_scratch(sizeof(Record) + capacity);
  return ::new (memory) Record(static_cast<std::uint32_t>(capacity));
}

Record* Record::allocate_after(std::size_t prefix, std::size_t capacity, void** block) {
  prefix = align_up(prefix, kRunAlign);
  if (prefix > kMaxBlockPrefix || capacity > std::numeric_limits<std::uint32_t>::max() - kRunAlign) {
    fault("a memoised entry or its record is too large");
  }
  void* memory = allocate_block(prefix + sizeof(Record) + capacity);
  *block = memory;
  auto* record = ::new (static_cast<std::byte*>(memory) + prefix)
      Record(static_cast<std::uint32_t>(capacity), static_cast<std::uint16_t>(prefix / kRunAlign));
  // The second reference is the block's (see finish); set while no other
  // thread can see the record, so it costs no locked instruction.
  record->refs_.store(2, std::memory_order_relaxed);
  return record;
}

void Record::free_memory(Record* record) {
  const std::size_t offset = std::size_t{record->block_offset_} * kRunAlign;
  const std::size_t capacity = record->capacity_;
  std::byte* block = reinterpret_cast<std::byte*>(record) - offset;
  record->~Record();
  if (offset != 0) {
    free_block(block);
  } else {
    give_scratch(block, sizeof(Record) + capacity);
  }
}

void Record::release(Record* record) {
  if (record->destroys_) destroy_range(record->data(), record->data() + record->bytes_);
  Record::free_memory(record);
}

bool validate_log(const std::byte* begin, const std::byte* end, const void* value) {
  LazyVisited visited;
  return validate_items(begin, end, value, visited);
}

namespace {

const std::byte* first_read_in(const std::byte* begin, const std::byte* end, const ItemKind** kind) {
  for (const std::byte* at = begin; at < end;) {
    RunHeader header;
    std::memcpy(&header, at, sizeof header);
    const std::byte* items = at + sizeof header;
    if (header.count != 0) {
      if (header.kind->role == ItemRole::Read) {
        *kind = header.kind;
        return items;
      }
      if (header.kind->role == ItemRole::Child) {
        for (std::uint32_t i = 0; i < header.count; ++i) {
          const Record* child = child_in(items + std::size_t{i} * header.kind->size);
          if (const std::byte* read = first_read_in(child->begin(), child->end(), kind)) return read;
        }
      }
    }
    at = begin + align_up(static_cast<std::size_t>(items - begin) +
                              std::size_t{header.count} * header.kind->size,
                          kRunAlign);
  }
  return nullptr;
}

}  // namespace

const std::byte* first_read(const Record& record, const ItemKind** kind) {
  return first_read_in(record.begin(), record.end(), kind);
}

void replay(const Record& record, void* value) {
  for_each_change(record.begin(), record.end(), value,
                  [](void* target, const ItemKind& kind, const std::byte* item) {
                    kind.change(item, target);
                  });
}

std::size_t count_reads(const std::byte* begin, const std::byte* end) {
  std::unordered_set<Hash128, Hash128Bucket> ids;
  Visited visited;
  count_reads_into(begin, end, ids, visited);
  return ids.size();
}

std::size_t count_changes(const std::byte* begin, const std::byte* end) {
  std::size_t count = 0;
  for_each_change(begin, end, &count, [](void* counter, const ItemKind&, const std::byte*) {
    ++*static_cast<std::size_t*>(counter);
  });
  return count;
}

void for_each_change(const std::byte* begin, const std::byte* end, void* context,
                     void (*visit)(void* context, const ItemKind& kind, const std::byte* item)) {
  for_each_run(begin, end, [&](const ItemKind& kind, const std::byte* items, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::byte* item = items + i * kind.size;
      if (kind.role == ItemRole::Change) {
        visit(context, kind, item);
      } else if (kind.role == ItemRole::Child) {
        const Record* child = child_in(item);
        for_each_change(child->begin(), child->end(), context, visit);
      }
    }
  });
}

// ---- Builders ----------------------------------------------------------------

// One other thread's log of reads. What that thread writes (the log) lies
// apart from what the others read when they look for their own (the thread
// and the link), so that looking costs no cache line another thread writes.
struct RecordBuilder::ForeignLog {
  explicit ForeignLog(bool dedup) : log(dedup) {}
  const void* const thread = this_thread_marker();
  ForeignLog* next = nullptr;
  // Made by its thread, which appends to it as its owner, without a lock.
  alignas(64) RecordBuilder log;
};

RecordBuilder::~RecordBuilder() {
  for (ForeignLog* log = foreign_.load(std::memory_order_relaxed); log != nullptr;) {
    delete std::exchange(log, log->next);
  }
  destroy_items();
  if (heap_ != nullptr) Record::free_memory(heap_);
  free_ids();
}

void RecordBuilder::free_ids() {
  // Most logs never index their ids; an index comes only with the copy.
  if (more_ids_ == nullptr) return;
  give_scratch(more_ids_, 16 * std::size_t{ids_capacity_});
  if (index_ != nullptr) give_scratch(index_, sizeof(std::uint32_t) * (std::size_t{index_mask_} + 1));
}

void RecordBuilder::destroy_items() {
  if (!destroys_) return;
  seal();
  destroy_range(base(), base() + bytes_);
}

void RecordBuilder::reset() {
  free_ids();
  heap_ = nullptr;
  base_ = inline_;
  capacity_ = kInline;
  bytes_ = 0;
  last_run_ = 0;
  last_kind_ = nullptr;
  relocates_ = false;
  destroys_ = false;
  children_ = 0;
  ids_ = 0;
  ids_capacity_ = 0;
  seen_ = 0;
  more_ids_ = nullptr;
  index_ = nullptr;
  index_mask_ = 0;
}

std::byte* RecordBuilder::reserve(const ItemKind& kind) {
  const bool extends = last_kind_ == &kind;
  const std::size_t at = extends ? bytes_ : align_up(bytes_, kRunAlign) + sizeof(RunHeader);
  const bool grows = at + kind.size > capacity_;
  // The last run ends here, or the log is walked to be moved; a run that
  // goes on (references to nested records all come through here) is left
  // unsealed.
  if (!extends || grows) seal();
  if (grows) {
    // Before anything moves, so that a failure leaves the log as it was.
    if (dedup_ && more_ids_ == nullptr) start_index();
    Record* record = Record::allocate(
        grown_capacity(std::max<std::size_t>(at + kind.size, std::size_t{capacity_} + 1)));
    relocate_items(record->data(), base_, bytes_, relocates_);
    if (heap_ != nullptr) Record::free_memory(heap_);
    heap_ = record;
    base_ = record->data();
    capacity_ = record->capacity_;
  }
  return base_ + at;
}

bool RecordBuilder::logged(Fingerprint id) const {
  seal();
  return for_each_id(base(), base() + bytes_, [id](Fingerprint held) { return held == id; });
}

bool RecordBuilder::indexed(Fingerprint id) const {
  if (index_ == nullptr) {
    // Only when making the index failed.
    for (std::uint32_t i = 0; i < ids_; ++i) {
      if (more_ids_[2 * i] == id.low && more_ids_[2 * i + 1] == id.high) return true;
    }
    return false;
  }
  for (std::size_t slot = index_slot(id.low, id.high);; ++slot) {
    const std::uint32_t entry = index_[slot & index_mask_];
    if (entry == 0) return false;
    const std::uint64_t* held = more_ids_ + 2 * (entry - 1);
    if (held[0] == id.low && held[1] == id.high) return true;
  }
}

void RecordBuilder::start_index() {
  seal();
  std::uint32_t count = 0;
  for_each_id(base(), base() + bytes_, [&count](Fingerprint) {
    ++count;
    return false;
  });
  std::uint32_t capacity = kFirstIds;
  while (capacity <= count) capacity *= 2;
  auto* ids = static_cast<std::uint64_t*>(take_scratch(16 * std::size_t{capacity}));
  std::uint32_t at = 0;
  for_each_id(base(), base() + bytes_, [ids, &at](Fingerprint held) {
    store_id(ids + 2 * std::size_t{at++}, held);
    return false;
  });
  more_ids_ = ids;
  ids_capacity_ = capacity;
  ids_ = count;
  rebuild_index(2 * std::size_t{capacity});
}

void RecordBuilder::remember_more(Fingerprint id) {
  if (ids_ == ids_capacity_) {
    auto* grown = static_cast<std::uint64_t*>(take_scratch(32 * std::size_t{ids_capacity_}));
    std::memcpy(grown, more_ids_, 2 * sizeof(std::uint64_t) * ids_);
    give_scratch(more_ids_, 16 * std::size_t{ids_capacity_});
    more_ids_ = grown;
    ids_capacity_ *= 2;
  }
  store_id(more_ids_ + 2 * std::size_t{ids_}, id);
  ++ids_;
  // Kept at most half full, so that probes stay short.
  if (index_ == nullptr || ids_ * 2 > index_mask_ + 1) {
    std::size_t capacity = index_ == nullptr ? 2 * std::size_t{kFirstIds}
                                             : 2 * (std::size_t{index_mask_} + 1);
    // An index lost to a failed allocation may come back for many ids.
    while (capacity < 2 * std::size_t{ids_}) capacity *= 2;
    rebuild_index(capacity);
    return;
  }
  std::size_t slot = index_slot(id.low, id.high);
  while (index_[slot & index_mask_] != 0) ++slot;
  index_[slot & index_mask_] = ids_;
}

void RecordBuilder::rebuild_index(std::size_t capacity) {
  auto* index = static_cast<std::uint32_t*>(take_scratch(sizeof(std::uint32_t) * capacity));
  std::memset(index, 0, sizeof(std::uint32_t) * capacity);
  if (index_ != nullptr) give_scratch(index_, sizeof(std::uint32_t) * (std::size_t{index_mask_} + 1));
  index_ = index;
  index_mask_ = static_cast<std::uint32_t>(capacity - 1);
  for (std::uint32_t i = 0; i < ids_; ++i) {
    std::size_t slot = index_slot(more_ids_[2 * i], more_ids_[2 * i + 1]);
    while (index_[slot & index_mask_] != 0) ++slot;
    index_[slot & index_mask_] = i + 1;
  }
}

void RecordBuilder::append_child(const RecordRef& child, bool kept) {
  if (!child) return;
  auto* record = const_cast<Record*>(child.get());
  if (owner_ == this_thread_marker()) {
    if (!dedup_ || !copies_as_bytes(*record)) {
      append_child_here(record);
      return;
    }
    // A kept record is referred to when it holds every read of the log so
    // far (those are dropped: the record asks the same questions, and held
    // on this value it gives the same answers), and so when it comes first.
    // A log left holding only that reference finishes as the record itself:
    // a call whose reads all come from the one call it made, as each level
    // of nested layout is, keeps no record of its own.
    if (kept && bytes_ != 0 && heap_ == nullptr && more_ids_ == nullptr && covers_log(*record)) {
      destroy_items();
      reset();
    }
    if (kept && bytes_ == 0) {
      append_child_here(record);
      return;
    }
    // A record the log refers to already has its reads in the log.
    const Fingerprint referred = child_id(record);
    if (more_ids_ != nullptr ? indexed(referred)
                             : (seen_ & filter_bit(referred)) != 0 && logged(referred)) {
      return;
    }
    // A small record of plain reads is copied in rather than referred to:
    // its reads mostly repeat ones the log has (the same questions asked by
    // every call of a loop or a recursion), and a record no entry keeps can
    // go as soon as its call is done instead of living as long as this log.
    for_each_run(record->begin(), record->end(),
                 [this](const ItemKind& kind, const std::byte* items, std::size_t count) {
                   for (std::size_t i = 0; i < count; ++i) {
                     const std::byte* item = items + i * kind.size;
                     if (kind.role == ItemRole::Child) {
                       append_child_here(child_in(item));
                       continue;
                     }
                     const Fingerprint id = id_of(item);
                     append_here(kind, &id,
                                 [item, &kind](std::byte* at) { std::memcpy(at, item, kind.size); });
                   }
                 });
    return;
  }
  if (dedup_) {
    foreign_here().append_child(child, kept);
    return;
  }
  std::lock_guard lock(lock_);
  append_child_here(record);
}

bool RecordBuilder::covers_log(const Record& record) const {
  seal();
  return !for_each_id(base(), base() + bytes_, [&record](Fingerprint id) {
    return !for_each_id(record.begin(), record.end(), [id](Fingerprint held) { return held == id; });
  });
}

void RecordBuilder::append_child_here(Record* child) {
  const Fingerprint id = child_id(child);
  if (dedup_) {
    // Many references would each scan the log: past a few they are indexed.
    if (more_ids_ == nullptr && children_ >= kLinearChildren) start_index();
    if (more_ids_ != nullptr ? indexed(id) : (seen_ & filter_bit(id)) != 0 && logged(id)) return;
  }
  // Growing may index the ids so far: the id was looked for already.
  std::byte* at = reserve(kChildKind);
  child->refs_.fetch_add(1, std::memory_order_relaxed);
  std::memcpy(at, &child, sizeof child);
  commit(kChildKind, at);
  if (!dedup_) return;
  if (more_ids_ != nullptr) {
    remember_more(id);
  } else {
    seen_ |= filter_bit(id);
    ++children_;
  }
}

RecordBuilder& RecordBuilder::foreign_here() {
  const void* thread = this_thread_marker();
  ForeignLog* head = foreign_.load(std::memory_order_acquire);
  for (ForeignLog* log = head; log != nullptr; log = log->next) {
    if (log->thread == thread) return log->log;
  }
  // No other thread makes a log for this one, so a failed exchange needs no
  // second look, only the new head.
  auto* made = new ForeignLog(dedup_);
  made->next = head;
  while (!foreign_.compare_exchange_weak(made->next, made, std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
  }
  return made->log;
}

void RecordBuilder::take_foreign() {
  // The logs are taken newest first; reads hold in any order, so the order
  // changes how the log is kept, not what it holds or whether it holds.
  for (ForeignLog* log = foreign_.load(std::memory_order_acquire); log != nullptr; log = log->next) {
    const RecordRef taken = log->log.finish();
    if (taken) append_child_here(const_cast<Record*>(taken.get()));
  }
}

RecordRef RecordBuilder::finish(std::size_t prefix, void** block) {
  // Other threads add to a log of reads only through logs of their own, and
  // only before it is finished: the log is the making thread's alone, and
  // finishing it needs no locked instruction.
  if (dedup_) {
    take_foreign();
    return finish_here(prefix, block);
  }
  std::lock_guard lock(lock_);
  return finish_here(prefix, block);
}

RecordRef RecordBuilder::finish_here(std::size_t prefix, void** block) {
  seal();
  if (bytes_ == 0) {
    if (heap_ != nullptr) Record::free_memory(heap_);
    reset();
    return {};
  }
  if (last_kind_ == &kChildKind && last_run_ == 0 && bytes_ == sizeof(RunHeader) + kChildKind.size) {
    // One reference and nothing else: the referred record holds the same
    // reads and changes, and its reference (the item's) is handed on.
    Record* only = child_in(base_ + sizeof(RunHeader));
    if (heap_ != nullptr) Record::free_memory(heap_);
    reset();
    return RecordRef::adopt(only);
  }
  Record* record = heap_;
  // A small log moves out of the builder; a large one is kept where it
  // grew unless too much of it would stay unused.
  if (record == nullptr || record->capacity_ - bytes_ > bytes_ / 8) {
    record = prefix != 0 ? Record::allocate_after(prefix, bytes_, block) : Record::allocate(bytes_);
    relocate_items(record->data(), base_, bytes_, relocates_);
    if (heap_ != nullptr) Record::free_memory(heap_);
  }
  record->bytes_ = bytes_;
  record->destroys_ = destroys_;
  record->one_run_of_reads_ = last_run_ == 0 && last_kind_->role == ItemRole::Read;
  reset();
  return RecordRef::adopt(record);
}

// ---- Reclamation ---------------------------------------------------------------

namespace {

class Reclaimer final {
 public:
  // Never destroyed: threads may end, and caches be torn down, after the
  // static objects of the program are gone.
  static Reclaimer& get() {
    static Reclaimer* reclaimer = new Reclaimer;
    return *reclaimer;
  }

  Reclaimer() {
    if (syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0) {
      g_readers_fence.store(false, std::memory_order_relaxed);
    }
  }

  void add(ReaderSlot* slot) {
    std::lock_guard lock(mutex_);
    slots_.push_back(slot);
  }

  void remove(ReaderSlot* slot) {
    std::lock_guard lock(mutex_);
    std::erase(slots_, slot);
  }

  void retire(const Retired* objects, std::size_t count) {
    std::lock_guard lock(mutex_);
    std::uint64_t epoch = g_epoch.load(std::memory_order_seq_cst);
    for (std::size_t i = 0; i < count; ++i) retired_.push_back({objects[i], epoch});
  }

  void reclaim() {
    std::lock_guard reclaiming(reclaim_mutex_);
    std::vector<Retired>& ready = ready_;
    ready.clear();
    {
      std::lock_guard lock(mutex_);
      if (retired_.empty()) return;
      g_epoch.fetch_add(1, std::memory_order_seq_cst);
      // Readers that announce without a fence of their own are fenced here:
      // afterwards each either shows its announcement or sees what was
      // unlinked before.
      if (!g_readers_fence.load(std::memory_order_relaxed) &&
          syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0) {
        fault("the memo cache could not fence its readers");
      }
      std::uint64_t oldest = std::numeric_limits<std::uint64_t>::max();
      for (const ReaderSlot* slot : slots_) {
        std::uint64_t state = slot->state.load(std::memory_order_seq_cst);
        if ((state & 1) != 0) oldest = std::min(oldest, state >> 1);
      }
      // A reader that may hold an object announced an epoch no later than
      // the one the object was retired in.
      auto kept = std::partition(retired_.begin(), retired_.end(),
                                 [oldest](const Tagged& tagged) { return tagged.epoch >= oldest; });
      for (auto it = kept; it != retired_.end(); ++it) ready.push_back(it->object);
      retired_.erase(kept, retired_.end());
    }
    // Freed outside the lock that readers register under: freeing a result
    // may run arbitrary destructors.
    for (std::size_t i = 0; i < ready.size(); ++i) {
      constexpr std::size_t kAhead = 8;
      if (i + kAhead < ready.size()) __builtin_prefetch(ready[i + kAhead].object);
      ready[i].free(ready[i].object);
    }
    ready.clear();
  }

 private:
  struct Tagged {
    Retired object;
    std::uint64_t epoch;
  };

  std::mutex mutex_;
  std::vector<ReaderSlot*> slots_;
  std::vector<Tagged> retired_;
  // Serialises reclamations, which reuse this buffer.
  std::mutex reclaim_mutex_;
  std::vector<Retired> ready_;
};

// Gives the thread's slot back when the thread ends.
struct ReaderRegistration {
  ReaderSlot* slot = nullptr;
  ~ReaderRegistration() {
    if (slot == nullptr) return;
    Reclaimer::get().remove(slot);
    delete slot;
    t_reader_slot = nullptr;
  }
};

thread_local ReaderRegistration t_registration;

// The process registers for the expedited barrier as it starts, while it
// has one thread: registering once others run makes the kernel wait for a
// grace period first, which held up the first memoised call of a process
// whose pool had started by 10 to 30 ms on a busy machine.
[[maybe_unused]] const Reclaimer& g_reclaimer_from_start = Reclaimer::get();

}  // namespace

ReaderSlot* register_reader() {
  auto* slot = new ReaderSlot;
  Reclaimer::get().add(slot);
  t_registration.slot = slot;
  t_reader_slot = slot;
  return slot;
}

void retire(const Retired* objects, std::size_t count) {
  if (count > 0) Reclaimer::get().retire(objects, count);
}

void reclaim() { Reclaimer::get().reclaim(); }

// ---- Entry maps ----------------------------------------------------------------

namespace {
// The entries replaced by misses since the last reclamation, and how many
// are let gather before one: a reclamation costs a fence of every thread.
std::atomic<std::size_t> g_replaced{0};
constexpr std::size_t kReplacedPerReclaim = 256;
// The head of a slot whose entries were all replaced. No key is zero but
// by a chance of one in 2^128.
EntryBase g_vacant{Hash128{0}, 0};
}  // namespace

std::size_t EntryMap::table_capacity(std::size_t keys) {
  std::size_t capacity = kFirstCapacity;
  while (capacity < keys * 2) capacity *= 2;
  return capacity;
}

EntryMap::Table* EntryMap::make_table(std::size_t capacity) {
  void* memory = ::operator new(sizeof(Table) + capacity * sizeof(Slot));
  auto* table = ::new (memory) Table{capacity - 1};
  for (std::size_t i = 0; i < capacity; ++i) ::new (&table->slots()[i]) Slot;
  return table;
}

void EntryMap::free_table(void* table) {
  auto* typed = static_cast<Table*>(table);
  typed->~Table();
  ::operator delete(table);
}

void EntryMap::place(Table& table, const Slot& from) {
  EntryBase* head = from.head.load(std::memory_order_relaxed);
  Slot& slot = slot_for(table, head->key);
  slot.head.store(head, std::memory_order_relaxed);
  slot.used.store(from.used.load(std::memory_order_relaxed), std::memory_order_relaxed);
  slot.tag.store(from.tag.load(std::memory_order_relaxed), std::memory_order_relaxed);
  slot.entries = from.entries;
  slot.index.store(from.index.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

EntryMap::~EntryMap() {
  for (Shard& shard : shards_) {
    Table* table = shard.table.load(std::memory_order_relaxed);
    if (table == nullptr) continue;
    for (std::size_t i = 0; i <= table->mask; ++i) {
      if (IndexBase* index = table->slots()[i].index.load(std::memory_order_relaxed)) {
        index->free(index);
      }
      EntryBase* head = table->slots()[i].head.load(std::memory_order_relaxed);
      for (EntryBase* entry = head != &g_vacant ? head : nullptr; entry != nullptr;) {
        EntryBase* older = entry->older.load(std::memory_order_relaxed);
        free_(entry);
        entry = older;
      }
    }
    free_table(table);
  }
}

EntryMap::Slot& EntryMap::slot_for(Table& table, Hash128 key) {
  const std::uint16_t tag = tag_of(key);
  for (std::size_t i = slot_of(key);; ++i) {
    Slot& slot = table.slots()[i & table.mask];
    EntryBase* head = slot.head.load(std::memory_order_relaxed);
    if (head == nullptr ||
        (slot.tag.load(std::memory_order_relaxed) == tag && head->key == key)) {
      return slot;
    }
  }
}

void EntryMap::insert(EntryBase* entry) {
  // An outgrown table is freed at the next insertion once no reader can
  // hold it, rather than at the next eviction: until then it costs about a
  // third of what the entries' records do. Growth is rare (tables double),
  // so the fence reclaiming takes is paid once per doubling. It comes
  // before linking, so that a failure leaves the entry to its caller.
  if (outgrown_.load(std::memory_order_relaxed) &&
      outgrown_.exchange(false, std::memory_order_relaxed)) {
    reclaim();
  }
  if (link(entry)) outgrown_.store(true, std::memory_order_relaxed);
}

template <class Visit>
void EntryMap::with_slot(Hash128 key, Visit&& visit) {
  Shard& shard = this->shard(key);
  std::lock_guard lock(shard.lock);
  Table* table = shard.table.load(std::memory_order_relaxed);
  if (table != nullptr) visit(slot_for(*table, key));
}

void EntryMap::replace(Hash128 key) {
  Retired replaced[kReplaceable];
  std::size_t count = 0;
  with_slot(key, [&](Slot& slot) {
    EntryBase* head = slot.head.load(std::memory_order_relaxed);
    // A key that gathered more entries since the miss looked is left alone:
    // the miss may not have checked them all.
    if (head == nullptr || slot.entries > kReplaceable ||
        slot.index.load(std::memory_order_relaxed) != nullptr) {
      return;
    }
    EntryBase* kept = unlink_replaced(slot, head, replaced, count);
    // A slot left without entries keeps a head that no key matches, so
    // that probes pass over it as over another key's, until the table is
    // rebuilt without it; the key's next entry takes a slot of its own.
    if (kept == nullptr) kept = &g_vacant;
    if (kept != head) slot.head.store(kept, std::memory_order_seq_cst);
  });
  if (count == 0) return;
  retire(replaced, count);
  // A pass replaces many entries one at a time: freeing them in batches
  // keeps what they hold from adding up until the next eviction, and pays
  // the readers' fence once per batch.
  if (g_replaced.fetch_add(count, std::memory_order_relaxed) + count >= kReplacedPerReclaim &&
      g_replaced.exchange(0, std::memory_order_relaxed) >= kReplacedPerReclaim) {
    reclaim();
  }
}

EntryBase* EntryMap::unlink_replaced(Slot& slot, EntryBase* head, Retired* replaced, std::size_t& count) {
  EntryBase* list[kReplaceable];
  std::size_t length = 0;
  for (EntryBase* entry = head; entry != nullptr; entry = entry->older.load(std::memory_order_relaxed)) {
    if (length == kReplaceable) return head;  // more than the miss checked
    list[length++] = entry;
  }
  EntryBase* kept[kReplaceable];
  std::size_t survivors = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (replaceable(*list[i])) {
      release_result_bytes(std::exchange(list[i]->bytes, 0));
      replaced[count++] = {static_cast<void*>(list[i]), free_};
    } else {
      kept[survivors++] = list[i];
    }
  }
  if (survivors == length) return head;
  // As eviction does: survivors are linked past the dropped entries, and a
  // reader standing on a dropped entry finds its way on through its link.
  for (std::size_t j = 0; j < survivors; ++j) {
    EntryBase* next = j + 1 < survivors ? kept[j + 1] : nullptr;
    if (kept[j]->older.load(std::memory_order_relaxed) != next) {
      kept[j]->older.store(next, std::memory_order_seq_cst);
    }
  }
  slot.entries = static_cast<std::uint16_t>(survivors);
  return survivors > 0 ? kept[0] : nullptr;
}

void EntryMap::reindex(Hash128 key, IndexBase* (*build)(EntryBase* newest, const IndexBase* old)) {
  with_slot(key, [&](Slot& slot) {
    EntryBase* head = slot.head.load(std::memory_order_relaxed);
    IndexBase* old = slot.index.load(std::memory_order_relaxed);
    if (head == nullptr || (old != nullptr && old->newest == head)) return;
    // Built under the lock, so that eviction cannot drop entries meanwhile.
    slot.index.store(build(head, old), std::memory_order_seq_cst);
    if (old != nullptr) {
      Retired retired{old, old->free};
      retire(&retired, 1);
    }
  });
}

bool EntryMap::link(EntryBase* entry) {
  Shard& shard = this->shard(entry->key);
  std::lock_guard lock(shard.lock);
  bool grew = false;
  // Everything that may fail happens before the entry is linked, so that a
  // failed insertion leaves the entry to its caller.
  Table* table = shard.table.load(std::memory_order_relaxed);
  if (table == nullptr) {
    table = make_table(shard.first_capacity);
    shard.table.store(table, std::memory_order_seq_cst);
  }
  Slot* slot = &slot_for(*table, entry->key);
  EntryBase* head = slot->head.load(std::memory_order_relaxed);
  // Kept at most half full, so that probes stay short.
  if (head == nullptr && (shard.keys + 1) * 2 > table->mask + 1) {
    Table* grown = make_table((table->mask + 1) * 2);
    for (std::size_t i = 0; i <= table->mask; ++i) {
      const EntryBase* at = table->slots()[i].head.load(std::memory_order_relaxed);
      if (at == &g_vacant) {
        --shard.keys;
      } else if (at != nullptr) {
        place(*grown, table->slots()[i]);
      }
    }
    shard.table.store(grown, std::memory_order_seq_cst);
    Retired old{table, &free_table};
    retire(&old, 1);
    table = grown;
    slot = &slot_for(*table, entry->key);
    grew = true;
  }
  if (head == nullptr) {
    ++shard.keys;
    slot->tag.store(tag_of(entry->key), std::memory_order_relaxed);
  }
  entry->older.store(head, std::memory_order_relaxed);
  slot->used.store(entry->used.load(std::memory_order_relaxed), std::memory_order_relaxed);
  if (slot->entries != kManyEntries) ++slot->entries;
  // Publishing needs only release order: a reader that misses the entry
  // just computes it again.
  slot->head.store(entry, std::memory_order_release);
  return grew;
}

void EntryMap::evict(std::size_t max_age) {
  std::lock_guard evicting(evict_mutex_);
  const std::uint32_t round = round_.fetch_add(1, std::memory_order_relaxed) + 1;
  std::vector<Retired>& dropped = dropped_;
  std::vector<EntryBase*>& chain = chain_;
  std::vector<std::size_t>& emptied = emptied_;
  dropped.clear();
  // A key's index names the entries it had: once some are dropped it goes,
  // and the next lookup that needs one builds it again.
  const auto drop_index = [&dropped](Slot& slot) {
    if (IndexBase* index = slot.index.load(std::memory_order_relaxed)) {
      slot.index.store(nullptr, std::memory_order_seq_cst);
      dropped.push_back({index, index->free});
    }
  };
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.lock);
    Table* table = shard.table.load(std::memory_order_relaxed);
    if (table == nullptr) continue;
    emptied.clear();
    for (std::size_t i = 0; i <= table->mask; ++i) {
      Slot& slot = table->slots()[i];
      EntryBase* head = slot.head.load(std::memory_order_relaxed);
      if (head == nullptr) continue;
      if (head == &g_vacant) {
        emptied.push_back(i);
        continue;
      }
      // Most keys hold one entry: kept or dropped without visiting it.
      if (slot.entries == 1) {
        if (round - slot.used.load(std::memory_order_relaxed) <= max_age) continue;
        release_result_bytes(std::exchange(head->bytes, 0));
        dropped.push_back({static_cast<void*>(head), free_});
        drop_index(slot);
        emptied.push_back(i);
        continue;
      }
      // Each entry's age is read once: readers may mark a dropped entry used
      // again, and it must not come back.
      chain.clear();
      std::size_t kept = 0;
      std::uint32_t last_used = round + 1;  // older than any entry kept
      for (EntryBase* entry = head; entry != nullptr;
           entry = entry->older.load(std::memory_order_relaxed)) {
        const std::uint32_t used = entry->used.load(std::memory_order_relaxed);
        if (round - used <= max_age) {
          chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(kept++), entry);
          if (round - used < round - last_used) last_used = used;
        } else {
          chain.push_back(entry);
        }
      }
      if (kept == chain.size()) continue;
      drop_index(slot);
      for (std::size_t j = kept; j < chain.size(); ++j) {
        release_result_bytes(std::exchange(chain[j]->bytes, 0));
        dropped.push_back({static_cast<void*>(chain[j]), free_});
      }
      if (kept == 0) {
        // The key keeps its slot until the table is rebuilt, so that probes
        // for other keys still pass over it.
        emptied.push_back(i);
        continue;
      }
      // Survivors are linked past the dropped entries; a reader standing on
      // a dropped entry finds its way on through that entry's own link.
      if (head != chain[0]) slot.head.store(chain[0], std::memory_order_seq_cst);
      for (std::size_t j = 0; j < kept; ++j) {
        EntryBase* next = j + 1 < kept ? chain[j + 1] : nullptr;
        if (chain[j]->older.load(std::memory_order_relaxed) != next) {
          chain[j]->older.store(next, std::memory_order_seq_cst);
        }
      }
      slot.entries = static_cast<std::uint16_t>(std::min<std::size_t>(kept, kManyEntries));
      slot.used.store(last_used, std::memory_order_relaxed);
    }
    if (emptied.empty()) continue;
    // The next round likely makes as many keys again as this one held:
    // tables are sized for that, since growing step by step costs a
    // reclamation per step. A round that makes fewer shrinks them at its end.
    const std::size_t capacity = table_capacity(shard.keys);
    shard.keys -= emptied.size();
    shard.first_capacity = capacity;
    Table* rebuilt = nullptr;
    if (shard.keys > 0) {
      rebuilt = make_table(capacity);
      auto next_emptied = emptied.begin();
      for (std::size_t i = 0; i <= table->mask; ++i) {
        if (next_emptied != emptied.end() && *next_emptied == i) {
          ++next_emptied;
          continue;
        }
        if (table->slots()[i].head.load(std::memory_order_relaxed) != nullptr) {
          place(*rebuilt, table->slots()[i]);
        }
      }
    }
    shard.table.store(rebuilt, std::memory_order_seq_cst);
    dropped.push_back({table, &free_table});
  }
  retire(dropped.data(), dropped.size());
  reclaim();
}

std::size_t EntryMap::size() const {
  std::size_t count = 0;
  for (const Shard& shard : shards_) {
    std::lock_guard lock(shard.lock);
    Table* table = shard.table.load(std::memory_order_relaxed);
    if (table == nullptr) continue;
    for (std::size_t i = 0; i <= table->mask; ++i) {
      const Slot& slot = table->slots()[i];
      if (slot.entries != kManyEntries) {
        count += slot.entries;
        continue;
      }
      for (const EntryBase* entry = slot.head.load(std::memory_order_relaxed); entry != nullptr;
           entry = entry->older.load(std::memory_order_relaxed)) {
        ++count;
      }
    }
  }
  return count;
}

}  // namespace detail

ShortLivedBlocks::ShortLivedBlocks() { ++detail::t_short_lived_blocks; }

ShortLivedBlocks::~ShortLivedBlocks() { --detail::t_short_lived_blocks; }

}  // namespace selvo::utils
