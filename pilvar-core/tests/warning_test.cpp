/*
 * Checks how a warning becomes a view: a message code, text variables already formatted for
 * display, and an optional number that selects the singular or plural message. One table covers
 * the kinds with their expected views and also looks up each code in the Spanish catalogue. The
 * remaining tests follow a view onward, into translated and pseudo-language text, into JSON and
 * into the final counted sentence. The pseudo language is a global switch, so the test that turns
 * it on must turn it off again.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/pseudo.hpp"
#include "pilvar/core/warning.hpp"

namespace pilvar::core {
namespace warning_test {

using Vars = std::map<std::string, std::string>;
using W = Warning;

// One row of the table: a warning and the view expected from it. The name only labels a failure,
// since several rows share a code.
struct Case {
  const char* name;
  Warning warning;
  std::string code;
  Vars vars;
  // Empty when the message has no plural forms, even if the variables contain a "count" text, as
  // for removed control characters.
  std::optional<std::uint32_t> count;
};

TEST(WarningView, EveryKind) {
  // The less obvious rows: page numbers stay ungrouped ("1234") while counts and line numbers are
  // grouped ("1,234"). Ten missing glyphs are cut to eight and an ellipsis, and blank, control or
  // private-use characters appear as U+ codes. Sizes keep at most one decimal, so 4.25 gives "4.2"
  // and 4.0 gives "4". A landscape shrink or a nonzero second number of removed control characters
  // changes the code itself. 5,000,000,000 skipped lines stay exact in the text, but the 32-bit
  // count stops at 4294967295.
  const std::vector<Case> cases = {
      {"overflow", W::Overflow{1234, "a frame"}, "overflow", {{"page", "1234"}}, {}},
      {"missing glyph", W::MissingGlyph{{U'A', U'\t', 0xE000}, 3}, "missing_glyph",
       {{"chars", "A U+0009 U+E000"}, {"page", "3"}}, {}},
      {"missing glyph ten", W::MissingGlyph{{U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j'}, 1},
       "missing_glyph", {{"chars", "a b c d e f g h \u2026"}, {"page", "1"}}, {}},
      {"missing glyph blanks", W::MissingGlyph{{U' ', 0x85, 0x3000, 0x1F600, 0x10FFFD}, 2}, "missing_glyph",
       {{"chars", "U+0020 U+0085 U+3000 \U0001F600 \U0010FFFD"}, {"page", "2"}}, {}},
      {"missing glyph none", W::MissingGlyph{{}, 2}, "missing_glyph", {{"chars", ""}, {"page", "2"}}, {}},
      {"tiny text", W::TinyText{3, 4.25}, "tiny_text", {{"page", "3"}, {"size", "4.2"}}, {}},
      {"tiny text whole", W::TinyText{3, 4.0}, "tiny_text", {{"page", "3"}, {"size", "4"}}, {}},
      {"shrunk", W::ShrunkTable{1234.56, 9.0, false}, "shrunk_table", {{"from", "1,234.6"}, {"to", "9"}}, {}},
      {"shrunk landscape", W::ShrunkTable{12, 9, true}, "shrunk_table_landscape", {}, {}},
      {"remote", W::RemoteImageSkipped{"https://x/y.png"}, "remote_image_skipped", {{"url", "https://x/y.png"}}, {}},
      {"missing image", W::MissingImage{"a.png", MissingImageReason::NotFound}, "missing_image.not_found",
       {{"path", "a.png"}}, {}},
      {"bad uri", W::MissingImage{"data:", MissingImageReason::BadDataUri}, "missing_image.bad_data_uri",
       {{"path", "data:"}}, {}},
      {"encoding", W::Encoding{"windows-1252"}, "encoding", {{"encoding", "Windows-1252"}}, {}},
      {"encoding unknown", W::Encoding{"x-odd"}, "encoding", {{"encoding", "x-odd"}}, {}},
      {"html", W::HtmlSimplified{}, "html_simplified", {}, {}},
      {"control", W::ControlCharsRemoved{1234, 0}, "control_chars_removed", {{"count", "1,234"}}, {}},
      {"control color", W::ControlCharsRemoved{2, 7}, "control_chars_removed_color", {{"count", "2"}}, {}},
      {"large", W::LargeDocument{1500}, "large_document", {{"pages", "1,500"}}, {}},
      {"markdown", W::LooksLikeMarkdown{}, "looks_like_markdown", {}, {}},
      {"frame", W::FirstFrameOnly{"a.gif"}, "first_frame_only", {{"name", "a.gif"}}, {}},
      {"scaled", W::ImageScaledToFit{"b.png"}, "image_scaled_to_fit", {{"name", "b.png"}}, {}},
      {"converted", W::ImageConverted{"c.tif"}, "image_converted", {{"name", "c.tif"}}, {}},
      {"svg", W::SvgExternalRefs{"d.svg"}, "svg_external_refs", {{"name", "d.svg"}}, {}},
      {"json", W::JsonNotFormatted{"e.json", 1234}, "json_not_formatted", {{"line", "1,234"}, {"name", "e.json"}}, {}},
      {"csv", W::CsvQuotesIgnored{"f.csv"}, "csv_quotes_ignored", {{"name", "f.csv"}}, {}},
      {"pdf extras", W::PdfExtrasDropped{}, "pdf_extras_dropped", {}, {}},
      {"math", W::MathFallback{2}, "math_fallback", {{"count", "2"}}, 2u},
      {"lyrics", W::LyricsLinesIgnored{1}, "lyrics_lines_ignored", {{"count", "1"}}, 1u},
      {"data lines", W::DataLinesSkipped{"g.jsonl", 5000000000ull}, "data_lines_skipped",
       {{"count", "5,000,000,000"}, {"name", "g.jsonl"}}, 4294967295u},
      {"duplicate", W::DuplicateKeys{"h.json"}, "duplicate_keys", {{"name", "h.json"}}, {}},
      {"xml", W::XmlNotWellFormed{"i.xml", 7, XmlProblem::TooDeep}, "xml_not_well_formed",
       {{"line", "7"}, {"name", "i.xml"}, {"problem", "it's nested more than 512 levels deep"}}, {}},
      {"trimmed", W::NotebookOutputTrimmed{3, 1200}, "notebook_output_trimmed", {{"count", "3"}, {"lines", "1,200"}}, 3u},
      {"interactive", W::NotebookInteractiveOutput{4}, "notebook_interactive_output", {{"count", "4"}}, 4u},
      {"fixed layout", W::EbookFixedLayout{}, "ebook_fixed_layout", {}, {}},
      {"markdown as written", W::MarkdownAsWritten{"a.md"}, "markdown_as_written", {{"name", "a.md"}}, {}},
      {"links as text", W::LinksShownAsText{1234, "file:a"}, "links_shown_as_text",
       {{"count", "1,234"}, {"link", "file:a"}}, 1234u},
      {"nesting flattened", W::NestingFlattened{"b.md"}, "nesting_flattened", {{"name", "b.md"}}, {}},
      {"tall header", W::TallHeaderShownOnce{}, "tall_header_shown_once", {}, {}},
  };
  for (const Case& c : cases) {
    // English is used for the whole table because some variables, such as the XML problem, hold
    // words in the view's language.
    const WarningView view = c.warning.view(Lang::En);
    EXPECT_EQ(view.code, c.code) << c.name;
    EXPECT_EQ(view.vars, c.vars) << c.name;
    EXPECT_EQ(view.count, c.count) << c.name;
    // Every code names a message of both catalogues.
    EXPECT_NE(i18n::lookup(Lang::Es, "warning." + view.code), nullptr) << c.name;
  }
}

TEST(WarningView, XmlProblemInEachLanguage) {
  const Warning warning = W::XmlNotWellFormed{"x.xml", 1, XmlProblem::NoRoot};
  // The problem is translated when the view is made, so the language passed to view() must be the
  // one the message is later shown in.
  EXPECT_EQ(warning.view(Lang::Es).vars.at("problem"), "no tiene un único elemento raíz");
  // The switch stays on only while the view is built. Left on, it would alter the English text
  // that other tests compare with literal strings.
  i18n::set_pseudo_language(true);
  const WarningView pseudo = warning.view(Lang::En);
  i18n::set_pseudo_language(false);
  EXPECT_EQ(pseudo.vars.at("problem"), i18n::pseudo::transform("it has no single root element"));
  std::vector<std::string> names;
  // The variables are a sorted map, so the names arrive in byte order. Comparing them shows that
  // the pseudo language changes the values but leaves the names that messages refer to.
  for (const auto& [name, value] : pseudo.vars) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"line", "name", "problem"}));
}

TEST(WarningView, JsonForm) {
  // Comparing the dumped text fixes the member order too. A missing count is written as null and
  // empty variables as {}, so all three members are present in both forms.
  EXPECT_EQ(Warning(W::HtmlSimplified{}).view(Lang::En).to_json().dump(),
            R"({"code":"html_simplified","vars":{},"count":null})");
  // The variable is display text with a thousands separator, in Spanish as well, while the count
  // stays a plain number for choosing the plural form.
  EXPECT_EQ(Warning(W::MathFallback{1234}).view(Lang::Es).to_json().dump(),
            R"({"code":"math_fallback","vars":{"count":"1,234"},"count":1234})");
}

TEST(WarningView, CountedMessagesPickTheirForm) {
  const WarningView one = Warning(W::MathFallback{1}).view(Lang::En);
  // tn takes a list of variables, so the map's name and value pairs are copied into a vector.
  std::vector<i18n::Var> vars(one.vars.begin(), one.vars.end());
  // Dereferencing the count is valid because a math fallback sets it, as the table above checks.
  EXPECT_EQ(i18n::tn(Lang::En, "warning." + one.code, *one.count, vars),
            "1 formula is shown as source because it couldn't be typeset.");
  // No variables are passed, so the 3 in the sentence comes from the number argument alone.
  EXPECT_EQ(i18n::tn(Lang::Es, "warning.math_fallback", 3),
            "3 fórmulas se muestran como código fuente porque no se pudieron componer.");
}

}  // namespace warning_test
}  // namespace pilvar::core
