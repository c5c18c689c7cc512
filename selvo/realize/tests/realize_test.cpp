// Realization, grouping, text show rules and space collapsing, over small
// content trees with stub built-in rules where layout's would stand. The
// result of a realization is written as one line: each pair's content in a
// compact form (tags as <name> and </>, text quoted, spaces as _).

#include <gtest/gtest.h>

#include "realize_fixture.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/pdf/artifact_elem.hpp"

namespace selvo::realize {
namespace realize_test {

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

// Two show-set rules that match one element: the newer one wins, in
// whichever order they were set, and the elements under the same rules
// share one merged list.
TEST(Realize, ShowSetRulesOfOneElementMergeNewestLast) {
  const Selector caps = Selector::elem(SmallcapsElem::elem());
  const Styles off = show(caps, with_style(&TextElem::set_ligatures, false));
  const Styles on = show(caps, with_style(&TextElem::set_ligatures, true));
  // "a" and "c" under `on` alone, "b" and "b2" under `on` then `off`, "d"
  // and "d2" under `off` then `on`.
  const Content input =
      seq({styled(seq({smallcaps(text("a")), styled(seq({smallcaps(text("b")), smallcaps(text("b2"))}), off),
                       smallcaps(text("c"))}),
                  on),
           styled(styled(seq({smallcaps(text("d")), smallcaps(text("d2"))}), on), off)});
  std::unique_ptr<Realized> r = run(Kind::Bundle, input);
  ASSERT_EQ(r->line(), "sc(\"a\") sc(\"b\") sc(\"b2\") sc(\"c\") sc(\"d\") sc(\"d2\")");
  static const std::uint8_t kLigatures = *TextElem::elem().field_id("ligatures");
  const std::vector<Pair>& pairs = *r->pairs;
  const bool expected[] = {true, false, false, true, true, true};
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_EQ(pairs[i].styles.get(TextElem::elem(), kLigatures, !expected[i]), expected[i]) << i;
  }
  EXPECT_TRUE(pairs[1].styles.head().data() == pairs[2].styles.head().data());
  EXPECT_TRUE(pairs[4].styles.head().data() == pairs[5].styles.head().data());
  EXPECT_FALSE(pairs[1].styles.head().data() == pairs[4].styles.head().data());
}

// ---- Recipes applied ahead ----

// Runs the work backwards, so that nothing a sequence applies ahead may
// depend on the order its recipes run in.
std::size_t ahead_rounds = 0;
void run_backwards(std::size_t count, const std::function<void(std::size_t)>& work) {
  ++ahead_rounds;
  for (std::size_t i = count; i-- > 0;) work(i);
}

// The input realized as a bundle, with the routine table's `for_each` run
// backwards when `ahead`, else without one.
std::unique_ptr<Realized> realized_ahead(const Content& input, bool ahead) {
  auto r = std::make_unique<Realized>();
  r->input = input;
  if (ahead) r->t.routines.for_each = &run_backwards;
  SplitLocator locator = Locator(1).split();
  r->pairs = realize(RealizeMode::bundle(), r->t.engine, locator, r->arenas, r->input, StyleChain(), stub_rules());
  return r;
}

// A long sequence of raw lines (located, as they are tagged; some alike,
// told apart by how many came before) and small capitals whose rule fails,
// realized with the routine table's `for_each` and without: the pairs, the
// locations of their tags and the delayed errors are the same.
TEST(Realize, RecipesAppliedAheadGiveTheResultOfOneAfterAnother) {
  std::vector<Content> children;
  for (std::int64_t i = 1; i <= 40; ++i) {
    const std::int64_t number = i % 8 == 5 ? 5 : i;
    children.push_back(i % 10 == 7 ? smallcaps(text("x"))
                                   : Content::pack(RawLine{number, 40, Str("x"), text("x")}));
    children.push_back(linebreak());
  }
  const Content input = styled(styled(seq(children), show(Selector::elem(RawLine::elem()), Func(kWrapA))),
                               show(Selector::elem(SmallcapsElem::elem()), Func(kFail)));
  auto locations = [](const Realized& r) {
    std::vector<std::string> out;
    for (const Pair& pair : *r.pairs) {
      if (const auto* tag = pair.content->to_packed<TagElem>()) out.push_back((*tag)->tag.debug());
    }
    return out;
  };
  const std::unique_ptr<Realized> alone = realized_ahead(input, false);
  ahead_rounds = 0;
  const std::unique_ptr<Realized> ahead = realized_ahead(input, true);
  ASSERT_TRUE(alone->pairs.has_value()) << alone->line();
  EXPECT_EQ(ahead_rounds, 1u);
  EXPECT_EQ(ahead->line(), alone->line());
  EXPECT_EQ(locations(*ahead), locations(*alone));
  EXPECT_EQ(locations(*alone).size(), 72u);
  ASSERT_EQ(alone->t.sink.delayed().size(), 4u);
  ASSERT_EQ(ahead->t.sink.delayed().size(), 4u);
  EXPECT_EQ(ahead->t.sink.delayed()[0].message.str(), "rule failed");
}

// ---- Tables prepared ahead ----

// Warns for the first cell of every row past the 70th; fills nothing.
DiagResult<Value> late_rows_warn(Engine& engine, const Context&, Args& args) {
  Args taken = args.take();
  const std::int64_t x = taken.items[0].value.v.as_int();
  const std::int64_t y = taken.items[1].value.v.as_int();
  if (x == 0 && y >= 70) {
    engine.sink.warn(SourceDiagnostic::warning(at(50 + y), std::string_view("row " + std::to_string(y))));
  }
  return Value();
}
constinit const NativeFuncData kLateRowsWarn{.call = &late_rows_warn, .name = "late-rows-warn"};

// A table of one column whose cells are texts, one a row, with the fill
// above; `misfit` gives one of its children a column the table lacks.
Content long_table(std::uint64_t rows, std::optional<std::uint64_t> misfit = std::nullopt) {
  TableElem table{};
  table.fill.set(PerCell<std::optional<Paint>>::function(Func(kLateRowsWarn, at(40))));
  for (std::uint64_t y = 0; y < rows; ++y) {
    if (misfit == y) {
      TableCell cell{};
      cell.body = text("m");
      cell.x.set(Smart<std::uint64_t>(std::uint64_t{3}));
      table.children.push_back({Content::pack(std::move(cell)).spanned(at(30))});
    } else {
      table.children.push_back({text("c" + std::to_string(y % 3))});
    }
  }
  return Content::pack(std::move(table));
}

// Sequences of long tables (some alike), realized with the routine table's
// `for_each` and without: the pairs, the tables' locations and prepared
// fields, the warnings and the failure are the same.
TEST(Realize, TablesPreparedAheadGiveTheResultOfOneAfterAnother) {
  struct AheadCase {
    const char* name;
    std::vector<Content> children;
    std::size_t rounds;
  };
  const std::vector<AheadCase> cases = {
      {"long tables between texts", {long_table(80), text("x"), long_table(80), long_table(90)}, 1},
      {"a failing table after others", {long_table(80), long_table(75), long_table(80, 40), long_table(80)}, 1},
      {"one long table and a short one", {long_table(80), long_table(10)}, 0},
  };
  for (const AheadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Content input = seq(c.children);
    // The tables as realized: located, with their fields prepared, and
    // their start tags holding them apart, without the prepared bit.
    auto tables = [](const Realized& r) {
      std::vector<std::string> out;
      if (!r.pairs) return out;
      for (const Pair& pair : *r.pairs) {
        if (const auto* tag = pair.content->to_packed<TagElem>()) {
          const auto* start = (*tag)->tag.as_start();
          if (start == nullptr || !start->held().is<TableElem>()) continue;
          EXPECT_FALSE(start->held().is_lifecycle_member(0));
          out.push_back("tag " + (*tag)->tag.debug() + " " +
                        std::to_string(static_cast<std::uint64_t>(utils::hash128(start->held()))));
          continue;
        }
        if (!pair.content->is<TableElem>()) continue;
        EXPECT_TRUE(pair.content->is_lifecycle_member(0));
        EXPECT_NE(fields_of<TableElem>(*pair.content).grid.get(), nullptr);
        out.push_back(std::to_string(static_cast<std::uint64_t>(utils::hash128(*pair.content))));
      }
      return out;
    };
    auto warnings = [](const Realized& r) {
      std::vector<std::string> out;
      for (const SourceDiagnostic& warning : r.t.sink.warnings()) out.push_back(warning.message.str());
      return out;
    };
    const std::unique_ptr<Realized> alone = realized_ahead(input, false);
    ahead_rounds = 0;
    const std::unique_ptr<Realized> ahead = realized_ahead(input, true);
    EXPECT_EQ(ahead_rounds, c.rounds);
    EXPECT_EQ(ahead->line(), alone->line());
    EXPECT_EQ(tables(*ahead), tables(*alone));
    EXPECT_EQ(warnings(*ahead), warnings(*alone));
    EXPECT_FALSE(warnings(*alone).empty());
  }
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
  EXPECT_FALSE(tag.as_start()->held().is_lifecycle_member(0));
  EXPECT_EQ(tag.as_start()->location(), emph.location());
  EXPECT_EQ(fields_of<TagElem>(*(*r->pairs)[2].content).tag.as_end()->location, *emph.location());
}

// A start tag takes the element as it came where something else holds it
// (here the input) and preparation gave it nothing but its location, which
// the tag then keeps beside it, whether queries find the element or it is
// tagged alone. An element whose fields preparation filled is held as
// prepared. Either way the tag reads and hashes as one holding the located
// element.
TEST(Realize, AStartTagSharesTheElementWhenPreparationOnlyLocatedIt) {
  RawLine line{};
  line.number = 1;
  line.count = 1;
  line.text = Str("x");
  line.body = text("x");
  struct Case {
    const char* name;
    Content element;
    bool shared;
  };
  const Case cases[] = {
      {"raw line", Content::pack(std::move(line)), true},
      {"artifact, whose kind preparation fills", Content::pack(library::pdf::ArtifactElem{{}, text("a")}), false},
      {"emphasis, which queries find", Content::pack(EmphElem{text("e")}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Realized> r = run(Kind::Bundle, c.element);
    ASSERT_TRUE(r->pairs);
    const ElementTag* tag = nullptr;
    for (const Pair& pair : *r->pairs) {
      if (pair.content->is<TagElem>()) {
        tag = &fields_of<TagElem>(*pair.content).tag;
        break;
      }
    }
    ASSERT_NE(tag, nullptr);
    const ElementTag::Start* start = tag->as_start();
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->location().has_value());
    EXPECT_EQ(start->held().box() == r->input.box(), c.shared);
    EXPECT_EQ(start->held().location().has_value(), !c.shared);
    const Content located = start->element();
    EXPECT_EQ(located.location(), start->location());
    EXPECT_FALSE(located.is_lifecycle_member(0));
    if (c.shared) EXPECT_EQ(located, r->input);
    utils::StableHasher held;
    hash_into(held, *tag);
    utils::StableHasher copied;
    hash_into(copied, ElementTag::start(located, tag->flags()));
    EXPECT_EQ(held.finish128(), copied.finish128());
  }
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

}  // namespace realize_test
}  // namespace selvo::realize
