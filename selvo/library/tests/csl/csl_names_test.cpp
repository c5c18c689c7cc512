// Name lists: every name option, et al., labels, substitution and the
// options inherited from the style and the layout parents.

#include <gtest/gtest.h>

#include "csl_fixture.hpp"

namespace selvo::library::csl_names_test {

using csl_fixture::cite;
using csl_fixture::entry;
using csl_fixture::layout_style;
using csl_fixture::person;

// A non-dropping particle stays with the family name in the short form, "van Gogh". When the name
// is inverted it moves behind the given name: "Gogh, Vincent van".
csl::Name particle_name() {
  csl::Name name = person("Gogh", "Vincent");
  name.non_dropping_particle = "van";
  return name;
}

// Counterpart to the non-dropping case: this particle vanishes in the short form, leaving
// "Gaulle", yet still appears in the full forms, as in "Gaulle, Charles de".
csl::Name dropping_name() {
  csl::Name name = person("Gaulle", "Charles");
  name.dropping_particle = "de";
  return name;
}

// The suffix follows a plain space in display order, "Martin Luther King Jr.", but gets the sort
// separator when inverted: "King, Martin Luther, Jr."
csl::Name suffixed_name() {
  csl::Name name = person("King", "Martin Luther");
  name.suffix = "Jr.";
  return name;
}

// The whole name sits in the family field and is marked literal, so it is printed as it stands
// even when the style asks for inversion and initials.
csl::Name institution() {
  csl::Name name;
  name.family = "World Health Organization";
  name.literal = true;
  return name;
}

// Gives the first count names of a fixed list, so expected strings can be worked out from the
// count alone. The third person has two given names, which lets the initials cases check "E. A.
// Poe".
std::vector<csl::Name> authors(std::size_t count) {
  static const char* kFamilies[] = {"Doe", "Roe", "Poe", "Moe", "Zoe", "Yoe", "Xoe"};
  static const char* kGivens[] = {"John", "Jane", "Edgar Allan", "Mary", "Zed", "Yan", "Xi"};
  std::vector<csl::Name> out;
  // There are seven families and seven givens, so count must not exceed 7. The two tables are
  // paired by index and must grow together.
  for (std::size_t i = 0; i < count; ++i) out.push_back(person(kFamilies[i], kGivens[i]));
  return out;
}

// The first field becomes part of the test's name, so it must be unique in the table and use only
// letters, digits and underscores. The expected field is tagged text, in which formatting shows up
// as markup such as <i> and <sc>.
struct Case {
  const char* name;
  const char* names;  // the names element
  std::vector<csl::Name> authors;
  const char* expected;
};

class NameTable : public ::testing::TestWithParam<Case> {};

// The names element is the entire citation layout, so the output holds nothing but the names and
// their label. Author and editor get the same list, which lets the label cases read the editor
// variable without a separate set-up.
TEST_P(NameTable, RendersNames) {
  const auto style = layout_style(GetParam().names);
  ASSERT_NE(style, nullptr);
  const csl::Entry item =
      entry("n", "book", {{"title", "T"}}, {{"author", GetParam().authors}, {"editor", GetParam().authors}});
  EXPECT_EQ(cite(*style, item), GetParam().expected);
}

// Several rows differ only in how many names are left. With et-al-min 3 and one name kept, three
// authors give "John Doe et al."; keeping two of four adds a comma before "et al." unless
// delimiter-precedes-et-al says otherwise. With et-al-use-last, six authors shortened to two end
// in "… Yan Yoe". The count form counts names after shortening, so three authors cut to one print
// 1. The label_after row uses a custom raw string delimiter because its markup contains a
// parenthesis followed by a quote, which would end a plain raw string early.
INSTANTIATE_TEST_SUITE_P(
    Options, NameTable,
    ::testing::Values(
        Case{"long", R"(<names variable="author"/>)", authors(2), "John Doe, Jane Roe"},
        Case{"and_text", R"(<names variable="author"><name and="text"/></names>)", authors(2),
             "John Doe and Jane Roe"},
        Case{"and_symbol_three", R"(<names variable="author"><name and="symbol"/></names>)", authors(3),
             "John Doe, Jane Roe, & Edgar Allan Poe"},
        Case{"delimiter_precedes_last_never",
             R"(<names variable="author"><name and="text" delimiter-precedes-last="never"/></names>)", authors(3),
             "John Doe, Jane Roe and Edgar Allan Poe"},
        Case{"delimiter_precedes_last_always",
             R"(<names variable="author"><name and="text" delimiter-precedes-last="always"/></names>)", authors(2),
             "John Doe, and Jane Roe"},
        Case{"after_inverted_name",
             R"(<names variable="author"><name and="text" name-as-sort-order="first" delimiter-precedes-last="after-inverted-name"/></names>)",
             authors(2), "Doe, John, and Jane Roe"},
        Case{"custom_delimiter", R"(<names variable="author"><name delimiter="; "/></names>)", authors(3),
             "John Doe; Jane Roe; Edgar Allan Poe"},
        Case{"et_al", R"(<names variable="author"><name et-al-min="3" et-al-use-first="1"/></names>)", authors(3),
             "John Doe et al."},
        Case{"et_al_below_min", R"(<names variable="author"><name et-al-min="4" et-al-use-first="1"/></names>)",
             authors(3), "John Doe, Jane Roe, Edgar Allan Poe"},
        Case{"et_al_two_contextual",
             R"(<names variable="author"><name et-al-min="3" et-al-use-first="2"/></names>)", authors(4),
             "John Doe, Jane Roe, et al."},
        Case{"et_al_never",
             R"(<names variable="author"><name et-al-min="3" et-al-use-first="2" delimiter-precedes-et-al="never"/></names>)",
             authors(4), "John Doe, Jane Roe et al."},
        Case{"et_al_always",
             R"(<names variable="author"><name et-al-min="3" et-al-use-first="1" delimiter-precedes-et-al="always"/></names>)",
             authors(4), "John Doe, et al."},
        Case{"et_al_use_last",
             R"(<names variable="author"><name et-al-min="5" et-al-use-first="2" et-al-use-last="true"/></names>)",
             authors(6), "John Doe, Jane Roe, … Yan Yoe"},
        Case{"et_al_element",
             R"(<names variable="author"><name et-al-min="2" et-al-use-first="1"/><et-al term="and others" font-style="italic"/></names>)",
             authors(2), "John Doe <i>and others</i>"},
        Case{"short", R"(<names variable="author"><name form="short" and="text"/></names>)", authors(2),
             "Doe and Roe"},
        Case{"count", R"(<names variable="author"><name form="count"/></names>)", authors(3), "3"},
        Case{"count_after_et_al",
             R"(<names variable="author"><name form="count" et-al-min="3" et-al-use-first="1"/></names>)",
             authors(3), "1"},
        Case{"initials", R"(<names variable="author"><name initialize-with=". "/></names>)", authors(3),
             "J. Doe, J. Roe, E. A. Poe"},
        Case{"initials_empty", R"(<names variable="author"><name initialize-with="" name-as-sort-order="all" sort-separator=" "/></names>)",
             authors(3), "Doe J, Roe J, Poe EA"},
        Case{"initials_no_space", R"(<names variable="author"><name initialize-with="."/></names>)",
             {person("Sartre", "Jean-Paul")}, "J.-P. Sartre"},
        Case{"initials_hyphen_spaced", R"(<names variable="author"><name initialize-with=". "/></names>)",
             {person("Sartre", "Jean-Paul")}, "J.-P. Sartre"},
        Case{"initialize_false",
             R"(<names variable="author"><name initialize="false" initialize-with=". "/></names>)",
             {person("Doe", "John F")}, "John F. Doe"},
        Case{"sort_order_all",
             R"(<names variable="author"><name name-as-sort-order="all" initialize-with="."/></names>)", authors(2),
             "Doe, J., Roe, J."},
        Case{"sort_order_first_separator",
             R"(<names variable="author"><name name-as-sort-order="first" sort-separator=" "/></names>)",
             authors(2), "Doe John, Jane Roe"},
        Case{"particle_display", R"(<names variable="author"/>)", {particle_name()}, "Vincent van Gogh"},
        Case{"particle_inverted_demoted", R"(<names variable="author"><name name-as-sort-order="all"/></names>)",
             {particle_name()}, "Gogh, Vincent van"},
        Case{"particle_short", R"(<names variable="author"><name form="short"/></names>)", {particle_name()},
             "van Gogh"},
        Case{"dropping_particle", R"(<names variable="author"/>)", {dropping_name()}, "Charles de Gaulle"},
        Case{"dropping_particle_inverted", R"(<names variable="author"><name name-as-sort-order="all"/></names>)",
             {dropping_name()}, "Gaulle, Charles de"},
        Case{"dropping_particle_short", R"(<names variable="author"><name form="short"/></names>)",
             {dropping_name()}, "Gaulle"},
        Case{"suffix", R"(<names variable="author"/>)", {suffixed_name()}, "Martin Luther King Jr."},
        Case{"suffix_inverted", R"(<names variable="author"><name name-as-sort-order="all"/></names>)",
             {suffixed_name()}, "King, Martin Luther, Jr."},
        Case{"literal", R"(<names variable="author"><name name-as-sort-order="all" initialize-with="."/></names>)",
             {institution()}, "World Health Organization"},
        Case{"name_part_formatting",
             R"(<names variable="author"><name><name-part name="family" text-case="uppercase" font-variant="small-caps"/><name-part name="given" font-style="italic"/></name></names>)",
             {person("Doe", "John")}, "<i>John</i> <sc>DOE</sc>"},
        Case{"name_formatting", R"(<names variable="author"><name font-weight="bold"/></names>)",
             {person("Doe", "John")}, "<b>John Doe</b>"},
        Case{"label_after", R"~(<names variable="editor"><name/><label prefix=" (" suffix=")"/></names>)~",
             authors(1), "John Doe (editor)"},
        Case{"label_plural", R"(<names variable="editor"><name/><label form="short" prefix=", "/></names>)",
             authors(2), "John Doe, Jane Roe, eds."},
        Case{"label_before", R"(<names variable="editor"><label form="verb" suffix=" "/><name/></names>)",
             authors(2), "edited by John Doe, Jane Roe"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether the two roles merge depends on their name lists being equal, so the same style is run on
// an entry with equal lists and on one with different lists.
TEST(Names, EditorsAndTranslatorsShareALabel) {
  const auto style = layout_style(
      R"(<names variable="editor translator" delimiter="; "><name/><label form="short" prefix=", "/></names>)");
  ASSERT_NE(style, nullptr);
  const std::vector<csl::Name> same = {person("Doe", "John")};
  const csl::Entry both = entry("e", "book", {}, {{"editor", same}, {"translator", same}});
  // Equal lists are printed once, with both role terms joined in a single label.
  EXPECT_EQ(cite(*style, both), "John Doe, ed. & tran.");
  const csl::Entry different =
      entry("e", "book", {}, {{"editor", same}, {"translator", {person("Roe", "Jane")}}});
  // Different lists stay apart, each with its own label, and the delimiter of the names element
  // goes between them.
  EXPECT_EQ(cite(*style, different), "John Doe, ed.; Jane Roe, tran.");
}

// The substitutes are tried in order, editor before title, and the first that yields text stands
// in for the missing author. The group then names title and editor again, so a variable that was
// not suppressed would appear twice.
TEST(Names, SubstituteSuppressesTheSubstitutedVariable) {
  const auto style = layout_style(
      R"(<group delimiter=". "><names variable="author"><name form="short"/><substitute><names variable="editor"/><text variable="title" font-style="italic"/></substitute></names><text variable="title"/><names variable="editor"/></group>)");
  ASSERT_NE(style, nullptr);
  // With neither author nor editor, the italic title is used. The plain title after it is
  // suppressed, which leaves the group one part and therefore no ". " delimiter.
  const csl::Entry by_title = entry("t", "book", {{"title", "Anonymous Work"}});
  EXPECT_EQ(cite(*style, by_title), "<i>Anonymous Work</i>");
  // Here the editor substitute succeeds, so the title substitute is not used and the later plain
  // title still prints.
  const csl::Entry by_editor = entry("t", "book", {{"title", "Edited"}}, {{"editor", {person("Roe", "Jane")}}});
  // The editor takes the author's short form and is not named again.
  EXPECT_EQ(cite(*style, by_editor), "Roe. Edited");
}

// The name element sets nothing itself. The initials and the "and" come from the style element and
// the et al. limits from the citation element, so the output is right only if options from both
// levels are combined.
TEST(Names, InheritedOptions) {
  csl_fixture::StyleParts parts;
  parts.style_attrs = R"(initialize-with=". " and="text")";
  parts.citation_attrs = R"(et-al-min="3" et-al-use-first="1")";
  parts.layout = R"(<names variable="author"><name/></names>)";
  const auto style = csl_fixture::make_style(parts);
  ASSERT_NE(style, nullptr);
  // Two authors are below the inherited minimum of 3, so both are printed and joined by "and".
  EXPECT_EQ(cite(*style, entry("a", "book", {}, {{"author", authors(2)}})), "J. Doe and J. Roe");
  // Three authors reach the minimum, so one is kept. The "and" disappears because no second name
  // is left to join.
  EXPECT_EQ(cite(*style, entry("a", "book", {}, {{"author", authors(3)}})), "J. Doe et al.");
}

// The first citation of an entry and later ones use different limits. Three authors reach the
// minimum of 3 both times, but the first citation keeps three names, so nothing is cut, while the
// subsequent one keeps only one.
TEST(Names, SubsequentEtAl) {
  const auto style = layout_style(
      R"(<names variable="author"><name form="short" et-al-min="3" et-al-use-first="3" et-al-subsequent-min="3" et-al-subsequent-use-first="1"/></names>)");
  ASSERT_NE(style, nullptr);
  const csl::Entry item = entry("a", "book", {}, {{"author", authors(3)}});
  // Both citations have to go through a single run, because cite() starts a new one with one
  // citation each time and would never reach a subsequent position. The helper is qualified
  // because the local entry is also called item.
  const auto rendered = csl_fixture::run(*style, {{csl_fixture::item(item)}, {csl_fixture::item(item)}});
  // A failed run leaves the list empty, so this check must stop the test before the elements are
  // indexed.
  ASSERT_EQ(rendered.citations.size(), 2u);
  EXPECT_EQ(rendered.citations[0], "Doe, Roe, Poe");
  EXPECT_EQ(rendered.citations[1], "Doe et al.");
}

}  // namespace selvo::library::csl_names_test
