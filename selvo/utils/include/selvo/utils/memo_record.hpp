#pragma once
// The storage beneath memo.hpp: records of what a memoised call observed,
// kept as flat logs of type-erased items, and the reclamation that lets hits
// read cached entries without locks.
//
// A record is one allocation: a header and a log of items laid end to end.
// An item is a read (its call id, the fingerprint of its answer and the
// operation that asks again), a change (the callable that makes it again) or
// a reference to another finished record (what a nested call observed).
// Records never change once built and are shared by reference count, so a
// nested call hands its caller one reference instead of its items.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "selvo/utils/hash.hpp"

namespace selvo::utils::detail {

// What is compared to decide whether a read still holds: the answer itself
// when it is small and plain, else its 128-bit hash. Two words rather than
// one Hash128 so that items need only 8-byte alignment.
struct Fingerprint {
  std::uint64_t low = 0;
  std::uint64_t high = 0;

  static Fingerprint of(Hash128 hash) {
    return {static_cast<std::uint64_t>(hash), static_cast<std::uint64_t>(hash >> 64)};
  }
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

// Answers that are compared as values: equal bytes mean equal values exactly
// when the type has no padding and no two representations of one value.
template <class A>
inline constexpr bool kAnswerByValue = std::is_trivially_copyable_v<A> &&
                                       std::has_unique_object_representations_v<A> &&
                                       sizeof(A) <= sizeof(Fingerprint);

template <class A, class HashAnswer>
Fingerprint fingerprint(const A& answer, const HashAnswer& hash_answer) {
  if constexpr (kAnswerByValue<A>) {
    Fingerprint value;
    std::memcpy(static_cast<void*>(&value), &answer, sizeof(A));
    return value;
  } else {
    return Fingerprint::of(hash_answer(answer));
  }
}

// ---- Items -------------------------------------------------------------------

enum class ItemRole : std::uint8_t { Read, Change, Child };

// How to handle the items of one type. Every item starts with a pointer to
// its kind; reads and children follow it with their id (the key under which
// equal items are recorded once).
struct ItemKind {
  std::uint32_t size;  // bytes, a multiple of kItemAlign
  ItemRole role;
  // Moves an item to fresh memory and ends the old one; null: copy the bytes.
  void (*relocate)(void* to, void* from);
  // Ends an item; null: nothing to do.
  void (*destroy)(void* item);
  // Reads: whether each read of a run of reads of this kind, laid end to
  // end from `first` to `last`, gives the recorded answer on the value. One
  // call per run keeps the operation's code inline in the loop.
  bool (*holds)(const std::byte* first, const std::byte* last, const void* value);
  // Changes: makes the change on the value.
  void (*change)(const void* item, void* value);
};

inline constexpr std::size_t kItemAlign = 16;
inline constexpr std::size_t kIdOffset = sizeof(const ItemKind*);
inline constexpr std::size_t kAnswerOffset = kIdOffset + sizeof(Fingerprint);
inline constexpr std::size_t kReadPayloadOffset = kAnswerOffset + sizeof(Fingerprint);
inline constexpr std::size_t kChildOffset = kIdOffset + sizeof(Fingerprint);

constexpr std::size_t align_up(std::size_t size, std::size_t align) {
  return (size + align - 1) / align * align;
}

inline const ItemKind& kind_of(const std::byte* item) {
  const ItemKind* kind;
  std::memcpy(&kind, item, sizeof kind);
  return *kind;
}

inline Fingerprint id_of(const std::byte* item) {
  Fingerprint id;
  std::memcpy(&id, item + kIdOffset, sizeof id);
  return id;
}

template <class Payload>
Payload& payload_at(std::byte* item, std::size_t offset) {
  return *std::launder(reinterpret_cast<Payload*>(item + offset));
}

template <class Payload>
const Payload& payload_at(const std::byte* item, std::size_t offset) {
  return *std::launder(reinterpret_cast<const Payload*>(item + offset));
}

template <class Payload>
void relocate_payload(void* to, void* from, std::size_t offset) {
  auto* source = static_cast<std::byte*>(from);
  auto* target = static_cast<std::byte*>(to);
  std::memcpy(target, source, offset);
  Payload& moved = payload_at<Payload>(source, offset);
  ::new (target + offset) Payload(std::move(moved));
  moved.~Payload();
}

// A read on a T: the operation (which holds copies of its arguments) and the
// answer hasher it was recorded with.
template <class T, class Op, class HashAnswer>
struct Asked {
  Op op;
  [[no_unique_address]] HashAnswer hash_answer;

  static constexpr std::size_t kOffset = align_up(kReadPayloadOffset, alignof(Op));
  static_assert(alignof(Op) <= kItemAlign && alignof(HashAnswer) <= kItemAlign);

  static bool holds(const std::byte* first, const std::byte* last, const void* value);
  static void relocate(void* to, void* from) { relocate_payload<Asked>(to, from, kOffset); }
  static void destroy(void* item) {
    payload_at<Asked>(static_cast<std::byte*>(item), kOffset).~Asked();
  }
};

template <class T, class Op, class HashAnswer>
inline constexpr std::size_t kAskedSize =
    align_up(Asked<T, Op, HashAnswer>::kOffset + sizeof(Asked<T, Op, HashAnswer>), kItemAlign);

template <class T, class Op, class HashAnswer>
bool Asked<T, Op, HashAnswer>::holds(const std::byte* first, const std::byte* last,
                                     const void* value) {
  const T& target = *static_cast<const T*>(value);
  for (const std::byte* item = first; item < last; item += kAskedSize<T, Op, HashAnswer>) {
    const auto& asked = payload_at<Asked>(item, kOffset);
    Fingerprint recorded;
    std::memcpy(static_cast<void*>(&recorded), item + kAnswerOffset, sizeof recorded);
    if (fingerprint(asked.op(target), asked.hash_answer) != recorded) return false;
  }
  return true;
}

template <class T, class Op, class HashAnswer>
inline constexpr ItemKind kAskedKind{
    static_cast<std::uint32_t>(kAskedSize<T, Op, HashAnswer>),
    ItemRole::Read,
    std::is_trivially_copyable_v<Asked<T, Op, HashAnswer>> ? nullptr
                                                           : &Asked<T, Op, HashAnswer>::relocate,
    std::is_trivially_destructible_v<Asked<T, Op, HashAnswer>> ? nullptr
                                                               : &Asked<T, Op, HashAnswer>::destroy,
    &Asked<T, Op, HashAnswer>::holds,
    nullptr};

// A change on a T, made again on replay.
template <class T, class Change>
struct Changed {
  Change change;

  static constexpr std::size_t kOffset = align_up(kIdOffset, alignof(Change));
  static_assert(alignof(Change) <= kItemAlign);

  static void make(const void* item, void* value) {
    payload_at<Changed>(static_cast<const std::byte*>(item), kOffset).change(*static_cast<T*>(value));
  }
  static void relocate(void* to, void* from) { relocate_payload<Changed>(to, from, kOffset); }
  static void destroy(void* item) {
    payload_at<Changed>(static_cast<std::byte*>(item), kOffset).~Changed();
  }
};

template <class T, class Change>
inline constexpr ItemKind kChangedKind{
    static_cast<std::uint32_t>(align_up(Changed<T, Change>::kOffset + sizeof(Changed<T, Change>),
                                        kItemAlign)),
    ItemRole::Change,
    std::is_trivially_copyable_v<Changed<T, Change>> ? nullptr : &Changed<T, Change>::relocate,
    std::is_trivially_destructible_v<Changed<T, Change>> ? nullptr : &Changed<T, Change>::destroy,
    nullptr,
    &Changed<T, Change>::make};

// ---- Records -----------------------------------------------------------------

class RecordRef;

// A finished log. Immutable, shared by reference count.
class alignas(kItemAlign) Record final {
 public:
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  const std::byte* begin() const { return reinterpret_cast<const std::byte*>(this + 1); }
  const std::byte* end() const { return begin() + bytes_; }

 private:
  friend class RecordRef;
  friend class RecordBuilder;

  explicit Record(std::uint32_t capacity) : capacity_(capacity) {}
  static Record* allocate(std::size_t capacity);
  static void release(Record* record);
  std::byte* data() { return reinterpret_cast<std::byte*>(this + 1); }

  std::atomic<std::uint32_t> refs_{1};
  std::uint32_t bytes_ = 0;
  std::uint32_t capacity_;
  // Whether some item needs its destroy hook (else freeing is one call).
  bool destroys_ = false;
  // The kind of every item when all are reads of one kind (the usual record
  // of a call that asked one kind of question), else null.
  const ItemKind* only_reads_ = nullptr;

  friend bool validate(const Record& record, const void* value);
};

// One counted reference to a record (null: nothing was recorded).
class RecordRef final {
 public:
  RecordRef() = default;
  RecordRef(const RecordRef& other) : record_(other.record_) { retain(); }
  RecordRef(RecordRef&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
  RecordRef& operator=(RecordRef other) noexcept {
    std::swap(record_, other.record_);
    return *this;
  }
  ~RecordRef() {
    if (record_ != nullptr && record_->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      Record::release(record_);
    }
  }

  // Adopts a record whose one reference the caller held.
  static RecordRef adopt(Record* record) {
    RecordRef ref;
    ref.record_ = record;
    return ref;
  }

  const Record* get() const { return record_; }
  explicit operator bool() const { return record_ != nullptr; }

 private:
  void retain() const {
    if (record_ != nullptr) record_->refs_.fetch_add(1, std::memory_order_relaxed);
  }
  Record* record_ = nullptr;
};

bool validate_log(const std::byte* begin, const std::byte* end, const void* value);

// Whether every read in the record, and in the records it refers to, gives
// the same answer on `value` (a T for the T the reads were made on).
inline bool validate(const Record& record, const void* value) {
  if (record.only_reads_ != nullptr) return record.only_reads_->holds(record.begin(), record.end(), value);
  return validate_log(record.begin(), record.end(), value);
}
// Makes every change in the record, and in the records it refers to, in order.
void replay(const Record& record, void* value);
// The number of distinct reads, counting those of referred records.
std::size_t count_reads(const std::byte* begin, const std::byte* end);
// The number of changes replay would make.
std::size_t count_changes(const std::byte* begin, const std::byte* end);
// Calls visit(item) for every change replay would make, in order.
void for_each_change(const std::byte* begin, const std::byte* end, void* context,
                     void (*visit)(void* context, const std::byte* item));

// A lock for short sections that are almost never contended: pushing an item
// from parallel work inside one memoised call.
class SpinLock final {
 public:
  void lock() {
    while (locked_.exchange(true, std::memory_order_acquire)) {
      while (locked_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  void unlock() { locked_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> locked_{false};
};

// The log being written by a live constraint. The first items live inside
// the builder (which lives on the stack of the memoised call), later ones in
// a growing heap record that becomes the finished record, so a small miss
// allocates once for its record. Safe to append from several threads.
class RecordBuilder final {
 public:
  // With `dedup`, an item whose id is already in the log is not added again.
  explicit RecordBuilder(bool dedup) : dedup_(dedup) {}
  RecordBuilder(const RecordBuilder&) = delete;
  RecordBuilder& operator=(const RecordBuilder&) = delete;
  ~RecordBuilder();

  // Appends the item `make(at)` constructs after its kind pointer (and, for a
  // read, its id and answer), unless an item with the same id is present.
  template <class Make>
  void append(const ItemKind& kind, const Fingerprint* id, Make&& make) {
    std::lock_guard lock(lock_);
    if (id != nullptr && dedup_ && contains(*id)) return;
    std::byte* at = reserve(kind.size);
    const ItemKind* pointer = &kind;
    std::memcpy(at, &pointer, sizeof pointer);
    if (id != nullptr) std::memcpy(at + kIdOffset, id, sizeof *id);
    std::forward<Make>(make)(at);
    commit(kind, at);
  }

  // Appends a reference to a finished record.
  void append_child(const RecordRef& child);

  // The finished record; the builder is empty afterwards.
  RecordRef finish();

  // Under the builder's lock, f(begin, end) over the items so far.
  template <class F>
  auto with_log(F&& f) const {
    std::lock_guard lock(lock_);
    return std::forward<F>(f)(const_cast<const std::byte*>(base()), base() + bytes_);
  }

 private:
  static constexpr std::size_t kInline = 192;
  static constexpr std::size_t kLinearIds = 16;

  std::byte* base() const {
    return heap_ != nullptr ? heap_->data() : const_cast<std::byte*>(inline_);
  }
  std::byte* reserve(std::size_t size);
  void commit(const ItemKind& kind, std::byte* at);
  bool contains(const Fingerprint& id) const;
  void index(const Fingerprint& id, std::uint32_t offset);
  void rebuild_index(std::size_t capacity);
  void destroy_items();
  void reset();

  mutable SpinLock lock_;
  const bool dedup_;
  bool relocates_ = false;  // some item needs its relocate hook
  bool destroys_ = false;
  bool mixed_ = false;  // the items are not all reads of one kind
  const ItemKind* first_kind_ = nullptr;
  std::uint32_t bytes_ = 0;
  std::uint32_t ids_ = 0;  // items with an id
  Record* heap_ = nullptr;
  // Offsets plus one of the items with an id, by id (open addressing); only
  // once the log holds more than kLinearIds of them.
  std::uint32_t* index_ = nullptr;
  std::uint32_t index_mask_ = 0;
  alignas(kItemAlign) std::byte inline_[kInline];
};

// ---- Reclamation ---------------------------------------------------------------
//
// Cached entries are read without locks. Eviction unlinks what it drops and
// retires it; a retired object is freed at a later reclamation, once no
// thread can still be reading it. A thread announces that it reads by
// publishing the epoch it started in (ReadGuard); reclamation frees what was
// retired before the oldest epoch still announced.

struct alignas(64) ReaderSlot {
  std::atomic<std::uint64_t> state{0};  // epoch << 1 | 1 while reading, else 0
};

inline std::atomic<std::uint64_t> g_epoch{1};
// Whether readers fence their announcement themselves. Where the kernel lets
// reclamation fence every thread of the process at once (membarrier), they
// need not, and a hit costs no locked instruction. Set once, before the first
// reader announces.
inline std::atomic<bool> g_readers_fence{true};
inline thread_local ReaderSlot* t_reader_slot = nullptr;
inline thread_local std::uint32_t t_read_depth = 0;

ReaderSlot* register_reader();

// Marks the thread as reading cached entries for its lifetime. Nested guards
// on one thread cost a counter.
class ReadGuard final {
 public:
  ReadGuard() {
    if (t_read_depth++ != 0) return;
    ReaderSlot* slot = t_reader_slot != nullptr ? t_reader_slot : register_reader();
    // The announcement must be visible before any entry is loaded, so that
    // reclamation either sees it or the reader sees the entry unlinked.
    const std::uint64_t state = g_epoch.load(std::memory_order_seq_cst) << 1 | 1;
    if (g_readers_fence.load(std::memory_order_relaxed)) {
      slot->state.store(state, std::memory_order_seq_cst);
    } else {
      slot->state.store(state, std::memory_order_relaxed);
      std::atomic_signal_fence(std::memory_order_seq_cst);
    }
  }
  ~ReadGuard() {
    if (--t_read_depth == 0) t_reader_slot->state.store(0, std::memory_order_release);
  }
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;
};

struct Retired {
  void* object;
  void (*free)(void*);
};

// Hands objects unlinked from every shared structure to reclamation.
void retire(const Retired* objects, std::size_t count);
// Frees every retired object that no reader can still reach.
void reclaim();

// ---- Entry maps ----------------------------------------------------------------

// The part of a cached entry the map sees. Entries under one key form a
// list, newest first.
struct EntryBase {
  explicit EntryBase(Hash128 key, std::uint32_t round) : key(key), used(round) {}
  const Hash128 key;
  std::atomic<EntryBase*> older{nullptr};
  // The round in which the entry was last used; written only when it changes.
  std::atomic<std::uint32_t> used;
};

// A map from keys to lists of entries, sharded for writers and read without
// locks: a lookup loads a table and probes it. Writers (insertions, eviction)
// take their shard's mutex, publish new tables and lists with atomic stores
// and retire what they replace.
class EntryMap final {
 public:
  // The place of one key: its newest entry, and what ageing needs to pass
  // over the key without visiting its entries.
  struct Slot {
    std::atomic<EntryBase*> head{nullptr};
    // The last round any entry of the key was used: a hint that is only
    // ever late or too recent while an entry is dropped, so it only decides
    // to keep a key with one entry.
    std::atomic<std::uint32_t> used{0};
    std::uint32_t entries = 0;  // written and read by writers only
  };

  explicit EntryMap(void (*free)(void*)) : free_(free) {}
  EntryMap(const EntryMap&) = delete;
  EntryMap& operator=(const EntryMap&) = delete;
  ~EntryMap();

  // The slot of `key`, or null. The caller holds a ReadGuard.
  Slot* find(Hash128 key) const {
    Table* table = shard(key).table.load(std::memory_order_seq_cst);
    if (table == nullptr) return nullptr;
    for (std::size_t i = slot_of(key);; ++i) {
      Slot& slot = table->slots()[i & table->mask];
      EntryBase* entry = slot.head.load(std::memory_order_seq_cst);
      if (entry == nullptr) return nullptr;
      if (entry->key == key) return &slot;
    }
  }

  // Marks an entry found in `slot` as used in this round; writes only when
  // that changes something, so hits share no written cache lines.
  void touch(Slot& slot, EntryBase& entry) const {
    const std::uint32_t now = round_.load(std::memory_order_relaxed);
    if (entry.used.load(std::memory_order_relaxed) != now) {
      entry.used.store(now, std::memory_order_relaxed);
    }
    if (slot.used.load(std::memory_order_relaxed) != now) {
      slot.used.store(now, std::memory_order_relaxed);
    }
  }

  void insert(EntryBase* entry);
  // Ends a round: drops the entries unused for more than `max_age` rounds.
  void evict(std::size_t max_age);
  std::size_t size() const;
  std::uint32_t round() const { return round_.load(std::memory_order_relaxed); }

 private:
  struct Table {
    std::size_t mask;
    Slot* slots() { return reinterpret_cast<Slot*>(this + 1); }
  };
  struct Shard {
    alignas(64) std::atomic<Table*> table{nullptr};
    // Apart from the table pointer, so that writers do not disturb readers.
    alignas(64) std::mutex mutex;
    std::size_t keys = 0;
  };
  static constexpr std::size_t kShards = 16;

  static std::size_t slot_of(Hash128 key) { return static_cast<std::size_t>(key); }
  const Shard& shard(Hash128 key) const {
    return shards_[static_cast<std::size_t>(key >> 64) % kShards];
  }
  Shard& shard(Hash128 key) { return shards_[static_cast<std::size_t>(key >> 64) % kShards]; }
  static Table* make_table(std::size_t capacity);
  static void free_table(void* table);
  // Copies a slot into a table not yet published.
  static void place(Table& table, const Slot& slot);
  // The slot holding `key`, or the empty one where it would go.
  static Slot& slot_for(Table& table, Hash128 key);

  void (*free_)(void*);
  std::atomic<std::uint32_t> round_{0};
  // Serialises evictions, which reuse these buffers.
  std::mutex evict_mutex_;
  std::vector<Retired> dropped_;
  std::vector<EntryBase*> chain_;
  std::vector<std::size_t> emptied_;
  Shard shards_[kShards];
};

}  // namespace selvo::utils::detail
