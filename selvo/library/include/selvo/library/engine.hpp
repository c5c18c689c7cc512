#pragma once
// The engine context that evaluation, realization and layout carry through
// their work: the world (everything outside Selvo), the introspector, the
// traced span, the sink of warnings and other side results, and the route
// that bounds recursion. Memoised steps see the world, introspector, traced
// span and route through tracked read-only views and the sink through a
// tracked mutable view (selvo/utils/memo.hpp), so that a cached result is
// reused only while everything it asked still answers alike, and its writes
// to the sink are made again on reuse.

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "selvo/library/diag.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/memo.hpp"

namespace selvo::syntax {
class Source;
}

namespace selvo::library {

class Bytes;
class Datetime;
class Duration;
class FileError;
class Font;
class FontBook;
class Introspection;
class Introspector;
struct Library;
struct RoutineTable;
class Styles;
class Value;

template <class T>
using FileResult = utils::Expected<T, FileError>;

// Everything Selvo reads from outside. The order of the operations is their
// index in recorded calls. Every operation may be called from several threads
// at once and must answer alike for equal arguments within one compilation.
class World {
 public:
  enum class Op : std::uint64_t { Library, FontBook, MainFile, Source, File, Font, Today };

  virtual ~World() = default;

  // The standard library, built once, with its cached hash.
  virtual std::shared_ptr<const utils::LazyHash<Library>> library() const = 0;
  // The catalogue of available fonts, with its cached hash.
  virtual std::shared_ptr<const utils::LazyHash<FontBook>> font_book() const = 0;
  virtual FileId main_file() const = 0;
  virtual FileResult<syntax::Source> source(FileId id) const = 0;
  virtual FileResult<Bytes> file(FileId id) const = 0;
  // The font at this index of the font book, or none.
  virtual std::optional<Font> font(std::uint64_t index) const = 0;
  // Today's date shifted by the offset, or none when it cannot be given.
  virtual std::optional<Datetime> today(std::optional<Duration> offset) const = 0;
};

// Hashes of tracked answers: results by their side and value, shared values
// with a cached hash by that hash, anything else by its stable hash.
struct TrackedAnswerHash {
  template <class T>
  utils::Hash128 operator()(const std::shared_ptr<const utils::LazyHash<T>>& value) const {
    return value ? value->hash() : 0;
  }
  template <class T, class E>
  utils::Hash128 operator()(const utils::Expected<T, E>& result) const {
    utils::StableHasher hasher;
    hasher.write_usize(result.has_value() ? 0 : 1);
    if (result.has_value()) {
      hash_into(hasher, result.value());
    } else {
      hash_into(hasher, result.error());
    }
    return hasher.finish128();
  }
  utils::Hash128 operator()(bool answer) const { return answer ? 1 : 0; }
  template <class T>
  utils::Hash128 operator()(const T& value) const {
    return utils::hash128(value);
  }
};

// The span under inspection for tooling, if any.
class TracedSpan final {
 public:
  TracedSpan() = default;
  explicit TracedSpan(Span span) : span_(span) {}

  // The traced span when there is one and it lies in `file`.
  std::optional<Span> get(FileId file) const {
    if (span_ && span_->id() == file) return span_;
    return std::nullopt;
  }

 private:
  std::optional<Span> span_;
};

// A value observed for tooling, with the styles in force when known.
struct ObservedValue {
  std::shared_ptr<const Value> value;
  std::shared_ptr<const Styles> styles;  // null when not known
};

// Warnings, delayed errors, introspection records and observed values of one
// compilation (or of one piece of parallel work, merged back with extend).
class Sink final {
 public:
  enum class Op : std::uint64_t {
    RecordIntrospection,
    PushDelayed,
    ExtendDelayed,
    Warn,
    Value,
    Extend
  };

  static constexpr std::size_t kMaxValues = 10;

  void record_introspection(std::shared_ptr<const Introspection> record);
  void push_delayed(SourceDiagnostic error);
  void extend_delayed(DiagList errors);
  // Keeps the warning unless one with the same location and message was kept.
  void warn(SourceDiagnostic warning);
  // Keeps the value while fewer than ten are held.
  void value(ObservedValue observed);
  void extend(SharedVec<std::shared_ptr<const Introspection>> records, DiagList delayed,
              DiagList warnings, SharedVec<ObservedValue> values);
  // Merges another sink into this one, in the order of extend.
  void extend(Sink&& other);

  const SharedVec<std::shared_ptr<const Introspection>>& introspections() const {
    return introspections_;
  }
  const DiagList& delayed() const { return delayed_; }
  const DiagList& warnings() const& { return warnings_; }
  const SharedVec<ObservedValue>& values() const { return values_; }

  // Takes the warnings out and drops everything else.
  DiagList warnings() && { return std::move(warnings_); }
  DiagList take_delayed() { return std::exchange(delayed_, {}); }

 private:
  SharedVec<std::shared_ptr<const Introspection>> introspections_;
  DiagList delayed_;
  DiagList warnings_;
  std::unordered_set<utils::Hash128, utils::Hash128Bucket> warning_hashes_;
  SharedVec<ObservedValue> values_;
};

class Route;

}  // namespace selvo::library

// ---- Tracked views ---------------------------------------------------------

namespace selvo::utils {

template <>
class Tracked<library::World> final : public TrackedBase<library::World> {
 public:
  using TrackedBase::TrackedBase;
  using Op = library::World::Op;

  // The operations of World, recorded. They are templates with deduced
  // results only so that the answer types need to be complete where they are
  // called, not here; each answers exactly what the World operation does.
  template <class W = library::World>
  auto library() const {
    return call(id(Op::Library), [](const W& world) { return world.library(); },
                library::TrackedAnswerHash{});
  }
  template <class W = library::World>
  auto font_book() const {
    return call(id(Op::FontBook), [](const W& world) { return world.font_book(); },
                library::TrackedAnswerHash{});
  }
  template <class W = library::World>
  library::FileId main_file() const {
    return call(id(Op::MainFile), [](const W& world) { return world.main_file(); },
                library::TrackedAnswerHash{});
  }
  template <class W = library::World>
  auto source(library::FileId file) const {
    return call(id(Op::Source, file), [file](const W& world) { return world.source(file); },
                library::TrackedAnswerHash{});
  }
  template <class W = library::World>
  auto file(library::FileId file) const {
    return call(id(Op::File, file), [file](const W& world) { return world.file(file); },
                library::TrackedAnswerHash{});
  }
  template <class W = library::World>
  auto font(std::uint64_t index) const {
    return call(id(Op::Font, index), [index](const W& world) { return world.font(index); },
                library::TrackedAnswerHash{});
  }
  template <class W = library::World, class D = library::Duration>
  auto today(std::optional<std::type_identity_t<D>> offset) const {
    return call(id(Op::Today, offset), [offset](const W& world) { return world.today(offset); },
                library::TrackedAnswerHash{});
  }

 private:
  // Hashed only when a read is recorded; refers to `args`, which outlive the call.
  template <class... Args>
  static CallId<Args...> id(Op op, const Args&... args) {
    return call_id(static_cast<std::uint64_t>(op), args...);
  }
};

template <>
class Tracked<library::TracedSpan> final : public TrackedBase<library::TracedSpan> {
 public:
  using TrackedBase::TrackedBase;

  std::optional<library::Span> get(library::FileId file) const {
    return call(call_id(0, file),
                [file](const library::TracedSpan& traced) { return traced.get(file); },
                library::TrackedAnswerHash{});
  }
};

template <>
class TrackedMut<library::Sink> final : public TrackedMutBase<library::Sink> {
 public:
  using TrackedMutBase::TrackedMutBase;

  void record_introspection(std::shared_ptr<const library::Introspection> record) const {
    apply([record = std::move(record)](library::Sink& sink) { sink.record_introspection(record); });
  }
  void push_delayed(library::SourceDiagnostic error) const {
    apply([error = std::move(error)](library::Sink& sink) { sink.push_delayed(error); });
  }
  void extend_delayed(library::DiagList errors) const {
    apply([errors = std::move(errors)](library::Sink& sink) { sink.extend_delayed(errors); });
  }
  void warn(library::SourceDiagnostic warning) const {
    apply([warning = std::move(warning)](library::Sink& sink) { sink.warn(warning); });
  }
  void value(library::ObservedValue observed) const {
    apply([observed = std::move(observed)](library::Sink& sink) { sink.value(observed); });
  }
  void extend(library::Sink&& other) const {
    apply([records = other.introspections(), delayed = other.delayed(),
           warnings = other.warnings(), values = other.values()](library::Sink& sink) {
      sink.extend(records, delayed, warnings, values);
    });
  }
};

template <>
class Tracked<library::Route> final : public TrackedBase<library::Route> {
 public:
  using TrackedBase::TrackedBase;

  // Whether the route passes through the file (tracked, index 0).
  bool contains(library::FileId file) const;
  // Whether the route's total length is at most `depth` (tracked, index 1).
  bool within(std::uint64_t depth) const;

  library::HintedResult<void> check_show_depth() const;
  library::HintedResult<void> check_layout_depth() const;
  library::MessageResult<void> check_call_depth() const;
};

}  // namespace selvo::utils

namespace selvo::library {

using utils::Tracked;
using utils::TrackedMut;

// One segment of the chain of nested evaluations: its own length, a link to
// the caller's route and, for a file's evaluation, the file.
class Route final {
 public:
  static constexpr std::uint64_t kMaxShowRuleDepth = 64;
  static constexpr std::uint64_t kMaxLayoutDepth = 72;
  static constexpr std::uint64_t kMaxCallDepth = 80;

  // A new root: no outer link, length 0, no file.
  Route() = default;
  // A segment of length 1 nested in `outer`.
  static Route extend(Tracked<Route> outer) { return Route(outer, 1); }
  // A segment of length 0: for a memoised step that is no level of
  // nesting of its own, so that depth limits hold as without it.
  static Route pass_through(Tracked<Route> outer) { return Route(outer, 0); }

  Route(Route&& other) noexcept
      : outer_(other.outer_),
        base_(other.base_),
        length_(other.length_),
        span_(other.span_),
        upper_(other.upper_.load(std::memory_order_relaxed)),
        file_(other.file_) {}
  Route& operator=(Route&&) = delete;

  Route with_id(FileId file) && {
    file_ = file;
    return std::move(*this);
  }

  // The view to hand to a nested engine: a segment that adds nothing (no
  // file, length 0) hands on its outer link instead of itself.
  Tracked<Route> track() const {
    if (outer_ && !file_ && length_ == 0) return *outer_;
    return Tracked<Route>(*this);
  }

  bool contains(FileId file) const;
  bool within(std::uint64_t depth) const;

  std::uint64_t length() const { return length_; }
  std::optional<FileId> file() const { return file_; }

 private:
  Route(Tracked<Route> outer, std::uint64_t length);

  std::optional<Tracked<Route>> outer_;
  // The nearest link of the chain whose reads are recorded, if any: the
  // depth test asks it in one call, so that a memoised evaluation records the
  // same question as when each link was asked in turn.
  std::optional<Tracked<Route>> base_;
  std::uint64_t length_ = 0;
  // The length of this segment and of the untracked segments between it and
  // `base_`, which the depth test need not walk.
  std::uint64_t span_ = 0;
  // A bound for the chain beyond `span_`, learned from successful tests;
  // only falls.
  mutable std::atomic<std::uint64_t> upper_{std::numeric_limits<std::uint64_t>::max()};
  std::optional<FileId> file_;
};

// Everything a function that evaluates, realizes or lays out content needs.
// Nested engines are built part by part, with a route segment of their own.
struct Engine {
  // The static table of routines; never owned.
  const RoutineTable* routines = nullptr;
  Tracked<World> world;
  Tracked<Introspector> introspector;
  Tracked<TracedSpan> traced;
  TrackedMut<Sink> sink;
  Route route;
};

// Where code that may warn sends its hinted warnings.
class WarningSink {
 public:
  virtual ~WarningSink() = default;
  virtual void emit(HintedString warning) = 0;
};

// Turns a hinted warning into a warning at the span in the engine's sink.
class SpanWarningSink final : public WarningSink {
 public:
  SpanWarningSink(TrackedMut<Sink> sink, Span span) : sink_(sink), span_(span) {}
  void emit(HintedString warning) override;

 private:
  TrackedMut<Sink> sink_;
  Span span_;
};

// Drops every warning.
class DiscardWarnings final : public WarningSink {
 public:
  void emit(HintedString) override {}
};

// The byte range a location denotes: none for a detached span; compact and
// wide ranges from their bits; a node span through its source, read from the
// world (a tracked call), none when the source cannot be read.
std::optional<ByteRange> world_range(const Tracked<World>& world, Span span);
std::optional<ByteRange> world_range(const Tracked<World>& world, DiagnosticSpan location);

// Finds the byte range of a location (world_range, or a stand-in in tests).
using RangeOf = std::function<std::optional<ByteRange>(DiagnosticSpan)>;

// Adds a trace entry made by `make` at `span` to every error that does not
// already lie inside the span in the same file; without a range for the span
// the errors stay as they are.
void add_trace(DiagList& errors, const RangeOf& range_of, const std::function<TracePoint()>& make,
               Span span);

template <class T, class MakePoint>
DiagResult<T> with_trace(DiagResult<T> result, const Tracked<World>& world, MakePoint&& make,
                         Span span) {
  if (result.has_value()) return result;
  add_trace(
      result.error(), [&world](DiagnosticSpan location) { return world_range(world, location); },
      std::function<TracePoint()>(std::forward<MakePoint>(make)), span);
  return result;
}

}  // namespace selvo::library
