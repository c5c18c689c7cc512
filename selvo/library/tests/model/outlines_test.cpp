// Outlines over a laid-out document: which headings are listed, how they
// nest, the title, the parts of an entry, and indentation that settles
// once the prefix widths of the previous pass are seen.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "introspection/introspection_fixture.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/outline_elem.hpp"
#include "selvo/library/elements/model/outline_entry.hpp"
#include "selvo/library/elements/model/prefix_info.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/elements/visualize/rect_elem.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/layout/regions.hpp"
#include "selvo/library/model/outline.hpp"
#include "selvo/library/model/refable.hpp"
#include "selvo/library/text/lang.hpp"

namespace selvo::library {
namespace outlines_test {

using model::HeadingElem;
using model::OutlineElem;
using model::OutlineEntry;
using model::OutlineNode;
using model::PrefixInfo;
using testing::IntrospectionEngine;
using testing::TagPlacer;

Content text_content(std::string_view text) { return Content::pack(text::TextElem{Str(text)}); }

// `depth` has to be at least 1, as it goes into a non-zero number. `outlined` and `numbering` are
// set only when they differ from the defaults here; otherwise the fields stay unset.
Content heading(std::string_view title, std::uint64_t depth, bool outlined = true,
                std::optional<std::string_view> numbering = {}) {
  HeadingElem fields{.body = text_content(title)};
  fields.depth.set(NonZeroU64{depth});
  if (!outlined) fields.outlined.set(false);
  // The field itself holds an optional, since a numbering can also be set to none, so the pattern
  // is wrapped once more before it is set.
  if (numbering) fields.numbering.set(std::optional<Numbering>(Numbering::pattern(*numbering)));
  return Content::pack(std::move(fields));
}

// The fixed span 60 lets tests recognise what stems from the outline: entries carry it, and
// failures end in "@ 60".
Content outline(std::optional<std::uint64_t> depth = {}) {
  OutlineElem fields;
  if (depth) fields.depth.set(std::optional<NonZeroU64>(NonZeroU64{*depth}));
  return Content::pack(std::move(fields)).spanned(testing::span(60));
}

// Goes from the entry to the element it lists and reads that as a heading, so it suits only
// entries made for headings.
std::string title_of(const Content& entry) {
  return fields_of<HeadingElem>(fields_of<OutlineEntry>(entry).element).body.plain_text();
}

// "A(B,C(D)),E": titles with their children in parentheses.
std::string dump(const std::vector<OutlineNode>& nodes) {
  std::string out;
  for (const OutlineNode& node : nodes) {
    if (!out.empty()) out += ",";
    out += title_of(node.entry);
    // Recurses only where there are children, so a leaf such as "E" gets no empty parentheses.
    if (!node.children.empty()) out += "(" + dump(node.children) + ")";
  }
  return out;
}

// Places the elements in vector order, which becomes their document order. `placed`, if given,
// receives the located versions, which differ from the elements passed in by having a location.
// Callers keep the returned introspector in a local while an engine uses it.
std::shared_ptr<const TagIntrospector> lay_out(std::vector<Content> elements,
                                               std::vector<Content>* placed = nullptr) {
  TagPlacer placer;
  for (Content& element : elements) {
    Content located = placer.place(std::move(element));
    if (placed != nullptr) placed->push_back(located);
  }
  return placer.build();
}

TEST(OutlineGathering, FlatListAndTree) {
  struct Case {
    const char* name;
    std::vector<Content> headings;
    std::optional<std::uint64_t> depth;
    const char* flat;
    const char* tree;
  };
  // A heading that is not outlined still shapes the tree. In the second case D, at level 3,
  // follows the excluded C at level 2, so D does not slip under B but joins it below A: "A(B,D)".
  // Skipped levels do not matter: after A at level 1, B at level 3 and C at level 2 are siblings.
  const Case cases[] = {
      {"depth 2 drops level 3", {heading("A", 1), heading("B", 2), heading("C", 3), heading("D", 3), heading("E", 2)},
       2, "A,B,E", "A(B,E)"},
      {"a missing parent attaches to the level above it",
       {heading("A", 1), heading("B", 2), heading("C", 2, false), heading("D", 3)}, {}, "A,B,D", "A(B,D)"},
      {"levels need not be consecutive", {heading("A", 1), heading("B", 3), heading("C", 2)}, {}, "A,B,C",
       "A(B,C)"},
      {"an excluded level 1 keeps a deeper entry at the top",
       {heading("A", 2), heading("B", 1, false), heading("C", 2)}, {}, "A,C", "A,C"},
      {"nothing to list", {}, {}, "", ""},
  };
  for (const Case& c : cases) {
    auto introspector = lay_out(c.headings);
    IntrospectionEngine t(*introspector);
    // One outline element feeds both the flat list and the tree, so the two results of a case
    // describe the same query.
    const Content element = outline(c.depth);
    auto flat = model::outline_realize_flat(element, t.engine, StyleChain());
    ASSERT_TRUE(flat.has_value()) << c.name;
    std::string titles;
    for (const Content& entry : *flat) titles += (titles.empty() ? "" : ",") + title_of(entry);
    EXPECT_EQ(titles, c.flat) << c.name;
    // Entries take the span of the outline, not that of the heading they list.
    for (const Content& entry : *flat) EXPECT_EQ(entry.span(), testing::span(60)) << c.name;
    auto tree = model::outline_realize_tree(element, t.engine, StyleChain());
    ASSERT_TRUE(tree.has_value()) << c.name;
    EXPECT_EQ(dump(*tree), c.tree) << c.name;
  }
}

TEST(OutlineConstructor, TargetMustBeLocatable) {
  // An element function as the value, which is how a document names the kind of element to list.
  const Value kHeading = Value::from_func(Func::element(HeadingElem::elem()));
  const Value kRect = Value::from_func(Func::element(visualize::RectElem::elem()));
  struct Case {
    const char* name;
    std::vector<testing::ArgSpec> args;
    const char* outcome;
  };
  // The same outcome is expected from constructing an outline and from a set rule. A depth of zero
  // is refused at its own argument's span, 6.
  const Case cases[] = {
      {"headings", {{"target", kHeading, 5}, {"depth", Value::from_int(2), 6}}, "ok"},
      {"rectangles are never located", {{"target", kRect, 5}}, "rect is not locatable @ 5"},
      {"a depth of zero", {{"depth", Value::from_int(0), 6}}, "number must be positive @ 6"},
  };
  for (const Case& c : cases) {
    testing::TestEngine t;
    Args construct_args = testing::make_args(c.args);
    EXPECT_EQ(testing::describe(OutlineElem::kVtable.construct(t.engine, construct_args)), c.outcome) << c.name;
    // Built anew, because construct received the first argument list by mutable reference and may
    // have emptied it.
    Args set_args = testing::make_args(c.args);
    auto styles = OutlineElem::kVtable.set(t.engine, set_args);
    EXPECT_EQ(testing::describe(styles), c.outcome) << c.name;
    // A set rule stores one style entry per argument given: target and depth make two.
    if (styles) EXPECT_EQ(styles->entries().size(), c.args.size()) << c.name;
  }
}

TEST(OutlineGathering, ATargetThatCannotBeOutlinedFails) {
  // The rectangle is placed too, so the target finds something to list and the failure comes from
  // the element itself.
  auto introspector = lay_out({heading("A", 1), Content::pack(visualize::RectElem{})});
  IntrospectionEngine t(*introspector);
  OutlineElem fields;
  // Set directly on the fields, so the constructor, which refuses rectangles as a target, is not
  // involved.
  fields.target.set(Selector::elem(visualize::RectElem::elem()));
  const Content element = Content::pack(std::move(fields)).spanned(testing::span(60));
  EXPECT_EQ(testing::describe(model::outline_realize_tree(element, t.engine, StyleChain())),
            "cannot outline rect @ 60");
}

TEST(OutlineTitle, NoneContentOrLocalizedWord) {
  struct Case {
    const char* name;
    // Three layers: whether the case sets the field at all, then auto or a custom value, then none
    // or content. An unset field gives the same title as auto.
    std::optional<Smart<std::optional<Content>>> title;
    const char* lang;
    std::optional<std::string> shown;
  };
  const Case cases[] = {
      {"auto in English", std::nullopt, "en", "Contents"},
      {"auto in Spanish", std::nullopt, "es", "\u00CDndice"},
      {"none", Smart<std::optional<Content>>(std::optional<Content>()), "en", std::nullopt},
      {"content", Smart<std::optional<Content>>(std::optional<Content>(text_content("Index"))), "en", "Index"},
  };
  for (const Case& c : cases) {
    OutlineElem fields;
    if (c.title) fields.title.set(*c.title);
    Styles rules;
    // Dereferences the parsed code, so the table may only hold codes that Lang knows.
    text::TextElem::set_lang(rules, *Lang::from_code(c.lang));
    const std::optional<Content> title =
        model::outline_realize_title(Content::pack(std::move(fields)), StyleChain(rules));
    // After this check and the skip below it, both the title and the expected text exist and can
    // be read.
    ASSERT_EQ(title.has_value(), c.shown.has_value()) << c.name;
    if (!title) continue;
    const HeadingElem& shown = fields_of<HeadingElem>(*title);
    EXPECT_EQ(shown.body.plain_text(), *c.shown) << c.name;
    // The title is itself a heading, at depth 1 and with no numbering set on it.
    EXPECT_EQ(shown.depth.get().get, 1u) << c.name;
    EXPECT_FALSE(shown.numbering.is_set()) << c.name;
  }
}

// The level is passed apart from the element and is not taken from the heading's depth, so a
// caller that needs them to agree must give both. Fill and parent stay unset.
Content entry_for(Content element, std::uint64_t level = 1) {
  return Content::pack(OutlineEntry{.level = NonZeroU64{level}, .element = std::move(element), .fill = {}, .parent = {}});
}

TEST(OutlineEntryParts, FailuresOfElementsWithoutLocationOrOutline) {
  testing::TestEngine t;
  const StyleChain chain;
  // The context has no location and only points to the chain, so the chain must outlive it.
  const Context context{std::nullopt, &chain};
  const std::string kNoLocation =
      "heading must have a location @ 5 | try using a show rule to customize the outline.entry instead";
  struct Case {
    const char* name;
    Content element;
    std::string body;
    std::string prefix;
    std::string page;
  };
  // Each part needs a location only when it depends on the place in the document. The body never
  // does here, the prefix does once the heading is numbered, and the page does in both heading
  // cases. A rectangle fails earlier, in all three parts, as it cannot be outlined.
  const Case cases[] = {
      {"an unnumbered heading never laid out", heading("A", 1), "ok", "ok", kNoLocation},
      {"a numbered heading never laid out", heading("A", 1, true, "1."), "ok", kNoLocation, kNoLocation},
      {"a rectangle", Content::pack(visualize::RectElem{}), "cannot outline rect @ 5", "cannot outline rect @ 5",
       "cannot outline rect @ 5"},
  };
  for (const Case& c : cases) {
    const Content entry = entry_for(c.element);
    EXPECT_EQ(testing::describe(model::outline_entry_body(entry, testing::span(5))), c.body) << c.name;
    EXPECT_EQ(testing::describe(model::outline_entry_prefix(entry, t.engine, context, testing::span(5))), c.prefix)
        << c.name;
    EXPECT_EQ(testing::describe(model::outline_entry_page(entry, t.engine, context, testing::span(5))), c.page)
        << c.name;
  }
}

// The methods of `outline.entry`, called as a document calls them: each takes
// the entry as `self` and fails at the call on what it cannot show.
TEST(OutlineEntryMethods, ThroughTheEntryScope) {
  const Scope& scope = OutlineEntry::elem().scope();
  std::vector<std::string> names;
  for (const auto& [name, binding] : scope) names.push_back(name.str());
  // Compares the whole list, so adding, renaming or reordering a method of the entry fails here.
  EXPECT_EQ(names, (std::vector<std::string>{"indented", "prefix", "inner", "body", "page"}));

  auto entry_value = [](Content element) { return Value::from_content(entry_for(std::move(element))); };
  const Value numbered = entry_value(heading("N", 1, true, "1."));
  const Value rect = entry_value(Content::pack(visualize::RectElem{}));
  const std::string no_location =
      "heading must have a location @ 3 | try using a show rule to customize the outline.entry instead";
  struct Case {
    const char* label;
    const char* method;
    std::vector<testing::ArgSpec> args;
    std::string expected;
  };
  // The span tells which check failed: 4 is the `self` value, 3 the call as a whole, and 1005 the
  // surplus argument whose value has span 5. So a wrong `self` is reported at 4, while a rectangle
  // passes as an entry and fails only in the method, at 3.
  const Case cases[] = {
      {"the body of a heading", "body", {{"", entry_value(heading("A", 1)), 4}}, "[A]"},
      {"no prefix without numbering", "prefix", {{"", entry_value(heading("A", 1)), 4}}, "none"},
      {"a heading value is no entry", "body", {{"", Value::from_content(heading("A", 1)), 4}},
       "expected outline entry @ 4"},
      {"an integer is no content", "body", {{"", Value::from_int(1), 4}},
       "expected content, found integer @ 4"},
      {"an extra argument", "body", {{"", entry_value(heading("A", 1)), 4}, {"", Value::from_int(1), 5}},
       "unexpected argument @ 1005"},
      {"a numbered heading never laid out", "prefix", {{"", numbered, 4}}, no_location},
      {"the page of a heading never laid out", "page", {{"", numbered, 4}}, no_location},
      {"the inner part of a heading never laid out", "inner", {{"", numbered, 4}}, no_location},
      {"a rectangle's body", "body", {{"", rect, 4}}, "cannot outline rect @ 3"},
      {"a rectangle's page", "page", {{"", rect, 4}}, "cannot outline rect @ 3"},
      {"indented outside an outline", "indented",
       {{"", entry_value(heading("A", 1)), 4}, {"", Value(), 5}, {"", Value::from_content(text_content("A")), 6}},
       "must be called within the context of an outline @ 3"},
      {"indented wants its inner part", "indented", {{"", entry_value(heading("A", 1)), 4}, {"", Value(), 5}},
       "missing argument: inner @ 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Binding* binding = scope.get(c.method);
    // Fatal, because the binding is dereferenced to make the call.
    ASSERT_NE(binding, nullptr);
    testing::TestEngine t;
    const StyleChain chain;
    const Context context{std::nullopt, &chain};
    // Successful results are compared in their written form, "[A]" for content and "none" for a
    // missing prefix, next to the failure texts.
    EXPECT_EQ(testing::outcome(binding->value.as_func().call_impl(t.engine, context, testing::make_args(c.args))),
              c.expected);
  }
}

// The kinds of the inner content's parts, in order.
std::string part_kinds(const Content& inner) {
  std::string out;
  // The content must be a sequence, as its children are read directly.
  for (const Content& part : (*inner.to_packed<foundations::SequenceElem>())->children) {
    if (!out.empty()) out += " ";
    // Text is shown in quotes and other parts by element name, so the text "h" could not be
    // mistaken for a spacing element.
    out += part.is<text::TextElem>() ? "\"" + part.plain_text() + "\"" : std::string(part.elem().name());
  }
  return out;
}

TEST(OutlineEntryParts, InnerWithFillAndDirection) {
  struct Case {
    const char* name;
    // The outer optional says whether the case sets the fill, the inner one whether the fill is
    // none. Unset and none differ: the first puts a box between two spaces, the second a single
    // `h`.
    std::optional<std::optional<Content>> fill;
    bool rtl;
    const char* parts;
  };
  // U+2060 is the word joiner, placed right before the page number. U+202B and U+202C open and
  // close a right-to-left embedding, and they enclose only the body.
  const Case cases[] = {
      {"the default fill", std::nullopt, false, "\"A\" space box space \"\u2060\" \"7\""},
      {"no fill", std::optional<Content>(), false, "\"A\" h \"\u2060\" \"7\""},
      {"right to left embeds the body", std::nullopt, true,
       "\"\u202B\" \"A\" \"\u202C\" space box space \"\u2060\" \"7\""},
  };
  for (const Case& c : cases) {
    Content entry = entry_for(heading("A", 1));
    // Changes the entry in place before it is used; an unset case leaves the field to its default.
    if (c.fill) entry.to_packed_mut<OutlineEntry>()->fields_mut().fill.set(*c.fill);
    Styles rules;
    if (c.rtl) text::TextElem::set_lang(rules, *Lang::from_code("ar"));
    const StyleChain chain(rules);
    const Context context{std::nullopt, &chain};
    // Body and page number are passed in ready-made, so the heading needs no location here.
    auto inner = model::outline_entry_build_inner(entry, context, testing::span(5), text_content("A"),
                                                  text_content("7"));
    ASSERT_TRUE(inner.has_value()) << c.name;
    EXPECT_EQ(part_kinds(*inner), c.parts) << c.name;
  }
}

// ---- Indentation ----

// Lays a prefix out as 5pt per character.
DiagResult<Frame> measure_by_characters(Engine&, const Content& content, Locator&, const StyleChain&,
                                        const LayoutRegion&) {
  // The size is a byte count, which equals the number of characters for the ASCII prefixes used
  // here: "1.1" is 15pt wide.
  return Frame::soft(Size{Abs::pt(5.0 * static_cast<double>(content.plain_text().size())), Abs::pt(10)});
}

struct Indented {
  double inset = 0;  // the block's start inset, in points
  std::vector<Content> records;
};

// The block's left inset and the prefix records it leaves; fonts are 10pt.
Indented indent_entry(const Introspector& introspector, const Content& located_outline, std::uint64_t level,
                      std::optional<std::string_view> prefix) {
  IntrospectionEngine t(introspector);
  // Replaces real layout, so prefix widths follow from their text and do not depend on fonts.
  t.routines.layout_frame = &measure_by_characters;
  Styles rules;
  // Fixes the em: the gap of 0.5em passed below is then 5pt.
  text::TextElem::set_size(rules, TextSize{Length::from_abs(Abs::pt(10))});
  // Ties the entry to its outline through the styles. Without this rule, indenting fails as being
  // outside an outline.
  OutlineEntry::set_internal_3(rules, std::optional<Content>(located_outline));
  const StyleChain chain(rules);
  const Context context{std::nullopt, &chain};
  std::optional<Content> prefix_content;
  if (prefix) prefix_content = text_content(*prefix);
  auto block = model::outline_entry_indented(entry_for(heading("T", level), level), t.engine, context,
                                             testing::span(5), prefix_content, text_content("T"),
                                             Length::from_em(Em(0.5)));
  EXPECT_TRUE(block.has_value()) << testing::describe(block);
  // A function that returns a value cannot use the fatal assertions, so a failure is recorded
  // first and an empty result returned.
  if (!block) return {};
  const auto& fields = fields_of<layout::BlockElem>(*block);
  Indented out;
  out.inset = fields.inset.get().left->abs.abs.to_pt();
  const Content& body = std::get<Content>(fields.body.get()->v);
  // Records are looked for only when the body is a sequence; otherwise the list stays empty and
  // only the inset is returned.
  if (const auto* sequence = body.to_packed<foundations::SequenceElem>()) {
    for (const Content& part : (*sequence)->children) {
      if (part.is<PrefixInfo>()) out.records.push_back(part);
    }
  }
  return out;
}

TEST(OutlineIndentation, AutoIndentSettlesAfterOnePassOfRecords) {
  // Entries "1" (level 1), "1.1" (level 2), "10" (level 1): prefixes of 5,
  // 15 and 10pt, each plus a 5pt gap.
  struct Entry {
    std::uint64_t level;
    std::string_view prefix;
  };
  // The widest level 1 prefix comes last, so in the first pass the entry "1" is indented without
  // knowing of it.
  const Entry entries[] = {{1, "1"}, {2, "1.1"}, {1, "10"}};
  std::vector<Content> placed;
  auto first_pass_doc = lay_out({outline()}, &placed);
  const Content located_outline = placed[0];

  // First pass: nothing recorded, so each level falls back to 12pt.
  std::vector<double> first;
  std::vector<Content> records;
  for (const Entry& e : entries) {
    Indented out = indent_entry(*first_pass_doc, located_outline, e.level, e.prefix);
    first.push_back(out.inset);
    records.insert(records.end(), out.records.begin(), out.records.end());
  }
  // An entry takes the larger of the fallback and its own prefix plus gap: "1" needs 5 + 5 = 10
  // and stays at 12, "10" needs 10 + 5 = 15. "1.1" adds its 15 + 5 = 20 to the 12 of level 1.
  EXPECT_EQ(first, (std::vector<double>{12, 12 + 20, 15}));
  ASSERT_EQ(records.size(), 3u);

  // Second pass: the records of the first one are seen; level 1 is aligned
  // to the widest prefix ("10"), level 2 starts where level 1's text does.
  TagPlacer placer;
  // Placed ahead of the records, as the outline was the first element before too, so that it gets
  // the same location again. The records were made for that outline.
  const Content again = placer.place(outline());
  for (const Content& record : records) placer.place(record);
  auto second_pass_doc = placer.build();
  ASSERT_EQ(again.location(), located_outline.location());
  std::vector<double> second;
  for (const Entry& e : entries) second.push_back(indent_entry(*second_pass_doc, again, e.level, e.prefix).inset);
  // The recorded "10" now sets level 1 to 15 for both of its entries, and level 2 moves along from
  // 32 to 35.
  EXPECT_EQ(second, (std::vector<double>{15, 15 + 20, 15}));
}

TEST(OutlineIndentation, FixedAndUnboundedLevels) {
  std::vector<Content> placed;
  auto doc = lay_out({outline()}, &placed);
  struct Case {
    const char* name;
    std::uint64_t level;
    std::optional<std::string_view> prefix;
    double inset;
  };
  // Without a prefix the inset is 12pt for each level above the entry's own: none for level 1, 2 *
  // 12 = 24 for level 3. The huge level, 2 to the power of 62, is held at kMaxHeadingLevel, so the
  // work and the inset stay limited.
  const Case cases[] = {
      {"level 1 without prefix", 1, std::nullopt, 0},
      {"level 3 without prefix", 3, std::nullopt, 24},
      {"a level far beyond any heading stays bounded", std::uint64_t{1} << 62, std::nullopt,
       12.0 * static_cast<double>(model::kMaxHeadingLevel - 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(indent_entry(*doc, placed[0], c.level, c.prefix).inset, c.inset) << c.name;
  }
}

TEST(OutlineIndentation, OutsideAnOutlineFails) {
  testing::TestEngine t;
  const StyleChain chain;
  const Context context{std::nullopt, &chain};
  // The chain is empty, so no rule names an outline, and the call fails at the span passed to it,
  // 5.
  EXPECT_EQ(testing::describe(model::outline_entry_indented(entry_for(heading("A", 1)), t.engine, context,
                                                            testing::span(5), std::nullopt, text_content("A"),
                                                            Length::zero())),
            "must be called within the context of an outline @ 5");
}

}  // namespace outlines_test
}  // namespace selvo::library
