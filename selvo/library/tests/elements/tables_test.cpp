#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/elements/layout/hide_elem.hpp"
#include "selvo/library/elements/math/frac_elem.hpp"
#include "selvo/library/elements/model/par_line_marker.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/model/numbering.hpp"
#include "selvo/library/model/refable.hpp"
#include "selvo/library/text/lang.hpp"

namespace selvo::library {
namespace tables_test {

// One expected row. Neither name identifies a kind alone: `AttachElem` exists in both pdf and
// math, and "item" in model names `ListItem`, `EnumItem` and `TermItem`. Module and type name
// together tell them apart.
struct Kind {
  std::string_view module;
  std::string_view name;
  std::string_view type_name;
  // Counts the entries of the field table, not the members of the type. The 35 of `TextElem`
  // include a parameter that is stored nowhere, while `ParLineMarker` counts 0 although it carries
  // four settings.
  std::size_t fields;
};

// Every element kind with the length of its field table, grouped by the
// module that defines it.
constexpr Kind kKinds[] = {
    {"html", "elem", "HtmlElem", 3},
    {"html", "frame", "FrameElem", 1},
    {"foundations", "symbol", "SymbolElem", 1},
    {"foundations", "sequence", "SequenceElem", 1},
    {"foundations", "styled", "StyledElem", 2},
    {"foundations", "context", "ContextElem", 0},
    {"foundations", "target", "TargetElem", 1},
    {"introspection", "tag", "TagElem", 0},
    {"introspection", "state-update", "StateUpdateElem", 1},
    {"introspection", "counter-update", "CounterUpdateElem", 1},
    {"introspection", "counter-display", "CounterDisplayElem", 0},
    {"introspection", "metadata", "MetadataElem", 1},
    {"pdf", "artifact", "ArtifactElem", 2},
    {"pdf", "pdf-marker-tag", "PdfMarkerTag", 1},
    {"pdf", "attach", "AttachElem", 5},
    {"math", "align-point", "AlignPointElem", 0},
    {"math", "class", "ClassElem", 2},
    {"math", "lr", "LrElem", 2},
    {"math", "mid", "MidElem", 1},
    {"math", "op", "OpElem", 2},
    {"math", "frac", "FracElem", 3},
    {"math", "binom", "BinomElem", 2},
    {"math", "root", "RootElem", 2},
    {"math", "accent", "AccentElem", 4},
    {"math", "attach", "AttachElem", 7},
    {"math", "scripts", "ScriptsElem", 1},
    {"math", "limits", "LimitsElem", 2},
    {"math", "stretch", "StretchElem", 2},
    {"math", "primes", "PrimesElem", 1},
    {"math", "cancel", "CancelElem", 6},
    {"math", "vec", "VecElem", 4},
    {"math", "cases", "CasesElem", 4},
    {"math", "mat", "MatElem", 7},
    {"math", "equation", "EquationElem", 6},
    {"math", "underline", "UnderlineElem", 1},
    {"math", "underbrace", "UnderbraceElem", 2},
    {"math", "overbrace", "OverbraceElem", 2},
    {"math", "underbracket", "UnderbracketElem", 2},
    {"math", "overbracket", "OverbracketElem", 2},
    {"math", "underparen", "UnderparenElem", 2},
    {"math", "overparen", "OverparenElem", 2},
    {"math", "undershell", "UndershellElem", 2},
    {"math", "overshell", "OvershellElem", 2},
    {"math", "overline", "OverlineElem", 1},
    {"text", "text", "TextElem", 35},
    {"text", "smallcaps", "SmallcapsElem", 2},
    {"text", "smartquote", "SmartQuoteElem", 4},
    {"text", "raw", "RawElem", 8},
    {"text", "line", "RawLine", 4},
    {"text", "underline", "UnderlineElem", 6},
    {"text", "strike", "StrikeElem", 5},
    {"text", "highlight", "HighlightElem", 7},
    {"text", "overline", "OverlineElem", 6},
    {"text", "sub", "SubElem", 4},
    {"text", "super", "SuperElem", 4},
    {"text", "space", "SpaceElem", 0},
    {"text", "linebreak", "LinebreakElem", 1},
    {"model", "bibliography", "BibliographyElem", 6},
    {"model", "csl-indent", "CslIndentElem", 1},
    {"model", "csl-light", "CslLightElem", 1},
    {"model", "par", "ParElem", 8},
    {"model", "line", "ParLine", 5},
    {"model", "par-line-marker", "ParLineMarker", 0},
    {"model", "parbreak", "ParbreakElem", 0},
    {"model", "cite", "CiteElem", 4},
    {"model", "cite-group", "CiteGroup", 1},
    {"model", "emph", "EmphElem", 1},
    {"model", "link", "LinkElem", 2},
    {"model", "link-marker", "LinkMarker", 0},
    {"model", "direct-link", "DirectLinkElem", 0},
    {"model", "list", "ListElem", 7},
    {"model", "item", "ListItem", 1},
    {"model", "asset", "AssetElem", 2},
    {"model", "enum", "EnumElem", 10},
    {"model", "item", "EnumItem", 2},
    {"model", "quote", "QuoteElem", 4},
    {"model", "table", "TableElem", 10},
    {"model", "footer", "TableFooter", 2},
    {"model", "hline", "TableHLine", 5},
    {"model", "vline", "TableVLine", 5},
    {"model", "cell", "TableCell", 10},
    {"model", "header", "TableHeader", 3},
    {"model", "terms", "TermsElem", 6},
    {"model", "item", "TermItem", 2},
    {"model", "title", "TitleElem", 1},
    {"model", "figure", "FigureElem", 11},
    {"model", "caption", "FigureCaption", 7},
    {"model", "strong", "StrongElem", 2},
    {"model", "divider", "DividerElem", 0},
    {"model", "heading", "HeadingElem", 9},
    {"model", "outline", "OutlineElem", 4},
    {"model", "prefix-info", "PrefixInfo", 1},
    {"model", "entry", "OutlineEntry", 3},
    {"model", "document", "DocumentElem", 8},
    {"model", "footnote", "FootnoteElem", 2},
    {"model", "footnote-container", "FootnoteContainer", 0},
    {"model", "footnote-marker", "FootnoteMarker", 0},
    {"model", "entry", "FootnoteEntry", 5},
    {"model", "ref", "RefElem", 5},
    {"layout", "pad", "PadElem", 8},
    {"layout", "grid", "GridElem", 10},
    {"layout", "footer", "GridFooter", 2},
    {"layout", "hline", "GridHLine", 5},
    {"layout", "vline", "GridVLine", 5},
    {"layout", "cell", "GridCell", 10},
    {"layout", "header", "GridHeader", 3},
    {"layout", "hide", "HideElem", 1},
    {"layout", "page", "PageElem", 19},
    {"layout", "pagebreak", "PagebreakElem", 2},
    {"layout", "align", "AlignElem", 2},
    {"layout", "place", "PlaceElem", 7},
    {"layout", "flush", "FlushElem", 0},
    {"layout", "stack", "StackElem", 3},
    {"layout", "repeat", "RepeatElem", 3},
    {"layout", "columns", "ColumnsElem", 3},
    {"layout", "colbreak", "ColbreakElem", 1},
    {"layout", "layout", "LayoutElem", 1},
    {"layout", "h", "HElem", 2},
    {"layout", "v", "VElem", 2},
    {"layout", "box", "BoxElem", 10},
    {"layout", "block", "BlockElem", 14},
    {"layout", "inline", "InlineElem", 0},
    {"layout", "move", "MoveElem", 3},
    {"layout", "scale", "ScaleElem", 6},
    {"layout", "skew", "SkewElem", 5},
    {"layout", "rotate", "RotateElem", 4},
    {"visualize", "line", "LineElem", 5},
    {"visualize", "curve", "CurveElem", 4},
    {"visualize", "line", "CurveLine", 2},
    {"visualize", "quad", "CurveQuad", 3},
    {"visualize", "cubic", "CurveCubic", 4},
    {"visualize", "close", "CurveClose", 1},
    {"visualize", "move", "CurveMove", 2},
    {"visualize", "image", "ImageElem", 9},
    {"visualize", "rect", "RectElem", 8},
    {"visualize", "ellipse", "EllipseElem", 7},
    {"visualize", "circle", "CircleElem", 8},
    {"visualize", "square", "SquareElem", 9},
    {"visualize", "polygon", "PolygonElem", 4},
};

// Finds a kind by type name and by the source path built from the module, as "math" gives
// "src/elements/math.cpp". The path is needed because `AttachElem` alone would stop at the pdf
// kind, which comes first. A pair without a match throws, which fails the calling test, so callers
// can use the reference without a check. It refers to the listed record itself, not to a copy.
const ElementVtable& record(std::string_view module, std::string_view type_name) {
  for (const ElementVtable* elem : all_elements()) {
    if (elem->type_name == type_name &&
        elem->source_file == "src/elements/" + std::string(module) + ".cpp") {
      return *elem;
    }
  }
  throw std::runtime_error("no element " + std::string(type_name));
}

// Rows are matched by position, so a new kind needs its row in `kKinds` at the same place as in
// the list, not just somewhere in its module's group.
TEST(ElementTables, EveryKindInOrder) {
  auto all = all_elements();
  // This must stop the test on a mismatch: the loop indexes `kKinds` by the length of `all`, and a
  // longer list would read past the end of the array.
  ASSERT_EQ(all.size(), std::size(kKinds));
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Kind& kind = kKinds[i];
    // Adds the type name to each failure in this pass of the loop, since the checks below print
    // only the differing values.
    SCOPED_TRACE(kind.type_name);
    EXPECT_EQ(all[i]->name, kind.name);
    EXPECT_EQ(all[i]->type_name, kind.type_name);
    EXPECT_EQ(all[i]->source_file, "src/elements/" + std::string(kind.module) + ".cpp");
    EXPECT_EQ(all[i]->fields.size(), kind.fields);
    EXPECT_FALSE(all[i]->title.empty());
    EXPECT_FALSE(all[i]->docs.empty());
  }
}

// Every field takes one of the shapes a declaration can give it: a
// parameter stored nowhere has no flags, a required field is positional and
// never settable, only a positional field is variadic, and a synthesized
// field takes no argument.
TEST(ElementTables, FieldFlagsFormADeclarableShape) {
  // (positional, variadic, required, settable, synthesized)
  using Flags = std::tuple<bool, bool, bool, bool, bool>;
  // Six of the 32 possible combinations are allowed. A field both required and settable, for
  // instance, matches no row, and neither does a variadic one that is not required.
  const std::set<Flags> shapes = {
      {false, false, false, true, false},  // settable
      {true, false, true, false, false},   // positional, required
      {true, false, false, true, false},   // positional, settable
      {true, true, true, false, false},    // positional, variadic, required
      {false, false, false, false, true},  // synthesized
      {false, false, false, false, false}, // parameter only
  };
  for (const ElementVtable* elem : all_elements()) {
    for (const ElementField& field : elem->fields) {
      const Flags flags{field.positional, field.variadic, field.required, field.settable, field.synthesized};
      EXPECT_TRUE(shapes.contains(flags)) << field.qualified_name;
      // Comparing the two conditions checks both directions: a parameter-only field has no flags,
      // and a field without flags is parameter-only. The set above would accept a flagless field
      // with any kind of store.
      EXPECT_EQ(field.store == FieldStore::ParameterOnly,
                !field.positional && !field.variadic && !field.required && !field.settable &&
                    !field.synthesized)
          << field.qualified_name;
    }
  }
}

// A kind with an empty table counts too, because `settable` starts as false and the inner loop
// never runs. `SpaceElem`, with 0 fields, is such a case.
TEST(ElementTables, KindsWithoutSettableFields) {
  int count = 0;
  for (const ElementVtable* elem : all_elements()) {
    bool settable = false;
    for (const ElementField& field : elem->fields) settable = settable || field.settable;
    count += !settable;
  }
  EXPECT_EQ(count, 41);
}

TEST(ElementTables, StyleOnlyFields) {
  // An entry comes into being only when a style-only field is found. Comparing the whole map
  // therefore also shows that no other type name has such fields. `TextElem` has 33 among its 35
  // fields, `ParLine` all 5.
  std::map<std::string_view, int> style_only;
  for (const ElementVtable* elem : all_elements()) {
    for (const ElementField& field : elem->fields) {
      if (field.store == FieldStore::StyleOnly) ++style_only[elem->type_name];
    }
  }
  std::map<std::string_view, int> expected = {{"TextElem", 33}, {"PageElem", 17}, {"ParLine", 5}};
  EXPECT_EQ(style_only, expected);
}

// Counts the kinds that answer the capability with a table, whether or not the operation in that
// table is set. `kinds_waiting_for` looks at the operation itself.
template <class C>
int count_kinds_with() {
  int count = 0;
  for (const ElementVtable* elem : all_elements()) count += Element(*elem).capability<C>() != nullptr;
  return count;
}

// The rows overlap, since one kind can answer several capabilities: the heading is both
// `Locatable` and `Outlinable`. The numbers are therefore not meant to add up to the number of
// kinds.
TEST(ElementTables, KindsPerCapability) {
  EXPECT_EQ(count_kinds_with<Locatable>(), 43);
  EXPECT_EQ(count_kinds_with<Tagged>(), 37);
  EXPECT_EQ(count_kinds_with<MathMarker>(), 28);
  EXPECT_EQ(count_kinds_with<ShowSet>(), 11);
  EXPECT_EQ(count_kinds_with<Synthesize>(), 11);
  EXPECT_EQ(count_kinds_with<PlainText>(), 6);
  EXPECT_EQ(count_kinds_with<Count>(), 6);
  EXPECT_EQ(count_kinds_with<Refable>(), 3);
  EXPECT_EQ(count_kinds_with<Outlinable>(), 3);
  EXPECT_EQ(count_kinds_with<QueryHidden>(), 4);
  EXPECT_EQ(count_kinds_with<LabelSkipped>(), 3);
  EXPECT_EQ(count_kinds_with<AutoFigureKind>(), 3);
}

// The kinds whose capability waits for the types its operation needs: they
// answer the capability, with a null operation.
template <class C, auto Op>
std::vector<std::string_view> kinds_waiting_for() {
  std::vector<std::string_view> out;
  for (const ElementVtable* elem : all_elements()) {
    // `Op` is a pointer to a member of `C`, so `table->*Op` reads the operation it selects. The
    // null check has to come first, because a kind without the capability has no table to read
    // from.
    if (const C* table = Element(*elem).capability<C>(); table != nullptr && table->*Op == nullptr) {
      out.push_back(elem->type_name);
    }
  }
  return out;
}

TEST(ElementTables, CapabilityOperationsStillWaiting) {
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments. An empty list here means that each of the kinds counted for `ShowSet` above has its
  // operation set.
  EXPECT_EQ((kinds_waiting_for<ShowSet, &ShowSet::show_set>()), std::vector<std::string_view>{});
  EXPECT_EQ((kinds_waiting_for<Synthesize, &Synthesize::synthesize>()), std::vector<std::string_view>{});
}

TEST(ElementTables, CapabilityAnswers) {
  Element heading(record("model", "HeadingElem"));
  EXPECT_NE(heading.capability<Locatable>(), nullptr);
  EXPECT_NE(heading.capability<Outlinable>(), nullptr);
  EXPECT_EQ(heading.capability<MathMarker>(), nullptr);
  EXPECT_EQ(heading.capability<QueryHidden>(), nullptr);
  // The same type name in two modules: two kinds with their own answers.
  EXPECT_NE(Element(record("math", "AttachElem")).capability<MathMarker>(), nullptr);
  // Together with the math check before it, this shows that `record` told the two kinds apart:
  // looking up the wrong one would fail one of the two.
  EXPECT_EQ(Element(record("pdf", "AttachElem")).capability<MathMarker>(), nullptr);
  EXPECT_NE(Element(record("pdf", "AttachElem")).capability<Locatable>(), nullptr);
  // Kinds without capabilities answer null for every identity.
  Element context(record("model", "DividerElem"));
  EXPECT_NE(context.capability<ShowSet>(), nullptr);
  EXPECT_EQ(Element(record("layout", "FlushElem")).capability<Locatable>(), nullptr);
  // Goes past the typed `capability<C>()` and hands the record a raw identity, so that an identity
  // can be tried for which no C++ type is named here.
  EXPECT_EQ(Element(record("layout", "FlushElem")).vtable().capability(capability_id("Nothing")), nullptr);
}

// The names to look up in one kind, with the id each must give. An empty optional states that the
// name must have no id, which is checked just as strictly as a number.
struct FieldIds {
  std::string_view module;
  std::string_view type_name;
  std::vector<std::pair<std::string_view, std::optional<std::uint8_t>>> ids;
};

// An id is a position in the full field table, and that table may hold entries that cannot be
// looked up by name. `PadElem` shows it: its ids run from 0 to 3 and then jump to 7 for `body`,
// while `x`, `y` and `rest` answer nothing. Names must match exactly, so "Body" finds no field in
// `TableCell`, and the empty name finds none in `SpaceElem`.
TEST(ElementTables, FieldIds) {
  const FieldIds cases[] = {
      {"model", "HeadingElem",
       {{"level", 0}, {"depth", 1}, {"offset", 2}, {"numbering", 3}, {"supplement", 4},
        {"outlined", 5}, {"bookmarked", 6}, {"hanging-indent", 7}, {"body", 8}, {"numbers", {}}}},
      {"model", "TableCell",
       {{"body", 0}, {"x", 1}, {"y", 2}, {"colspan", 3}, {"rowspan", 4}, {"inset", 5},
        {"align", 6}, {"fill", 7}, {"stroke", 8}, {"breakable", 9}, {"kind", {}}, {"Body", {}}}},
      {"layout", "GridCell",
       {{"body", 0}, {"x", 1}, {"y", 2}, {"colspan", 3}, {"rowspan", 4}, {"inset", 5},
        {"align", 6}, {"fill", 7}, {"stroke", 8}, {"breakable", 9}, {"is-repeated", {}}}},
      {"layout", "PadElem",
       {{"left", 0}, {"top", 1}, {"right", 2}, {"bottom", 3}, {"x", {}}, {"y", {}}, {"rest", {}},
        {"body", 7}}},
      {"foundations", "StyledElem", {{"child", 0}, {"styles", 1}, {"label", {}}}},
      {"foundations", "TargetElem", {{"target", 0}}},
      {"model", "TableElem", {{"gutter", {}}, {"children", 9}}},
      {"layout", "PageElem", {{"paper", {}}, {"body", {}}, {"width", 1}}},
      {"text", "TextElem", {{"body", {}}, {"size", 5}, {"lang", 15}, {"dir", 18}, {"text", 34}}},
      {"text", "SpaceElem", {{"text", {}}, {"", {}}}},
      {"foundations", "ContextElem", {{"func", {}}}},
  };
  for (const FieldIds& c : cases) {
    const ElementVtable& elem = record(c.module, c.type_name);
    for (const auto& [name, id] : c.ids) {
      EXPECT_EQ(elem.field_id(name), id) << c.type_name << "." << name;
      // The way back: the id must lead to the field it was asked for, as "size" gives 5 and
      // `fields[5]` is named "size". The condition tests whether there is an id, not its value, so
      // id 0 is checked as well.
      if (id) EXPECT_EQ(elem.fields[*id].name, name);
    }
  }
  // The cells' internal fields lie past their tables.
  EXPECT_EQ(record("model", "TableCell").fields.size(), 10u);
  EXPECT_EQ(record("layout", "GridCell").fields.size(), 10u);
}

TEST(ElementTables, QualifiedNamesAndFlags) {
  const ElementVtable& text = record("text", "TextElem");
  // The qualified name uses the C++ spelling with underscores, unlike the plain field names, which
  // are written with hyphens, as in "hanging-indent".
  EXPECT_EQ(text.fields[10].qualified_name, "TextElem::cjk_latin_spacing");
  // The last two entries of the table differ in kind: 33 is a parameter without storage, 34 the
  // required positional `text`. Inserting a field before them shifts these indices and the ids
  // expected above.
  EXPECT_EQ(text.fields[33].store, FieldStore::ParameterOnly);
  EXPECT_TRUE(text.fields[34].positional && text.fields[34].required);
  const ElementVtable& frame = record("html", "FrameElem");
  EXPECT_EQ(frame.fields[0].qualified_name, "FrameElem::body");
}

TEST(ElementTables, Keywords) {
  std::map<std::string_view, std::vector<std::string_view>> keywords;
  for (const ElementVtable* elem : all_elements()) {
    // Kinds without keywords are left out, so the comparison also proves that no type name beyond
    // the expected ones has any. The order of the kinds does not matter in the map, but the order
    // of the keywords within one kind does.
    if (!elem->keywords.empty()) {
      keywords[elem->type_name].assign(elem->keywords.begin(), elem->keywords.end());
    }
  }
  std::map<std::string_view, std::vector<std::string_view>> expected = {
      {"AttachElem", {"embed"}},
      {"ParLine", {"line numbering"}},
      {"EmphElem", {"italic"}},
      {"StrongElem", {"bold", "weight"}},
      {"OutlineElem", {"Table of Contents", "toc"}},
  };
  EXPECT_EQ(keywords, expected);
}

// A record made without braces starts from defined values, whatever the
// memory held before.
TEST(ElementTables, RecordsWithoutBracesHoldNoGarbage) {
  // Raw bytes need the alignment of the type before an object may be created in them.
  alignas(layout::HideElem) unsigned char hide_memory[sizeof(layout::HideElem)];
  // The pattern is not zero on purpose: in zeroed memory a flag that was never initialized could
  // still read as false, and the test would pass by luck.
  std::memset(hide_memory, 0xA5, sizeof(hide_memory));
  // The missing braces are the point. `new T` runs only the default initializers, while `new T{}`
  // may also zero the members and so hide one that has no initializer. Adding braces or
  // parentheses here would empty the test of its meaning.
  auto* hide = new (hide_memory) layout::HideElem;
  EXPECT_FALSE(hide->hidden);
  // An object placed in a local buffer is destroyed by hand and not deleted, since the memory
  // belongs to the array.
  hide->~HideElem();
  alignas(math::FracElem) unsigned char frac_memory[sizeof(math::FracElem)];
  std::memset(frac_memory, 0xA5, sizeof(frac_memory));
  auto* frac = new (frac_memory) math::FracElem;
  EXPECT_FALSE(frac->num_deparenthesized);
  EXPECT_FALSE(frac->denom_deparenthesized);
  frac->~FracElem();
}

// A null pointer means that the kind has no operation of its own. Both lists are gathered in the
// order of `all_elements()`, so a new name has to stand in the expected list where its kind stands
// in `kKinds`, not at the end.
TEST(ElementTables, OptionalOperations) {
  std::vector<std::string_view> with_eq, with_repr;
  for (const ElementVtable* elem : all_elements()) {
    if (elem->eq != nullptr) with_eq.push_back(elem->type_name);
    if (elem->repr != nullptr) with_repr.push_back(elem->type_name);
  }
  // A kind's own equality, or for kinds with internal fields the
  // comparison of every stored field.
  EXPECT_EQ(with_eq, (std::vector<std::string_view>{"HtmlElem", "StyledElem", "ContextElem", "TagElem",
                                                    "StateUpdateElem", "CounterUpdateElem",
                                                    "CounterDisplayElem", "PdfMarkerTag", "FracElem",
                                                    "EquationElem", "BibliographyElem", "ParLineMarker", "CiteElem",
                                                    "LinkMarker", "DirectLinkElem",
                                                    "TableElem", "TableCell", "FigureElem", "FigureCaption",
                                                    "HeadingElem", "PrefixInfo",
                                                    "OutlineEntry", "GridElem", "GridCell", "HideElem",
                                                    "PagebreakElem",
                                                    "VElem", "InlineElem", "ImageElem"}));
  EXPECT_EQ(with_repr, (std::vector<std::string_view>{"SymbolElem", "SequenceElem", "StyledElem",
                                                      "TextElem", "SpaceElem"}));
}

// The line marker's settings are no fields of its table; its debug form
// and its equality cover them all the same.
TEST(ElementTables, LineMarkerShowsAndComparesItsSettings) {
  // Builds a new marker on each call, and only the margin varies. Any difference between two
  // markers below therefore comes from that one setting.
  const auto marker = [](OuterHAlignment margin) {
    return Content::pack(model::ParLineMarker{Numbering::pattern("1"), Smart<HAlignment>(),
                                              margin, Smart<Length>(Length::from_abs(Abs::pt(3)))});
  };
  EXPECT_EQ(marker(OuterHAlignment::End).debug(),
            "ParLineMarker { numbering: \"1\", number_align: Auto, number_margin: H(End), "
            "number_clearance: 3.0pt }");
  // The two sides are packed separately, so equality has to come from comparing the settings and
  // not from being the same content.
  EXPECT_EQ(marker(OuterHAlignment::End), marker(OuterHAlignment::End));
  // The marker's field table is empty, so a comparison of table fields alone would find no
  // difference between these two.
  EXPECT_NE(marker(OuterHAlignment::End), marker(OuterHAlignment::Start));
}

// Each kind is constructed without arguments, with 7 as the position of the call. A kind that
// succeeds, or that fails with another message, such as one about a missing argument, is not
// counted. The position is part of the comparison, so the refusal must also point at the call.
TEST(ElementTables, InternalKindsRefuseConstruction) {
  testing::TestEngine test;
  int refusing = 0;
  for (const ElementVtable* elem : all_elements()) {
    Args args = testing::make_args({}, 7);
    auto result = elem->construct(test.engine, args);
    if (!result.has_value() && testing::describe(result) == "cannot be constructed manually @ 7") {
      ++refusing;
    }
  }
  EXPECT_EQ(refusing, 12);
}

TEST(ElementTables, AssociatedScopes) {
  // Held by reference, because the last check of this test compares addresses. A copy would have
  // an address of its own and fail there.
  const Scope& table = Element(record("model", "TableElem")).scope();
  for (std::string_view name : {"cell", "header", "footer", "hline", "vline"}) {
    const Binding* binding = table.get(name);
    // An unknown name gives null, so stopping here names the missing entry.
    ASSERT_NE(binding, nullptr) << name;
  }
  EXPECT_TRUE(Element(record("text", "SpaceElem")).scope().empty());
  // Built once: the same scope on every request.
  EXPECT_EQ(&Element(record("model", "TableElem")).scope(), &table);
}

// A field waits exactly when its type is not built, and then names the type
// it waits for and reads nothing. Its kind never takes a value for it: a
// required one keeps the kind from being constructed, and one given by name
// is refused, unless the kind refuses construction altogether.
TEST(ElementTables, WaitingFieldsNameTheirTypeAndTakeNoValue) {
  testing::TestEngine test;
  for (const ElementVtable* elem : all_elements()) {
    for (const ElementField& field : elem->fields) {
      EXPECT_EQ(field.is_built(), field.waits_for.empty()) << field.qualified_name;
      if (field.is_built()) continue;
      EXPECT_TRUE(field.input == nullptr && field.default_ref == nullptr) << field.qualified_name;
      // A synthesized field takes no argument, so there is nothing to offer the constructor.
      if (field.synthesized) continue;
      std::vector<testing::ArgSpec> given;
      // An optional field is passed by name at position 9, while the call itself is at 7. The
      // number at the end of the message thus tells whether the argument or the whole call was
      // refused. For a required field nothing is passed, since the kind must refuse even without
      // it.
      if (!field.required) given.push_back({field.name, Value::from_int(1), 9});
      Args args = testing::make_args(std::move(given), 7);
      auto result = elem->construct(test.engine, args);
      const std::string said = testing::describe(result);
      const std::string kind(elem->name);
      // All three messages are accepted for each field. A kind can have a waiting required field
      // besides the optional one tried here, and may then refuse the call as a whole before it
      // looks at the named argument.
      EXPECT_TRUE(said == "the element `" + kind + "` cannot be constructed yet @ 7" ||
                  said == "cannot be constructed manually @ 7" ||
                  said == "the field `" + std::string(field.name) + "` of `" + kind + "` cannot be set yet @ 9")
          << field.qualified_name << ": " << said;
    }
  }
}

// A lookup that writes what it was asked for, standing in for the language
// tables.
std::string_view echo_term(std::string_view key, const Lang& lang, const Region* region) {
  // The result is only a view, so the text must outlive the call, which a plain local string would
  // not. Each call on the same thread overwrites the buffer, so a caller that keeps a result has
  // to copy it before the next call.
  static thread_local std::string out;
  // The key "table" with "de" and the region AT gives "table/de/AT". A null region becomes "-", so
  // a missing region stays visible in the expected strings.
  out = std::string(key) + "/" + std::string(lang.as_str()) + "/" +
        (region != nullptr ? std::string(region->as_str()) : "-");
  return out;
}

// Seven kinds have a localized name: the term of their own name, except the
// image, which takes the figure's.
TEST(ElementRecords, LocalNames) {
  std::map<std::string_view, std::string> named;
  // The codes must be valid ones, since the results are dereferenced without a check.
  const Lang german = *Lang::from_code("de");
  const Region austria = *Region::from_code("AT");
  for (const ElementVtable* elem : all_elements()) {
    // A null operation means that the kind has no localized name. Such kinds get no entry, so the
    // map comparison also catches a kind that gains a name.
    if (elem->local_name == nullptr) continue;
    // The copy into a string is needed: all the views point into the one buffer of `echo_term`,
    // and without it earlier entries would change with each later call.
    named[elem->type_name] = std::string(elem->local_name(&echo_term, german, nullptr));
  }
  const std::map<std::string_view, std::string> expected = {
      {"BibliographyElem", "bibliography/de/-"}, {"EquationElem", "equation/de/-"},
      {"HeadingElem", "heading/de/-"},           {"ImageElem", "figure/de/-"},
      {"OutlineElem", "outline/de/-"},           {"RawElem", "raw/de/-"},
      {"TableElem", "table/de/-"},
  };
  EXPECT_EQ(named, expected);
  // Calls the operation through the type's own record and passes a region this time, to show that
  // it reaches the lookup. The view is compared before another call can overwrite it, so no copy
  // is needed.
  EXPECT_EQ(model::TableElem::kVtable.local_name(&echo_term, german, &austria), "table/de/AT");
}

}  // namespace tables_test
}  // namespace selvo::library
