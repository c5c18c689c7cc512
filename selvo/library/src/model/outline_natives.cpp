// The methods of outline entries, declared in tools/natives/outline.txt:
// each hands the entry to the operation of model/outline.hpp at the call's
// span.

#include <optional>
#include <utility>

#include "selvo/library/elements/model/outline_entry.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/model/outline.hpp"

namespace selvo::library {
namespace {

// Adapts method calls on outline entries to the model's operations and turns their results back
// into values. Each wrapper passes the entry and the call's span on, returns early with the
// diagnostics when SELVO_TRY meets a failure, and packs the content it gets through
// `content_value`. Engine and context go along too, except for the body, which is found from the
// entry and span alone. Only the prefix may be missing, hence a cast description that admits none
// beside content.
CastInfo returns_content_or_none() { return CastInfo::of(Kind::Content) + CastInfo::of(Kind::None); }

}  // namespace

#include "outline_natives.inc"

namespace {

Value content_value(Content content) { return Value::from_content(std::move(content)); }

// An omitted `prefix` travels on as an empty optional, so how to indent without one is settled by
// the model's operation and not here.
DiagResult<Value> entry_indented(const CallSite& call, Packed<model::OutlineEntry> self,
                                 std::optional<Content> prefix, Content inner, Length gap) {
  SELVO_TRY(Content block, model::outline_entry_indented(self, call.engine, call.context, call.span,
                                                         std::move(prefix), std::move(inner), gap));
  return content_value(std::move(block));
}

DiagResult<Value> entry_prefix(const CallSite& call, Packed<model::OutlineEntry> self) {
  SELVO_TRY(std::optional<Content> prefix, model::outline_entry_prefix(self, call.engine, call.context, call.span));
  // A missing prefix becomes a default Value instead of empty content, so a caller can tell the
  // two apart.
  return prefix ? content_value(std::move(*prefix)) : Value();
}

DiagResult<Value> entry_inner(const CallSite& call, Packed<model::OutlineEntry> self) {
  SELVO_TRY(Content inner, model::outline_entry_inner(self, call.engine, call.context, call.span));
  return content_value(std::move(inner));
}

DiagResult<Value> entry_body(const CallSite& call, Packed<model::OutlineEntry> self) {
  SELVO_TRY(Content body, model::outline_entry_body(self, call.span));
  return content_value(std::move(body));
}

DiagResult<Value> entry_page(const CallSite& call, Packed<model::OutlineEntry> self) {
  SELVO_TRY(Content page, model::outline_entry_page(self, call.engine, call.context, call.span));
  return content_value(std::move(page));
}

}  // namespace

}  // namespace selvo::library
