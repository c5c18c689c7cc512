// Realization, grouping, text show rules and space collapsing, over small
// content trees with stub built-in rules where layout's would stand. The
// result of a realization is written as one line: each pair's content in a
// compact form (tags as <name> and </>, text quoted, spaces as _).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/elements/foundations.hpp"
#include "selvo/library/elements/html.hpp"
#include "selvo/library/elements/introspection.hpp"
#include "selvo/library/elements/layout.hpp"
#include "selvo/library/elements/math.hpp"
#include "selvo/library/elements/model.hpp"
#include "selvo/library/elements/text.hpp"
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

Span at(std::uint64_t number) { return testing::span(number); }

// ---- Building content ----

Content text(std::string_view value, std::uint64_t span = 0) {
  Content made = Content::pack(TextElem{Str(value)});
  if (span != 0) made.set_span(at(span));
  return made;
}
Content space() { return Content::pack(SpaceElem{}); }
Content parbreak() { return Content::pack(ParbreakElem{}); }
Content linebreak() { return Content::pack(LinebreakElem{}); }
Content seq(std::vector<Content> children) { return Content::sequence(std::move(children)); }
Content styled(Content content, Styles styles) {
  return std::move(content).styled_with_map(std::move(styles));
}
Content smallcaps(Content body) {
  SmallcapsElem fields{};
  fields.body = std::move(body);
  return Content::pack(std::move(fields));
}
Content item(Content body) { return Content::pack(ListItem{std::move(body)}); }
Content cite(std::string_view key) {
  return Content::pack(CiteElem{Label(utils::PicoStr::intern(key)), {}, {}, {}, {}, {}});
}
Content h_spacing(Spacing amount, std::optional<bool> weak = std::nullopt) {
  HElem fields{amount, {}};
  if (weak) fields.weak = *weak;
  return Content::pack(std::move(fields));
}
Content attach_spacing() { return Content::pack(VElem{Spacing(Fr(1.0)), {}, true}); }
Content smart_quote() { return Content::pack(SmartQuoteElem{}); }
Content html_element() { return Content::pack(HtmlElem{}); }

Styles with_style(void (*set)(Styles&, bool), bool value) {
  Styles styles;
  set(styles, value);
  return styles;
}
Styles page_columns() {
  Styles styles;
  PageElem::set_columns(styles, 2);
  return styles;
}
Styles document_title(bool with_format) {
  Styles styles;
  DocumentElem::set_title(styles, text("Title"));
  if (with_format) DocumentElem::set_format(styles, DocumentFormat::Pdf);
  return styles;
}
Styles with_lang(std::string_view code) {
  Styles styles;
  TextElem::set_lang(styles, *Lang::from_code(code));
  return styles;
}
Styles target(Target value) {
  Styles styles;
  TargetElem::set_target(styles, value);
  return styles;
}

Styles show(Selector selector, Transformation transform, std::uint64_t span = 90) {
  Styles styles;
  styles.push(StyleEntry(Style(Recipe{at(span), std::move(selector), std::move(transform), false})));
  return styles;
}
Selector regex(std::string_view pattern) {
  return *Selector::regex(*Regex::compile(pattern));
}

// Natives that transformations call: they wrap what they are given, so the
// result shows which element each rule saw.
Content take_it(Args& args) { return args.expect<Content>("it").value(); }
DiagResult<Value> wrap_a(Engine&, const Context&, Args& args) {
  return Value::from_content(seq({text("A("), take_it(args), text(")")}));
}
DiagResult<Value> wrap_b(Engine&, const Context&, Args& args) {
  return Value::from_content(seq({text("B("), take_it(args), text(")")}));
}
DiagResult<Value> again(Engine&, const Context&, Args& args) {
  Content it = take_it(args);
  return Value::from_content(seq({it, it}));
}
DiagResult<Value> fail(Engine&, const Context&, Args& args) {
  (void)take_it(args);
  return utils::unexpected(DiagList{SourceDiagnostic::error(at(77), "rule failed")});
}
constinit const NativeFuncData kWrapA{.call = &wrap_a, .name = "wrap-a"};
constinit const NativeFuncData kWrapB{.call = &wrap_b, .name = "wrap-b"};
constinit const NativeFuncData kAgain{.call = &again, .name = "again"};
constinit const NativeFuncData kFail{.call = &fail, .name = "fail"};

// ---- Stub built-in rules ----

// Citation groups and equations are laid out inline: the stubs put them
// in a box, which paragraphs take.
DiagResult<Content> boxed(const Content& content, Engine&, const StyleChain&) {
  BoxElem box{};
  box.body = std::optional<Content>(content);
  return Content::pack(std::move(box));
}

const NativeRuleMap& stub_rules() {
  static const NativeRuleMap* const kRules = [] {
    auto* rules = new NativeRuleMap();
    rules->register_rule(Target::Paged, CiteGroup::elem(), &boxed);
    return rules;
  }();
  return *kRules;
}

// ---- Writing the result ----

std::string render(const Content& content);

std::string render_all(std::span<const Content> children, std::string_view separator = " ") {
  std::string out;
  for (const Content& child : children) {
    if (!out.empty()) out += separator;
    out += render(child);
  }
  return out;
}

std::string render(const Content& content) {
  if (const auto* tag = content.to_packed<TagElem>()) {
    if (const auto* start = (*tag)->tag.as_start()) return "<" + std::string(start->element.elem().name()) + ">";
    return "</>";
  }
  if (const auto* plain = content.to_packed<TextElem>()) return "\"" + std::string((*plain)->text.view()) + "\"";
  if (content.is<SpaceElem>()) return "_";
  if (content.is<LinebreakElem>()) return "\\";
  if (content.is<ParbreakElem>()) return "parbreak";
  if (const auto* sequence = content.to_packed<SequenceElem>()) return "{" + render_all((*sequence)->children) + "}";
  if (const auto* wrapped = content.to_packed<StyledElem>()) return "styled(" + render((*wrapped)->child) + ")";
  if (const auto* par = content.to_packed<ParElem>()) return "par(" + render((*par)->body) + ")";
  if (const auto* list = content.to_packed<ListElem>()) {
    return std::string((*list)->tight.get() ? "list(" : "list~(") + render_all((*list)->children, ", ") + ")";
  }
  if (const auto* list = content.to_packed<EnumElem>()) {
    return std::string((*list)->tight.get() ? "enum(" : "enum~(") + render_all((*list)->children, ", ") + ")";
  }
  if (const auto* list_item = content.to_packed<ListItem>()) return "item(" + render((*list_item)->body) + ")";
  if (const auto* enum_item = content.to_packed<EnumItem>()) return "item(" + render((*enum_item)->body) + ")";
  if (const auto* group = content.to_packed<CiteGroup>()) return "cites(" + render_all((*group)->children) + ")";
  if (const auto* box = content.to_packed<BoxElem>()) return "box(" + render(*(*box)->body.get()) + ")";
  if (const auto* equation = content.to_packed<EquationElem>()) return "eq(" + render((*equation)->body) + ")";
  if (const auto* caps = content.to_packed<SmallcapsElem>()) return "sc(" + render((*caps)->body) + ")";
  if (const auto* page = content.to_packed<PagebreakElem>()) {
    return (*page)->boundary.value_or(false) ? "pagebreak!" : "pagebreak";
  }
  return std::string(content.elem().name());
}

// The diagnostics of a failure as "message @ span | hint".
std::string render_error(const DiagList& errors) {
  std::string out;
  for (const SourceDiagnostic& error : errors) {
    if (!out.empty()) out += " ;; ";
    out += error.message.str() + " @ " +
           (error.location.span.is_detached() ? "detached" : std::to_string(error.location.span.number()));
    for (const Hint& hint : error.hints) out += " | " + hint.text.str();
  }
  return out;
}

struct Realized {
  // The input, which the pairs borrow from.
  Content input;
  TestEngine t;
  Arenas arenas;
  DocumentInfo info;
  FragmentFlow flow = FragmentFlow::Block;
  DiagResult<std::vector<Pair>> pairs = std::vector<Pair>{};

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

RealizeMode mode_of(Kind kind, Realized& r) {
  switch (kind) {
    case Kind::Bundle: return RealizeMode::bundle();
    case Kind::Document: return RealizeMode::document(r.info);
    case Kind::Fragment: return RealizeMode::fragment(r.flow);
    case Kind::Par: return RealizeMode::par();
    case Kind::Math: return RealizeMode::math();
  }
  return RealizeMode::bundle();
}

// Realizes with a fresh engine and locator; `outer` is the root chain.
std::unique_ptr<Realized> run(Kind kind, Content content, const Styles& outer = {}) {
  auto r = std::make_unique<Realized>();
  r->input = std::move(content);
  SplitLocator locator = Locator(1).split();
  r->pairs = realize(mode_of(kind, *r), r->t.engine, locator, r->arenas, r->input,
                     StyleChain(outer), stub_rules());
  return r;
}

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Bundle: return "bundle";
    case Kind::Document: return "document";
    case Kind::Fragment: return "fragment";
    case Kind::Par: return "par";
    case Kind::Math: return "math";
  }
  return "";
}

struct Case {
  const char* name;
  Kind kind;
  std::function<Content()> content;
  std::string expected;
  std::function<Styles()> outer = [] { return Styles(); };
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Styles outer = c.outer();
    std::unique_ptr<Realized> r = run(c.kind, c.content(), outer);
    EXPECT_EQ(r->line(), c.expected) << c.name << " (" << kind_name(c.kind) << ")";
  }
}

constexpr Kind kAllKinds[] = {Kind::Bundle, Kind::Document, Kind::Fragment, Kind::Par, Kind::Math};

// ---- Realization ----

TEST(Realize, EmptyContentYieldsNothingInEveryKind) {
  for (Kind kind : kAllKinds) {
    EXPECT_EQ(run(kind, Content::empty())->line(), "") << kind_name(kind);
    EXPECT_EQ(run(kind, seq({seq({}), styled(seq({}), with_style(&ParElem::set_justify, true))}))->line(), "")
        << kind_name(kind);
  }
}

TEST(Realize, ShowRules) {
  const Selector caps = Selector::elem(SmallcapsElem::elem());
  check({
      {"fixed content replaces the element", Kind::Bundle,
       [&] { return styled(smallcaps(text("x")), show(caps, text("fixed"))); }, "\"fixed\""},
      {"a rule whose output holds the element does not apply to it again", Kind::Bundle,
       [&] { return styled(smallcaps(text("x")), show(caps, Func(kWrapA))); },
       "\"A(\" sc(\"x\") \")\""},
      {"a rule that doubles its element applies once to each copy", Kind::Bundle,
       [&] { return styled(smallcaps(text("x")), show(caps, Func(kAgain))); },
       "sc(\"x\") sc(\"x\")"},
      {"the newer of two rules applies first, then the older to its output", Kind::Bundle,
       [&] {
         return styled(styled(smallcaps(text("x")), show(caps, Func(kWrapB))), show(caps, Func(kWrapA)));
       },
       "\"B(\" \"A(\" sc(\"x\") \")\" \")\""},
      {"a rule without a matching selector leaves the element", Kind::Bundle,
       [&] { return styled(smallcaps(text("x")), show(Selector::elem(SubElem::elem()), text("no"))); },
       "sc(\"x\")"},
      {"a failing rule is delayed and leaves nothing", Kind::Bundle,
       [&] { return seq({text("a"), styled(smallcaps(text("x")), show(caps, Func(kFail))), text("b")}); },
       "\"a\" \"b\""},
  });
}

TEST(Realize, FailingRulesGoToTheSinkAsDelayedErrors) {
  const Selector caps = Selector::elem(SmallcapsElem::elem());
  std::unique_ptr<Realized> r = run(Kind::Bundle, styled(smallcaps(text("x")), show(caps, Func(kFail))));
  ASSERT_TRUE(r->pairs.has_value());
  ASSERT_EQ(r->t.sink.delayed().size(), 1u);
  EXPECT_EQ(r->t.sink.delayed()[0].message.str(), "rule failed");
}

TEST(Realize, ARuleMakingNewMatchesStopsAtDepth64) {
  // Each output is a new element that the rule matches again; the error
  // stands at the innermost one, which took the rule's span.
  const Selector caps = Selector::elem(SmallcapsElem::elem());
  std::unique_ptr<Realized> r =
      run(Kind::Bundle, styled(smallcaps(text("x")), show(caps, smallcaps(text("y")), 90)));
  EXPECT_EQ(r->line(),
            "error: maximum show rule depth exceeded @ 90 | maybe a show rule matches its own output | "
            "maybe there are too deeply nested elements");
  // The route the engine came with is unchanged.
  EXPECT_EQ(r->t.engine.route.length(), 0u);
}

TEST(Realize, ShowSetRulesStyleTheElement) {
  Styles set = with_style(&TextElem::set_ligatures, false);
  std::unique_ptr<Realized> r = run(
      Kind::Bundle, styled(smallcaps(text("x")), show(Selector::elem(SmallcapsElem::elem()), set)));
  ASSERT_EQ(r->line(), "sc(\"x\")");
  static const std::uint8_t kLigatures = *TextElem::elem().field_id("ligatures");
  EXPECT_FALSE((*r->pairs)[0].styles.get(TextElem::elem(), kLigatures, true));
  EXPECT_TRUE((*r->pairs)[0].content->is_lifecycle_member(0));
}

// ---- Implicit set rules and synthesis of real elements ----

Content heading(std::uint64_t depth) {
  HeadingElem fields{};
  fields.depth.set(NonZeroU64{depth});
  fields.body = text("Intro");
  return Content::pack(std::move(fields));
}

// The pair whose content is of the kind; fails the test when there is none.
const Pair* pair_of(const Realized& r, Element elem) {
  for (const Pair& pair : *r.pairs) {
    if (pair.content->elem() == elem) return &pair;
  }
  ADD_FAILURE() << "no " << elem.name() << " in " << r.line();
  return nullptr;
}

TEST(Realize, HeadingsComeSynthesizedUnderTheirImplicitStyles) {
  static const std::uint8_t kSize = *TextElem::elem().field_id("size");
  static const std::uint8_t kWeight = *TextElem::elem().field_id("weight");
  static const std::uint8_t kSticky = *BlockElem::elem().field_id("sticky");
  struct HeadingCase {
    const char* name;
    std::uint64_t depth;
    std::function<Styles()> outer;
    std::string supplement;
    double size;
  };
  const Selector headings = Selector::elem(HeadingElem::elem());
  const HeadingCase cases[] = {
      {"level 1", 1, [] { return Styles(); }, "Section", 1.4},
      {"level 2 in German", 2, [] { return with_lang("de"); }, "Abschnitt", 1.2},
      {"level 4", 4, [] { return Styles(); }, "Section", 1.0},
      // The user's show-set rules come after the built-in ones and win.
      {"a show-set rule over the built-in size", 1,
       [&] {
         Styles set;
         TextElem::set_size(set, TextSize{Length::from_em(Em(3.0))});
         return show(headings, set);
       },
       "Section", 3.0},
  };
  for (const HeadingCase& c : cases) {
    std::unique_ptr<Realized> r = run(Kind::Bundle, heading(c.depth), c.outer());
    ASSERT_EQ(r->line(), "<heading> heading </>") << c.name;
    const Pair* pair = pair_of(*r, HeadingElem::elem());
    ASSERT_NE(pair, nullptr);
    const HeadingElem& fields = fields_of<HeadingElem>(*pair->content);
    // Synthesized: the supplement as content and the level as a number.
    ASSERT_TRUE(fields.supplement.is_set()) << c.name;
    const std::optional<Supplement>& supplement = *fields.supplement.get().custom();
    ASSERT_TRUE(supplement && supplement->as_content()) << c.name;
    EXPECT_EQ(supplement->as_content()->plain_text(), c.supplement) << c.name;
    EXPECT_EQ(fields.level.get().custom()->get, c.depth) << c.name;
    // Implicit styles.
    EXPECT_EQ(pair->styles.get<TextSize>(TextElem::elem(), kSize, TextSize{}).length, Length::from_em(Em(c.size)))
        << c.name;
    EXPECT_EQ(pair->styles.get<FontWeight>(TextElem::elem(), kWeight, FontWeight{}).number, 700) << c.name;
    EXPECT_TRUE(pair->styles.get<bool>(BlockElem::elem(), kSticky, false)) << c.name;
  }
}

TEST(Realize, ALocatedNumberedHeadingGetsItsDisplayedNumbers) {
  // The engine's introspector knows no heading yet: the counter stands at
  // its start where the heading is.
  Styles numbered;
  HeadingElem::set_numbering(numbered, Numbering(NumberingPattern::from_str("1.a").value()));
  std::unique_ptr<Realized> r = run(Kind::Bundle, heading(1), numbered);
  const Pair* pair = pair_of(*r, HeadingElem::elem());
  ASSERT_NE(pair, nullptr);
  ASSERT_TRUE(pair->content->location().has_value());
  EXPECT_EQ(fields_of<HeadingElem>(*pair->content).numbers, Str("0"));
  // Unnumbered headings have none.
  r = run(Kind::Bundle, heading(1));
  pair = pair_of(*r, HeadingElem::elem());
  ASSERT_NE(pair, nullptr);
  EXPECT_FALSE(fields_of<HeadingElem>(*pair->content).numbers.has_value());
}

TEST(Realize, SelectorsSeeTheEarlySynthesis) {
  // The level is auto until synthesis makes it a number; the filter sees
  // the number.
  const Selector level_one = Selector::elem(HeadingElem::elem(), std::vector<FieldFilter>{{0, Value::from_int(1)}});
  check({
      {"a level filter matches the synthesized level", Kind::Bundle,
       [&] { return styled(heading(1), show(level_one, text("first"))); }, "<heading> \"first\" </>"},
      {"and not another level", Kind::Bundle,
       [&] { return styled(heading(2), show(level_one, text("first"))); }, "<heading> heading </>"},
  });
}

TEST(Realize, RawComesWithItsTextSettingsAndLines) {
  static const std::uint8_t kLang = *TextElem::elem().field_id("lang");
  static const std::uint8_t kSize = *TextElem::elem().field_id("size");
  static const std::uint8_t kJustify = *ParElem::elem().field_id("justify");
  RawElem fields{};
  fields.text = RawContent(Str("a\nb"));
  fields.block.set(true);
  std::unique_ptr<Realized> r = run(Kind::Bundle, Content::pack(std::move(fields)), with_lang("de"));
  ASSERT_EQ(r->line(), "<raw> raw </>");
  const Pair* pair = pair_of(*r, RawElem::elem());
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->styles.get<Lang>(TextElem::elem(), kLang, Lang::english()), Lang::english());
  EXPECT_EQ(pair->styles.get<TextSize>(TextElem::elem(), kSize, TextSize{}).length, Length::from_em(Em(0.8)));
  EXPECT_FALSE(pair->styles.get<bool>(ParElem::elem(), kJustify, true));
  const RawElem& raw = fields_of<RawElem>(*pair->content);
  ASSERT_TRUE(raw.lines.is_set());
  EXPECT_EQ(raw.lines.get().size(), 2u);
}

TEST(Realize, GroupingThatNeverEndsStopsAfter512Finishes) {
  // Every paragraph shows as new text, which makes a new paragraph.
  std::unique_ptr<Realized> r =
      run(Kind::Document, styled(text("a"), show(Selector::elem(ParElem::elem()), text("p"))));
  EXPECT_EQ(r->line(), "error: maximum grouping depth exceeded @ detached");
}

TEST(Realize, PreparationLocatesAndTagsOnce) {
  // Emphasis is locatable and tagged: one pair of tags around it, and the
  // element it hands on is prepared and located.
  std::unique_ptr<Realized> r = run(Kind::Bundle, Content::pack(EmphElem{text("e")}));
  ASSERT_EQ(r->line(), "<emph> emph </>");
  const Content& start = *(*r->pairs)[0].content;
  const Content& emph = *(*r->pairs)[1].content;
  EXPECT_TRUE(emph.is_lifecycle_member(0));
  ASSERT_TRUE(emph.location().has_value());
  const ElementTag& tag = fields_of<TagElem>(start).tag;
  EXPECT_FALSE(tag.as_start()->element.is_lifecycle_member(0));
  EXPECT_EQ(tag.as_start()->element.location(), emph.location());
  EXPECT_EQ(fields_of<TagElem>(*(*r->pairs)[2].content).tag.as_end()->location, *emph.location());
}

TEST(Realize, KindRules) {
  check({
      {"a symbol outside math becomes text", Kind::Bundle,
       [] { return Content::pack(SymbolElem{Str("→")}); }, "\"→\""},
      {"math content outside an equation is wrapped into one", Kind::Bundle,
       [] { return Content::pack(AlignPointElem{}); }, "<equation> eq(align-point) </>"},
      {"an equation in math is not kept", Kind::Math,
       [] {
         EquationElem equation{};
         equation.body = Content::pack(AlignPointElem{});
         return Content::pack(std::move(equation));
       },
       "align-point"},
      {"a symbol in math stays", Kind::Math, [] { return Content::pack(SymbolElem{Str("x")}); },
       "symbol"},
  });
}

TEST(Realize, ASymbolWithALabelBecomesTextWithTheSameLabel) {
  Content symbol = Content::pack(SymbolElem{Str("→")});
  symbol.set_span(at(8));
  const Label label(utils::PicoStr::intern("arrow"));
  symbol.set_label(label);
  std::unique_ptr<Realized> r = run(Kind::Bundle, symbol);
  // Labelled content is located, so the text comes with its tags.
  ASSERT_EQ(r->line(), "<text> \"→\" </>");
  const Content& made = *(*r->pairs)[1].content;
  EXPECT_EQ(made.label(), label);
  EXPECT_EQ(made.span(), at(8));
}

TEST(Realize, SetRulesOutOfPlace) {
  check({
      {"page set rule in a fragment", Kind::Fragment, [] { return styled(text("a"), page_columns()); },
       "error: page configuration is not allowed inside of containers @ detached"},
      {"page set rule in a paragraph", Kind::Par, [] { return styled(text("a"), page_columns()); },
       "error: page configuration is not allowed inside of containers @ detached"},
      {"page set rule in math", Kind::Math, [] { return styled(text("a"), page_columns()); },
       "error: page configuration is not allowed inside of containers @ detached"},
      {"page set rule in a bundle is ignored", Kind::Bundle,
       [] { return styled(text("a"), page_columns()); }, "\"a\""},
      {"page set rule in a document breaks pages around it", Kind::Document,
       [] { return seq({styled(text("a"), page_columns()), text("b")}); },
       "pagebreak <par> par(\"a\") </> pagebreak! <par> par(\"b\") </>"},
      {"page set rule inside show rule output still breaks pages", Kind::Document,
       [] {
         return styled(smallcaps(text("x")),
                       show(Selector::elem(SmallcapsElem::elem()), styled(text("a"), page_columns())));
       },
       "pagebreak <par> par(\"a\") </> pagebreak!"},
      {"page set rule under the HTML target only warns", Kind::Document,
       [] { return styled(text("a"), page_columns()); }, "<par> par(\"a\") </>",
       [] { return target(Target::Html); }},
      {"document set rule in a fragment", Kind::Fragment,
       [] { return styled(text("a"), document_title(false)); },
       "error: document set rules are not allowed inside of containers @ detached"},
      {"document set rule in a paragraph", Kind::Par,
       [] { return styled(text("a"), document_title(false)); },
       "error: document set rules are not allowed inside of containers @ detached"},
      {"document format outside the bundle kind", Kind::Document,
       [] { return styled(text("a"), document_title(true)); },
       "error: setting the document format is only supported in the bundle target @ detached"},
      {"document set rule in a bundle", Kind::Bundle,
       [] { return styled(text("a"), document_title(true)); }, "\"a\""},
  });
}

TEST(Realize, HtmlPageSetRuleWarnsOnce) {
  std::unique_ptr<Realized> r =
      run(Kind::Document, styled(text("a"), page_columns()), target(Target::Html));
  ASSERT_TRUE(r->pairs.has_value());
  ASSERT_EQ(r->t.sink.warnings().size(), 1u);
  EXPECT_EQ(r->t.sink.warnings()[0].message.str(), "page set rule was ignored during HTML export");
}

TEST(Realize, DocumentSetRulesFillTheInformation) {
  Styles styles = document_title(false);
  DocumentElem::set_keywords(styles, OneOrMultiple<Str>{{Str("a"), Str("b")}});
  TextElem::set_lang(styles, *Lang::from_code("de"));
  std::unique_ptr<Realized> r = run(Kind::Document, styled(text("x"), styles));
  ASSERT_TRUE(r->pairs.has_value()) << r->line();
  EXPECT_EQ(r->info.title, Str("Title"));
  EXPECT_EQ(r->info.keywords, (std::vector<Str>{Str("a"), Str("b")}));
  ASSERT_TRUE(r->info.locale);
  EXPECT_EQ(r->info.locale->lang, Lang::from_code("de"));
}

TEST(Realize, TheFirstTopLevelRuleWithALanguageOrRegionFixesTheLocale) {
  struct LocaleCase {
    const char* name;
    std::vector<std::function<void(Styles&)>> rules;
    std::optional<std::string> expected;
  };
  auto lang = [](std::string_view code) {
    return [code](Styles& s) { TextElem::set_lang(s, *Lang::from_code(code)); };
  };
  auto region = [](std::optional<std::string_view> code) {
    return [code](Styles& s) {
      TextElem::set_region(s, code ? Region::from_code(*code) : std::optional<Region>());
    };
  };
  auto unrelated = [](Styles& s) { TextElem::set_ligatures(s, false); };
  const LocaleCase cases[] = {
      {"no rule", {}, std::nullopt},
      {"a rule without language or region", {unrelated}, std::nullopt},
      {"a language", {lang("de")}, "de"},
      {"the first language stays", {lang("de"), lang("fr")}, "de"},
      {"a region alone is English there", {region("GB")}, "en-GB"},
      {"a region with its language", {[&](Styles& s) { lang("de")(s); region("AT")(s); }}, "de-AT"},
      {"a region of none", {region(std::nullopt)}, "en"},
      {"a later region does not change it", {lang("fr"), region("CA")}, "fr"},
  };
  for (const LocaleCase& c : cases) {
    std::vector<Content> children;
    for (const auto& rule : c.rules) {
      Styles styles;
      rule(styles);
      children.push_back(styled(text("x"), std::move(styles)));
    }
    std::unique_ptr<Realized> r = run(Kind::Document, seq(std::move(children)));
    ASSERT_TRUE(r->pairs.has_value()) << c.name << ": " << r->line();
    std::optional<std::string> got;
    if (r->info.locale) got = r->info.locale->rfc_3066().str();
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(Realize, SetRulesOutsideShowRulesAreMarkedOutside) {
  std::unique_ptr<Realized> r =
      run(Kind::Document, styled(text("a"), with_style(&ParElem::set_justify, true)));
  ASSERT_TRUE(r->pairs.has_value()) << r->line();
  bool found = false;
  for (const Pair& pair : *r->pairs) {
    pair.styles.walk([&](const StyleEntry& entry) {
      if (const Property* property = entry.property(); property != nullptr && property->elem == ParElem::elem()) {
        EXPECT_TRUE(property->outside);
        found = true;
      }
      return false;
    });
  }
  EXPECT_TRUE(found);
}

TEST(Realize, Filtering) {
  check({
      {"attach spacing right after a paragraph survives", Kind::Document,
       [] { return seq({text("a"), attach_spacing()}); }, "<par> par(\"a\") </> v"},
      {"attach spacing after a paragraph break is dropped", Kind::Document,
       [] { return seq({text("a"), parbreak(), parbreak(), attach_spacing(), text("b")}); },
       "<par> par(\"a\") </> <par> par(\"b\") </>"},
      {"attach spacing after block content is dropped", Kind::Document,
       [] { return seq({Content::pack(PagebreakElem{}), attach_spacing()}); }, "pagebreak"},
      {"a paragraph realization keeps spaces and breaks", Kind::Par,
       [] { return seq({text("a"), space(), text("b")}); }, "\"a\" _ \"b\""},
      {"a bundle drops spaces", Kind::Bundle, [] { return seq({text("a"), space(), parbreak()}); },
       "\"a\""},
  });
}

TEST(Realize, Fragments) {
  {
    std::unique_ptr<Realized> r = run(Kind::Fragment, seq({space(), text("a"), space(), text("b"), space()}));
    EXPECT_EQ(r->line(), "\"a\" _ \"b\"");
    EXPECT_EQ(r->flow, FragmentFlow::Inline);
  }
  {
    // HTML elements that stay out of paragraphs keep a fragment inline.
    std::unique_ptr<Realized> r = run(Kind::Fragment, seq({html_element(), text("a")}));
    EXPECT_EQ(r->line(), "elem \"a\"");
    EXPECT_EQ(r->flow, FragmentFlow::Inline);
  }
  {
    std::unique_ptr<Realized> r = run(Kind::Fragment, seq({text("a"), parbreak(), text("b")}));
    EXPECT_EQ(r->line(), "<par> par(\"a\") </> <par> par(\"b\") </>");
    EXPECT_EQ(r->flow, FragmentFlow::Block);
  }
}

// ---- Grouping ----

TEST(Grouping, Paragraphs) {
  check({
      {"text, a space and text make one paragraph; the trailing space goes", Kind::Document,
       [] { return seq({text("a"), space(), text("b"), space()}); }, "<par> par({\"a\" _ \"b\"}) </>"},
      {"a paragraph break separates paragraphs", Kind::Document,
       [] { return seq({text("a"), parbreak(), text("b")}); }, "<par> par(\"a\") </> <par> par(\"b\") </>"},
      {"a paragraph set rule ends the paragraph before it", Kind::Document,
       [] { return seq({text("a"), styled(text("b"), with_style(&ParElem::set_justify, true))}); },
       "<par> par(\"a\") </> <par> par(\"b\") </>"},
      {"a text set rule keeps one paragraph, its run styled", Kind::Document,
       [] { return seq({text("a"), styled(text("b"), with_style(&TextElem::set_ligatures, false))}); },
       "<par> par({\"a\" styled(\"b\")}) </>"},
      {"an HTML element that stays out of paragraphs splits one", Kind::Document,
       [] { return seq({text("a"), space(), html_element(), text("b")}); },
       "<par> par(\"a\") </> elem <par> par(\"b\") </>"},
      {"the tags of an element opened before the text are pulled in", Kind::Document,
       [] {
         return seq({styled(Content::pack(EmphElem{text("e")}),
                            show(Selector::elem(EmphElem::elem()), text("b"))),
                     text("c")});
       },
       "<par> par({styled({<emph> \"b\" </>}) \"c\"}) </>"},
      {"tags opened before the first text and closed inside end up inside", Kind::Document,
       [] {
         return styled(seq({Content::pack(EmphElem{text("e")}), text("c")}),
                       show(Selector::elem(EmphElem::elem()), text("b")));
       },
       "<par> par({<emph> \"b\" </> \"c\"}) </>"},
      {"three nested groupings: paragraph, citations and text", Kind::Document,
       [] { return seq({text("a"), cite("x"), text("b")}); },
       "<par> par({\"a\" <cite> <cite-group> box(cites(cite)) </> </> \"b\"}) </>"},
  });
}

TEST(Grouping, Lists) {
  check({
      {"items without a paragraph break make a tight list", Kind::Document,
       [] { return seq({item(text("a")), space(), item(text("b"))}); },
       "<item> <list> list(item(\"a\"), item(\"b\")) </> </> <item> </>"},
      {"a paragraph break makes the list loose", Kind::Document,
       [] { return seq({item(text("a")), parbreak(), item(text("b"))}); },
       "<item> <list> list~(item(\"a\"), item(\"b\")) </> </> <item> </>"},
      {"an item set rule keeps the list, the item keeping its styles", Kind::Document,
       [] {
         return seq({item(text("a")),
                     styled(item(text("b")), with_style(&TextElem::set_ligatures, false))});
       },
       "<item> <list> list(item(\"a\"), item(styled(\"b\"))) </> </> <item> </>"},
      {"a list set rule ends the list", Kind::Document,
       [] { return seq({item(text("a")), styled(item(text("b")), with_style(&ListElem::set_tight, true))}); },
       "<item> <list> list(item(\"a\")) </> </> <item> <list> list(item(\"b\")) </> </>"},
      {"enumeration items make an enumeration", Kind::Par,
       [] { return seq({Content::pack(EnumItem{{}, text("a")}), Content::pack(EnumItem{{}, text("b")})}); },
       "<item> <enum> enum(item(\"a\"), item(\"b\")) </> </> <item> </>"},
  });
}

TEST(Grouping, Citations) {
  check({
      {"neighbouring citations make one group", Kind::Par,
       [] { return seq({cite("x"), space(), cite("y")}); },
       "<cite> <cite-group> box(cites(cite _ cite)) </> </> <cite> </>"},
      {"a paragraph set rule between them ends the group", Kind::Par,
       [] { return seq({cite("x"), styled(cite("y"), with_style(&ParElem::set_justify, true))}); },
       "<cite> <cite-group> box(cites(cite)) </> </> <cite> <cite-group> box(cites(cite)) </> </>"},
  });
}

// ---- Text show rules ----

Content recipe_fixed(std::string_view pattern, std::string_view output, Content body) {
  return styled(std::move(body), show(regex(pattern), text(output)));
}

TEST(TextRules, Matches) {
  check({
      {"the newer of two rules at the same position wins", Kind::Par,
       [] { return recipe_fixed("ab", "OLD", recipe_fixed("ab", "NEW", text("xaby"))); },
       "\"x\" \"NEW\" \"y\""},
      {"a match further left wins over a newer one", Kind::Par,
       [] { return recipe_fixed("a", "OLD", recipe_fixed("y", "NEW", text("xay"))); },
       "\"x\" \"OLD\" \"NEW\""},
      {"a rule whose output holds its match does not loop", Kind::Par,
       [] { return recipe_fixed("a", "aa", text("xay")); }, "\"x\" \"aa\" \"y\""},
      {"a match spanning two text elements", Kind::Par,
       [] { return styled(seq({text("ab"), text("cd")}), show(regex("bc"), Func(kWrapA))); },
       "\"a\" \"A(\" \"bc\" \")\" \"d\""},
      {"a style boundary splits the search", Kind::Par,
       [] {
         return styled(seq({text("ab"), styled(text("cd"), with_style(&TextElem::set_ligatures, false))}),
                       show(regex("bc"), text("X")));
       },
       "\"ab\" \"cd\""},
      {"a space before a line break is not searched", Kind::Par,
       [] { return recipe_fixed("a\\n", "X", seq({text("a"), space(), linebreak()})); }, "\"X\""},
      {"leading spaces are ignored", Kind::Par,
       [] { return recipe_fixed("^a", "X", seq({space(), text("a")})); }, "\"X\""},
      {"a smart quote counts as a double quote", Kind::Par,
       [] { return recipe_fixed("\"a", "X", seq({smart_quote(), text("a")})); }, "\"X\""},
      {"a literal text rule", Kind::Par,
       [] { return styled(text("a.b"), show(*Selector::text("."), text("dot"))); }, "\"a\" \"dot\" \"b\""},
      {"math searches each symbol on its own", Kind::Math,
       [] { return recipe_fixed("x", "X", Content::pack(SymbolElem{Str("x")})); }, "\"X\""},
      {"documents put the result in a paragraph", Kind::Document,
       [] { return recipe_fixed("b", "B", text("abc")); },
       "<par> par({\"a\" styled(\"B\") \"c\"}) </>"},
      // Each match regroups the run and searches it again: the text before
      // and after a match are stretches of their own.
      {"an anchored rule matches the text before an earlier match", Kind::Par,
       [] { return recipe_fixed("a$", "Y", recipe_fixed("b", "X", text("ab"))); }, "\"Y\" \"X\""},
      {"a word boundary rule matches the text after an earlier match", Kind::Par,
       [] { return recipe_fixed("\\bc", "Z", recipe_fixed("b", "X", text("abc"))); },
       "\"a\" \"X\" \"Z\""},
      {"text joined around an empty output matches again", Kind::Par,
       [] { return styled(text("aabb"), show(regex("ab"), seq({}))); }, ""},
      {"a rule searched past an earlier match finds its next match", Kind::Par,
       [] { return recipe_fixed("ab", "P", recipe_fixed("c", "Q", text("abcab"))); },
       "\"P\" \"Q\" \"P\""},
  });
}

std::size_t occurrences(std::string_view text, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

TEST(TextRules, ManyRulesOverALongParagraph) {
  // Every hundredth word is one that a rule matches; most rules match
  // nothing. Every match regroups the paragraph's text and searches it
  // again, which must not cost every rule a search of the whole text per
  // match (hours at this size).
  constexpr std::size_t kRules = 2000;
  constexpr std::size_t kWords = 20000;
  constexpr std::size_t kEvery = 100;
  Styles rules;
  for (std::size_t i = 0; i < kRules; ++i) {
    const std::string word = "k" + std::to_string(i) + ".";
    rules.push(StyleEntry(Style(Recipe{at(90), *Selector::text(word), text("K"), false})));
  }
  std::string words;
  for (std::size_t i = 0; i < kWords; ++i) {
    words += i % kEvery == 0 ? "k" + std::to_string(i / kEvery) + ". " : "w" + std::to_string(i) + " ";
  }
  std::unique_ptr<Realized> r = run(Kind::Par, styled(text(words), rules));
  const std::string line = r->line();
  ASSERT_TRUE(r->pairs.has_value()) << line.substr(0, 200);
  EXPECT_EQ(occurrences(line, "\"K\""), kWords / kEvery);
  EXPECT_EQ(line.find('k'), std::string::npos);
  EXPECT_NE(line.find("w19999"), std::string::npos);
}

TEST(TextRules, EveryMatchOfALongParagraphIsReplaced) {
  // Each match finishes the paragraph's text grouping once more; far more
  // matches than the finishing budget are progress, not a loop.
  constexpr std::size_t kWords = 2000;
  std::string words;
  for (std::size_t i = 0; i < kWords; ++i) words += "w ";
  for (Kind kind : {Kind::Document, Kind::Par}) {
    std::unique_ptr<Realized> r = run(kind, recipe_fixed("w", "W", text(words)));
    const std::string line = r->line();
    ASSERT_TRUE(r->pairs.has_value()) << line.substr(0, 200);
    EXPECT_EQ(occurrences(line, "\"W\""), kWords);
  }
}

TEST(TextRules, APieceFromTwoElementsIsFreshTextWithTheFirstSpan) {
  std::unique_ptr<Realized> r = run(Kind::Par, styled(seq({text("ab", 11), text("cd", 12)}), show(regex("bc"), Func(kWrapA))));
  ASSERT_EQ(r->line(), "\"a\" \"A(\" \"bc\" \")\" \"d\"");
  EXPECT_EQ((*r->pairs)[0].content->span(), at(11));
  EXPECT_EQ((*r->pairs)[2].content->span(), at(11));
  EXPECT_EQ((*r->pairs)[4].content->span(), at(12));
}

TEST(TextRules, APieceInsideOneElementIsThatElementCut) {
  Content inner = text("xaby", 13);
  inner.set_label(Label(utils::PicoStr::intern("keep")));
  std::unique_ptr<Realized> r = run(Kind::Par, styled(inner, show(regex("ab"), Func(kWrapA))));
  // The labelled text was prepared as a whole before the text rule cut it,
  // so one pair of tags encloses the pieces, which keep their fields.
  ASSERT_EQ(r->line(), "<text> \"x\" \"A(\" \"ab\" \")\" \"y\" </>");
  for (std::size_t i : {1, 3, 5}) {
    EXPECT_EQ((*r->pairs)[i].content->span(), at(13)) << i;
    EXPECT_EQ((*r->pairs)[i].content->label(), Label(utils::PicoStr::intern("keep"))) << i;
  }
}

TEST(TextRules, ErrorsEndRealization) {
  std::unique_ptr<Realized> r = run(Kind::Par, styled(text("ab"), show(regex("a"), Func(kFail))));
  EXPECT_EQ(r->line(), "error: rule failed @ 77");
}

// ---- Space collapsing ----

TEST(Spaces, Collapse) {
  const Content a = text("a");
  const Content b = text("b");
  const Content sp = space();
  const Content lb = linebreak();
  const Content fr = h_spacing(Spacing(Fr(1.0)));
  const Content weak = h_spacing(Spacing(Rel()), true);
  const Content fixed = h_spacing(Spacing(Rel()));
  const Content html = html_element();
  const Content tag = tag_content(ElementTag::start(text("t").located(Location(7)), {}));
  struct SpaceCase {
    const char* name;
    std::vector<const Content*> input;
    std::string expected;
  };
  const std::vector<SpaceCase> cases = {
      {"two spaces between text keep one", {&a, &sp, &sp, &b}, "\"a\" _ \"b\""},
      {"spaces at the start and end go", {&sp, &a, &sp}, "\"a\""},
      {"a space before a line break goes", {&a, &sp, &lb, &b}, "\"a\" \\ \"b\""},
      {"a space before fractional spacing goes", {&a, &sp, &fr, &b}, "\"a\" h \"b\""},
      {"a space before weak spacing goes", {&a, &sp, &weak, &b}, "\"a\" h \"b\""},
      {"a space before fixed spacing stays when text follows", {&a, &sp, &fixed, &b}, "\"a\" _ h \"b\""},
      {"a space before fixed spacing goes when a break follows", {&a, &sp, &fixed, &lb}, "\"a\" h \\"},
      {"an HTML element supports a following space", {&html, &sp, &b}, "elem _ \"b\""},
      {"tags leave the state as it is", {&a, &sp, &tag, &lb}, "\"a\" <text> \\"},
  };
  for (const SpaceCase& c : cases) {
    std::vector<Pair> sink;
    for (const Content* content : c.input) sink.push_back({content, StyleChain()});
    collapse_spaces(sink, 0);
    std::string out;
    for (const Pair& pair : sink) out += (out.empty() ? "" : " ") + render(*pair.content);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(Spaces, CollapseStartsAtTheGivenIndex) {
  const Content a = text("a");
  const Content sp = space();
  std::vector<Pair> sink = {{&sp, {}}, {&a, {}}, {&sp, {}}, {&sp, {}}};
  collapse_spaces(sink, 1);
  ASSERT_EQ(sink.size(), 2u);
  EXPECT_EQ(sink[0].content, &sp);
  EXPECT_EQ(sink[1].content, &a);
}

}  // namespace realize_test
}  // namespace selvo::realize
