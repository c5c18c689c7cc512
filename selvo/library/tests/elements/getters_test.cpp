// The generated style getters: each one's default, an override, and that it
// reads exactly what the field's own accessors read.

#include <gtest/gtest.h>

#include <map>
#include <string_view>
#include <vector>

#include "getters_cases.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace getters_test {

// getters.inc is a list of macro calls that this file includes three times, each time giving the
// macros another meaning. For the first two passes the rows expand to nothing, so only the
// SELVO_GETTER_CASES lines leave code behind. Both row macros stay defined until written_getters()
// is complete and are then dropped, so that EveryRowIsWrittenOrWaits can define them anew.
#define SELVO_GETTER(getter, Elem, index)
#define SELVO_WAITING_GETTER(getter, waits)
// First pass: declares each case function at namespace scope, which the calls of the second pass
// need. The functions append to the vector they are given.
#define SELVO_GETTER_CASES(name) void name(std::vector<GetterCase>& cases);
#include "getters.inc"
#undef SELVO_GETTER_CASES

// Builds the whole table anew on each call by letting each listed function append its rows. The
// tests loop over this list, so a case function that getters.inc doesn't name is never run.
std::vector<GetterCase> written_getters() {
  std::vector<GetterCase> cases;
#define SELVO_GETTER_CASES(name) name(cases);
#include "getters.inc"
#undef SELVO_GETTER_CASES
  return cases;
}
#undef SELVO_GETTER
#undef SELVO_WAITING_GETTER

// The defaults as the language writes them.
const std::map<std::string_view, std::string_view> kDefaults = {
    {"get_text_fill", "luma(0%)"},
    {"get_text_stroke", "none"},
    {"get_text_font", "\"libertinus serif\""},
    {"get_text_costs", "(\n  hyphenation: 100%,\n  runt: 100%,\n  widow: 100%,\n  orphan: 100%,\n)"},
    {"get_text_features", "(:)"},
    {"get_text_variations", "(:)"},
    {"get_text_size", "11pt"},
    {"get_text_fallback", "true"},
    {"get_text_style", "\"normal\""},
    {"get_text_weight", "\"regular\""},
    {"get_text_stretch", "100%"},
    {"get_text_lang", "\"en\""},
    {"get_text_region", "none"},
    {"get_text_kerning", "true"},
    {"get_text_alternates", "0"},
    {"get_text_stylistic_set", "()"},
    {"get_text_ligatures", "true"},
    {"get_text_discretionary_ligatures", "false"},
    {"get_text_historical_ligatures", "false"},
    {"get_text_number_type", "auto"},
    {"get_text_number_width", "auto"},
    {"get_text_slashed_zero", "false"},
    {"get_text_fractions", "false"},
    {"get_text_tracking", "0pt"},
    {"get_text_spacing", "100% + 0pt"},
    {"get_text_cjk_latin_spacing", "auto"},
    {"get_text_baseline", "0pt"},
    {"get_text_top_edge", "\"cap-height\""},
    {"get_text_bottom_edge", "\"baseline\""},
    {"get_text_script", "auto"},
    {"get_smallcaps_all", "false"},
    {"get_sub_typographic", "true"},
    {"get_sub_baseline", "auto"},
    {"get_sub_size", "auto"},
    {"get_super_typographic", "true"},
    {"get_super_baseline", "auto"},
    {"get_super_size", "auto"},
    {"get_smart_quote_quotes", "auto"},
    {"get_highlight_fill", "rgb(\"#fffd11a1\")"},
    {"get_outline_target", "heading"},
    {"get_outline_entry_fill", "repeat(body: [.], gap: 0.15em)"},
    {"get_table_cell_inset", "auto"},
    {"get_table_cell_fill", "auto"},
    {"get_table_cell_stroke", "(:)"},
    {"get_grid_cell_inset", "auto"},
    {"get_grid_cell_fill", "auto"},
    {"get_grid_cell_stroke", "(:)"},
    {"get_grid_columns", "()"},
    {"get_grid_rows", "()"},
    {"get_grid_column_gutter", "()"},
    {"get_grid_row_gutter", "()"},
    {"get_grid_align", "auto"},
    {"get_grid_fill", "none"},
    {"get_table_columns", "()"},
    {"get_table_rows", "()"},
    {"get_table_column_gutter", "()"},
    {"get_table_row_gutter", "()"},
    {"get_table_align", "auto"},
    {"get_table_fill", "none"},
    {"get_page_fill", "auto"},
    {"get_box_fill", "none"},
    {"get_block_fill", "none"},
    {"get_curve_fill", "none"},
    {"get_circle_fill", "none"},
    {"get_square_fill", "none"},
    {"get_ellipse_fill", "none"},
    {"get_rect_fill", "none"},
    {"get_polygon_fill", "none"},
    {"get_raw_lang", "none"},
    {"get_raw_syntaxes", "()"},
    {"get_raw_theme", "auto"},
    {"get_image_icc", "auto"},
    {"get_root_index", "none"},
    {"get_attach_t", "none"},
    {"get_attach_b", "none"},
    {"get_attach_tl", "none"},
    {"get_attach_bl", "none"},
    {"get_attach_tr", "none"},
    {"get_attach_br", "none"},
    {"get_equation_supplement", "auto"},
    {"get_par_line_numbering", "none"},
    {"get_equation_numbering", "none"},
    {"get_enum_numbering", "\"1.\""},
    {"get_heading_numbering", "none"},
    {"get_footnote_numbering", "\"1\""},
    {"get_ref_supplement", "auto"},
    {"get_figure_supplement", "auto"},
    {"get_figure_numbering", "\"1\""},
    {"get_page_numbering", "none"},
    {"get_equation_alt", "none"},
    {"get_overbrace_annotation", "none"},
    {"get_overparen_annotation", "none"},
    {"get_overshell_annotation", "none"},
    {"get_underbrace_annotation", "none"},
    {"get_underparen_annotation", "none"},
    {"get_undershell_annotation", "none"},
    {"get_overbracket_annotation", "none"},
    {"get_underbracket_annotation", "none"},
    {"get_pdf_attach_mime_type", "none"},
    {"get_pdf_attach_description", "none"},
    {"get_bibliography_title", "auto"},
    {"get_bibliography_target", "auto"},
    {"get_bibliography_group", "auto"},
    {"get_cite_supplement", "none"},
    {"get_bibliography_style", "\"institute-of-electrical-and-electronics-engineers\""},
    {"get_cite_style", "auto"},
    {"get_title_body", "auto"},
    {"get_heading_supplement", "auto"},
    {"get_outline_title", "auto"},
    {"get_document_title", "none"},
    {"get_document_author", "()"},
    {"get_document_description", "none"},
    {"get_document_keywords", "()"},
    {"get_figure_alt", "none"},
    {"get_figure_caption", "none"},
    {"get_figure_caption_separator", "auto"},
    {"get_page_background", "none"},
    {"get_page_foreground", "none"},
    {"get_page_supplement", "auto"},
    {"get_page_header", "auto"},
    {"get_page_footer", "auto"},
    {"get_box_body", "none"},
    {"get_image_alt", "none"},
    {"get_circle_body", "none"},
    {"get_square_body", "none"},
    {"get_ellipse_body", "none"},
    {"get_rect_body", "none"},
    {"get_page_margin", "auto"},
    {"get_page_bleed", "(:)"},
    {"get_block_body", "none"},
    {"get_terms_separator", "h(amount: 0.6em, weak: true)"},
    {"get_par_justification_limits",
     "(\n  spacing: (min: 66.67% + 0pt, max: 150% + 0pt),\n  tracking: (min: 0pt, max: 0pt),\n)"},
    {"get_par_first_line_indent", "(amount: 0pt, all: false)"},
    {"get_cancel_angle", "auto"},
    {"get_mat_augment", "none"},
    {"get_list_marker", "([•], [‣], [–])"},
    {"get_quote_attribution", "none"},
    {"get_outline_indent", "auto"},
    {"get_footnote_entry_separator", "line(length: 30% + 0pt, stroke: 0.05em)"},
    {"get_figure_kind", "auto"},
};

// Here the row's id is a plain index into the element's field table, with no range check, so a row
// must carry the position of its field in that table.
const ElementField& field_of(const GetterCase& c) { return c.elem.vtable().fields[c.id]; }

// Compares the printed form of each default with kDefaults. Both reads matter: the first has no
// styles at all, the second has styles that must not match.
TEST(Getters, DefaultsWithoutRules) {
  for (const GetterCase& c : written_getters()) {
    SCOPED_TRACE(c.name);
    auto expected = kDefaults.find(c.name);
    // A getter without an entry fails with its present default printed, ready to be copied into
    // the table. The loop goes on, so one run reports the missing entries together.
    if (expected == kDefaults.end()) {
      ADD_FAILURE() << "add the getter's default to kDefaults: " << repr(c.read(StyleChain()));
      continue;
    }
    EXPECT_EQ(repr(c.read(StyleChain())), expected->second);
    // Rules of other fields and of other elements change nothing.
    Styles others;
    // Same element, neighbouring id: a getter that matched on the element alone would pick up this
    // bool. The sum is an int, hence the cast back to the id's type.
    others.set(Property(c.elem, static_cast<std::uint8_t>(c.id + 1), Block::make<bool>(true)));
    // The other half of the key: same id, different element. kDefaults has no getter of PadElem,
    // so this is never the row's own field.
    others.set(Property(layout::PadElem::elem(), c.id, Block::make<bool>(true)));
    EXPECT_EQ(repr(c.read(StyleChain(others))), expected->second);
  }
}

TEST(Getters, NewestRuleWins) {
  for (const GetterCase& c : written_getters()) {
    // set is null when Sample has no specialization for the field's type. Such a getter is still
    // covered by the other tests over the rows.
    if (c.set == nullptr) continue;
    SCOPED_TRACE(c.name);
    // The samples are placed so that the inner one is the harder to see. For a std::optional<Str>
    // field, sample 1 is "a" and sample 0 is nullopt, so an explicit none inside has to hide the
    // "a" outside instead of counting as unset.
    const Styles outer = c.set(1);
    const Styles inner = c.set(0);
    const StyleChain outer_chain(outer);
    EXPECT_EQ(c.read(outer_chain), c.sample(1));
    EXPECT_EQ(c.read(outer_chain.chain(inner)), c.sample(0));
    // The same two lists nested the other way round: the result has to follow the position in the
    // chain, not the value.
    EXPECT_EQ(c.read(StyleChain(inner).chain(outer)), c.sample(1));
    // Later in one list wins as well.
    Styles both = outer;
    // set(0) makes a single Styles::set call, so entry 0 is the row's own property and property()
    // gives a pointer that can be dereferenced.
    both.set(*inner.entries()[0].property());
    EXPECT_EQ(c.read(StyleChain(both)), c.sample(0));
  }
}

// Reads each field by two routes, the generated getter and the field table's get_from_styles, and
// expects equal values. This also ties the row's id to the right field: a wrong index would read
// some other field through the table.
TEST(Getters, ReadWhatTheFieldAccessorsRead) {
  for (const GetterCase& c : written_getters()) {
    SCOPED_TRACE(c.name);
    const ElementField& field = field_of(c);
    // get_from_styles is called on this field next, so a field that doesn't read styles ends the
    // whole test here, including the rows after it.
    ASSERT_TRUE(field.reads_styles());
    // Sample 1 rather than 0, because for Smart and optional types sample 0 is auto or none, often
    // the default itself, and would not tell a set field from an unset one. Rows without samples
    // get empty styles and read the default twice.
    const Styles set = c.set == nullptr ? Styles() : c.set(1);
    for (const StyleChain& chain : {StyleChain(), StyleChain(set)}) {
      EXPECT_EQ(field.get_from_styles(chain), c.read(chain));
    }
  }
}

// A block of the wrong type under the right element and id must throw, not fall back to the
// default. No samples are needed, so rows with a null set are checked too.
TEST(Getters, AWrongBlockTypeIsAnInternalFault) {
  for (const GetterCase& c : written_getters()) {
    SCOPED_TRACE(c.name);
    Styles styles;
    // double works as the wrong type only while no listed getter reads a field stored as a plain
    // double; adding one would call for a different type here.
    styles.set(Property(c.elem, c.id, Block::make<double>(1.5)));
    EXPECT_THROW(c.read(StyleChain(styles)), utils::InternalError);
  }
}

// Third pass over getters.inc: each row now becomes a counting statement inside this function, and
// the case lines expand to nothing.
TEST(Getters, EveryRowIsWrittenOrWaits) {
  std::map<std::string_view, int> waiting;
  int written = 0;
#define SELVO_GETTER(getter, Elem, index) ++written;
// Counts per reason. operator[] starts a new key at 0, so the first row with a reason makes it 1.
#define SELVO_WAITING_GETTER(getter, waits) ++waiting[waits];
#define SELVO_GETTER_CASES(name)
#include "getters.inc"
#undef SELVO_GETTER_CASES
#undef SELVO_GETTER
#undef SELVO_WAITING_GETTER
  // The getters of the two pieces of text, paragraphs, math, the document
  // model, tables, grids, pages, containers, shapes and images.
  EXPECT_EQ(written + [&] {
    // With no waiting rows the map is empty and the sum is 0. A getter that moves from waiting to
    // written leaves the total unchanged; a new or dropped row changes it, and the 140 with it.
    int n = 0;
    for (const auto& [_, count] : waiting) n += count;
    return n;
  }(), 140);
  // Catches what DefaultsWithoutRules can't: an entry of kDefaults whose getter is gone. Since the
  // table has 140 entries, this and the total above together require that no row waits.
  EXPECT_EQ(written, static_cast<int>(kDefaults.size()));
}

}  // namespace getters_test
}  // namespace selvo::library
