/*
 * Checks how output files get their names, from cleaning a text to planning a whole job, along
 * with natural sorting and the paths shown to the user. Default and pasted names come out in
 * sanitised form, under limits of 200 characters and 230 bytes, with a shorter limit of 60
 * characters for pasted text. The plan starts from a typed name or the default stem, then adds the
 * extension or a number where two files would meet in one folder. Names that differ only by case
 * count as equal there, though the case itself is kept.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/naming.hpp"

namespace pilvar::core::naming {
namespace naming_test {

using plan::OutputPlan;
using plan::PlanInput;
using sanitize::BlockReason;

// Counts whole pieces, so a multi-byte character is never split and n is a number of characters
// when the piece is one character.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(Sanitize, CleansAnyText) {
  // Forbidden characters are removed, not replaced, and spaces and dots at the end go in turn, so
  // "a . ." becomes "a". A leading dot stays. A device name is judged by the part before the first
  // dot, without its final spaces: "LPT1 .md" becomes "LPT1_ .md". Superscript one and three count
  // as device digits, superscript four does not, and COM10 is an ordinary name.
  const std::pair<std::string, std::string> cases[] = {
      {"  My: report?.  ", "My report"},
      {"a/b\\c", "abc"},
      {"...", "document"},
      {"", "document"},
      {" \t\u3000", "document"},
      {"a . .", "a"},
      {"con", "con_"},
      {"CON.", "CON_"},
      {"con.txt", "con_.txt"},
      {"LPT1 .md", "LPT1_ .md"},
      {"Com\u00B9.pdf", "Com\u00B9_.pdf"},
      {"lpt\u00B3", "lpt\u00B3_"},
      {"conout$", "conout$_"},
      {"COM0", "COM0_"},
      {"CONSOLE", "CONSOLE"},
      {"COM10", "COM10"},
      {"COM\u2074", "COM\u2074"},
      {"x.con", "x.con"},
      {"\u00A0 lead and trail \u2003", "lead and trail"},
      {"tab\there\x7f\xc2\x85!", "tabhere!"},
      {"\u201cquoted\u201d", "\u201cquoted\u201d"},
      {".env", ".env"},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(sanitize::sanitize(text), name) << text;
}

TEST(Sanitize, FallbackIgnoresThePseudoLanguage) {
  i18n::set_pseudo_language(true);
  // Taken while the switch is on: a fallback that went through the pseudo language would come back
  // with accents and brackets.
  const std::string name = sanitize::sanitize("...");
  i18n::set_pseudo_language(false);
  EXPECT_EQ(name, "document");
}

TEST(Sanitize, NeverLeavesPathsOrTraversal) {
  // The text with a NUL inside is given its length of 8, since a plain literal would end at the
  // NUL.
  const std::string cases[] = {"..", ".", "../../etc/passwd", "..\\..\\boot.ini", "/", "a/../b",
                               std::string("nul\0byte", 8), "C:\\Windows", "\x01\x02\x1f"};
  for (const std::string& text : cases) {
    const std::string name = sanitize::sanitize(text);
    EXPECT_FALSE(name.empty()) << text;
    // The set is given its length of four so that NUL is among the characters searched for.
    EXPECT_EQ(name.find_first_of(std::string("/\\:\0", 4)), std::string::npos) << text;
    EXPECT_NE(name, "..") << text;
    EXPECT_NE(name, ".") << text;
    EXPECT_NE(name.back(), '.') << text;
  }
  // The three slashes go and the dots run together; four dots followed by letters no longer name a
  // parent folder.
  EXPECT_EQ(sanitize::sanitize("../../etc/passwd"), "....etcpasswd");
}

// A typed name is saved once with ".pdf" and never as a hidden file; what
// else it holds is sanitised as any name is.
TEST(Sanitize, TypedStem) {
  // One ".pdf" is taken off in either case, even with dots or spaces after it, so "report.pdf.pdf"
  // keeps one. Dots and spaces at the start go in turn, which turns " . .x.pdf" into "x". If
  // nothing is left, the name is "document".
  const std::pair<std::string, std::string> cases[] = {
      {"report", "report"},
      {"report.pdf", "report"},
      {"Report.PDF", "Report"},
      {"report.Pdf. ", "report"},
      {"report.pdf.pdf", "report.pdf"},
      {"report.pdfx", "report.pdfx"},
      {"report pdf", "report pdf"},
      {".pdf", "document"},
      {"../../x", "x"},
      {"..\\..\\x.pdf", "x"},
      {".hidden", "hidden"},
      {"  . notes", "notes"},
      {" . .x.pdf", "x"},
      {"con.pdf", "con_"},
      {"My: report?.pdf", "My report"},
  };
  for (const auto& [typed, stem] : cases) EXPECT_EQ(sanitize::typed_stem(typed), stem) << typed;
}

TEST(Sanitize, InvalidUtf8BecomesReplacementCharacters) {
  // Each maximal subpart of a broken sequence is one replaced character.
  EXPECT_EQ(sanitize::sanitize("a\xff" "b\xe2\x82"), "a\uFFFDb\uFFFD");
  // C0 cannot begin a sequence and AF cannot stand alone, so they give two replacements, while E2
  // 82 is one unfinished sequence and gives one. The literals are split because a "b" or "c" right
  // after a hex escape would be read as part of it.
  EXPECT_EQ(sanitize::sanitize("a\xc0\xaf" "b\xe2\x82" "c"), "a\uFFFD\uFFFDb\uFFFDc");
}

TEST(Sanitize, ClipsToCharactersAndBytes) {
  // One-byte letters reach the limit of 200 characters before the one of 230 bytes.
  EXPECT_EQ(sanitize::sanitize(repeat("a", 250)), repeat("a", 200));
  // 76 three-byte characters are 228 bytes; a 77th would pass 230.
  EXPECT_EQ(sanitize::sanitize(repeat("\u20AC", 100)), repeat("\u20AC", 76));
  // The clip never splits a character, and trailing dots found after it go.
  EXPECT_EQ(sanitize::sanitize(repeat("a", 199) + ".b"), repeat("a", 199));
  // Spaces are trimmed before the clip; the other order would leave only 198 letters.
  EXPECT_EQ(sanitize::sanitize(std::string("  ") + repeat("b", 200)), repeat("b", 200));
  // A device name grows by "_" and is clipped again.
  const std::string device = std::string("con.") + repeat("x", 196);
  // The input is exactly 200 characters, "_" makes it 201, and the last x goes: 5 + 195 = 200.
  EXPECT_EQ(sanitize::sanitize(device), std::string("con_.") + repeat("x", 195));
}

TEST(Sanitize, Clip) {
  EXPECT_EQ(sanitize::clip("short").text, "short");
  EXPECT_FALSE(sanitize::clip("short").cut);
  // Exactly 200 characters still fit, and cut stays false.
  EXPECT_EQ(sanitize::clip(repeat("z", 200)).text, repeat("z", 200));
  EXPECT_FALSE(sanitize::clip(repeat("z", 200)).cut);
  const auto cut = sanitize::clip(repeat("\U0001F600", 60));
  // Each character takes four bytes: 57 make 228, and one more would make 232.
  EXPECT_EQ(cut.text, repeat("\U0001F600", 57));
  EXPECT_TRUE(cut.cut);
}

TEST(Sanitize, FilterTyped) {
  struct Case {
    std::string typed;
    std::string text;
    std::optional<BlockReason> reason;
  };
  // Outer spaces, a final dot and a device name stay as typed here, unlike in sanitize. Forbidden
  // characters are removed before the length is measured, so 200 letters and a colon lose only the
  // colon. When both limits apply, InvalidChar is the reason given.
  const Case cases[] = {
      {"a:b", "ab", BlockReason::InvalidChar},
      {repeat("l", 201), repeat("l", 200), BlockReason::TooLong},
      {repeat("l", 200) + ":", repeat("l", 200), BlockReason::InvalidChar},
      {std::string(":") + repeat("l", 201), repeat("l", 200), BlockReason::InvalidChar},
      {"  x  ", "  x  ", std::nullopt},
      {"con", "con", std::nullopt},
      {"end.", "end.", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto filtered = sanitize::filter_typed(c.typed);
    EXPECT_EQ(filtered.text, c.text) << c.typed;
    EXPECT_EQ(filtered.reason, c.reason) << c.typed;
  }
  EXPECT_EQ(sanitize::message_key(BlockReason::InvalidChar), "output.blocked.invalid_char");
  EXPECT_EQ(sanitize::message_key(BlockReason::TooLong), "output.blocked.too_long");
}

TEST(Naming, DefaultOutputStem) {
  struct Case {
    const char* source;
    bool keep;
    const char* stem;
  };
  // Only the last extension is dropped, and the dot of .env does not start one. A path without a
  // file name, such as "/", "" or "/d/..", gives "document".
  const Case cases[] = {
      {"/d/notes.tar.gz", false, "notes.tar"}, {"/d/notes.tar.gz", true, "notes.tar.gz"},
      {"/d/.env", false, ".env"},              {"/d/notes.md", true, "notes.md"},
      {"/d/README", false, "README"},          {"/d/a.", false, "a"},
      {"/", false, "document"},                {"", false, "document"},
      {"/d/..", false, "document"},            {"/d/CON.md", false, "CON_"},
      {"/d/x:y.txt", false, "xy"},             {"rel/file.md", false, "file"},
  };
  for (const Case& c : cases) EXPECT_EQ(default_output_stem(c.source, c.keep), c.stem) << c.source;
  // The byte E9 alone is not valid UTF-8, so it becomes one replacement character.
  EXPECT_EQ(default_output_stem("/d/caf\xe9.txt", false), "caf\uFFFD");
}

TEST(Naming, MergeDefaultStem) {
  // The number counts the files besides the first, so 2 stands for a merge of three.
  EXPECT_EQ(merge_default_stem("Report", 2, Lang::En), "Report and 2 more");
  EXPECT_EQ(merge_default_stem("Report", 2, Lang::Es), "Report y 2 más");
  // No thousands separator here, unlike the counts that tn writes.
  EXPECT_EQ(merge_default_stem("Report", 1234, Lang::En), "Report and 1234 more");
  EXPECT_EQ(merge_default_stem("Report", 0, Lang::En), "Report");
  EXPECT_EQ(merge_default_stem("", 0, Lang::Es), "document");
  EXPECT_EQ(merge_default_stem("a/b", 0, Lang::En), "ab");
}

TEST(Naming, ImageMergeStem) {
  // Images from one folder take the folder's name; otherwise the first file's stem is used with
  // the number of the others.
  EXPECT_EQ(image_merge_stem({"/p/Trip/1.jpg", "/p/Trip/2.jpg"}, Lang::En), "Trip");
  // Folders are compared as paths, so a doubled slash makes no difference.
  EXPECT_EQ(image_merge_stem({"/p//Trip/1.jpg", "/p/Trip/2.jpg"}, Lang::En), "Trip");
  EXPECT_EQ(image_merge_stem({"/p/a/1.jpg", "/p/b/2.jpg"}, Lang::En), "1 and 1 more");
  EXPECT_EQ(image_merge_stem({"/p/a/1.jpg", "/p/b/2.jpg", "/p/b/3.jpg"}, Lang::Es), "1 y 2 más");
  EXPECT_EQ(image_merge_stem({}, Lang::En), "document");
  // The shared folder is the root, which has no name to lend, so the first file's stem is used.
  EXPECT_EQ(image_merge_stem({"/1.png", "/2.png"}, Lang::En), "1 and 1 more");
  EXPECT_EQ(image_merge_stem({"1.png"}, Lang::En), "1");
  EXPECT_EQ(image_merge_stem({"/p/Trip/only.png"}, Lang::En), "Trip");
}

TEST(Paste, DefaultStem) {
  const std::string date = "2026-01-31";
  // Line breaks and runs of spaces become a single space.
  EXPECT_EQ(paste::paste_default_stem("Hello,\n\n  world", date, Lang::En), "Hello, world");
  EXPECT_EQ(paste::paste_default_stem("???", date, Lang::En), "Pasted 2026-01-31");
  EXPECT_EQ(paste::paste_default_stem("   \n ", date, Lang::En), "Pasted 2026-01-31");
  // Dots alone leave nothing usable, and the dated name takes the place of sanitize's "document".
  EXPECT_EQ(paste::paste_default_stem("...", date, Lang::Es), "Pegado 2026-01-31");
  EXPECT_EQ(paste::paste_default_stem(std::nullopt, date, Lang::En), "Pasted 2026-01-31");
  EXPECT_EQ(paste::paste_default_stem(repeat("x", 61), date, Lang::En), repeat("x", 60));
  // The cut at 60 characters falls after nine y, inside the second word, so the name goes back to
  // the space before it.
  EXPECT_EQ(paste::paste_default_stem(repeat("x", 50) + std::string(" ") + repeat("y", 20), date, Lang::En), repeat("x", 50));
  // A space right at the cut keeps every word before it.
  EXPECT_EQ(paste::paste_default_stem(repeat("x", 60) + " tail", date, Lang::En), repeat("x", 60));
  // Forbidden characters go before the text is collapsed again.
  EXPECT_EQ(paste::paste_default_stem("a / b", date, Lang::En), "a b");
  // Nothing usable before the only space: the cut falls inside the word.
  EXPECT_EQ(paste::paste_default_stem(std::string(". ") + repeat("w", 70), date, Lang::En), std::string(". ") + repeat("w", 58));
  // A device name gains "_"; the cut moves to 59 characters to make room.
  const std::string device = std::string("con.") + repeat("x", 60);
  const std::string stem = paste::paste_default_stem(device, date, Lang::En);
  // "con." and 55 x make the 59 characters, and "_" brings them to 60.
  EXPECT_EQ(stem, std::string("con_.") + repeat("x", 55));
  EXPECT_EQ(paste::paste_image_stem(date, Lang::En), "Pasted image 2026-01-31");
  EXPECT_EQ(paste::paste_image_stem(date, Lang::Es), "Imagen pegada 2026-01-31");
  // The date is passed in as text and is cleaned too, so its slashes go.
  EXPECT_EQ(paste::paste_image_stem("2026/01/31", Lang::En), "Pasted image 20260131");
}

// Keeps the order of the plans, which is the order of the inputs, so results can be compared by
// position.
std::vector<std::string> stems(const std::vector<OutputPlan>& plans) {
  std::vector<std::string> out;
  for (const OutputPlan& plan : plans) out.push_back(plan.stem);
  return out;
}

using Stems = std::vector<std::string>;

// The values are matched by position with the fields of PlanInput: source, typed name, mirror
// folder.
PlanInput file(std::filesystem::path source, std::optional<std::string> typed = std::nullopt,
               std::optional<std::filesystem::path> mirror = std::nullopt) {
  return {std::move(source), std::move(typed), std::move(mirror)};
}

std::vector<std::string> planned(std::vector<PlanInput> inputs, bool keep_extension = false,
                                 std::optional<std::filesystem::path> folder = std::nullopt) {
  return stems(plan::plan_outputs(inputs, keep_extension, folder));
}

TEST(Plan, Collisions) {
  // Both files would be named "report", so both take their extension, not just the second.
  EXPECT_EQ(planned({file("/d/report.md"), file("/d/report.txt")}),
            (Stems{"report.md", "report.txt"}));
  // Equal names in different folders do not collide.
  EXPECT_EQ(planned({file("/a/x.md"), file("/b/x.md")}), (Stems{"x", "x"}));
  // A chosen folder brings both files together. The extension does not tell them apart, so the
  // second also gets a number.
  EXPECT_EQ(planned({file("/a/x.md"), file("/b/x.md")}, false, "/out"), (Stems{"x.md", "x.md (1)"}));
  // A typed name is kept as typed; the file without one gives way and takes its extension.
  EXPECT_EQ(planned({file("/d/a.md", "Summary"), file("/d/summary.txt")}),
            (Stems{"Summary", "summary.txt"}));
  EXPECT_EQ(planned({file("/d/a.md", "Same"), file("/d/b.md", "Same")}),
            (Stems{"Same", "Same (1)"}));
  // Typed names are served first, whatever their place in the job.
  EXPECT_EQ(planned({file("/d/x.md"), file("/d/a.md", "x.md")}, true),
            (Stems{"x.md (1)", "x.md"}));
  // Extensions are settled before numbers: "x (1)" equals neither typed "x", so it takes none. The
  // second typed "x" then becomes "x (1)", which leaves "x (1) (1)" for the first file.
  EXPECT_EQ(planned({file("/d/x (1).md"), file("/d/a.md", "x"), file("/d/b.md", "x")}),
            (Stems{"x (1) (1)", "x", "x (1)"}));
  // Names equal but for case collide, in any script.
  EXPECT_EQ(planned({file("/d/a.md", "Report"), file("/d/b.md", "REPORT")}),
            (Stems{"Report", "REPORT (1)"}));
  EXPECT_EQ(planned({file("/d/a.md", "\u00C9T\u00C9"), file("/d/b.md", "\u00E9t\u00E9")}),
            (Stems{"\u00C9T\u00C9", "\u00E9t\u00E9 (1)"}));
  // With the extension kept, equal full names in one folder are numbered.
  EXPECT_EQ(planned({file("/d/a.md"), file("/d/./a.md"), file("/d/A.md")}, true),
            (Stems{"a.md", "a.md (1)", "A.md (2)"}));
  // A root written with several slashes is the same folder.
  EXPECT_EQ(planned({file("/a.md", "Same", "///"), file("/b.md", "Same", "/")}),
            (Stems{"Same", "Same (1)"}));
}

TEST(Plan, Folders) {
  const std::vector<PlanInput> inputs = {
      file("/src/a.md", std::nullopt, "/out/src (PDF)"),
      file("/src/sub/a.md", std::nullopt, "/out/src (PDF)/sub"),
      file("b.md"),
  };
  const auto mirrored = plan::plan_outputs(inputs, false, std::nullopt);
  ASSERT_EQ(mirrored.size(), 3u);
  EXPECT_EQ(mirrored[0], (OutputPlan{"/src/a.md", "/out/src (PDF)", "a"}));
  EXPECT_EQ(mirrored[1], (OutputPlan{"/src/sub/a.md", "/out/src (PDF)/sub", "a"}));
  // No mirror folder and no parent in the path, so the folder is empty.
  EXPECT_EQ(mirrored[2], (OutputPlan{"b.md", "", "b"}));
  const auto chosen = plan::plan_outputs(inputs, false, "/chosen");
  // The chosen folder overrides the mirror folders, so the two a.md now meet and are numbered,
  // while b stays bare.
  EXPECT_EQ(chosen[1].folder, "/chosen");
  EXPECT_EQ(stems(chosen), (Stems{"a.md", "a.md (1)", "b"}));
  EXPECT_TRUE(plan::plan_outputs({}, false, std::nullopt).empty());
}

TEST(Plan, ManyEqualNamesStayDistinct) {
  std::vector<PlanInput> inputs;
  // Even places ask for "same (7)" and odd ones for "Same", so the numbers given to one name run
  // into the other.
  for (int i = 0; i < 3000; ++i) inputs.push_back(file("/d/same.md", i % 2 ? "Same" : "same (7)"));
  const auto plans = plan::plan_outputs(inputs, false, std::nullopt);
  std::vector<std::string> names = stems(plans);
  for (std::string& name : names) {
    // Lowering ASCII letters is enough for these names, and makes those that differ only by case
    // show up as duplicates.
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  EXPECT_EQ(plans[0].stem, "same (7)");
  EXPECT_EQ(plans[1].stem, "Same");
  // A number already in the name is not raised; a new one is added after it.
  EXPECT_EQ(plans[2].stem, "same (7) (1)");
  EXPECT_EQ(plans[13].stem, "Same (6)");
  // Place 13 got 6, and 7 is skipped because "same (7)" at place 0 holds that name in another
  // case.
  EXPECT_EQ(plans[15].stem, "Same (8)");
}

TEST(Natural, Order) {
  // Runs of digits compare by value and letters without regard to case. If that leaves a tie, the
  // plain characters decide: "a007" comes before "a7", "File" before "file" and "0" before "00".
  // Different names therefore do not compare equal.
  const std::pair<const char*, const char*> less[] = {
      {"file2", "file10"}, {"file9", "File10"}, {"a007", "a7"},   {"abc", "abcd"},
      {"A1", "b"},         {"x1y2", "x1y10"},   {"", "a"},        {"File", "file"},
      {"0", "00"},         {"9", "a"},          {"\u00C9a", "\u00E9b"}, {"page 2 of 3", "page 10 of 3"},
  };
  for (const auto& [a, b] : less) {
    EXPECT_EQ(natural::natural_cmp(a, b), std::strong_ordering::less) << a << " < " << b;
    EXPECT_EQ(natural::natural_cmp(b, a), std::strong_ordering::greater) << b << " > " << a;
  }
  EXPECT_EQ(natural::natural_cmp("same", "same"), std::strong_ordering::equal);
  // Forty digits do not fit a 64-bit integer, so the runs have to be compared without such a
  // conversion.
  EXPECT_EQ(natural::natural_cmp(repeat("9", 40), repeat("9", 39) + "8"), std::strong_ordering::greater);

  std::vector<std::string> names = {"img12.png", "IMG2.png", "img1.png", "img02.png", "img10.png"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return natural::natural_cmp(a, b) < 0; });
  // IMG2 and img02 tie on value, and capital "I" comes before "i".
  EXPECT_EQ(names, (std::vector<std::string>{"img1.png", "IMG2.png", "img02.png", "img10.png", "img12.png"}));
}

TEST(Paths, DisplayAndFolderNames) {
  // The closing slash on the home folder must not affect the match.
  const std::optional<std::filesystem::path> home = "/Users/me/";
  EXPECT_EQ(paths::display_path("/Users/me/Docs/a.pdf", home), "~/Docs/a.pdf");
  // The text starts with /Users/me, but the match has to end at a whole folder name.
  EXPECT_EQ(paths::display_path("/Users/meta", "/Users/me"), "/Users/meta");
  EXPECT_EQ(paths::display_path("/Users/me", home), "~");
  EXPECT_EQ(paths::display_path("/Users/me/Docs", std::nullopt), "/Users/me/Docs");
  // A root or empty home would match far too much, so the path is not shortened.
  EXPECT_EQ(paths::display_path("/etc", std::filesystem::path("/")), "/etc");
  EXPECT_EQ(paths::display_path("/etc", std::filesystem::path("")), "/etc");
  EXPECT_EQ(paths::display_path("/x/\xff", std::nullopt), "/x/\uFFFD");
  EXPECT_EQ(paths::folder_name("/Users/me", home), "~");
  // The root has no last part, so it is shown whole.
  EXPECT_EQ(paths::folder_name("/", home), "/");
  EXPECT_EQ(paths::folder_name("/Users/me/Docs", home), "Docs");
  EXPECT_EQ(paths::folder_name("/Users/me/Docs/", home), "Docs");
  // C3 begins a two-byte sequence that ends here, which gives one replacement character.
  EXPECT_EQ(paths::extended_path("/a/b\xc3"), "/a/b\uFFFD");
  EXPECT_EQ(paths::extended_path("/a/b c"), "/a/b c");
}

}  // namespace naming_test
}  // namespace pilvar::core::naming
