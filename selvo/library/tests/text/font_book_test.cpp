/*
 * Checks how a FontBook picks a face, by family and variant or as a fallback for a text. Faces are
 * made-up FontInfo records, so no font file is read. A face is named by its index in push order,
 * so the order of the push calls is part of what each test states. Tables of cases build a new
 * book for each row, while the tests of aliases and kept rankings ask one book several questions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "selvo/library/text/font_book.hpp"
#include "selvo/library/text/tag.hpp"

namespace selvo::library {
namespace font_book_test {

// By default a face covers just the letter A, has no flags and no axes. The stretch is fixed at
// 1000, normal width in thousandths.
FontInfo face(std::string family, FontStyle style, std::uint16_t weight,
              std::vector<std::uint32_t> code_points = {'A'}, std::uint32_t flags = 0,
              std::vector<FontAxis> axes = {}) {
  FontInfo info;
  info.family = std::move(family);
  info.variant = {style, {weight}, {1000}};
  info.flags.bits = flags;
  info.axes = std::move(axes);
  info.coverage = Coverage::from_vec(std::move(code_points));
  return info;
}

FontVariant want(FontStyle style, std::uint16_t weight, std::uint16_t stretch = 1000) {
  return {style, {weight}, {stretch}};
}

// `expected` is an index into `faces`, or none when no face may be chosen.
struct SelectCase {
  std::string name;
  std::vector<FontInfo> faces;
  FontVariant wanted;
  std::optional<std::size_t> expected;
};

// Style is compared first, then weight: an italic at 900 beats an upright at 400 when italic 400
// is wanted. For 550 both weights are 150 away and the earlier face stays; for 551 they are 151
// and 149 away, so bold wins. With a weight axis from 100 to 900 the distance to 900 is 0, against
// 100 for the fixed 800.
TEST(FontBook, SelectTieBreaks) {
  const FontAxis wght{Tag::from_bytes("wght"), 100, 900, 400};
  const FontAxis wdth{Tag::from_bytes("wdth"), 75, 100, 100};
  const SelectCase cases[] = {
      {"600 is nearer bold",
       {face("F", FontStyle::Normal, 400), face("F", FontStyle::Normal, 700)},
       want(FontStyle::Normal, 600), 1},
      {"550 ties and the first pushed stays",
       {face("F", FontStyle::Normal, 400), face("F", FontStyle::Normal, 700)},
       want(FontStyle::Normal, 550), 0},
      {"551 is nearer bold",
       {face("F", FontStyle::Normal, 400), face("F", FontStyle::Normal, 700)},
       want(FontStyle::Normal, 551), 1},
      {"italic prefers oblique to normal",
       {face("F", FontStyle::Normal, 400), face("F", FontStyle::Oblique, 400)},
       want(FontStyle::Italic, 400), 1},
      {"style beats weight",
       {face("F", FontStyle::Italic, 900), face("F", FontStyle::Normal, 400)},
       want(FontStyle::Italic, 400), 0},
      {"a variable face wins a full tie even pushed later",
       {face("F", FontStyle::Normal, 400), face("F", FontStyle::Normal, 400, {'A'}, FontFlags::kVariable)},
       want(FontStyle::Normal, 400), 1},
      {"a weight axis covers its range, its top included",
       {face("F", FontStyle::Normal, 800), face("F", FontStyle::Normal, 400, {'A'}, 0, {wght})},
       want(FontStyle::Normal, 900), 1},
      {"a width axis covers normal width",
       {face("F", FontStyle::Normal, 400, {'A'}, 0, {wdth})},
       want(FontStyle::Normal, 400), 0},
  };
  for (const SelectCase& c : cases) {
    FontBook book;
    for (const FontInfo& info : c.faces) book.push(info);
    // The family is asked for as "f" because select expects the lowercased key.
    EXPECT_EQ(book.select("f", c.wanted), c.expected) << c.name;
  }
}

// push lowercases the family, but select takes its argument as it is, so "Arial" finds nothing.
// Spaces aren't folded either: the name with two spaces differs from the one with a single space.
// The three faces make two families.
TEST(FontBook, FamiliesAreLowercasedKeys) {
  FontBook book;
  book.push(face("Arial", FontStyle::Normal, 400));
  book.push(face("ARIAL", FontStyle::Normal, 700));
  book.push(face("Noto  Sans", FontStyle::Normal, 400));
  EXPECT_EQ(book.select("arial", want(FontStyle::Normal, 700)), 1u);
  EXPECT_EQ(book.select("Arial", want(FontStyle::Normal, 400)), std::nullopt);
  EXPECT_EQ(book.select("noto sans", want(FontStyle::Normal, 400)), std::nullopt);
  EXPECT_EQ(book.families().size(), 2u);
  EXPECT_EQ(lowercase_family("STRASSE \u0130"), "strasse i\u0307");
}

TEST(FontBook, AliasesNameAnotherFamily) {
  FontBook book;
  book.push(face("Serif", FontStyle::Normal, 400));
  book.push(face("Serif", FontStyle::Normal, 700));
  book.push(face("Own", FontStyle::Normal, 400));
  // Both names may be given in any case here, unlike in select.
  book.add_alias("Other Serif", "SERIF");
  book.add_alias("Own", "Serif");        // a real family of the name wins
  book.add_alias("Chained", "Other Serif");  // aliases do not chain
  book.add_alias("Dangling", "Missing");
  struct Case {
    std::string family;
    std::optional<std::size_t> expected;
  };
  // Weight 700 is wanted each time, so "other serif" giving 1 shows that the variant is still
  // chosen within the target family. "own" gives 2 although the alias's target has a bold face.
  const Case cases[] = {
      {"other serif", 1}, {"own", 2}, {"chained", std::nullopt},
      {"dangling", std::nullopt}, {"Other Serif", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(book.select(c.family, want(FontStyle::Normal, 700)), c.expected) << c.family;
  }
  // Aliases aren't listed as families.
  EXPECT_EQ(book.families().size(), 2u);
  // The same faces without the aliases: the hash has to tell the two books apart, since they
  // answer differently.
  FontBook plain;
  plain.push(face("Serif", FontStyle::Normal, 400));
  plain.push(face("Serif", FontStyle::Normal, 700));
  plain.push(face("Own", FontStyle::Normal, 400));
  EXPECT_NE(utils::hash128(book), utils::hash128(plain));
}

// An axis counts as distance 0 for what lies in its range, and otherwise by how far the wanted
// value is from the nearer end: with weights 200 to 700, wanting 100 gives 100 and wanting 900
// gives 200.
TEST(FontBook, VariantDistanceWithAxes) {
  const FontAxis ital{Tag::from_bytes("ital"), 0, 1, 0};
  const FontAxis slnt{Tag::from_bytes("slnt"), -12, 0, 0};
  const FontInfo both = face("F", FontStyle::Normal, 400, {}, 0, {ital, slnt});
  EXPECT_EQ(variant_distance(both, want(FontStyle::Italic, 400)).style, 0);
  EXPECT_EQ(variant_distance(both, want(FontStyle::Oblique, 400)).style, 0);
  // Both ranges contain 0, the upright position, so a face with these axes also serves normal
  // style exactly.
  EXPECT_EQ(variant_distance(both, want(FontStyle::Normal, 400)).style, 0);
  const FontInfo only_ital = face("F", FontStyle::Normal, 400, {}, 0, {ital});
  // An italic axis alone can't give oblique, nor a slant axis italic, but each is only one step
  // away.
  EXPECT_EQ(variant_distance(only_ital, want(FontStyle::Oblique, 400)).style, 1);
  const FontInfo only_slnt = face("F", FontStyle::Normal, 400, {}, 0, {slnt});
  EXPECT_EQ(variant_distance(only_slnt, want(FontStyle::Italic, 400)).style, 1);
  const FontAxis wght{Tag::from_bytes("wght"), 200, 700, 400};
  const FontInfo weighted = face("F", FontStyle::Normal, 400, {}, 0, {wght});
  EXPECT_EQ(variant_distance(weighted, want(FontStyle::Normal, 100)).weight, 100);
  EXPECT_EQ(variant_distance(weighted, want(FontStyle::Normal, 900)).weight, 200);
  // Stretch is measured as a ratio: 1000 against 750 thousandths gives 0.25.
  EXPECT_DOUBLE_EQ(variant_distance(face("F", FontStyle::Normal, 400), want(FontStyle::Normal, 400, 750)).stretch, 0.25);
}

// Counts equal whole words from the start, stopping at the first difference. A hyphen separates
// words as a space does, and case matters.
TEST(FontBook, SharedPrefixWords) {
  EXPECT_EQ(shared_prefix_words("Noto Sans CJK SC", "Noto Sans"), 2u);
  EXPECT_EQ(shared_prefix_words("Noto-Sans", "Noto Sans"), 2u);
  EXPECT_EQ(shared_prefix_words("noto sans", "Noto Sans"), 0u);
  EXPECT_EQ(shared_prefix_words("", "Noto"), 0u);
}

// `like` is the face whose look the fallback should keep; none is passed on as a null pointer.
struct FallbackCase {
  std::string name;
  std::vector<FontInfo> faces;
  std::optional<FontInfo> like;
  std::string text;
  std::optional<std::size_t> expected;
};

// Spaces and ignorable characters don't ask for a font, so the first other character decides, and
// a text without one gets none. With a likeness, matching the monospace flag comes first, then the
// number of shared name words, then the shorter name; the italic Math face wins over the upright
// Symbols face by that name length. Without a likeness the names don't count and the variant
// decides.
TEST(FontBook, FallbackOrder) {
  // This face is only the likeness and isn't pushed into any book.
  const FontInfo sans = face("Noto Sans", FontStyle::Normal, 400);
  const std::uint32_t mono = FontFlags::kMonospace;
  const FallbackCase cases[] = {
      {"spaces only", {face("A", FontStyle::Normal, 400, {' '})}, std::nullopt, "  \u3000", std::nullopt},
      {"zero-width space only", {face("A", FontStyle::Normal, 400, {0x200B})}, std::nullopt, "\u200B", std::nullopt},
      {"skips ignorables before the letter",
       {face("A", FontStyle::Normal, 400, {0x200B}), face("B", FontStyle::Normal, 400, {'A'})},
       std::nullopt, "\u200BA", 1},
      {"no face covers it", {face("A", FontStyle::Normal, 400, {'B'})}, std::nullopt, "A", std::nullopt},
      {"a proportional like beats an exact monospace variant",
       {face("M", FontStyle::Normal, 400, {'A'}, mono), face("P", FontStyle::Italic, 900)},
       sans, "A", 1},
      {"shared words, then the shorter name",
       {face("Noto Sans Symbols", FontStyle::Normal, 400), face("Noto Sans Math", FontStyle::Italic, 100),
        face("Other", FontStyle::Normal, 400)},
       sans, "A", 1},
      {"without like, the variant decides",
       {face("Noto Sans Math", FontStyle::Italic, 100), face("Zzz Long Family", FontStyle::Normal, 400)},
       std::nullopt, "A", 1},
      {"full tie keeps the earlier face",
       {face("X", FontStyle::Normal, 400), face("Y", FontStyle::Normal, 400)}, sans, "A", 0},
  };
  for (const FallbackCase& c : cases) {
    FontBook book;
    for (const FontInfo& info : c.faces) book.push(info);
    EXPECT_EQ(book.select_fallback(c.like ? &*c.like : nullptr, want(FontStyle::Normal, 400), c.text),
              c.expected)
        << c.name;
  }
}

// Faces the caller refuses (one that lists the character but draws it
// blank) are passed over, best first, each asked once, with the character
// looked for.
TEST(FontBook, FallbackPassesOverRefusedFaces) {
  const FontInfo sans = face("Noto Sans", FontStyle::Normal, 400);
  FontBook book;
  book.push(face("Noto Sans Symbols", FontStyle::Normal, 400));  // shares two words: the best
  book.push(face("Short", FontStyle::Normal, 400));              // the shortest name: next
  book.push(face("A Much Longer Name", FontStyle::Normal, 400));
  struct Case {
    const char* name;
    std::vector<std::size_t> refused;
    std::optional<std::size_t> expected;
    std::vector<std::size_t> asked;
  };
  const Case cases[] = {
      {"none refused: the best", {}, 0, {0}},
      {"the best refused: the next", {0}, 1, {0, 1}},
      {"two refused: the last", {0, 1}, 2, {0, 1, 2}},
      {"all refused: none", {0, 1, 2}, std::nullopt, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::size_t> asked;
    const auto accept = [&](std::size_t index, char32_t looked_for) {
      // The text starts with a space, yet the callback must be given the letter.
      EXPECT_EQ(looked_for, U'A');
      // Recorded before the answer, so refused faces appear in the list as well.
      asked.push_back(index);
      return std::find(c.refused.begin(), c.refused.end(), index) == c.refused.end();
    };
    EXPECT_EQ(book.select_fallback(&sans, want(FontStyle::Normal, 400), " A", accept), c.expected);
    // Compares the exact sequence: best first, no face twice, and no further question once one is
    // accepted.
    EXPECT_EQ(asked, c.asked);
  }
}

// A fallback's ranking is kept for the next cluster that asks: it stays
// the book's own, so a face pushed afterwards takes part, a copy made
// before keeps the faces it had, and another mark or likeness ranks anew.
TEST(FontBook, KeptFallbackRankingsFollowTheBook) {
  const FontInfo sans = face("Noto Sans", FontStyle::Normal, 400);
  FontBook book;
  book.push(face("Other", FontStyle::Normal, 400, {'a'}));
  EXPECT_EQ(book.select_fallback(&sans, want(FontStyle::Normal, 400), "a"), 0u);
  // Copied after a ranking has been asked for, so the copy must not be affected by what the
  // original learns later.
  const FontBook before = book;
  // Shares two words with the likeness where "Other" shares none, so it must take first place
  // although it was pushed later.
  book.push(face("Noto Sans Marks", FontStyle::Normal, 400, {'a', 0x0363}));
  EXPECT_EQ(book.select_fallback(&sans, want(FontStyle::Normal, 400), "a"), 1u) << "the pushed face is nearer";
  EXPECT_EQ(before.select_fallback(&sans, want(FontStyle::Normal, 400), "a"), 0u) << "the copy has one face";
  EXPECT_EQ(book.select_fallback(nullptr, want(FontStyle::Normal, 400), "a"), 0u) << "no likeness: the first";
  // The base letter alone would leave both faces level and give 0; the combining mark after it has
  // to be covered as well.
  EXPECT_EQ(book.select_fallback(nullptr, want(FontStyle::Normal, 400), "a\u0363"), 1u) << "only it has the mark";
  // Repeats the question from before the mark, whose ranking must not have replaced this one.
  EXPECT_EQ(book.select_fallback(nullptr, want(FontStyle::Normal, 400), "a"), 0u) << "asked again";
}

}  // namespace font_book_test
}  // namespace selvo::library
