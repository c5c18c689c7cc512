/*
 * Turns a table of small cases into realizations and compares each outcome as text. The case's
 * functions build its content and root styles, `run` realizes them into a heap-held `Realized`,
 * and `line` writes that object's pairs or its error through `render`. `Realized` owns what the
 * pairs point into, so they may be read only while it lives. Show rules made here call four small
 * native functions whose output reveals how often, and in what order, a rule was applied.
 */
#pragma once
// The realization tests' helpers: content built in a line, a stub rule for
// citation groups, and the result of a realization written as one line.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/foundations/symbol_elem.hpp"
#include "selvo/library/elements/foundations/target_elem.hpp"
#include "selvo/library/elements/html/html_elem.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/box_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/layout/page_elem.hpp"
#include "selvo/library/elements/layout/pagebreak_elem.hpp"
#include "selvo/library/elements/layout/v_elem.hpp"
#include "selvo/library/elements/math/align_point_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/cite_elem.hpp"
#include "selvo/library/elements/model/cite_group.hpp"
#include "selvo/library/elements/model/document_elem.hpp"
#include "selvo/library/elements/model/emph_elem.hpp"
#include "selvo/library/elements/model/enum_elem.hpp"
#include "selvo/library/elements/model/enum_item.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/list_elem.hpp"
#include "selvo/library/elements/model/list_item.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/parbreak_elem.hpp"
#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/library/elements/text/raw_elem.hpp"
#include "selvo/library/elements/text/raw_line.hpp"
#include "selvo/library/elements/text/smallcaps_elem.hpp"
#include "selvo/library/elements/text/smart_quote_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/sub_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/native_rules.hpp"
#include "selvo/library/foundations/regex.hpp"
#include "selvo/library/introspection/locator.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/model/document_info.hpp"
#include "selvo/library/text/raw_content.hpp"
#include "selvo/realize/realize.hpp"
#include "state.hpp"

namespace selvo::realize {
namespace realize_test {

using namespace library;
using namespace library::foundations;
using namespace library::layout;
using namespace library::model;
using namespace library::text;
using library::html::HtmlElem;
using library::introspection::TagElem;
using library::math::AlignPointElem;
using library::math::EquationElem;
using testing::TestEngine;
using Kind = RealizeMode::Kind;

inline Span at(std::uint64_t number) { return testing::span(number); }

// ---- Building content ----

inline Content text(std::string_view value, std::uint64_t span = 0) {
  Content made = Content::pack(TextElem{Str(value)});
  // A number of 0 means no span: the text keeps the one it was packed with, so most cases need not
  // name any.
  if (span != 0) made.set_span(at(span));
  return made;
}
inline Content space() { return Content::pack(SpaceElem{}); }
inline Content parbreak() { return Content::pack(ParbreakElem{}); }
inline Content linebreak() { return Content::pack(LinebreakElem{}); }
inline Content seq(std::vector<Content> children) { return Content::sequence(std::move(children)); }
inline Content styled(Content content, Styles styles) {
  return std::move(content).styled_with_map(std::move(styles));
}
inline Content smallcaps(Content body) {
  SmallcapsElem fields{};
  fields.body = std::move(body);
  return Content::pack(std::move(fields));
}
inline Content item(Content body) { return Content::pack(ListItem{std::move(body)}); }
inline Content cite(std::string_view key) {
  return Content::pack(CiteElem{Label(utils::PicoStr::intern(key)), {}, {}, {}, {}, {}});
}
inline Content h_spacing(Spacing amount, std::optional<bool> weak = std::nullopt) {
  HElem fields{amount, {}};
  // Without an argument the field stays as initialized, which differs in the code from writing an
  // explicit false.
  if (weak) fields.weak = *weak;
  return Content::pack(std::move(fields));
}
// One fraction of vertical space with its last field true. In a document such spacing survives
// right after a paragraph, but is dropped after a paragraph break or a page break.
inline Content attach_spacing() { return Content::pack(VElem{Spacing(Fr(1.0)), {}, true}); }
inline Content smart_quote() { return Content::pack(SmartQuoteElem{}); }
// An HTML element; the default tag is one without a default display.
inline Content html_element(std::string_view tag = "my-el") {
  return Content::pack(HtmlElem{.tag = library::html::HtmlTag::known(tag), .attrs = {}, .body = {},
                                .css = {}, .parent = {}});
}

// Takes the setter itself, such as `&ParElem::set_justify`, so one helper serves every boolean
// property whose setter has this signature.
inline Styles with_style(void (*set)(Styles&, bool), bool value) {
  Styles styles;
  set(styles, value);
  return styles;
}
inline Styles page_columns() {
  Styles styles;
  PageElem::set_columns(styles, 2);
  return styles;
}
inline Styles document_title(bool with_format) {
  Styles styles;
  DocumentElem::set_title(styles, text("Title"));
  // A document realization answers a format with an error, while a bundle accepts it; the title
  // alone is fine in both.
  if (with_format) DocumentElem::set_format(styles, DocumentFormat::Pdf);
  return styles;
}
inline Styles with_lang(std::string_view code) {
  Styles styles;
  // The code must be one that `Lang::from_code` knows, as the result is dereferenced without a
  // check.
  TextElem::set_lang(styles, *Lang::from_code(code));
  return styles;
}
inline Styles target(Target value) {
  Styles styles;
  TargetElem::set_target(styles, value);
  return styles;
}

// Makes a list holding a single recipe, which applies to the content it is wrapped around with
// `styled`. When two are nested, the inner one is the newer: `kWrapB` inside `kWrapA` gives "B("
// "A(" sc("x") ")" ")". The default span of 90 is what a depth error reports when the
// transformation's own output keeps matching.
inline Styles show(Selector selector, Transformation transform, std::uint64_t span = 90) {
  Styles styles;
  styles.push(StyleEntry(Style(Recipe{at(span), std::move(selector), std::move(transform), false})));
  return styles;
}
inline Selector regex(std::string_view pattern) {
  // Both steps are dereferenced unchecked, so the pattern has to compile and be accepted as a
  // selector.
  return *Selector::regex(*Regex::compile(pattern));
}

// Natives that transformations call: they wrap what they are given, so the
// result shows which element each rule saw.
inline Content take_it(Args& args) { return args.expect<Content>("it").value(); }
// The output contains the element again, so a rule that wrongly matched its own result would show
// as nested "A(" pieces instead of one.
inline DiagResult<Value> wrap_a(Engine&, const Context&, Args& args) {
  return Value::from_content(seq({text("A("), take_it(args), text(")")}));
}
inline DiagResult<Value> wrap_b(Engine&, const Context&, Args& args) {
  return Value::from_content(seq({text("B("), take_it(args), text(")")}));
}
inline DiagResult<Value> again(Engine&, const Context&, Args& args) {
  Content it = take_it(args);
  // The same element stands twice in the output, which shows that the rule is spent for each copy
  // separately.
  return Value::from_content(seq({it, it}));
}
inline DiagResult<Value> fail(Engine&, const Context&, Args& args) {
  (void)take_it(args);
  // As a show rule this does not fail the realization: the error is delayed into the engine's sink
  // and the element leaves nothing. `line` then prints the remaining pairs without "error:".
  return utils::unexpected(DiagList{SourceDiagnostic::error(at(77), "rule failed")});
}
// Being `constinit`, these are initialized before any dynamic initialization runs, so static
// objects may use them too.
inline constinit const NativeFuncData kWrapA{.call = &wrap_a, .name = "wrap-a"};
inline constinit const NativeFuncData kWrapB{.call = &wrap_b, .name = "wrap-b"};
inline constinit const NativeFuncData kAgain{.call = &again, .name = "again"};
inline constinit const NativeFuncData kFail{.call = &fail, .name = "fail"};

// ---- Stub built-in rules ----

// Citation groups and equations are laid out inline: the stubs put them
// in a box, which paragraphs take.
inline DiagResult<Content> boxed(const Content& content, Engine&, const StyleChain&) {
  BoxElem box{};
  box.body = std::optional<Content>(content);
  return Content::pack(std::move(box));
}

inline const NativeRuleMap& stub_rules() {
  // Built on the first call and never deleted, so the returned reference stays valid until the
  // program ends.
  static const NativeRuleMap* const kRules = [] {
    auto* rules = new NativeRuleMap();
    // Registered for the paged target only; under another target this map has no entry for
    // citation groups.
    rules->register_rule(Target::Paged, CiteGroup::elem(), &boxed);
    return rules;
  }();
  return *kRules;
}

// ---- Writing the result ----

inline std::string render(const Content& content);

inline std::string render_all(std::span<const Content> children, std::string_view separator = " ") {
  std::string out;
  for (const Content& child : children) {
    // Testing `out` is enough to place separators, since even an empty text renders as two quotes
    // and so leaves `out` non-empty.
    if (!out.empty()) out += separator;
    out += render(child);
  }
  return out;
}

// Calls itself through `render_all` for nested content. Elements without a branch fall through to
// their bare name, such as "v" or "heading", so adding a branch changes the expected strings of
// existing cases.
inline std::string render(const Content& content) {
  if (const auto* tag = content.to_packed<TagElem>()) {
    // Only a start tag holds the element and can name it; every end tag prints alike.
    if (const auto* start = (*tag)->tag.as_start()) return "<" + std::string(start->elem().name()) + ">";
    return "</>";
  }
  if (const auto* plain = content.to_packed<TextElem>()) return "\"" + std::string((*plain)->text.view()) + "\"";
  if (content.is<SpaceElem>()) return "_";
  if (content.is<LinebreakElem>()) return "\\";
  if (content.is<ParbreakElem>()) return "parbreak";
  // The braces show a sequence that is still nested inside a body: a paragraph of two texts reads
  // par({"a" "b"}).
  if (const auto* sequence = content.to_packed<SequenceElem>()) return "{" + render_all((*sequence)->children) + "}";
  // The styles themselves are not printed, so a test about them has to look at the pair's style
  // chain.
  if (const auto* wrapped = content.to_packed<StyledElem>()) return "styled(" + render((*wrapped)->child) + ")";
  if (const auto* par = content.to_packed<ParElem>()) return "par(" + render((*par)->body) + ")";
  if (const auto* list = content.to_packed<ListElem>()) {
    // A tilde marks a list that is not tight: list~(item("a"), item("b")).
    return std::string((*list)->tight.get() ? "list(" : "list~(") + render_all((*list)->children, ", ") + ")";
  }
  if (const auto* list = content.to_packed<EnumElem>()) {
    return std::string((*list)->tight.get() ? "enum(" : "enum~(") + render_all((*list)->children, ", ") + ")";
  }
  if (const auto* list_item = content.to_packed<ListItem>()) return "item(" + render((*list_item)->body) + ")";
  // Prints the same as a list item, and without its number; the surrounding "enum(" tells them
  // apart.
  if (const auto* enum_item = content.to_packed<EnumItem>()) return "item(" + render((*enum_item)->body) + ")";
  if (const auto* group = content.to_packed<CiteGroup>()) return "cites(" + render_all((*group)->children) + ")";
  // Expects the body to be present, as it is in the boxes that `boxed` makes.
  if (const auto* box = content.to_packed<BoxElem>()) return "box(" + render(*(*box)->body.get()) + ")";
  if (const auto* equation = content.to_packed<EquationElem>()) return "eq(" + render((*equation)->body) + ")";
  if (const auto* caps = content.to_packed<SmallcapsElem>()) return "sc(" + render((*caps)->body) + ")";
  if (const auto* page = content.to_packed<PagebreakElem>()) {
    // The exclamation mark stands for a boundary break; an unset flag counts as false. A page set
    // rule around "a" opens with "pagebreak" and closes with "pagebreak!".
    return (*page)->boundary.value_or(false) ? "pagebreak!" : "pagebreak";
  }
  return std::string(content.elem().name());
}

// The diagnostics of a failure as "message @ span | hint".
inline std::string render_error(const DiagList& errors) {
  std::string out;
  for (const SourceDiagnostic& error : errors) {
    if (!out.empty()) out += " ;; ";
    // A detached span has no number to show, so the word takes its place, as in "maximum grouping
    // depth exceeded @ detached".
    out += error.message.str() + " @ " +
           (error.location.span.is_detached() ? "detached" : std::to_string(error.location.span.number()));
    for (const Hint& hint : error.hints) out += " | " + hint.text.str();
  }
  return out;
}

// Keeps a result together with everything it refers to. Members are destroyed in reverse order, so
// `pairs`, declared last, goes before the arenas and the input; keep it below them.
struct Realized {
  // The input, which the pairs borrow from.
  Content input;
  TestEngine t;
  Arenas arenas;
  DocumentInfo info;
  // Written through the reference that `mode_of` hands to a fragment realization; for the other
  // kinds it keeps this initial value.
  FragmentFlow flow = FragmentFlow::Block;
  DiagResult<std::vector<Pair>> pairs = std::vector<Pair>{};

  // A success without pairs gives an empty string. Delayed errors and warnings do not appear here;
  // tests read them from `t.sink`.
  std::string line() const {
    if (!pairs) return "error: " + render_error(pairs.error());
    std::string out;
    for (const Pair& pair : *pairs) {
      if (!out.empty()) out += " ";
      out += render(*pair.content);
    }
    return out;
  }
};

// The document and fragment modes get references into `r`, which must therefore outlive the mode
// and receives what realization reports.
inline RealizeMode mode_of(Kind kind, Realized& r) {
  switch (kind) {
    case Kind::Bundle: return RealizeMode::bundle();
    case Kind::Document: return RealizeMode::document(r.info);
    case Kind::Fragment: return RealizeMode::fragment(r.flow);
    case Kind::Par: return RealizeMode::par();
    case Kind::Math: return RealizeMode::math();
  }
  // Reached only by a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new kind lacks a case.
  return RealizeMode::bundle();
}

// Realizes with a fresh engine and locator; `outer` is the root chain.
inline std::unique_ptr<Realized> run(Kind kind, Content content, const Styles& outer = {}) {
  // The object is on the heap before anything is realized, so its members keep their addresses
  // when the pointer is returned.
  auto r = std::make_unique<Realized>();
  // The content has to move in before `realize` runs, because the pairs point into `r->input` and
  // not into the parameter.
  r->input = std::move(content);
  SplitLocator locator = Locator(1).split();
  r->pairs = realize(mode_of(kind, *r), r->t.engine, locator, r->arenas, r->input,
                     StyleChain(outer), stub_rules());
  return r;
}

inline const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Bundle: return "bundle";
    case Kind::Document: return "document";
    case Kind::Fragment: return "fragment";
    case Kind::Par: return "par";
    case Kind::Math: return "math";
  }
  return "";
}

// Content and styles are functions, so they are built when the case runs, not when the table is
// written. Lambdas that capture by reference need their locals alive until `check` returns.
struct Case {
  const char* name;
  Kind kind;
  std::function<Content()> content;
  std::string expected;
  // Most cases leave this out and run under an empty root chain; others set, for example, the HTML
  // target here.
  std::function<Styles()> outer = [] { return Styles(); };
};

inline void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Styles outer = c.outer();
    std::unique_ptr<Realized> r = run(c.kind, c.content(), outer);
    // An expectation rather than an assertion, so one mismatch does not keep the later cases from
    // running; name and kind identify the failing one.
    EXPECT_EQ(r->line(), c.expected) << c.name << " (" << kind_name(c.kind) << ")";
  }
}

// Kept by hand: a new kind has to be added here as well as in `mode_of` and `kind_name`, or tests
// looping over all kinds pass it by.
inline constexpr Kind kAllKinds[] = {Kind::Bundle, Kind::Document, Kind::Fragment, Kind::Par, Kind::Math};

}  // namespace realize_test
}  // namespace selvo::realize
