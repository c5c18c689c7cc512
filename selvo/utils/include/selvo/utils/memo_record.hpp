#pragma once
// The storage beneath memo.hpp: records of what a memoised call observed,
// kept as flat logs of type-erased items, and the reclamation that lets hits
// read cached entries without locks.
//
// A record is one allocation: a header and a log of runs laid end to end.
// A run is a header naming the kind of its items and their number, followed
// by the items: reads (the call id, the answer's fingerprint and the
// operation that asks again), changes (the callable that makes it again) or
// references to other finished records (what a nested call observed).
// Consecutive items of one kind share one run, so an item carries no
// pointer of its own and a run of reads is checked by one call whose loop
// has the operation inline. Records never change once built and are shared
// by reference count, so a nested call hands its caller one reference
// instead of its items.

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

// The bytes a read keeps of its answer's fingerprint: answers of at most a
// word are kept as that word.
template <class A>
inline constexpr std::size_t kAnswerBytes =
    kAnswerByValue<A> && sizeof(A) <= sizeof(std::uint64_t) ? sizeof(std::uint64_t)
                                                            : sizeof(Fingerprint);

// ---- Items -------------------------------------------------------------------

enum class ItemRole : std::uint8_t { Read, Change, Child };

// How to handle the items of one type. A read starts with its id (the key
// under which equal reads are recorded once); a child is the pointer to the
// record it refers to.
struct ItemKind {
  std::uint32_t size;  // bytes, a multiple of 8 (of 16 for 16-aligned items)
  ItemRole role;
  // Moves an item to fresh memory and ends the old one; null: copy the bytes.
  void (*relocate)(void* to, void* from);
  // Ends an item; null: nothing to do.
  void (*destroy)(void* item);
  // Reads: whether each of `count` reads of this kind, laid end to end from
  // `first`, gives the recorded answer on the value.
  bool (*holds)(const std::byte* first, std::size_t count, const void* value);
  // Changes: makes the change on the value.
  void (*change)(const void* item, void* value);
  // Reads: the answer the read gives on the value now, and the answer it
  // recorded, each kept as the item keeps it (equal exactly when `holds`).
  Fingerprint (*answer)(const std::byte* item, const void* value);
  Fingerprint (*recorded)(const std::byte* item);
};

// The head of a run: the kind of its items and how many follow. Runs start
// at offsets that are multiples of kRunAlign from the log's start.
struct RunHeader {
  const ItemKind* kind;
  std::uint32_t count;
  std::uint32_t unused;
};

inline constexpr std::size_t kRunAlign = 16;
static_assert(sizeof(RunHeader) == kRunAlign);

constexpr std::size_t align_up(std::size_t size, std::size_t align) {
  return (size + align - 1) / align * align;
}

// The size of an item holding `bytes` bytes, aligned to `align`: a multiple
// of 8, and of 16 where that alignment is needed, so that every item of a run
// stays aligned.
constexpr std::uint32_t item_size(std::size_t bytes, std::size_t align) {
  return static_cast<std::uint32_t>(align_up(bytes, align < 8 ? 8 : align));
}

// Mixes both words of an id into one word whose high bits vary: ids kept
// as values differ only in a few bits of one word.
inline std::uint64_t mix_id(Fingerprint id) {
  return (id.low ^ id.high) * 0x9e3779b97f4a7c15u;
}

// Stores an id as two words from the registers it came in. Without the
// empty asm, g++ pairs the two stores into one 16-byte copy that it reads
// back from where it had just spilled the id a word at a time, and the
// read stalls until the spill lands.
inline void store_id(void* at, Fingerprint id) {
  std::uint64_t low = id.low;
  std::uint64_t high = id.high;
  asm("" : "+r"(low), "+r"(high));
  std::memcpy(at, &low, sizeof low);
  std::memcpy(static_cast<std::byte*>(at) + sizeof low, &high, sizeof high);
}

inline Fingerprint id_of(const std::byte* item) {
  Fingerprint id;
  std::memcpy(&id, item, sizeof id);
  return id;
}

// Calls f(kind, first_item, count) for every run of the log [begin, end).
template <class F>
void for_each_run(const std::byte* begin, const std::byte* end, F&& f) {
  for (const std::byte* at = begin; at < end;) {
    RunHeader header;
    std::memcpy(&header, at, sizeof header);
    const std::byte* items = at + sizeof header;
    f(*header.kind, items, std::size_t{header.count});
    at = begin + align_up(static_cast<std::size_t>(items - begin) +
                              std::size_t{header.count} * header.kind->size,
                          kRunAlign);
  }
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
// answer hasher it was recorded with, after the id and the answer.
template <class T, class Op, class HashAnswer>
struct Asked {
  Op op;
  [[no_unique_address]] HashAnswer hash_answer;

  using Answer = std::remove_cvref_t<std::invoke_result_t<const Op&, const T&>>;
  static constexpr std::size_t kAnswerOffset = sizeof(Fingerprint);
  static constexpr std::size_t kAnswerSize = kAnswerBytes<Answer>;
  static constexpr std::size_t kOffset = align_up(kAnswerOffset + kAnswerSize, alignof(Op));
  static constexpr std::size_t kAlign = alignof(Op) > alignof(HashAnswer) ? alignof(Op)
                                                                            : alignof(HashAnswer);
  static_assert(kAlign <= kRunAlign);

  static bool holds(const std::byte* first, std::size_t count, const void* value);
  static Fingerprint answer(const std::byte* item, const void* value) {
    const auto& asked = payload_at<Asked>(item, kOffset);
    const Fingerprint now = fingerprint(asked.op(*static_cast<const T*>(value)), asked.hash_answer);
    Fingerprint kept;
    std::memcpy(&kept, &now, kAnswerSize);
    return kept;
  }
  static Fingerprint recorded(const std::byte* item) {
    Fingerprint kept;
    std::memcpy(&kept, item + kAnswerOffset, kAnswerSize);
    return kept;
  }
  static void relocate(void* to, void* from) { relocate_payload<Asked>(to, from, kOffset); }
  static void destroy(void* item) {
    payload_at<Asked>(static_cast<std::byte*>(item), kOffset).~Asked();
  }
};

// Bytes per read item: the id, the answer and the operation, rounded so that
// the items of a run stay aligned.
template <class T, class Op, class HashAnswer>
inline constexpr std::uint32_t kAskedSize =
    item_size(Asked<T, Op, HashAnswer>::kOffset + sizeof(Asked<T, Op, HashAnswer>),
              Asked<T, Op, HashAnswer>::kAlign);

template <class T, class Op, class HashAnswer>
bool Asked<T, Op, HashAnswer>::holds(const std::byte* first, std::size_t count,
                                     const void* value) {
  const T& target = *static_cast<const T*>(value);
  for (const std::byte* item = first; count != 0; --count, item += kAskedSize<T, Op, HashAnswer>) {
    const auto& asked = payload_at<Asked>(item, kOffset);
    Fingerprint now = fingerprint(asked.op(target), asked.hash_answer);
    if (std::memcmp(&now, item + kAnswerOffset, kAnswerSize) != 0) return false;
  }
  return true;
}

template <class T, class Op, class HashAnswer>
inline constexpr ItemKind kAskedKind{
    kAskedSize<T, Op, HashAnswer>,
    ItemRole::Read,
    std::is_trivially_copyable_v<Asked<T, Op, HashAnswer>> ? nullptr
                                                           : &Asked<T, Op, HashAnswer>::relocate,
    std::is_trivially_destructible_v<Asked<T, Op, HashAnswer>> ? nullptr
                                                               : &Asked<T, Op, HashAnswer>::destroy,
    &Asked<T, Op, HashAnswer>::holds,
    nullptr,
    &Asked<T, Op, HashAnswer>::answer,
    &Asked<T, Op, HashAnswer>::recorded};

// A change on a T, made again on replay.
template <class T, class Change>
struct Changed {
  Change change;

  static_assert(alignof(Change) <= kRunAlign);

  static void make(const void* item, void* value) {
    payload_at<Changed>(static_cast<const std::byte*>(item), 0).change(*static_cast<T*>(value));
  }
  static void relocate(void* to, void* from) { relocate_payload<Changed>(to, from, 0); }
  static void destroy(void* item) { payload_at<Changed>(static_cast<std::byte*>(item), 0).~Changed(); }
};

template <class T, class Change>
inline constexpr ItemKind kChangedKind{
    item_size(sizeof(Changed<T, Change>), alignof(Changed<T, Change>)),
    ItemRole::Change,
    std::is_trivially_copyable_v<Changed<T, Change>> ? nullptr : &Changed<T, Change>::relocate,
    std::is_trivially_destructible_v<Changed<T, Change>> ? nullptr : &Changed<T, Change>::destroy,
    nullptr,
    &Changed<T, Change>::make,
    nullptr,
    nullptr};

// ---- Blocks ------------------------------------------------------------------
//
// Cached entries, and the records that share their blocks, are cut from
// slabs owned by the thread that makes them: a miss then costs a few
// instructions rather than a trip through the general allocator, which the
// bursts of frees eviction makes (far more than its per-thread caches hold)
// turn slow. A slab goes back to the allocator when every block cut from it
// has been freed, by whatever thread, and its thread has moved on to
// another; one long-kept block keeps its slab, so large blocks come from the
// allocator directly.

// A block of at least `bytes` bytes, aligned to kRunAlign.
void* allocate_block(std::size_t bytes);
// Frees a block from allocate_block, on any thread.
void free_block(void* block) noexcept;

// ---- Records -----------------------------------------------------------------

class RecordRef;

// A finished log. Immutable, shared by reference count.
class alignas(kRunAlign) Record final {
 public:
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  const std::byte* begin() const { return reinterpret_cast<const std::byte*>(this + 1); }
  const std::byte* end() const { return begin() + bytes_; }
  // Whether the record was made after a prefix of its block (an entry's).
  bool shares_block() const { return block_offset_ != 0; }

 private:
  friend class RecordRef;
  friend class RecordBuilder;

  explicit Record(std::uint32_t capacity, std::uint16_t block_offset = 0)
      : capacity_(capacity), block_offset_(block_offset) {}
  static Record* allocate(std::size_t capacity);
  // A record placed after `prefix` bytes of one block; *block is its start.
  static Record* allocate_after(std::size_t prefix, std::size_t capacity, void** block);
  static void release(Record* record);
  // Frees the record's block; its items are already ended.
  static void free_memory(Record* record);
  std::byte* data() { return reinterpret_cast<std::byte*>(this + 1); }

  std::atomic<std::uint32_t> refs_{1};
  std::uint32_t bytes_ = 0;
  std::uint32_t capacity_;
  // How far before the record its block starts, in units of kRunAlign: a
  // cached entry shares one block with its record. The block is freed with
  // the record, once the entry has let go of it.
  std::uint16_t block_offset_;
  // Whether some item needs its destroy hook (else freeing is one call).
  bool destroys_ = false;
  // Whether the log is one run of reads: the usual record of a call that
  // asked one kind of question, checked by one call.
  bool one_run_of_reads_ = false;

  friend bool validate(const Record& record, const void* value);
};

// The largest part of a block that may come before a record.
inline constexpr std::size_t kMaxBlockPrefix = std::size_t{0xffff} * kRunAlign;
static_assert(sizeof(Record) == kRunAlign);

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
    // The last reference needs no locked instruction: no other holder is
    // left to take another one or to drop its own.
    if (record_ != nullptr && (record_->refs_.load(std::memory_order_acquire) == 1 ||
                               record_->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)) {
      Record::release(record_);
    }
  }

  // Adopts a record whose one reference the caller held.
  static RecordRef adopt(Record* record) {
    RecordRef ref;
    ref.record_ = record;
    return ref;
  }

  // Ends, by `end_owner`, what holds `held` (a reference to `record`) and
  // shares one block with that record, then drops the block's reference.
  // When those two are the only references left, nobody can take another,
  // so they are dropped without a locked instruction.
  template <class EndOwner>
  static void end_block_owner(Record* record, RecordRef& held, EndOwner&& end_owner) {
    if (record->refs_.load(std::memory_order_acquire) == 2) {
      held.record_ = nullptr;
      std::forward<EndOwner>(end_owner)();
      Record::release(record);
      return;
    }
    std::forward<EndOwner>(end_owner)();
    adopt(record);
  }

  const Record* get() const { return record_; }
  explicit operator bool() const { return record_ != nullptr; }

 private:
  void retain() const {
    if (record_ != nullptr) record_->refs_.fetch_add(1, std::memory_order_relaxed);
  }
  Record* record_ = nullptr;
};

// Whether every read in the log, and in the records it refers to, gives the
// same answer on `value` (a T for the T the reads were made on).
bool validate_log(const std::byte* begin, const std::byte* end, const void* value);

inline bool validate(const Record& record, const void* value) {
  const std::byte* begin = record.begin();
  if (record.one_run_of_reads_) {
    RunHeader header;
    std::memcpy(&header, begin, sizeof header);
    return header.kind->holds(begin + sizeof header, header.count, value);
  }
  return validate_log(begin, record.end(), value);
}
// The first read of the record, looking into the records it refers to in
// order, or null when it holds none; *kind is set to the read's kind.
const std::byte* first_read(const Record& record, const ItemKind** kind);
// Makes every change in the record, and in the records it refers to, in order.
void replay(const Record& record, void* value);
// The number of distinct reads, counting those of referred records.
std::size_t count_reads(const std::byte* begin, const std::byte* end);
// The number of changes replay would make.
std::size_t count_changes(const std::byte* begin, const std::byte* end);
// Calls visit(item) for every change replay would make, in order.
void for_each_change(const std::byte* begin, const std::byte* end, void* context,
                     void (*visit)(void* context, const ItemKind& kind, const std::byte* item));

// A lock for short sections that are almost never contended: recording a
// change from parallel work inside one memoised call, linking an entry.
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

// Names the running thread by the address of a thread-local object.
inline thread_local char t_thread_marker = 0;
inline const void* this_thread_marker() { return &t_thread_marker; }

// The log being written by a live constraint. The first items live inside
// the builder (which lives on the stack of the memoised call), later ones in
// a growing heap record that becomes the finished record, so a small miss
// allocates once for its record.
//
// Safe to append from several threads. A log of reads is written without a
// lock by the thread that made it (the one running the memoised call);
// every other thread (parallel work inside the call) appends, also without
// a lock, to a log of its own that it makes on its first read, and each of
// those joins the main log as one nested record when the log is next looked
// at or finished. Reads hold in any order, so this keeps the meaning; a log
// of changes keeps the order they were made in, and every append to it
// takes the lock. Looking at or finishing a log while any thread still
// appends to it is not allowed (the parallel work of a call ends before the
// call does).
class RecordBuilder final {
 public:
  // With `dedup` (a log of reads), an item whose id is already in the log is
  // not added again.
  explicit RecordBuilder(bool dedup)
      : dedup_(dedup), owner_(dedup ? this_thread_marker() : nullptr) {}
  RecordBuilder(const RecordBuilder&) = delete;
  RecordBuilder& operator=(const RecordBuilder&) = delete;
  ~RecordBuilder();

  // Appends the item `make(at)` constructs at `at`, after writing the id
  // (if any) to its first bytes, unless an item with the same id is present.
  template <class Make>
  void append(const ItemKind& kind, const Fingerprint* id, Make&& make) {
    if (owner_ == this_thread_marker()) {
      append_here(kind, id, std::forward<Make>(make));
      return;
    }
    if (dedup_) {
      foreign_here().append_here(kind, id, std::forward<Make>(make));
      return;
    }
    std::lock_guard lock(lock_);
    append_here(kind, id, std::forward<Make>(make));
  }

  // Appends a reference to a finished record. `kept` tells that a cached
  // entry holds the record too, so that referring to it costs the log one
  // pointer while a copy would hold its reads twice.
  void append_child(const RecordRef& child, bool kept = false);

  // The finished record; the builder is empty afterwards. With a `prefix`,
  // a record that has to be allocated is placed after that many bytes of
  // one block, whose start goes to *block (else *block is left null); such a
  // record comes with a second reference, the block's, which whoever ends
  // what the prefix holds adopts and drops last. A log that holds nothing
  // but one reference to a nested record finishes as that record.
  RecordRef finish(std::size_t prefix = 0, void** block = nullptr);

  // f(begin, end) over the items so far.
  template <class F>
  auto with_log(F&& f) const {
    std::lock_guard lock(lock_);
    // Taking in other threads' reads changes how the log is kept, not what
    // it holds.
    const_cast<RecordBuilder*>(this)->take_foreign();
    seal();
    return std::forward<F>(f)(const_cast<const std::byte*>(base()), base() + bytes_);
  }

 private:
  static constexpr std::size_t kInline = 512;
  // The most references to nested records looked for in the log itself.
  static constexpr std::uint32_t kLinearChildren = 16;
  // The first capacity of the copy of the ids, once they are indexed.
  static constexpr std::uint32_t kFirstIds = 32;

  // A miss records every read through here, so the common case stays
  // inline and short: the item extends the last run, in room already there.
  // While the log is in its inline buffer, equal reads are looked for in
  // the log itself (skipped for most new reads by a one-word filter of the
  // ids so far), so that a read stores its id once; once the log outgrows
  // that buffer its ids are copied out and indexed. The count of the last
  // run is written when the run is sealed, not per item. Ids go by value to
  // what is not inline, so that they stay in registers: an id stored a word
  // at a time and copied whole would stall the copy.
  template <class Make>
  void append_here(const ItemKind& kind, const Fingerprint* id, Make&& make) {
    // Read into locals: the item's bytes may alias any field, and the
    // fields would be read again after each store.
    bool indexing = more_ids_ != nullptr;
    std::uint64_t bit = 0;
    if (id != nullptr) {
      if (indexing) {
        if (indexed(*id)) return;
      } else {
        bit = filter_bit(*id);
        if ((seen_ & bit) != 0 && logged(*id)) return;
      }
    }
    const std::uint32_t bytes = bytes_;
    if (last_kind_ == &kind && bytes + kind.size <= capacity_) {
      std::byte* at = base_ + bytes;
      if (id != nullptr) store_id(at, *id);
      std::forward<Make>(make)(at);
      bytes_ = bytes + kind.size;
    } else {
      // Growing may index the ids so far: the id was looked for already.
      std::byte* at = reserve(kind);
      if (id != nullptr) store_id(at, *id);
      std::forward<Make>(make)(at);
      commit(kind, at);
      indexing = more_ids_ != nullptr;
    }
    // Remembered once the item is in, so that a failed append leaves no id
    // behind to hide a later equal read.
    if (id == nullptr) return;
    if (indexing) {
      remember_more(*id);
    } else {
      seen_ |= bit;
    }
  }
  static std::uint64_t filter_bit(Fingerprint id) {
    return std::uint64_t{1} << (mix_id(id) >> 58);
  }
  // Places an item at `at` (from reserve) into the log, starting a run
  // unless it extends the last one.
  void commit(const ItemKind& kind, std::byte* at) {
    const auto offset = static_cast<std::uint32_t>(at - base_);
    if (offset != bytes_ || last_kind_ != &kind) {
      last_run_ = offset - static_cast<std::uint32_t>(sizeof(RunHeader));
      const RunHeader header{&kind, 0, 0};
      std::memcpy(base_ + last_run_, &header, sizeof header);
      last_kind_ = &kind;
    }
    bytes_ = offset + kind.size;
    relocates_ |= kind.relocate != nullptr;
    destroys_ |= kind.destroy != nullptr;
  }
  // Writes the count of the last run into its header, as everything that
  // walks the log needs. Changes how the log is kept, not what it holds.
  void seal() const {
    if (last_kind_ == nullptr) return;
    // A 32-bit division, once per run: far cheaper than counting per item.
    const std::uint32_t items = bytes_ - last_run_ - static_cast<std::uint32_t>(sizeof(RunHeader));
    const std::uint32_t count = items / last_kind_->size;
    std::memcpy(base_ + last_run_ + offsetof(RunHeader, count), &count, sizeof count);
  }
  void append_child_here(Record* child);
  // Whether the record holds the id of every read and reference of the log.
  bool covers_log(const Record& record) const;
  // finish, once other threads' reads have joined the log.
  RecordRef finish_here(std::size_t prefix, void** block);
  // The log of reads the running thread, not the one that made this log,
  // appends to: its own, made on its first read and kept until this log ends.
  RecordBuilder& foreign_here();
  // Other threads' reads so far join the log, one child per thread.
  void take_foreign();

  std::byte* base() const { return base_; }
  // Room for one item of `kind` at the end of the log (in a new run unless
  // the last run is of that kind), growing the log if needed; the item's
  // address. A log of reads leaving its inline buffer indexes its ids.
  std::byte* reserve(const ItemKind& kind);
  // Whether an item of the log has the id.
  bool logged(Fingerprint id) const;
  // Copies the ids of the log out and indexes them.
  void start_index();
  bool indexed(Fingerprint id) const;
  // Adds an id to the copy and the index.
  void remember_more(Fingerprint id);
  void rebuild_index(std::size_t capacity);
  void destroy_items();
  // Lets go of the copy of the ids and their index.
  void free_ids();
  void reset();

  mutable SpinLock lock_;
  const bool dedup_;
  bool relocates_ = false;  // some item needs its relocate hook
  bool destroys_ = false;
  const void* const owner_;
  std::uint32_t bytes_ = 0;
  std::uint32_t capacity_ = kInline;
  std::uint32_t last_run_ = 0;  // offset of the last run's header
  const ItemKind* last_kind_ = nullptr;  // the last run's kind; null: no run
  std::byte* base_ = inline_;  // the log: inline_ or heap_'s items
  Record* heap_ = nullptr;
  // The logs of the other threads that appended reads, the newest first.
  struct ForeignLog;
  std::atomic<ForeignLog*> foreign_{nullptr};
  // The number of references to nested records while the ids are not
  // indexed.
  std::uint32_t children_ = 0;
  // The number of ids in more_ids_.
  std::uint32_t ids_ = 0;
  std::uint32_t ids_capacity_ = 0;  // of more_ids_
  // One bit per id so far, chosen by the id, while they are not indexed.
  std::uint64_t seen_ = 0;
  // The ids in order, two words each, once they are indexed.
  std::uint64_t* more_ids_ = nullptr;
  // Positions plus one of the ids, by id (open addressing), with more_ids_.
  std::uint32_t* index_ = nullptr;
  std::uint32_t index_mask_ = 0;
  alignas(kRunAlign) std::byte inline_[kInline];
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

// The pass of the compilation under way (see begin_pass in memo.hpp).
inline std::atomic<std::uint32_t> g_pass{0};

// The part of a cached entry the map sees. Entries under one key form a
// list, newest first.
struct EntryBase {
  explicit EntryBase(Hash128 key, std::uint32_t round)
      : key(key), used(round), pass(g_pass.load(std::memory_order_relaxed)) {}
  const Hash128 key;
  std::atomic<EntryBase*> older{nullptr};
  // The round in which the entry was last used; written only when it changes.
  std::atomic<std::uint32_t> used;
  // The pass in which the entry was last used, likewise.
  std::atomic<std::uint32_t> pass;
  // What the entry counts against the byte budget: set before it is linked,
  // given back when it is unlinked (or freed without having been unlinked).
  std::size_t bytes = 0;
};

// What a lookup of a key with many entries goes through instead of checking
// them one by one (see MemoCache): built from the key's list as it stood,
// `newest` first, and never changed once published. Eviction drops it.
struct IndexBase {
  EntryBase* newest = nullptr;
  void (*free)(void*) = nullptr;
};

// A map from keys to lists of entries, sharded for writers and read without
// locks: a lookup loads a table and probes it. Writers (insertions, eviction)
// take their shard's lock, publish new tables and lists with atomic stores
// and retire what they replace.
class EntryMap final {
 public:
  // The place of one key: its newest entry, and what ageing needs to pass
  // over the key without visiting its entries.
  struct Slot {
    std::atomic<EntryBase*> head{nullptr};
    // The last round any entry of the key was used: exact for a key with
    // one entry (but for a hit racing with ageing, which may count either
    // way), so that ageing decides such a key without visiting its entry.
    std::atomic<std::uint32_t> used{0};
    // A few bits of the key, so that a probe passes over other keys without
    // reading their entries (a lookup that misses reads none). Set before the
    // slot is published; a slot keeps its key while its table is live.
    std::atomic<std::uint16_t> tag{0};
    // The number of entries, kManyEntries for that many or more; written
    // and read by writers only.
    std::uint16_t entries = 0;
    // The index of the key's entries, or null.
    std::atomic<IndexBase*> index{nullptr};
  };
  static constexpr std::uint16_t kManyEntries = 0xffff;

  explicit EntryMap(void (*free)(void*)) : free_(free) {}
  EntryMap(const EntryMap&) = delete;
  EntryMap& operator=(const EntryMap&) = delete;
  ~EntryMap();

  // The slot of `key`, or null. The caller holds a ReadGuard.
  Slot* find(Hash128 key) const {
    Table* table = shard(key).table.load(std::memory_order_seq_cst);
    if (table == nullptr) return nullptr;
    const std::uint16_t tag = tag_of(key);
    for (std::size_t i = slot_of(key);; ++i) {
      Slot& slot = table->slots()[i & table->mask];
      EntryBase* entry = slot.head.load(std::memory_order_seq_cst);
      if (entry == nullptr) return nullptr;
      if (slot.tag.load(std::memory_order_relaxed) == tag && entry->key == key) return &slot;
    }
  }

  // Marks an entry found in `slot` as used in this round; writes only when
  // that changes something, so hits share no written cache lines.
  void touch(Slot& slot, EntryBase& entry) const {
    const std::uint32_t now = round_.load(std::memory_order_relaxed);
    if (entry.used.load(std::memory_order_relaxed) != now) {
      entry.used.store(now, std::memory_order_relaxed);
    }
    const std::uint32_t pass = g_pass.load(std::memory_order_relaxed);
    if (entry.pass.load(std::memory_order_relaxed) != pass) {
      entry.pass.store(pass, std::memory_order_relaxed);
    }
    if (slot.used.load(std::memory_order_relaxed) != now) {
      slot.used.store(now, std::memory_order_relaxed);
    }
  }

  // The most entries a key may have for a miss to replace some of them: up
  // to this many, the lookup that missed checked each of them itself.
  static constexpr std::size_t kReplaceable = 8;

  // Whether an entry is replaced by a miss that found it failing: it was
  // last used in an earlier pass of this round (see begin_pass).
  bool replaceable(const EntryBase& entry) const {
    return entry.pass.load(std::memory_order_relaxed) != g_pass.load(std::memory_order_relaxed) &&
           entry.used.load(std::memory_order_relaxed) == round_.load(std::memory_order_relaxed);
  }
  // Drops the replaceable entries of `key`, which a lookup just checked
  // and found failing, unless the key has gathered more than kReplaceable
  // since. The caller holds no ReadGuard, so that what goes may be freed.
  void replace(Hash128 key);

  void insert(EntryBase* entry);
  // Indexes the entries of `key` as they stand with build(newest, old),
  // unless its index already covers them all; the old index (which the new
  // one may share parts of) is retired.
  void reindex(Hash128 key, IndexBase* (*build)(EntryBase* newest, const IndexBase* old));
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
    // Held briefly by insertions; eviction holds it while it walks the shard.
    alignas(64) mutable SpinLock lock;
    std::size_t keys = 0;
    std::size_t first_capacity = kFirstCapacity;  // of the table made when there is none
  };
  static constexpr std::size_t kShards = 16;
  static constexpr std::size_t kFirstCapacity = 16;

  static std::size_t slot_of(Hash128 key) { return static_cast<std::size_t>(key); }
  // Bits that neither the slot nor the shard is chosen by.
  static std::uint16_t tag_of(Hash128 key) { return static_cast<std::uint16_t>(key >> 112); }
  const Shard& shard(Hash128 key) const {
    return shards_[static_cast<std::size_t>(key >> 64) % kShards];
  }
  Shard& shard(Hash128 key) { return shards_[static_cast<std::size_t>(key >> 64) % kShards]; }
  // Links the entry in; whether the shard's table had to grow.
  bool link(EntryBase* entry);
  // Unlinks from the list at `head` of `slot` the entries a miss replaces,
  // putting them in `replaced` (room for kReplaceable) and counting them in
  // `count`; the list's new head.
  EntryBase* unlink_replaced(Slot& slot, EntryBase* head, Retired* replaced, std::size_t& count);
  // The size of a table for `keys` keys: at most half full, so that probes
  // stay short.
  static std::size_t table_capacity(std::size_t keys);
  static Table* make_table(std::size_t capacity);
  static void free_table(void* table);
  // Copies a slot into a table not yet published.
  static void place(Table& table, const Slot& slot);
  // The slot holding `key`, or the empty one where it would go.
  static Slot& slot_for(Table& table, Hash128 key);
  // Runs `visit` on the slot of `key` under its shard's lock; not at all
  // while the shard has no table.
  template <class Visit>
  void with_slot(Hash128 key, Visit&& visit);

  void (*free_)(void*);
  std::atomic<std::uint32_t> round_{0};
  // Whether a table was retired by growth since the last reclamation.
  std::atomic<bool> outgrown_{false};
  // Serialises evictions, which reuse these buffers.
  std::mutex evict_mutex_;
  std::vector<Retired> dropped_;
  std::vector<EntryBase*> chain_;
  std::vector<std::size_t> emptied_;
  Shard shards_[kShards];
};

}  // namespace selvo::utils::detail
