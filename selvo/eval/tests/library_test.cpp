// The standard library as the driver assembles it: the order of its scopes,
// the built-in rule map, the HTML stubs, and what evaluation reads from it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.hpp"
#include "selvo/library/elements/html/html_elem.hpp"
#include "selvo/library/elements/introspection/metadata_elem.hpp"
#include "selvo/library/elements/math/lr_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/native_rules.hpp"
#include "selvo/library/foundations/realization.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/symbol.hpp"
#include "selvo/library/introspection/locator.hpp"
#include "selvo/library/visualize/color.hpp"

namespace selvo::eval::testing {
namespace library_test {

// Copies each bound name out in the scope's own iteration order. The tests below compare these
// lists position by position, so that order is part of what they check and must not be sorted away
// here.
std::vector<std::string> names(const Scope& scope) {
  std::vector<std::string> out;
  for (const auto& [name, binding] : scope) out.emplace_back(name.view());
  return out;
}

// The names of `all` from `first` on, `count` of them.
std::vector<std::string> slice(const std::vector<std::string>& all, std::string_view first,
                               std::size_t count) {
  // A missing `first` gives an empty list, so the caller's comparison fails and shows the list it
  // wanted.
  auto at = std::find(all.begin(), all.end(), first);
  if (at == all.end()) return {};
  // The explicit type argument brings the unsigned count and the signed distance to one type,
  // which `std::min` needs. Clamping keeps the end in range: asking for 3 names from the second to
  // last yields 2.
  return std::vector<std::string>(at, at + std::min<std::ptrdiff_t>(count, all.end() - at));
}

TEST(Library, MathScopeInOrder) {
  const Library library = LibraryBuilder{}.build();
  const std::vector<std::string> math = names(library.math.scope());
  // The elements, functions, operators, differentials and spaces, then the
  // definitions of `sym`, each under a name of its own: a definition whose
  // name was already bound would leave fewer names than definitions.
  const std::string first_symbol(sym_definitions().front().name);
  // The symbols are expected to be the tail of the scope, so the distance from the first one to
  // the end must equal the number of definitions.
  const auto symbols = std::find(math.begin(), math.end(), first_symbol);
  ASSERT_NE(symbols, math.end());
  EXPECT_EQ(static_cast<std::size_t>(math.end() - symbols), sym_definitions().size());
  for (const SymbolDefinition& definition : sym_definitions()) {
    const Binding* binding = library.math.scope().get(definition.name);
    ASSERT_NE(binding, nullptr) << definition.name;
    // Definitions come in two sorts here: those of kind Module must be bound to a module value,
    // and those of another kind to a plain symbol.
    const bool module = definition.kind == SymbolDefinition::Kind::Module;
    EXPECT_EQ(binding->value.kind(), module ? Kind::Module : Kind::Symbol) << definition.name;
  }
  // Every element of the math module resolves, but the internal alignment
  // point, which the module keeps out (below).
  for (const ElementVtable* elem : all_elements()) {
    // Elements are chosen by the source path recorded in their vtable, so an element recorded
    // under another path is passed over without a check.
    if (elem->source_file != "src/elements/math.cpp" || elem->name == "align-point") continue;
    const Binding* binding = library.math.scope().get(elem->name);
    ASSERT_NE(binding, nullptr) << elem->name;
    // An element's function prints as its bare name, so this also catches a name that is bound to
    // something printing differently.
    EXPECT_EQ(repr(binding->value), elem->name) << elem->name;
  }
  // The elements, the functions, the operators, the differentials and the
  // spaces, each group in its listing order, then the first symbol.
  const std::vector<std::string> listed = {
      "equation", "text", "lr", "mid", "attach", "stretch", "scripts", "limits", "accent",
      "underline", "overline", "underbrace", "overbrace", "underbracket", "overbracket",
      "underparen", "overparen", "undershell", "overshell", "cancel", "frac", "binom", "vec", "mat",
      "cases", "root", "class", "op", "primes",
      "abs", "norm", "round", "sqrt", "upright", "bold", "italic", "serif", "sans", "scr", "cal",
      "frak", "mono", "bb", "display", "inline", "script", "sscript",
      "arccos", "arcsin", "arctan", "arg", "cos", "cosh", "cot", "coth", "csc", "csch", "ctg",
      "deg", "det", "dim", "exp", "gcd", "lcm", "hom", "id", "im", "inf", "ker", "lg", "lim",
      "liminf", "limsup", "ln", "log", "max", "min", "mod", "Pr", "sec", "sech", "sin", "sinc",
      "sinh", "sup", "tan", "tanh", "tg", "tr",
      "dif", "Dif", "thin", "med", "thick", "quad", "wide", first_symbol};
  // The run is compared as a whole: one name added, dropped or moved inside it shifts the rest and
  // fails. Since `listed` ends with the first symbol, nothing may stand between `wide` and the
  // symbols.
  EXPECT_EQ(slice(math, "equation", listed.size()), listed);
  EXPECT_EQ(math.front(), "equation");
  EXPECT_EQ(math.back(), sym_definitions().back().name);
  // Code outside math can call `rect`, yet this lookup gives null: `get` on the math scope does
  // not fall back to the global names.
  for (std::string_view absent : {"align-point", "rect"}) {
    EXPECT_EQ(library.math.scope().get(absent), nullptr) << absent;
  }
}

// Only the two ends and some runs around group borders are pinned, not the whole list. A new
// global in the middle of an unlisted stretch passes; one that splits a listed run has to be added
// to that run.
TEST(Library, GlobalScopeInOrder) {
  const Library library = LibraryBuilder{}.build();
  const std::vector<std::string> global = names(library.global.scope());
  EXPECT_EQ(global.front(), "bool");
  EXPECT_EQ(global.back(), "bottom");
  EXPECT_EQ(slice(global, "regex", 3),
            (std::vector<std::string>{"regex", "selector", "datetime"}));
  EXPECT_EQ(slice(global, "eval", 5), (std::vector<std::string>{"eval", "plugin", "target", "calc", "sys"}));
  // With no features requested, `black` comes straight after `pdf`. The next test expects `html`
  // between the two.
  EXPECT_EQ(slice(global, "pdf", 2), (std::vector<std::string>{"pdf", "black"}));
  EXPECT_EQ(slice(global, "raw", 5),
            (std::vector<std::string>{"raw", "lower", "upper", "lorem", "length"}));
  EXPECT_EQ(slice(global, "hide", 4),
            (std::vector<std::string>{"hide", "measure", "layout", "color"}));
  // The data-loading functions come between `locate` and `emoji`.
  EXPECT_EQ(slice(global, "metadata", 12),
            (std::vector<std::string>{"metadata", "here", "query", "locate", "read", "csv", "json", "toml",
                                      "yaml", "cbor", "xml", "emoji"}));
  EXPECT_EQ(library.global.scope().get("html"), nullptr);
}

TEST(Library, HtmlFollowsPdfWithTheFeature) {
  // The builder takes the table by address, so the table is a named local declared ahead of the
  // library and is destroyed after it.
  const RoutineTable routines = evaluator_routines();
  // Designated initializers must follow the order in which the members are declared, so `routines`
  // has to stay in front of `features`.
  const Library library =
      LibraryBuilder{.routines = &routines, .features = {.html = true}}.build();
  const std::vector<std::string> global = names(library.global.scope());
  EXPECT_EQ(slice(global, "pdf", 3), (std::vector<std::string>{"pdf", "html", "black"}));
  const Binding* html = library.global.scope().get("html");
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(repr(html->value), "<module html>");
}

TEST(Library, RuleMapComesFromTheRoutineTable) {
  const RoutineTable routines = evaluator_routines();
  // The second library is built without a routine table and must still have a rule map that gives
  // the same answers. Both temporaries live in the braced list until the loop ends.
  for (const Library& library :
       {LibraryBuilder{.routines = &routines}.build(), LibraryBuilder{}.build()}) {
    ASSERT_NE(library.rules, nullptr);
    const Content metadata = Content::pack(introspection::MetadataElem{Value::from_int(1)});
    EXPECT_TRUE(library.rules->get(Target::Paged, metadata).has_value());
    // Empty content is the counterpart to metadata: it has no paged rule, which shows that the
    // lookup depends on the element and does not succeed for everything.
    EXPECT_FALSE(library.rules->get(Target::Paged, Content::empty()).has_value());
  }
}

TEST(Library, HtmlRoutinesComeFromTheHtmlTarget) {
  const RoutineTable routines = evaluator_routines();
  const Content text = Content::pack(text::TextElem{Str("x")});
  // Text is not math, so there is no MathML body for it and the result is empty.
  EXPECT_FALSE(routines.html_mathml_body(text, StyleChain()).has_value());
  // A filled piece is wrapped, not changed in place.
  const Content filled = routines.html_span_filled(text, Color(ProcessColor::luma(0)));
  EXPECT_FALSE(filled.same_box(text));
  EXPECT_TRUE(filled.is<library::html::HtmlElem>());
  // The evaluator's table leaves this entry null, so code that runs with this table can't call
  // through it unconditionally.
  EXPECT_TRUE(routines.layout_frame == nullptr);
}

TEST(Library, RealizationThroughTheRoutineTableUsesTheLibraryRules) {
  Harness harness;
  ASSERT_NE(harness.routines.realize, nullptr);
  // A named local, because the engine below holds only a tracked reference to it. The harness
  // likewise has to outlive the engine, which points at its routines, world, introspector and
  // sink.
  TracedSpan traced;
  Engine engine{&harness.routines,
                Tracked<World>(harness.world),
                Tracked<Introspector>(harness.introspector),
                Tracked<TracedSpan>(traced),
                TrackedMut<Sink>(harness.sink),
                Route()};
  model::HeadingElem heading{};
  heading.body = Content::pack(text::TextElem{Str("Intro")});
  const Content content = Content::sequence(
      {Content::pack(std::move(heading)), Content::pack(introspection::MetadataElem{Value::from_int(1)})});
  // The resulting pairs refer to their content by pointer. Declared before `pairs`, the arenas are
  // destroyed after it.
  library::Arenas arenas;
  SplitLocator locator = Locator(1).split();
  auto pairs = harness.routines.realize(library::RealizeMode::bundle(), engine, locator, arenas, content,
                                        StyleChain());
  // A fatal assertion, since the loop below dereferences the result.
  ASSERT_TRUE(pairs.has_value());
  std::vector<std::string> kinds;
  for (const library::Pair& pair : *pairs) kinds.emplace_back(pair.content->elem().name());
  // The library's rule shows metadata as nothing but its tags; the heading
  // has no rule yet and comes as it is, synthesized.
  EXPECT_EQ(kinds, (std::vector<std::string>{"tag", "heading", "tag", "tag", "tag"}));
  // Index 1 is the heading, standing between its start tag and end tag; the last two tags belong
  // to the metadata. The test never set a supplement, so a value found here was filled in during
  // realization.
  const auto& supplement = fields_of<model::HeadingElem>(*(*pairs)[1].content).supplement;
  ASSERT_TRUE(supplement.is_set());
  // The value is unwrapped in layers: set or unset, then automatic or custom, then none or a
  // supplement, and at last the content in that supplement.
  EXPECT_EQ((*supplement.get().custom())->as_content()->plain_text(), "Section");
}

TEST(Library, GlobalNamesEvaluate) {
  // Outcomes are printed values, so a string result keeps its quotes: `repr(target)` yields the
  // text target and is expected as "target" with quotes. The last case holds because the math
  // scope also binds the definitions of `sym`.
  const Case cases[] = {
      {"type(selector(heading))", "selector"},
      {"repr(target)", "\"target\""},
      {"type(math.abs)", "function"},
      {"math.floor == sym.floor", "true"},
  };
  for (const Case& c : cases) {
    // A fresh harness for each case keeps warnings and other state of one run out of the next.
    Harness harness;
    EXPECT_EQ(harness.outcome(harness.run(c.text)), c.outcome) << c.text;
  }
}

// The readers and encoders as documents call them: arguments, scopes and
// where their errors stand.
TEST(Library, DataLoadingThroughEvaluation) {
  // Some neighbouring cases differ in which check fails first. The delimiter "ab" is two
  // characters and fails the length check, while "é" is one character and gets as far as the ASCII
  // check. As a row type, `str` is a type but not an accepted one, while the string "array" is not
  // a type at all.
  const Case cases[] = {
      {R"(json(bytes("{\"a\": [1, 2]}")).a.at(1))", "2"},
      {R"(json.encode((a: 1), pretty: false))", R"("{\"a\":1}")"},
      {R"(json.encode(1, pretty: 2))", "error: expected boolean, found integer"},
      {R"(json(bytes("[1,")))", "error: failed to parse JSON ("},
      {R"(json(bytes("\u{feff}{}")))",
       "error: failed to parse JSON (unexpected Byte Order Mark at 1:1) @ `bytes(\"\\u{feff}{}\")` | JSON requires UTF-8 "
       "without a BOM"},
      {R"(yaml.encode((a: "true")))", R"("a: 'true'\n")"},
      {R"(toml(bytes(toml.encode((a: (1, 2)), pretty: false))).a)", "(1, 2)"},
      {R"(toml.encode((1, 2)))", "error: expected dictionary, found array"},
      {R"(toml.encode((a: (none,))))", "error: failed to encode value as TOML (unsupported None value)"},
      {R"(cbor(cbor.encode((a: 1.5, b: bytes((1, 2))))))", "(a: 1.5, b: bytes(2))"},
      {R"(csv(bytes("a;b\n1;2"), delimiter: ";", row-type: dictionary))", R"(((a: "1", b: "2"),))"},
      {R"(csv(bytes("a"), delimiter: "ab"))", "error: expected exactly one character"},
      {R"(csv(bytes("a"), delimiter: "é"))", "error: delimiter must be an ASCII character"},
      {R"(csv(bytes("a"), row-type: str))", "error: expected `array` or `dictionary`"},
      {R"(csv(bytes("a"), row-type: "array"))", "error: expected type, found string"},
      {R"(xml(bytes("<a>x</a>")).first().children)", R"(("x",))"},
      {R"(read(bytes("x")))", "error: expected path or string, found bytes"},
      {R"(read("x.txt", encoding: "latin1"))", "error: expected \"utf8\" or none @ `\"latin1\"`"},
  };
  for (const Case& c : cases) {
    Harness harness;
    const std::string got = harness.outcome(harness.run(c.text));
    // Errors are compared by prefix, so a case may leave out the location after `@` and the hints
    // after `|`, or stop inside a message, as `failed to parse JSON (` does. Other outcomes must
    // match in full.
    if (c.outcome.starts_with("error: ")) {
      EXPECT_TRUE(got.starts_with(c.outcome)) << c.text << " gave " << got;
    } else {
      EXPECT_EQ(got, c.outcome) << c.text;
    }
  }
}

TEST(Fields, ElementFieldsReadTheStylesOfTheContext) {
  // The same error is expected with and without a context: `body` is not a field that can be read
  // from styles, so knowing the styles doesn't help.
  const std::string_view not_a_member =
      "error: function `heading` does not contain field `body` @ `body`";
  Harness outside;
  EXPECT_EQ(outside.outcome(outside.run("math.lr.size")),
            "error: can only be used when context is known @ `size` | try wrapping this in a "
            "`context` expression | the `context` expression should wrap everything that "
            "depends on this function");
  EXPECT_EQ(outside.outcome(outside.run("heading.body")), not_a_member);

  Harness inside;
  // An empty chain still counts as a known context, and the field then reads its default, 100% +
  // 0pt. The context stores just a pointer, so the chain must live as long as the runs that use
  // it.
  const StyleChain no_styles;
  inside.context.styles = &no_styles;
  EXPECT_EQ(inside.outcome(inside.run("math.lr.size")), "100% + 0pt");
  EXPECT_EQ(inside.outcome(inside.run("heading.body")), not_a_member);
  Styles set;
  // The ratio 2.0 prints as 200%. Running the same expression again on the same harness shows that
  // the value follows the chain the context points to at that moment.
  math::LrElem::set_size(set, Rel::from_ratio(Ratio(2.0)));
  const StyleChain chain(set);
  inside.context.styles = &chain;
  EXPECT_EQ(inside.outcome(inside.run("math.lr.size")), "200% + 0pt");
}

// The run fails because of the stray `return`, and yet the warning about the discarded content is
// recorded as well. The last hint is there because a state update is among that content.
TEST(Warnings, DiscardedUpdatesGetTheSecondHint) {
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run("{[a]; state(\"s\").update(1); return [b]}")),
            "error: cannot return outside of function @ `return [b]`");
  EXPECT_EQ(harness.warnings(),
            "this return unconditionally discards the content before it @ `return [b]` | try "
            "omitting the `return` to automatically join all values | state/counter updates "
            "are content that must end up in the document to have an effect");
}

}  // namespace library_test
}  // namespace selvo::eval::testing
