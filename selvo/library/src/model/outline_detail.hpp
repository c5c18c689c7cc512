#pragma once
// What the outline's sources share: a field's own value or the styles', and
// an entry's element as an outlinable one, with failures at a span.

#include <string>

#include "selvo/library/diag.hpp"
#include "selvo/library/elements/model/outline_entry.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/model/outline.hpp"

namespace selvo::library::model::outline_detail {

template <class T>
T own_or(const Settable<T>& own, T (*from_styles)(const StyleChain&), const StyleChain& styles) {
  return own.is_set() ? own.get() : from_styles(styles);
}

inline DiagList at(Span span, HintedString message) { return error_at_span(span, message); }

// The entry's element as an outlinable one; its failure at the span.
inline DiagResult<const Outlinable*> ops_of(const Content& element, Span span) {
  auto ops = outline_as_outlinable(element);
  if (!ops) return utils::unexpected(at(span, ops.error()));
  return *ops;
}

inline DiagResult<const StyleChain*> styles_of(const Context& context, Span span) {
  auto styles = context.styles_or_error();
  if (!styles) return utils::unexpected(at(span, styles.error()));
  return *styles;
}

inline const OutlineEntry& entry_fields(const Content& entry) { return fields_of<OutlineEntry>(entry); }

}  // namespace selvo::library::model::outline_detail
