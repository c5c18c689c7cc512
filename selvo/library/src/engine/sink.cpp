/*
 * Gathers what an evaluation produces besides its result: introspections, delayed errors, warnings
 * and observed values. Whole sinks can be merged, and the merge applies the same rules as single
 * additions: repeated warnings are dropped and values stop at `kMaxValues`.
 */
#include "selvo/library/engine.hpp"

namespace selvo::library {

void Sink::record_introspection(std::shared_ptr<const Introspection> record) {
  introspections_.push_back(std::move(record));
}

void Sink::push_delayed(SourceDiagnostic error) { delayed_.push_back(std::move(error)); }

void Sink::extend_delayed(DiagList errors) {
  if (errors.empty()) return;
  // An empty list takes over the incoming one whole, which spares copying its items.
  if (delayed_.empty()) {
    delayed_ = std::move(errors);
    return;
  }
  auto& list = delayed_.make_mut();
  list.insert(list.end(), errors.begin(), errors.end());
}

void Sink::warn(SourceDiagnostic warning) {
  // Level, trace and hints play no part: the first of two warnings with the
  // same location and message stays.
  utils::StableHasher hasher;
  utils::hash_fields(hasher, warning.location, warning.message);
  if (!warning_hashes_.insert(hasher.finish128()).second) return;
  warnings_.push_back(std::move(warning));
}

void Sink::value(ObservedValue observed) {
  if (values_.size() >= kMaxValues) return;
  values_.push_back(std::move(observed));
}

void Sink::extend(SharedVec<std::shared_ptr<const Introspection>> records, DiagList delayed,
                  DiagList warnings, SharedVec<ObservedValue> values) {
  if (!records.empty()) {
    if (introspections_.empty()) {
      introspections_ = std::move(records);
    } else {
      auto& list = introspections_.make_mut();
      list.insert(list.end(), records.begin(), records.end());
    }
  }
  extend_delayed(std::move(delayed));
  // Goes through `warn` so that a warning already present here is not added again by the merge.
  for (const SourceDiagnostic& warning : warnings) warn(warning);
  for (const ObservedValue& observed : values) {
    // The earliest values stay; once the limit is reached, the rest are dropped.
    if (values_.size() >= kMaxValues) break;
    values_.push_back(observed);
  }
}

void Sink::extend(Sink&& other) {
  extend(std::move(other.introspections_), std::move(other.delayed_), std::move(other.warnings_),
         std::move(other.values_));
  // The warnings have moved out, so their hashes must go too. Otherwise `other`, if used again,
  // would drop a new warning as a repeat of one it no longer holds.
  other.warning_hashes_.clear();
}

void SpanWarningSink::emit(HintedString warning) {
  SourceDiagnostic diagnostic = SourceDiagnostic::warning(span_, std::string_view(warning.message));
  for (const std::string& hint : warning.hints) diagnostic.hint(std::string_view(hint));
  sink_.warn(std::move(diagnostic));
}

}  // namespace selvo::library
