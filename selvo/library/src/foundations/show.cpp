// Show rules: the transformation of a rule, applying a recipe, attaching
// recipes to content, the built-in rules per export target, and the target
// in force.

#include "selvo/library/elements/foundations/context_elem.hpp"
#include "selvo/library/elements/foundations/target_elem.hpp"
#include "selvo/library/elements/introspection/counter_display_elem.hpp"
#include "selvo/library/elements/introspection/counter_update_elem.hpp"
#include "selvo/library/elements/introspection/metadata_elem.hpp"
#include "selvo/library/elements/introspection/state_update_elem.hpp"
#include "selvo/library/elements/model/asset_elem.hpp"
#include "selvo/library/elements/model/document_elem.hpp"
#include "selvo/library/elements/model/prefix_info.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/native_rules.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

// ---- Recipes ----------------------------------------------------------------------

utils::Expected<Transformation, HintedString> transformation_from_value(const Value& value) {
  // Sorts values by the cast that takes them: none, symbols, strings and content become fixed
  // content, while functions and types become a function to call.
  switch (value.kind()) {
    case Kind::None:
    case Kind::Symbol:
    case Kind::Str:
    case Kind::Content: {
      SELVO_TRY(Content content, FromValue<Content>::cast(value));
      return Transformation(std::move(content));
    }
    case Kind::Func:
    case Kind::Type: {
      SELVO_TRY(Func func, FromValue<Func>::cast(value));
      return Transformation(std::move(func));
    }
    default:
      // Adding the two infos lets the message name what either cast would accept.
      return utils::unexpected(
          (FromValue<Content>::info() + FromValue<Func>::info()).error(value));
  }
}

// Replaces the content in one of three ways, chosen by the type held in transform: fixed content
// ignores the original, a function gets it as its argument, and styles wrap it.
DiagResult<Content> Recipe::apply(Engine& engine, const Context& context, Content content) const {
  Content result;
  if (const Content* fixed = std::get_if<Content>(&transform)) {
    result = *fixed;
  } else if (const Func* func = std::get_if<Func>(&transform)) {
    // Span and name are read now because content is moved into the call, and the trace needs them
    // if that call fails.
    const Span at = content.span();
    const std::string_view element = content.elem().name();
    DiagResult<Value> called = func->call_with_content(engine, context, std::move(content));
    if (!called) {
      // A recipe without a selector passes the error on without a trace point, as it matched no
      // particular element.
      if (selector) {
        called = with_trace(std::move(called), engine.world,
                            [element] { return TracePoint::show(SharedString(element)); }, at);
      }
      return utils::unexpected(std::move(called).error());
    }
    result = display_content(*called);
  } else {
    result = std::move(content).styled_with_map(std::get<Styles>(transform));
  }
  // Content that brings its own span keeps it; the rest points at the recipe.
  if (result.span().is_detached()) result.set_span(span);
  return result;
}

DiagResult<Content> styled_with_recipe(Content content, Engine& engine, const Context& context,
                                       Recipe recipe) {
  // With no selector the recipe covers the whole content and runs at once, so its errors come back
  // here. With one, it is attached as a single style entry, and the transformation does not run in
  // this call.
  if (!recipe.selector) return recipe.apply(engine, context, std::move(content));
  Styles single;
  single.push(StyleEntry(std::move(recipe)));
  content.style_in_place(std::move(single));
  return content;
}

// ---- Targets ----------------------------------------------------------------------

std::string_view target_debug_name(Target target) {
  switch (target) {
    case Target::Paged: return "Paged";
    case Target::Html: return "Html";
    case Target::Bundle: return "Bundle";
  }
  // Reached for a value outside the enumeration. The switch has no default, so compilers can warn
  // when a new target lacks a case.
  return "Paged";
}

Target current_target(const StyleChain& styles) {
  // Paged is what a chain without a target setting yields.
  return styles.get(foundations::TargetElem::elem(), foundations::TargetElem::kTarget, Target::Paged);
}

// ---- Built-in rules ----------------------------------------------------------------

namespace {

DiagResult<Content> empty_rule(const Content&, Engine&, const StyleChain&) {
  return Content::empty();
}

DiagResult<Content> context_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  std::optional<Location> location = content.location();
  // Realization locates every element before its show rule runs.
  if (!location) utils::fault("a context element reached its show rule without a location");
  const Func& func = fields_of<foundations::ContextElem>(content).func;
  // The context borrows styles by pointer and is used within this call alone. The function gets no
  // arguments; location and styles reach it through the context.
  Context context{*location, &styles};
  SELVO_TRY(Value value, func.call(engine, context, {}));
  return display_content(value);
}

// Fails with a single error at the element's span; the hints are added in the order given.
DiagResult<Content> bundle_only(const Content& content, std::string_view message,
                                std::initializer_list<std::string_view> hints) {
  SourceDiagnostic error = SourceDiagnostic::error(content.span(), message);
  for (std::string_view hint : hints) error.hint(hint);
  return utils::unexpected(DiagList{std::move(error)});
}

DiagResult<Content> asset_rule(const Content& content, Engine&, const StyleChain&) {
  return bundle_only(content, "assets are only supported in the bundle target",
                     {"try enabling the bundle target"});
}

DiagResult<Content> document_rule(const Content& content, Engine&, const StyleChain&) {
  return bundle_only(content, "constructing a document is only supported in the bundle target",
                     {"try enabling the bundle target",
                      "or use a `set document(..)` rule to configure metadata"});
}

struct LibraryRule {
  Element elem;
  NativeRuleFn rule;
};

}  // namespace

NativeRuleMap::NativeRuleMap() {
  const LibraryRule every_target[] = {
      {foundations::ContextElem::elem(), &context_rule},
      {introspection::CounterDisplayElem::elem(), &counter_display_rule},
      {introspection::CounterUpdateElem::elem(), &empty_rule},
      {introspection::StateUpdateElem::elem(), &empty_rule},
      {introspection::MetadataElem::elem(), &empty_rule},
      {model::PrefixInfo::elem(), &empty_rule},
  };
  for (Target target : {Target::Paged, Target::Html, Target::Bundle}) {
    for (const LibraryRule& entry : every_target) register_rule(target, entry.elem, entry.rule);
  }
  // On these two targets assets and documents end in an error. This constructor registers nothing
  // for them on Bundle, so get finds no rule there unless one is added later.
  for (Target target : {Target::Paged, Target::Html}) {
    register_rule(target, model::AssetElem::elem(), &asset_rule);
    register_rule(target, model::DocumentElem::elem(), &document_rule);
  }
}

// Elements are told apart by the address of their vtable, and adding the target gives one element
// a different hash on each target.
std::size_t NativeRuleMap::KeyHash::operator()(const Key& key) const noexcept {
  return std::hash<const void*>{}(&key.elem.vtable()) * 31 + static_cast<std::size_t>(key.target);
}

// try_emplace leaves an existing entry alone and reports it, so a second rule for the same element
// and target faults instead of replacing the first.
void NativeRuleMap::register_rule(Target target, Element elem, NativeRuleFn rule) {
  if (!rules_.try_emplace(Key{elem, target}, NativeShowRule{elem, rule}).second) {
    utils::fault("duplicate native show rule for `" + std::string(elem.name()) + "` on " +
                 std::string(target_debug_name(target)) + " target");
  }
}

// An empty result means that no built-in rule is registered for this element on this target.
std::optional<NativeShowRule> NativeRuleMap::get(Target target, const Content& content) const {
  auto found = rules_.find(Key{content.elem(), target});
  if (found == rules_.end()) return std::nullopt;
  return found->second;
}

}  // namespace selvo::library
