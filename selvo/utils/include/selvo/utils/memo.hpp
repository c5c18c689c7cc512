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
// Nesting composes: a memoised function called inside another pushes the
// calls it recorded (or, on reuse, the calls its cached result depends on)
// into the outer function's record, and replays its changes through the outer
// view, which records them again. See selvo/utils/MEMO.md.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "selvo/utils/hash.hpp"

namespace selvo::utils {

// Bucket hash for maps keyed by 128-bit hashes (the key is already uniform).
struct Hash128Bucket {
  std::size_t operator()(Hash128 hash) const noexcept {
    return static_cast<std::size_t>(hash) ^ static_cast<std::size_t>(hash >> 64);
  }
};

// The identity of a tracked call: the operation's index as a machine word,
// then its arguments in order by the ordinary hashing rules.
template <class... Args>
Hash128 call_id(std::uint64_t operation, const Args&... args) {
  StableHasher hasher;
  hasher.write_usize(operation);
  hash_fields(hasher, args...);
  return hasher.finish128();
}

// The key of a memoised call: the hash of its plain (untracked) arguments.
template <class... Args>
Hash128 memo_key(const Args&... args) {
  StableHasher hasher;
  hash_fields(hasher, args...);
  return hasher.finish128();
}

// Hashes an answer of a tracked call by the ordinary hashing rules, so values
// with a cached hash contribute only that hash.
struct AnswerHash {
  template <class A>
  Hash128 operator()(const A& answer) const {
    return hash128(answer);
  }
};

// ---- Reads -----------------------------------------------------------------

// One recorded read: what was asked, the hash of the answer, and how to ask
// the same question of another value.
template <class T>
struct TrackedCall {
  Hash128 id = 0;
  Hash128 answer = 0;
  std::function<Hash128(const T&)> ask;
};

template <class T>
using TrackedCallPtr = std::shared_ptr<const TrackedCall<T>>;

// The reads recorded on one tracked input of type T, in the order they were
// first made. An equal call (same id) is recorded once. Calls may be pushed
// from several threads at once.
template <class T>
class Constraint final {
 public:
  Constraint() = default;
  Constraint(const Constraint&) = delete;
  Constraint& operator=(const Constraint&) = delete;

  void push(TrackedCallPtr<T> call) {
    std::lock_guard lock(mutex_);
    if (ids_.insert(call->id).second) calls_.push_back(std::move(call));
  }

  // The recorded calls, taken out; the constraint is empty afterwards.
  std::vector<TrackedCallPtr<T>> take() {
    std::lock_guard lock(mutex_);
    ids_.clear();
    return std::exchange(calls_, {});
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }

  // Whether every recorded call gives an answer with the same hash on `value`.
  bool validate(const T& value) const {
    std::vector<TrackedCallPtr<T>> calls;
    {
      std::lock_guard lock(mutex_);
      calls = calls_;
    }
    return still_valid(calls, value);
  }

  static bool still_valid(const std::vector<TrackedCallPtr<T>>& calls, const T& value) {
    for (const auto& call : calls) {
      if (call->ask(value) != call->answer) return false;
    }
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<TrackedCallPtr<T>> calls_;
  std::unordered_set<Hash128, Hash128Bucket> ids_;
};

namespace detail {
struct MemoAccess;
}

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
  // of its arguments) and, when tracking, records it under `id` with the hash
  // of its answer. `op` is kept to ask the question again later.
  template <class Op, class HashAnswer = AnswerHash>
  std::invoke_result_t<Op&, const T&> call(Hash128 id, Op op, HashAnswer hash_answer = {}) const {
    if (constraint_ == nullptr) return op(*value_);
    decltype(auto) answer = op(*value_);
    Hash128 answer_hash = hash_answer(answer);
    constraint_->push(std::make_shared<const TrackedCall<T>>(TrackedCall<T>{
        id, answer_hash,
        [op = std::move(op), hash_answer](const T& value) { return hash_answer(op(value)); }}));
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
  MutableConstraint() = default;
  MutableConstraint(const MutableConstraint&) = delete;
  MutableConstraint& operator=(const MutableConstraint&) = delete;

  void push(MutationPtr<T> change) {
    std::lock_guard lock(mutex_);
    changes_.push_back(std::move(change));
  }

  std::vector<MutationPtr<T>> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(changes_, {});
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return changes_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<MutationPtr<T>> changes_;
};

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
    if (constraint_ == nullptr) {
      change(*value_);
      return;
    }
    auto recorded = std::make_shared<const Mutation<T>>(std::move(change));
    (*recorded)(*value_);
    constraint_->push(std::move(recorded));
  }

 private:
  friend struct detail::MemoAccess;

  // Makes a change recorded elsewhere and records it here in turn.
  void replay(const MutationPtr<T>& change) const {
    (*change)(*value_);
    if (constraint_ != nullptr) constraint_->push(change);
  }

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
// function, so they live until the program ends.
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

namespace detail {

struct MemoAccess {
  template <class V>
  static constexpr bool is_mutable = std::is_base_of_v<TrackedMutBase<typename V::Target>, V>;

  template <class V>
  using Live = std::conditional_t<is_mutable<V>, MutableConstraint<typename V::Target>,
                                  Constraint<typename V::Target>>;

  template <class V>
  using Record = std::conditional_t<is_mutable<V>, std::vector<MutationPtr<typename V::Target>>,
                                    std::vector<TrackedCallPtr<typename V::Target>>>;

  // A view of the same value that records into `live`.
  template <class V>
  static V rebind(const V& view, Live<V>& live) {
    if constexpr (is_mutable<V>) {
      return V(*static_cast<const TrackedMutBase<typename V::Target>&>(view).value_, &live);
    } else {
      return V(*static_cast<const TrackedBase<typename V::Target>&>(view).value_, &live);
    }
  }

  // Whether a cached record still holds for the value behind `view`. Changes
  // do not depend on the state of what they change, so they always hold.
  template <class V>
  static bool holds(const V& view, const Record<V>& record) {
    if constexpr (is_mutable<V>) {
      return true;
    } else {
      const auto& base = static_cast<const TrackedBase<typename V::Target>&>(view);
      return Constraint<typename V::Target>::still_valid(record, *base.value_);
    }
  }

  // Hands a finished record to the caller's view. Reads become reads of the
  // caller; changes are recorded by the caller and, when `replay` is set (the
  // result came from the cache), made again on its value.
  template <class V>
  static void hand_on(const V& view, const Record<V>& record, bool replay) {
    if constexpr (is_mutable<V>) {
      const auto& base = static_cast<const TrackedMutBase<typename V::Target>&>(view);
      for (const auto& change : record) {
        if (replay) {
          base.replay(change);
        } else if (base.constraint_ != nullptr) {
          base.constraint_->push(change);
        }
      }
    } else {
      const auto& base = static_cast<const TrackedBase<typename V::Target>&>(view);
      if (base.constraint_ == nullptr) return;
      for (const auto& call : record) base.constraint_->push(call);
    }
  }
};

}  // namespace detail

// The cache of one memoised function with result type R and tracked inputs of
// the view types Views (Tracked<T> or TrackedMut<T>, in a fixed order).
//
//   R layout(const Content& content, Tracked<World> world, TrackedMut<Sink> sink) {
//     static MemoCache<R, Tracked<World>, TrackedMut<Sink>> cache;
//     return cache.call(memo_key(content), [&](Tracked<World> world, TrackedMut<Sink> sink) {
//       return layout_body(content, world, sink);
//     }, world, sink);
//   }
//
// The body must reach the tracked inputs only through the views it is given,
// and its result must not hold on to them. Calls from several threads are
// safe; no lock is held while a body runs or a record is checked, so bodies
// may call memoised functions (this one included) freely. Two threads that
// miss on the same call both compute it.
template <class R, class... Views>
class MemoCache final : public MemoCacheBase {
  static_assert(std::is_copy_constructible_v<R>, "a memoised result is handed out as a copy");

 public:
  MemoCache() { enroll(); }
  ~MemoCache() override { withdraw(); }

  template <class Body>
  R call(Hash128 key, Body&& body, const Views&... views) {
    using Access = detail::MemoAccess;
    std::vector<std::shared_ptr<const Entry>> candidates;
    {
      std::shared_lock lock(mutex_);
      if (auto found = entries_.find(key); found != entries_.end()) candidates = found->second;
    }
    for (const auto& entry : candidates) {
      bool valid = std::apply(
          [&](const auto&... records) { return (Access::holds(views, records) && ...); },
          entry->records);
      if (!valid) continue;
      entry->age.store(0, std::memory_order_relaxed);
      std::apply([&](const auto&... records) { (Access::hand_on(views, records, true), ...); },
                 entry->records);
      return entry->result;
    }

    std::tuple<Access::Live<Views>...> lives;
    R result = std::apply(
        [&](auto&... live) { return std::forward<Body>(body)(Access::rebind(views, live)...); },
        lives);
    auto entry = std::make_shared<Entry>(
        std::apply([](auto&... live) { return Records(live.take()...); }, lives), result);
    std::apply([&](const auto&... records) { (Access::hand_on(views, records, false), ...); },
               entry->records);
    {
      std::unique_lock lock(mutex_);
      entries_[key].push_back(std::move(entry));
    }
    return result;
  }

  // The number of results held.
  std::size_t size() const {
    std::shared_lock lock(mutex_);
    std::size_t count = 0;
    for (const auto& [key, list] : entries_) count += list.size();
    return count;
  }

  void evict(std::size_t max_age) override {
    std::unique_lock lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      auto& list = it->second;
      std::erase_if(list, [max_age](const std::shared_ptr<const Entry>& entry) {
        return entry->age.fetch_add(1, std::memory_order_relaxed) + 1 > max_age;
      });
      it = list.empty() ? entries_.erase(it) : std::next(it);
    }
  }

 private:
  using Records = std::tuple<detail::MemoAccess::Record<Views>...>;

  struct Entry {
    Entry(Records records, R result) : records(std::move(records)), result(std::move(result)) {}
    Records records;
    R result;
    // Rounds since the entry was last used; reset on every use.
    mutable std::atomic<std::size_t> age{0};
  };

  mutable std::shared_mutex mutex_;
  std::unordered_map<Hash128, std::vector<std::shared_ptr<const Entry>>, Hash128Bucket> entries_;
};

}  // namespace selvo::utils
