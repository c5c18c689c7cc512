/*
 * Answers two questions about a chain of nested evaluation steps: whether a file is already on it,
 * and whether its depth stays within a limit. Each segment knows its outer one and leaves to it
 * what it cannot decide alone. The tracked wrappers pass these questions through recorded calls,
 * and the depth checks turn a negative answer into an error with hints.
 */
#include "selvo/library/engine.hpp"

#include <cstdint>
#include <limits>

namespace selvo::library {

bool Route::contains(FileId file) const {
  if (file_ == file) return true;
  return outer_ ? outer_->contains(file) : false;
}

Route::Route(Tracked<Route> outer, std::uint64_t length)
    : outer_(outer), length_(length), span_(length) {
  // A tracked outer route must be asked through its tracker, so it becomes the base. An untracked
  // one is folded in: with an outer span of 3 and a length of 1, this span is 4 and the base is
  // the outer's own base, which saves a step in `within`.
  if (outer.is_tracking()) {
    base_ = outer;
    return;
  }
  const Route& untracked = outer.untracked();
  base_ = untracked.base_;
  span_ = untracked.span_ > std::numeric_limits<std::uint64_t>::max() - length
              ? std::numeric_limits<std::uint64_t>::max()
              : untracked.span_ + length;
}

bool Route::within(std::uint64_t depth) const {
  std::uint64_t upper = upper_.load(std::memory_order_relaxed);
  std::uint64_t total = upper > std::numeric_limits<std::uint64_t>::max() - span_
                            ? std::numeric_limits<std::uint64_t>::max()
                            : upper + span_;
  // `upper_` bounds the length beyond this segment. With a span of 2, a bound of 10 and a depth of
  // 8, the total of 12 is too large, so the base is asked for 8 - 2 = 6. If it agrees, the bound
  // drops to 6 and the next call with 8 returns here.
  if (total <= depth) return true;
  if (depth < span_) return false;
  if (!base_) return true;
  const std::uint64_t beyond = depth - span_;
  bool ok = base_->within(beyond);
  // What lies beyond this segment is at most `beyond` long, so that the same
  // test answers at once from now on. The bound only falls; losing the
  // exchange to another thread leaves a larger bound, which is never wrong,
  // only slower.
  if (ok && beyond < upper) {
    upper_.compare_exchange_strong(upper, beyond, std::memory_order_relaxed);
  }
  return ok;
}

}  // namespace selvo::library

namespace selvo::utils {

bool Tracked<library::Route>::contains(library::FileId file) const {
  return call(call_id(0, file),
              [file](const library::Route& route) { return route.contains(file); },
              library::TrackedAnswerHash{});
}

bool Tracked<library::Route>::within(std::uint64_t depth) const {
  return call(call_id(1, depth),
              [depth](const library::Route& route) { return route.within(depth); },
              library::TrackedAnswerHash{});
}

library::HintedResult<void> Tracked<library::Route>::check_show_depth() const {
  if (within(library::Route::kMaxShowRuleDepth)) return {};
  return unexpected(library::HintedString{"maximum show rule depth exceeded",
                                          {"maybe a show rule matches its own output",
                                           "maybe there are too deeply nested elements"}});
}

library::HintedResult<void> Tracked<library::Route>::check_layout_depth() const {
  if (within(library::Route::kMaxLayoutDepth)) return {};
  return unexpected(library::HintedString{"maximum layout depth exceeded",
                                          {"try to reduce the amount of nesting in your layout"}});
}

library::MessageResult<void> Tracked<library::Route>::check_call_depth() const {
  if (within(library::Route::kMaxCallDepth)) return {};
  return unexpected(library::SharedString("maximum function call depth exceeded"));
}

}  // namespace selvo::utils
