#pragma once
// Memoisation of pure functions over tracked inputs.
//
// A memoised function splits its inputs in two. Plain arguments are hashed
// into the key of its cache. Tracked inputs (the world, the introspector, the
// route, ...) are handed to it as views: every call made through a view is
// recorded with the hash of its answer, and a cached result is reused only
// when every recorded call, asked again of the current inputs, answers with
// the same hash. Mutable tracked inputs (the sink) record every change made
// through them; when a cached result is reused the changes are made again, in
// order, on the caller's input.
//
// Nesting composes: a memoised function called inside another hands the
// outer function's record one reference to its own record (what it read and
// changed, or on reuse what its cached result depends on), and on reuse makes
// its changes again on the outer view's value. See selvo/utils/MEMO.md.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "selvo/utils/hash.hpp"
#include "selvo/utils/memo_record.hpp"

namespace selvo::utils {

// Bucket hash for maps keyed by 128-bit hashes (the key is already uniform).
struct Hash128Bucket {
  std::size_t operator()(Hash128 hash) const noexcept {
    return static_cast<std::size_t>(hash) ^ static_cast<std::size_t>(hash >> 64);
  }
};

// The identity of a tracked call: the operation's index as a machine word,
// then its arguments in order by the ordinary hashing rules. It is hashed
// only when asked for, so that a view that records nothing hashes nothing;
// it refers to the arguments, so use it within the expression that made it.
template <class... Args>
class [[nodiscard]] CallId final {
 public:
  explicit CallId(std::uint64_t operation, const Args&... args)
      : operation_(operation), args_(args...) {}

  Hash128 hash() const {
    StableHasher hasher;
    hasher.write_usize(operation_);
    std::apply([&hasher](const Args&... args) { hash_fields(hasher, args...); }, args_);
    return hasher.finish128();
  }
  operator Hash128() const { return hash(); }  // NOLINT: an id is its hash
  // The id kept by value (see detail::kCallIdByValue).
  detail::Fingerprint value() const {
    // Built in a word of its own, not in place: an id stored a word at a
    // time and then copied whole would stall the copy.
    std::uint64_t high = 0;
    if constexpr (sizeof...(Args) > 0) {
      std::apply(
          [&high](const Args&... args) {
            std::size_t at = 0;
            ((std::memcpy(reinterpret_cast<std::byte*>(&high) + at, &args, sizeof args),
              at += sizeof args),
             ...);
          },
          args_);
    }
    return {operation_, high};
  }
  friend bool operator==(const CallId& a, const CallId& b) { return a.hash() == b.hash(); }

 private:
  std::uint64_t operation_;
  std::tuple<const Args&...> args_;
};

namespace detail {

// Call ids whose arguments are a few integers or enumerators are kept as
// their value (the operation in the low word, the arguments' bytes in the
// high one) rather than hashed: they are exact, and a read costs no hashing.
// The operation fixes the argument types, so equal values mean equal calls;
// a hashed id meets such a value only by chance.
template <class... Args>
inline constexpr bool kCallIdByValue =
    ((std::is_integral_v<Args> || std::is_enum_v<Args>) && ...) &&
    (std::size_t{0} + ... + sizeof(Args)) <= sizeof(std::uint64_t);

template <class Id>
Fingerprint id_fingerprint(const Id& id) {
  return Fingerprint::of(static_cast<Hash128>(id));
}

template <class... Args>
Fingerprint id_fingerprint(const CallId<Args...>& id) {
  if constexpr (kCallIdByValue<Args...>) {
    return id.value();
  } else {
    return Fingerprint::of(id.hash());
  }
}

}  // namespace detail

template <class... Args>
CallId<Args...> call_id(std::uint64_t operation, const Args&... args) {
  return CallId<Args...>(operation, args...);
}

// The key of a memoised call: the hash of its plain (untracked) arguments.
template <class... Args>
Hash128 memo_key(const Args&... args) {
  StableHasher hasher;
  hash_fields(hasher, args...);
  return hasher.finish128();
}

// Hashes an answer of a tracked call by the ordinary hashing rules, so values
// with a cached hash contribute only that hash. Answers that are small and
// plain (no padding, one representation per value) are compared as values
// instead and never hashed.
struct AnswerHash {
  template <class A>
  Hash128 operator()(const A& answer) const {
    return hash128(answer);
  }
};

namespace detail {
struct MemoAccess;
}

// ---- Reads -----------------------------------------------------------------

// Reads taken out of a constraint: whether they all still hold for a value.
template <class T>
class Reads final {
 public:
  Reads() = default;
  explicit Reads(detail::RecordRef record) : record_(std::move(record)) {}

  // The number of distinct reads (by call id), nested calls' included.
  std::size_t size() const {
    return record_ ? detail::count_reads(record_.get()->begin(), record_.get()->end()) : 0;
  }
  bool empty() const { return !record_; }

  // Whether every read gives an answer with the same fingerprint on `value`.
  bool validate(const T& value) const { return !record_ || detail::validate(*record_.get(), &value); }

 private:
  detail::RecordRef record_;
};

// The reads recorded on one tracked input of type T, in the order they were
// first made. An equal call (same id) is recorded once. Reads may be recorded
// from several threads at once; size, validate and take see every read
// recorded before them, and must not run while the thread that made the
// constraint still records.
template <class T>
class Constraint final {
 public:
  // Defaulted outside the class, so that it is user-provided: a
  // value-initialised constraint (as std::tuple makes them) is then not
  // zero-filled first, which would write its whole inline buffer per call.
  Constraint();
  Constraint(const Constraint&) = delete;
  Constraint& operator=(const Constraint&) = delete;

  // Records the read `op` (a callable taking const T&) under `id`, whose
  // answer had the fingerprint `answer`; `op` is kept to ask again.
  template <class Op, class HashAnswer>
  void record(Hash128 id, detail::Fingerprint answer, Op&& op, HashAnswer&& hash_answer) {
    record(detail::Fingerprint::of(id), answer, std::forward<Op>(op),
           std::forward<HashAnswer>(hash_answer));
  }

  // As above, with the id as kept (a hash, or a small call id's value).
  template <class Op, class HashAnswer>
  void record(detail::Fingerprint id, detail::Fingerprint answer, Op&& op,
              HashAnswer&& hash_answer) {
    using Asked = detail::Asked<T, std::decay_t<Op>, std::decay_t<HashAnswer>>;
    log_.append(detail::kAskedKind<T, std::decay_t<Op>, std::decay_t<HashAnswer>>, &id,
                [&](std::byte* at) {
                  std::memcpy(at + Asked::kAnswerOffset, &answer, Asked::kAnswerSize);
                  ::new (at + Asked::kOffset)
                      Asked{std::forward<Op>(op), std::forward<HashAnswer>(hash_answer)};
                });
  }

  // The recorded reads, taken out; the constraint is empty afterwards.
  Reads<T> take() { return Reads<T>(log_.finish()); }

  // The number of distinct reads (by call id), nested calls' included.
  std::size_t size() const { return log_.with_log(detail::count_reads); }

  // Whether every recorded read gives an answer with the same fingerprint on
  // `value`.
  bool validate(const T& value) const {
    return log_.with_log([&value](const std::byte* begin, const std::byte* end) {
      return detail::validate_log(begin, end, &value);
    });
  }

 private:
  friend struct detail::MemoAccess;
  detail::RecordBuilder log_{true};
};

template <class T>
Constraint<T>::Constraint() = default;

// A read-only view of a tracked input. Without a constraint a call is just
// made; with one it is recorded. A type becomes tracked by giving its view
// named operations: specialise Tracked<T> as a class deriving from
// TrackedBase<T> whose members forward to `call` with a numbered call id
// (engine.hpp does so for the world, the traced span and the route), or use
// the generic Tracked<T> and free functions that call `call`.
template <class T>
class TrackedBase {
 public:
  using Target = T;

  explicit TrackedBase(const T& value, Constraint<T>* constraint = nullptr)
      : value_(&value), constraint_(constraint) {}

  // Whether calls through this view are being recorded.
  bool is_tracking() const { return constraint_ != nullptr; }

  // Makes the call `op` (a copyable callable taking const T&, holding copies
  // of its arguments) and, when tracking, records it under `id` (a CallId or
  // its hash, computed only then) with the fingerprint of its answer. `op` is
  // kept to ask the question again later.
  template <class Id, class Op, class HashAnswer = AnswerHash>
  std::invoke_result_t<Op&, const T&> call(const Id& id, Op op, HashAnswer hash_answer = {}) const {
    if (constraint_ == nullptr) return op(*value_);
    decltype(auto) answer = op(*value_);
    constraint_->record(detail::id_fingerprint(id),
                        detail::fingerprint<std::remove_cvref_t<decltype(answer)>>(answer,
                                                                                   hash_answer),
                        std::move(op), std::move(hash_answer));
    return answer;
  }

  // The value itself. Reads made through it are not recorded: use it only to
  // pass the value on to something that tracks its own reads, or where the
  // value's identity is all that matters.
  const T& untracked() const { return *value_; }

 private:
  friend struct detail::MemoAccess;
  const T* value_;
  Constraint<T>* constraint_;
};

template <class T>
class Tracked final : public TrackedBase<T> {
 public:
  using TrackedBase<T>::TrackedBase;
};

// ---- Changes ---------------------------------------------------------------

template <class T>
using Mutation = std::function<void(T&)>;

template <class T>
using MutationPtr = std::shared_ptr<const Mutation<T>>;

// The changes made through a tracked mutable view, in order.
template <class T>
class MutableConstraint final {
 public:
  // Defaulted outside the class, as Constraint's.
  MutableConstraint();
  MutableConstraint(const MutableConstraint&) = delete;
  MutableConstraint& operator=(const MutableConstraint&) = delete;

  // Records `change` (a callable taking T&) to make again on replay.
  template <class Change>
  void record(Change&& change) {
    using Changed = detail::Changed<T, std::decay_t<Change>>;
    log_.append(detail::kChangedKind<T, std::decay_t<Change>>, nullptr, [&](std::byte* at) {
      ::new (at) Changed{std::forward<Change>(change)};
    });
  }

  // The recorded changes in replay order, nested calls' included, taken out.
  std::vector<MutationPtr<T>> take() {
    detail::RecordRef record = log_.finish();
    std::vector<MutationPtr<T>> changes;
    if (!record) return changes;
    struct Collect {
      const detail::RecordRef* record;
      std::vector<MutationPtr<T>>* changes;
    } collect{&record, &changes};
    detail::for_each_change(
        record.get()->begin(), record.get()->end(), &collect,
        [](void* context, const detail::ItemKind& kind, const std::byte* item) {
          auto& [owner, out] = *static_cast<Collect*>(context);
          out->push_back(std::make_shared<const Mutation<T>>(
              [keep = *owner, kind = &kind, item](T& value) { kind->change(item, &value); }));
        });
    return changes;
  }

  std::size_t size() const { return log_.with_log(detail::count_changes); }

 private:
  friend struct detail::MemoAccess;
  detail::RecordBuilder log_{false};
};

template <class T>
MutableConstraint<T>::MutableConstraint() = default;

// A mutable view of a tracked input: every change goes through `apply`, which
// makes it and, when tracking, records it for replay. Specialise
// TrackedMut<T> (deriving from TrackedMutBase<T>) to give the changes names.
template <class T>
class TrackedMutBase {
 public:
  using Target = T;

  explicit TrackedMutBase(T& value, MutableConstraint<T>* constraint = nullptr)
      : value_(&value), constraint_(constraint) {}

  bool is_tracking() const { return constraint_ != nullptr; }

  // Makes the change `change` (a copyable callable taking T&, holding copies
  // of its arguments); when tracking, keeps it to make again on replay.
  template <class Change>
  void apply(Change change) const {
    std::as_const(change)(*value_);
    if (constraint_ != nullptr) constraint_->record(std::move(change));
  }

 private:
  friend struct detail::MemoAccess;
  T* value_;
  MutableConstraint<T>* constraint_;
};

template <class T>
class TrackedMut final : public TrackedMutBase<T> {
 public:
  using TrackedMutBase<T>::TrackedMutBase;
};

// ---- Caches ----------------------------------------------------------------

// What every cache offers the global eviction. Caches register themselves on
// construction; they are usually function-local statics of the memoised
// function, made on first use and never destroyed (see MemoCache), so they
// live until the program ends.
class MemoCacheBase {
 public:
  MemoCacheBase(const MemoCacheBase&) = delete;
  MemoCacheBase& operator=(const MemoCacheBase&) = delete;

  // Ages every entry by one round and drops those unused for more than
  // `max_age` rounds.
  virtual void evict(std::size_t max_age) = 0;

 protected:
  MemoCacheBase() = default;
  virtual ~MemoCacheBase() = default;

  // Joins and leaves the global eviction. The most derived class calls them
  // once it is complete and before it is torn down, so an eviction running on
  // another thread never sees a half-built cache.
  void enroll();
  void withdraw();
};

// Ends one round (a compilation) for every cache: results that were not used
// in the last `max_age` rounds are dropped; evict(0) empties every cache.
void evict(std::size_t max_age);

// Starts a pass of the compilation under way, each of which asks the same
// calls of new inputs (the introspector of the pass before). A call that
// misses replaces the entries of its key it found failing that were last
// used in an earlier pass of this round: they are dropped before its body
// runs, rather than kept beside its result until the round ends, so that a
// long document's last pass does not hold the first pass's results too.
// Entries used in this pass stay, so that variants a pass makes side by
// side do not replace each other; so do those of earlier rounds, which the
// next compilation's first pass may find again. A key with more than a few
// entries (one content laid out at many places) keeps them all. Called
// between passes, while no memoised call runs.
void begin_pass();

// The bytes that the cached results of all caches may hold together. A miss
// whose result does not fit stores nothing (the result is returned all the
// same), so a compilation that makes many large distinct results keeps only
// what fits until eviction frees room. Far above what a document's caches
// hold in normal use.
inline constexpr std::size_t kMemoByteBudget = std::size_t{512} << 20;

// The bytes the cached results hold now.
std::size_t memo_bytes_held();

namespace detail {

// Takes `bytes` from the budget; false, taking nothing, when they do not fit.
bool reserve_result_bytes(std::size_t bytes);
void release_result_bytes(std::size_t bytes);

struct MemoAccess {
  template <class V>
  static constexpr bool kIsMutable = std::is_base_of_v<TrackedMutBase<typename V::Target>, V>;

  template <class V>
  using Live = std::conditional_t<kIsMutable<V>, MutableConstraint<typename V::Target>,
                                  Constraint<typename V::Target>>;

  // A view of the same value that records into `live`.
  template <class V>
  static V rebind(const V& view, Live<V>& live) {
    if constexpr (kIsMutable<V>) {
      return V(*static_cast<const TrackedMutBase<typename V::Target>&>(view).value_, &live);
    } else {
      return V(*static_cast<const TrackedBase<typename V::Target>&>(view).value_, &live);
    }
  }

  template <class V>
  static RecordRef finish(Live<V>& live, std::size_t prefix = 0, void** block = nullptr) {
    return live.log_.finish(prefix, block);
  }

  // Whether a cached record still holds for the value behind `view`. Changes
  // do not depend on the state of what they change, so they always hold.
  template <class V>
  static bool holds(const V& view, const RecordRef& record) {
    if constexpr (kIsMutable<V>) {
      return true;
    } else {
      if (!record) return true;
      return validate(*record.get(), static_cast<const TrackedBase<typename V::Target>&>(view).value_);
    }
  }

  // The value reads through `view` ask, or null for a mutable view (whose
  // records hold no reads).
  template <class V>
  static const void* target(const V& view) {
    if constexpr (kIsMutable<V>) {
      return nullptr;
    } else {
      return static_cast<const TrackedBase<typename V::Target>&>(view).value_;
    }
  }

  // Hands a finished record to the caller's view as one reference: its reads
  // become reads of the caller, its changes changes of the caller. When
  // `replay` is set (the result came from the cache) the changes are made
  // again on the caller's value first. `kept`: a cached entry holds the
  // record.
  template <class V>
  static void hand_on(const V& view, const RecordRef& record, bool replay, bool kept) {
    if (!record) return;
    if constexpr (kIsMutable<V>) {
      const auto& base = static_cast<const TrackedMutBase<typename V::Target>&>(view);
      if (replay) detail::replay(*record.get(), base.value_);
      if (base.constraint_ != nullptr) base.constraint_->log_.append_child(record, kept);
    } else {
      const auto& base = static_cast<const TrackedBase<typename V::Target>&>(view);
      if (base.constraint_ != nullptr) base.constraint_->log_.append_child(record, kept);
    }
  }
};

}  // namespace detail

// The cache of one memoised function with result type R and tracked inputs of
// the view types Views (Tracked<T> or TrackedMut<T>, in a fixed order).
//
//   R layout(const Content& content, Tracked<World> world, TrackedMut<Sink> sink) {
//     static auto& cache = *new MemoCache<R, Tracked<World>, TrackedMut<Sink>>;
//     return cache.call(memo_key(content), [&](Tracked<World> world, TrackedMut<Sink> sink) {
//       return layout_body(content, world, sink);
//     }, world, sink);
//   }
//
// A process's cache is made on the heap and never destroyed: nobody asks it
// again at exit, and freeing every kept result there took longer than many a
// compilation (a tenth of a second after ten thousand table rows). The static
// reference keeps it reachable, so leak checkers do not report it.
//
// The body must reach the tracked inputs only through the views it is given,
// and its result must not hold on to them. Calls from several threads are
// safe; no lock is held while a body runs or a record is checked, so bodies
// may call memoised functions (this one included) freely. Two threads that
// miss on the same call both compute it.
//
// A hit takes no lock and writes nothing shared: entries are found in a map
// read without locks, checked, and copied out; an entry is freed only after
// eviction has unlinked it and every thread that could still be reading it
// has left (see ReadGuard). Only a lookup that had to pass over many entries
// of its key takes its shard's lock, once, to index them (see Index below).
template <class R, class... Views>
class MemoCache final : public MemoCacheBase {
  static_assert(std::is_copy_constructible_v<R>, "a memoised result is handed out as a copy");

 public:
  MemoCache() : entries_(&free_entry) { enroll(); }
  // `measure` tells what a result holds beyond its own object (strings,
  // buffers, collections), for the byte budget; without it a result counts
  // its object alone.
  explicit MemoCache(std::size_t (*measure)(const R&)) : measure_(measure), entries_(&free_entry) {
    enroll();
  }
  ~MemoCache() override { withdraw(); }

  template <class Body>
  R call(Hash128 key, Body&& body, const Views&... views) {
    using Access = detail::MemoAccess;
    bool replaces = false;
    {
      detail::ReadGuard guard;
      if (detail::EntryMap::Slot* slot = entries_.find(key)) {
        // The index is loaded before the head, so that every entry it
        // covers can be reached from that head.
        const auto* index = static_cast<const Index*>(slot->index.load(std::memory_order_seq_cst));
        const detail::EntryBase* indexed = index != nullptr ? index->newest : nullptr;
        const Entry* hit = nullptr;
        std::size_t passed = 0;
        // The entries newer than the index, newest first, then the index.
        detail::EntryBase* found = slot->head.load(std::memory_order_seq_cst);
        // The key's entries may all have been replaced since the slot was
        // found: its head is then no entry of the key.
        if (found != nullptr && found->key != key) found = nullptr;
        for (; found != nullptr && found != indexed; found = found->older.load(std::memory_order_seq_cst)) {
          if (holds_all(static_cast<const Entry&>(*found), views...)) {
            hit = static_cast<const Entry*>(found);
            break;
          }
          ++passed;
        }
        if (hit == nullptr && found != nullptr) hit = find_indexed(*index, views...);
        if (passed > kLinearEntries) entries_.reindex(key, &build_index);
        if (hit != nullptr) {
          entries_.touch(*slot, *const_cast<Entry*>(hit));
          std::apply(
              [&](const auto&... records) { (Access::hand_on(views, records, true, true), ...); },
              hit->records);
          return hit->result;
        }
        // Every entry of the key failed: those an earlier pass left go
        // before the body runs, so that what they hold is freed by the time
        // its result is made. The head may be newer than the walk's (another
        // thread's miss may have linked an entry since), so it and the links
        // are loaded acquiring, as the walk loads them: what the linking
        // thread wrote into an entry is seen before its fields are read.
        if (index == nullptr && passed <= detail::EntryMap::kReplaceable) {
          const detail::EntryBase* head = slot->head.load(std::memory_order_acquire);
          for (const detail::EntryBase* at = head != nullptr && head->key == key ? head : nullptr;
               at != nullptr && !replaces; at = at->older.load(std::memory_order_acquire)) {
            replaces = entries_.replaceable(*at);
          }
        }
      }
    }
    if (replaces) entries_.replace(key);

    std::tuple<Access::Live<Views>...> lives;
    R result = std::apply(
        [&](auto&... live) { return std::forward<Body>(body)(Access::rebind(views, live)...); },
        lives);
    std::unique_ptr<Entry, FreeEntry> entry = make_entry(key, entries_.round(), lives, result);
    // Whether the entry is kept is known before its records go to the
    // caller, which refers to a kept record rather than copying its reads.
    const std::size_t bytes = sizeof(Entry) + (measure_ != nullptr ? measure_(result) : 0);
    const bool kept = detail::reserve_result_bytes(bytes);
    if (kept) entry->bytes = bytes;
    std::apply([&](const auto&... records) { (Access::hand_on(views, records, false, kept), ...); },
               entry->records);
    if (!kept) return result;
    entries_.insert(entry.get());
    entry.release();  // owned by the map from here
    return result;
  }

  // The number of results held.
  std::size_t size() const { return entries_.size(); }

  void evict(std::size_t max_age) override { entries_.evict(max_age); }

 private:
  using Records = std::tuple<std::conditional_t<true, detail::RecordRef, Views>...>;
  static constexpr std::size_t kViews = sizeof...(Views);

  struct Entry final : detail::EntryBase {
    Entry(Hash128 key, std::uint32_t round, Records records, const R& result)
        : EntryBase(key, round), records(std::move(records)), result(result) {}
    // Not const: ending the entry may let go of its first record by hand.
    Records records;
    const R result;
  };

  // Where a record that shares an entry's block starts.
  static constexpr std::size_t kRecordAfterEntry = detail::align_up(sizeof(Entry), detail::kRunAlign);

  // The record that shares the entry's block, or null. That record holds,
  // besides the entry's reference, one more for the block, dropped last.
  static detail::Record* block_record(Entry& entry) {
    if constexpr (!kShareBlock) {
      return nullptr;
    } else {
      // A record made on its own may lie just after a separately made
      // entry; only one made with a prefix shares a block.
      const detail::Record* first = std::get<0>(entry.records).get();
      auto* after = reinterpret_cast<std::byte*>(&entry) + kRecordAfterEntry;
      return first != nullptr && first->shares_block() &&
                     reinterpret_cast<const std::byte*>(first) == after
                 ? const_cast<detail::Record*>(first)
                 : nullptr;
    }
  }

  static void free_entry(void* pointer) {
    auto* entry = static_cast<Entry*>(static_cast<detail::EntryBase*>(pointer));
    detail::release_result_bytes(std::exchange(entry->bytes, 0));
    if constexpr (kShareBlock) {
      if (detail::Record* record = block_record(*entry)) {
        // The block goes with the record's last reference, which may be this.
        detail::RecordRef::end_block_owner(record, std::get<0>(entry->records),
                                           [entry] { entry->~Entry(); });
        return;
      }
    }
    if constexpr (kEntryInBlock) {
      entry->~Entry();
      detail::free_block(entry);
    } else {
      delete entry;
    }
  }

  struct FreeEntry {
    void operator()(Entry* entry) const { free_entry(static_cast<detail::EntryBase*>(entry)); }
  };

  using Lives = std::tuple<detail::MemoAccess::Live<Views>...>;

  // Whether an entry is placed in a block (see allocate_block), and whether
  // it can share that block with its first record.
  static constexpr bool kEntryInBlock = alignof(Entry) <= detail::kRunAlign;
  static constexpr bool kShareBlock =
      sizeof...(Views) > 0 && kEntryInBlock && sizeof(Entry) <= detail::kMaxBlockPrefix;

  template <std::size_t... I>
  static Records finish_all([[maybe_unused]] Lives& lives, [[maybe_unused]] void** block,
                            std::index_sequence<I...>) {
    using Access = detail::MemoAccess;
    return Records{Access::finish<std::tuple_element_t<I, std::tuple<Views...>>>(
        std::get<I>(lives), I == 0 && kShareBlock ? sizeof(Entry) : 0, block)...};
  }

  // The entry for a result and what the call recorded. The first record is
  // placed in the entry's block where it can be, so that a miss allocates
  // once for both.
  static std::unique_ptr<Entry, FreeEntry> make_entry(Hash128 key, std::uint32_t round,
                                                      Lives& lives, const R& result) {
    void* block = nullptr;
    Records records = finish_all(lives, &block, std::index_sequence_for<Views...>{});
    if constexpr (kShareBlock) {
      if (block != nullptr) {
        // The block belongs to the first record, which holds a reference
        // for it: should making the entry fail, dropping that and the
        // record's own reference frees it.
        auto* shared = const_cast<detail::Record*>(std::get<0>(records).get());
        try {
          return std::unique_ptr<Entry, FreeEntry>(
              ::new (block) Entry(key, round, std::move(records), result));
        } catch (...) {
          detail::RecordRef::adopt(shared);
          throw;
        }
      }
    }
    if constexpr (kEntryInBlock) {
      void* memory = detail::allocate_block(sizeof(Entry));
      try {
        return std::unique_ptr<Entry, FreeEntry>(
            ::new (memory) Entry(key, round, std::move(records), result));
      } catch (...) {
        detail::free_block(memory);
        throw;
      }
    } else {
      return std::unique_ptr<Entry, FreeEntry>(new Entry(key, round, std::move(records), result));
    }
  }

  static bool holds_all(const Entry& entry, const Views&... views) {
    using Access = detail::MemoAccess;
    return std::apply([&](const auto&... records) { return (Access::holds(views, records) && ...); },
                      entry.records);
  }

  // ---- The index of a key with many entries ----
  //
  // Entries of one key differ in what their calls read: often one answer
  // (where the content stands, say) tells thousands apart. Checking them
  // one by one then costs a lookup time in proportion to their number. The
  // index groups a key's entries by the first read of each of their
  // records (the same calls, asked of the same inputs) and, within a group,
  // by the answers those reads recorded. A lookup asks each group's reads
  // once and checks only the entries whose answers agree, newest first; any
  // other entry disagrees on a read and could not hold, so the entry found
  // is the one checking them all in order finds.
  //
  // A key gains entries after it is indexed (equal content laid out at one
  // new place after another), so the index is made of segments, each
  // covering a run of the key's list: the newest run first. Entries that
  // arrive later get a segment of their own, and a segment takes in the
  // older ones no larger than itself: sizes grow from newest to oldest, and
  // an entry's segment at least doubles whenever it is taken in. An entry is
  // grouped again a number of times that grows with the logarithm of the
  // key's entries (not once for every few new entries), and a lookup asks
  // about that many segments.

  // The entries a lookup checks one by one before it has the key indexed.
  static constexpr std::size_t kLinearEntries = 8;

  struct Segment {
    struct Group {
      // Per view: the first read of an entry's record and its kind; null
      // where the record holds no read.
      std::array<const std::byte*, kViews> reads{};
      std::array<const detail::ItemKind*, kViews> kinds{};
      // By the answers of those reads: positions in `entries`, ascending.
      std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> by_answers;
    };
    std::vector<const Entry*> entries;  // newest first
    std::vector<Group> groups;
  };

  // Segments are shared with the index that replaces this one, which may
  // keep the older ones as they are.
  struct Index final : detail::IndexBase {
    std::vector<std::shared_ptr<const Segment>> segments;  // newest first
  };

  // Folds the answers of a group's reads into one word. Equal answers give
  // equal words; unequal ones rarely do, and are then told apart by the
  // entries' own checks.
  static std::uint64_t answers_word(std::uint64_t word, detail::Fingerprint answer) {
    word = (word ^ answer.low) * 0x9e3779b97f4a7c15u;
    return (word ^ (word >> 29) ^ answer.high) * 0xbf58476d1ce4e5b9u;
  }

  static const Entry* find_indexed(const Index& index, const Views&... views) {
    // Every entry of a segment is newer than those of the segments after it.
    for (const std::shared_ptr<const Segment>& segment : index.segments) {
      if (const Entry* found = find_in(*segment, views...)) return found;
    }
    return nullptr;
  }

  static const Entry* find_in(const Segment& segment, const Views&... views) {
    using Access = detail::MemoAccess;
    const std::array<const void*, kViews> targets{Access::target(views)...};
    std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
    for (const typename Segment::Group& group : segment.groups) {
      std::uint64_t word = 0;
      for (std::size_t v = 0; v < kViews; ++v) {
        if (group.reads[v] != nullptr) word = answers_word(word, group.kinds[v]->answer(group.reads[v], targets[v]));
      }
      const auto agreeing = group.by_answers.find(word);
      if (agreeing == group.by_answers.end()) continue;
      for (const std::uint32_t position : agreeing->second) {
        if (position >= best) break;
        if (holds_all(*segment.entries[position], views...)) {
          best = position;
          break;
        }
      }
    }
    return best < segment.entries.size() ? segment.entries[best] : nullptr;
  }

  static void free_index(void* index) { delete static_cast<Index*>(static_cast<detail::IndexBase*>(index)); }

  // Indexes the list from `newest` on, keeping what `old` (which covers the
  // list from its own newest entry on, or is null) already indexes.
  static detail::IndexBase* build_index(detail::EntryBase* newest, const detail::IndexBase* old) {
    auto index = std::make_unique<Index>();
    index->newest = newest;
    index->free = &free_index;
    std::size_t kept = 0;  // the old segments taken as they are come after `kept`
    std::size_t size = 0;  // of the new segment
    const auto* previous = static_cast<const Index*>(old);
    if (previous != nullptr) {
      for (const detail::EntryBase* at = newest; at != previous->newest;
           at = at->older.load(std::memory_order_relaxed)) {
        ++size;
      }
      while (kept < previous->segments.size() && previous->segments[kept]->entries.size() <= size) {
        size += previous->segments[kept++]->entries.size();
      }
    }
    // The new segment ends where the first old segment kept begins.
    const detail::EntryBase* end = nullptr;
    if (previous != nullptr && kept < previous->segments.size()) end = previous->segments[kept]->entries.front();
    index->segments.reserve(1 + (previous != nullptr ? previous->segments.size() - kept : 0));
    index->segments.push_back(build_segment(newest, end, size));
    if (previous != nullptr) {
      index->segments.insert(index->segments.end(),
                             previous->segments.begin() + static_cast<std::ptrdiff_t>(kept),
                             previous->segments.end());
    }
    return index.release();
  }

  // Groups the entries from `newest` up to `end` (not included).
  static std::shared_ptr<const Segment> build_segment(const detail::EntryBase* newest, const detail::EntryBase* end,
                                                      std::size_t size) {
    auto segment = std::make_shared<Segment>();
    segment->entries.reserve(size);
    // Groups by the words of their reads' ids, compared in full on a match.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> groups_by_ids;
    for (const detail::EntryBase* at = newest; at != end; at = at->older.load(std::memory_order_relaxed)) {
      const auto& entry = static_cast<const Entry&>(*at);
      const auto position = static_cast<std::uint32_t>(segment->entries.size());
      segment->entries.push_back(&entry);
      const std::array<const detail::Record*, kViews> records = std::apply(
          [](const auto&... record) { return std::array<const detail::Record*, kViews>{record.get()...}; },
          entry.records);
      typename Segment::Group probe;
      std::uint64_t ids = 0;
      std::uint64_t answers = 0;
      for (std::size_t v = 0; v < kViews; ++v) {
        if (records[v] == nullptr) continue;
        probe.reads[v] = detail::first_read(*records[v], &probe.kinds[v]);
        if (probe.reads[v] == nullptr) continue;
        ids = answers_word(answers_word(ids, {reinterpret_cast<std::uintptr_t>(probe.kinds[v]), v}),
                           detail::id_of(probe.reads[v]));
        answers = answers_word(answers, probe.kinds[v]->recorded(probe.reads[v]));
      }
      const auto same_reads = [&probe](const typename Segment::Group& group) {
        for (std::size_t v = 0; v < kViews; ++v) {
          if ((group.reads[v] == nullptr) != (probe.reads[v] == nullptr)) return false;
          if (group.reads[v] == nullptr) continue;
          if (group.kinds[v] != probe.kinds[v] ||
              !(detail::id_of(group.reads[v]) == detail::id_of(probe.reads[v]))) {
            return false;
          }
        }
        return true;
      };
      std::vector<std::size_t>& candidates = groups_by_ids[ids];
      typename Segment::Group* group = nullptr;
      for (const std::size_t g : candidates) {
        if (same_reads(segment->groups[g])) group = &segment->groups[g];
      }
      if (group == nullptr) {
        candidates.push_back(segment->groups.size());
        group = &segment->groups.emplace_back(std::move(probe));
      }
      group->by_answers[answers].push_back(position);
    }
    return segment;
  }

  std::size_t (*measure_)(const R&) = nullptr;
  detail::EntryMap entries_;
};

}  // namespace selvo::utils
