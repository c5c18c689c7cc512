// The methods of content, the selector type and `target` (declared in
// tools/natives/content.txt).

#include "selvo/library/foundations/content_natives.hpp"

#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/native_rules.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/location_value.hpp"
#include "selvo/library/introspection/natives.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library {

namespace {

CastInfo returns_location_or_none() {
  return CastInfo::type(Type(location_type())) + CastInfo::of(Kind::None);
}

CastInfo returns_target() {
  return CastInfo::value(Value::from_str(Str("paged")), "The target that is used for paged, fully laid-out content.") +
         CastInfo::value(Value::from_str(Str("html")), "The target that is used for HTML export.") +
         CastInfo::value(Value::from_str(Str("bundle")),
                         "The target for _bundle_ export. This export target can produce multiple\n"
                         "[documents]($document) and [assets]($asset) from a single Selvo project.");
}

// ---- Content ----------------------------------------------------------------------

DiagResult<Value> content_func(const CallSite&, Content self) {
  return Value::from_func(Func::element(self.elem()));
}

DiagResult<Value> content_has(const CallSite&, Content self, Str field) {
  return Value::from_bool(self.has(field.view()));
}

DiagResult<Value> content_at(const CallSite& call, Content self, Str field,
                             std::optional<Value> default_value) {
  utils::MessageResult<Value> value = self.at(field.view(), std::move(default_value));
  if (!value) return utils::unexpected(DiagList{SourceDiagnostic::error(call.span, value.error())});
  return std::move(value).value();
}

DiagResult<Value> content_fields(const CallSite&, Content self) {
  return Value::from_dict(library::content_fields(self));
}

DiagResult<Value> content_location(const CallSite&, Content self) {
  if (std::optional<Location> location = self.location()) return location_value(*location);
  return Value();
}

// ---- Selectors --------------------------------------------------------------------

DiagResult<Value> selector_construct(const CallSite&, Selector target) {
  return selector_value(target);
}

std::vector<Selector> with_self(Selector self, std::vector<Selector> others) {
  others.insert(others.begin(), std::move(self));
  return others;
}

DiagResult<Value> selector_or(const CallSite&, Selector self, std::vector<Selector> others) {
  return selector_value(Selector::or_(with_self(std::move(self), std::move(others))));
}

DiagResult<Value> selector_and(const CallSite&, Selector self, std::vector<Selector> others) {
  return selector_value(Selector::and_(with_self(std::move(self), std::move(others))));
}

DiagResult<Value> selector_before(const CallSite&, Selector self, LocatableSelector end,
                                  bool inclusive) {
  return selector_value(Selector::before(std::move(self), std::move(end.selector), inclusive));
}

DiagResult<Value> selector_after(const CallSite&, Selector self, LocatableSelector start,
                                 bool inclusive) {
  return selector_value(Selector::after(std::move(self), std::move(start.selector), inclusive));
}

DiagResult<Value> selector_within(const CallSite&, Selector self, LocatableSelector ancestor) {
  return selector_value(Selector::within(std::move(self), std::move(ancestor.selector)));
}

// ---- Target -----------------------------------------------------------------------

DiagResult<Value> native_target(const CallSite& call) {
  SELVO_TRY(const StyleChain* styles, at_span(call.context.styles_or_error(), call.span));
  return into_value(current_target(*styles));
}

}  // namespace

#include "content_natives.inc"

namespace {
const NativeFuncData* selector_constructor() { return &kSelectorConstruct; }
}  // namespace

constinit const NativeTypeData kContentType{
    .type = [] { return Type::of(Kind::Content); },
    .docs = "A piece of document content.",
    .source_file = "foundations/content.cpp",
    .path = "Content",
    .define_scope = &bind_content_natives,
};

constinit const NativeTypeData kSelectorType{
    .type = [] { return Type(ElementSelector::type_record()); },
    .docs = "A filter for selecting elements within the document.\n\n"
            "Selectors are built from element functions (optionally filtered with "
            "`where`), strings and regular expressions, labels, locations and the "
            "methods below. They drive show rules, queries and the configuration of "
            "several built-in functions. Not every kind of selector is supported "
            "everywhere.",
    .source_file = "foundations/selector.cpp",
    .path = "Selector",
    .constructor = &selector_constructor,
    .define_scope = &bind_selector_natives,
};

}  // namespace selvo::library
