/*
 * Runs small Jupyter notebooks, written as JSON text, through reading and emitting and checks the
 * markup, plain text, warnings, name and files that come out. The helpers cells, read_ok and emit
 * form that path: cell JSON is wrapped into a notebook, parsed, and emitted with chosen options.
 * One stored notebook is also compared with a golden file under four option sets. The later
 * sections call the building blocks directly, without a document around them: line trimming,
 * choice of output type, interactivity, text cleaning, picture size and formula detection.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/formats/notebook/document.hpp"
#include "pilvar/emit/formats/notebook/latex.hpp"
#include "pilvar/emit/formats/notebook/model.hpp"
#include "pilvar/emit/formats/notebook/outputs.hpp"
#include "pilvar/emit/formats/notebook/picture.hpp"
#include "pilvar/emit/formats/notebook/read.hpp"
#include "pilvar/emit/formats/notebook/text.hpp"
#include "support/emit_body.hpp"
#include "support/golden.hpp"

namespace pilvar::emit::formats::notebook {
namespace document_test {

using core::ConvertOptions;

// Views the text as bytes without copying it. A parse failure is recorded but does not stop the
// test, since the fatal gtest assertions cannot be used in a function that returns a value. An
// empty notebook is returned then, so callers can dereference the result without a null check.
std::shared_ptr<const Notebook> read_ok(std::string_view text) {
  auto result = read::parse(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  EXPECT_TRUE(result.has_value()) << (result.has_value() ? "" : result.error().fmt());
  return result.has_value() ? result.value() : std::make_shared<const Notebook>();
}

// A notebook of the given cells (JSON texts).
std::shared_ptr<const Notebook> cells(std::string_view cells_json, std::string_view metadata = "{}") {
  // The cells are spliced in as they are, so several must come with their own commas, and an empty
  // text gives an empty array.
  return read_ok(R"({"nbformat": 4, "metadata": )" + std::string(metadata) + R"(, "cells": [)" +
                 std::string(cells_json) + "]}");
}

// The file name is fixed, and the tests on titles and empty pages rely on it: "source.ipynb" is
// the name a document gets when nothing better is found.
EmitBody emit(const Notebook& nb, const ConvertOptions& options = {}, core::Lang lang = core::Lang::En) {
  EmitContext context;
  context.lang = lang;
  return emit_body(nb, "source.ipynb", options, context);
}

// The widest prompt the cells' gutter is measured from, or "" for none.
std::string widest_of(std::string_view markup) {
  constexpr std::string_view kArg = "#pvr-nb-cells(\"";
  const std::size_t at = markup.find(kArg);
  if (at == std::string_view::npos) return {};
  // The opening quote is part of the search text, so the prompt starts right after it and runs to
  // the next quote. From #pvr-nb-cells("Out [ ]:", ... this returns Out [ ]: with its colon.
  const std::size_t from = at + kArg.size();
  return std::string(markup.substr(from, markup.find('"', from) - from));
}

// --- the golden notebook ------------------------------------------------------

struct GoldenCase {
  // Used both in the golden file's name and as the test's name suffix, so it must be unique and
  // hold just letters, digits and underscores, as gtest requires.
  const char* variant;
  // A plain function pointer, which a lambda without captures converts to. Null leaves the options
  // at their defaults, and calling it then would be undefined, hence the check before the call.
  void (*setup)(ConvertOptions&);
};

class Golden : public ::testing::TestWithParam<GoldenCase> {};

// The notebook is the same for each variant. Only the options differ, so a difference between two
// golden files shows what an option changes.
TEST_P(Golden, MatchesExpectation) {
  const GoldenCase& c = GetParam();
  const std::string text = test::read_data("notebook/every_output.ipynb");
  ConvertOptions options;
  if (c.setup) c.setup(options);
  const auto nb = read_ok(text);
  test::expect_golden(test::render_body(emit(*nb, options)),
                      std::string("notebook/every_output.") + c.variant + ".golden");
}

INSTANTIATE_TEST_SUITE_P(
    Notebook, Golden,
    ::testing::Values(GoldenCase{"default", nullptr},
                      GoldenCase{"report", [](ConvertOptions& o) { o.nb_code = core::NbCode::Hide; }},
                      GoldenCase{"everything",
                                 [](ConvertOptions& o) {
                                   o.nb_respect_hidden = false;
                                   // Zero lifts the line limit, as the TrimLines row with 100000
                                   // lines shows.
                                   o.nb_output_max_lines = 0;
                                   o.pdf_ua = true;
                                 }},
                      GoldenCase{"no_outputs", [](ConvertOptions& o) { o.nb_outputs = core::NbOutputs::Hide; }}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.variant); });

// --- the document ---------------------------------------------------------------

TEST(NotebookDocument, EmptyNotebooksShowTheEmptyPage) {
  // The second notebook has one cell of each type, with nothing but blanks and newlines in them.
  // They must count as no content at all, just like a notebook without cells. Both entries are
  // spelled as string_view because the braced list needs a single element type.
  for (const std::string_view cells_json :
       {std::string_view(""), std::string_view(R"({"cell_type": "markdown", "source": "  \n"},
          {"cell_type": "code", "source": "\n\n", "outputs": []}, {"cell_type": "raw", "source": "\n"})")}) {
    const EmitBody body = emit(*cells(cells_json));
    EXPECT_EQ(body.buf.markup, "#pvr-empty()") << cells_json;
    EXPECT_EQ(body.plain, "");
    EXPECT_EQ(body.kind, core::SourceKind::Notebook);
    EXPECT_EQ(body.name, "source.ipynb");
  }
}

// The longest prompt sets one gutter for the whole notebook. "In [ ]:" has 7 characters, and so
// does a prompt with a one-digit count, so counts 1 to 9 leave it in place. "In [10]:" has 8 and
// replaces it, and "In [11]:" is no longer than that, so the first stays.
TEST(NotebookDocument, WidestPromptIsTheLongestInOrOutPrompt) {
  // The count is inserted as JSON text, so a caller can pass null as well as a number. The outputs
  // are a comma-separated list that may be empty.
  const auto code = [](std::string_view count, std::string_view outputs = "") {
    return R"({"cell_type": "code", "execution_count": )" + std::string(count) + R"(, "source": "x", "outputs": [)" +
           std::string(outputs) + "]}";
  };
  // With a count of null the prompt takes the number of the cell, which is how the row with cell
  // count 100 arrives at "Out [100]:".
  const auto result = [](std::string_view count) {
    return R"({"output_type": "execute_result", "execution_count": )" + std::string(count) +
           R"(, "data": {"text/plain": "r"}})";
  };
  const auto hidden_input = [&](std::string_view count) {
    return R"({"cell_type": "code", "execution_count": )" + std::string(count) +
           R"(, "metadata": {"tags": ["remove-input"]}, "source": "x", "outputs": []})";
  };
  struct Case {
    std::string name;
    // Owned strings, because the rows join their JSON from temporaries that are gone once the
    // table is built; views would dangle.
    std::string cells;
    // A null entry makes an empty std::function, which tests false and so leaves the defaults.
    std::function<void(ConvertOptions&)> setup;
    std::string widest;  // "" for no gutter at all
  };
  const std::vector<Case> cases = {
      {"counts 1 to 9", code("1") + "," + code("9"), nullptr, "In [ ]:"},
      {"count 10", code("9") + "," + code("10"), nullptr, "In [10]:"},
      {"tie keeps the first", code("10") + "," + code("11"), nullptr, "In [10]:"},
      {"execute result 100", code("1", result("100")), nullptr, "Out [100]:"},
      {"result count from the cell", code("100", result("null")), nullptr, "Out [100]:"},
      {"outputs hidden", code("1", result("100")), [](ConvertOptions& o) { o.nb_outputs = core::NbOutputs::Hide; },
       "In [ ]:"},
      {"hidden input does not count", code("1") + "," + hidden_input("1000"), nullptr, "In [ ]:"},
      {"hidden input counts when not respected", code("1") + "," + hidden_input("1000"),
       [](ConvertOptions& o) { o.nb_respect_hidden = false; }, "In [1000]:"},
      {"code hidden", code("100"), [](ConvertOptions& o) { o.nb_code = core::NbCode::Hide; }, ""},
      {"prompts off", code("100"), [](ConvertOptions& o) { o.nb_prompts = false; }, ""},
  };
  for (const Case& c : cases) {
    ConvertOptions options;
    if (c.setup) c.setup(options);
    const EmitBody body = emit(*cells(c.cells), options);
    EXPECT_EQ(widest_of(body.buf.markup), c.widest) << c.name << "\n" << body.buf.markup;
    // Without a gutter the cells must not mention one either: a leftover gutter argument would
    // refer to a width that the missing wrapper no longer supplies.
    if (c.widest.empty()) {
      EXPECT_EQ(body.buf.markup.find("prompt:"), std::string::npos) << c.name;
      EXPECT_EQ(body.buf.markup.find("gutter:"), std::string::npos) << c.name;
    }
  }
}

TEST(NotebookDocument, PromptsOfCellsAndResults) {
  // A null count and an absent one both print as a blank prompt. "Out [ ]:" is one character
  // longer than "In [ ]:", so it sets the width. The stream gets the gutter but no prompt, which
  // indents it to line up with the others. With no kernel in the metadata the code is highlighted
  // as Python.
  const EmitBody body = emit(*cells(R"(
      {"cell_type": "code", "execution_count": null, "source": "a", "outputs": [
        {"output_type": "execute_result", "data": {"text/plain": "r"}},
        {"output_type": "stream", "name": "stdout", "text": "s"}]})"));
  EXPECT_EQ(body.buf.markup,
            "#pvr-nb-cells(\"Out [ ]:\", pvr-nb-width => ["
            "#pvr-nb-input(prompt: \"In [ ]:\", gutter: pvr-nb-width)[#raw(\"a\", lang: \"python\", block: true)]\n\n"
            "#pvr-nb-output(\"r\", style: \"result\", prompt: \"Out [ ]:\", gutter: pvr-nb-width)\n\n"
            "#pvr-nb-output(\"s\", style: \"stdout\", gutter: pvr-nb-width)])");
  EXPECT_EQ(body.plain, "a\nr\ns\n");
}

// Neighbouring outputs of one stream join, so "a" and "b" form one block and lose just the last
// newline. A change to stderr or a result in between ends the block, which is why "d" and "e"
// stand alone. The end of a cell does too: "f" is stdout like "e" but starts a new block.
TEST(NotebookDocument, StreamsMergeWhileTheirKindStays) {
  const EmitBody body = emit(*cells(R"(
      {"cell_type": "code", "source": "", "outputs": [
        {"output_type": "stream", "name": "stdout", "text": "a\n"},
        {"output_type": "stream", "name": "stdout", "text": "b\n"},
        {"output_type": "stream", "name": "stderr", "text": "c\n"},
        {"output_type": "stream", "name": "stdout", "text": "d\n"},
        {"output_type": "execute_result", "data": {"text/plain": "r"}},
        {"output_type": "stream", "name": "stdout", "text": "e"}]},
      {"cell_type": "code", "source": "", "outputs": [
        {"output_type": "stream", "name": "stdout", "text": "f"}]})"),
                             [] {
                               // The options are built in place by a lambda that is called at
                               // once. With prompts off there is no wrapper and no gutter
                               // argument, which keeps the expected markup to the outputs
                               // themselves.
                               ConvertOptions o;
                               o.nb_prompts = false;
                               return o;
                             }());
  EXPECT_EQ(body.buf.markup,
            "#pvr-nb-output(\"a\\u{a}b\", style: \"stdout\")\n\n#pvr-nb-output(\"c\", style: \"stderr\")\n\n"
            "#pvr-nb-output(\"d\", style: \"stdout\")\n\n#pvr-nb-output(\"r\", style: \"result\")\n\n"
            "#pvr-nb-output(\"e\", style: \"stdout\")\n\n#pvr-nb-output(\"f\", style: \"stdout\")");
}

TEST(NotebookDocument, HiddenCellsFollowTheirMetadata) {
  // Five cells, each with another reason to be hidden or kept. The first loses source and output,
  // the second its source, the third its prose and the fourth its form code. The fifth carries the
  // same cellView value as the fourth but is Markdown, where that key has no effect.
  const std::string nb = R"(
      {"cell_type": "code", "execution_count": 1, "metadata": {"tags": ["remove-cell"]}, "source": "gone",
       "outputs": [{"output_type": "stream", "name": "stdout", "text": "gone too"}]},
      {"cell_type": "code", "execution_count": 2, "metadata": {"tags": ["remove-input"]}, "source": "in",
       "outputs": [{"output_type": "execute_result", "execution_count": 2, "data": {"text/plain": "out"}}]},
      {"cell_type": "markdown", "metadata": {"jupyter": {"source_hidden": true}}, "source": "prose"},
      {"cell_type": "code", "execution_count": 3, "metadata": {"cellView": "form"}, "source": "form",
       "outputs": []},
      {"cell_type": "markdown", "metadata": {"cellView": "form"}, "source": "kept"})";
  const EmitBody respected = emit(*cells(nb));
  EXPECT_EQ(respected.plain, "out\nkept\n");
  // The result of the second cell is shown, but without its number, since the input that the
  // number belongs to is hidden.
  EXPECT_EQ(respected.buf.markup.find("Out [2]:"), std::string::npos) << respected.buf.markup;
  ConvertOptions shown;
  shown.nb_respect_hidden = false;
  // With hiding ignored, the texts of all five cells return in notebook order, including the
  // output of the removed one.
  EXPECT_EQ(emit(*cells(nb), shown).plain, "gone\ngone too\nin\nout\nprose\nform\nkept\n");
}

TEST(NotebookDocument, RawCells) {
  // The first cell keeps its leading newline and indent and loses the newlines at its end. The
  // second type is trimmed and compared without regard to case, so its text is rendered as
  // Markdown. The third merely begins like that type, and its text stays verbatim.
  const EmitBody body = emit(*cells(R"(
      {"cell_type": "raw", "source": "\n  *raw*\n\n\n"},
      {"cell_type": "raw", "metadata": {"raw_mimetype": " TEXT/Markdown "}, "source": "*md*"},
      {"cell_type": "raw", "metadata": {"format": "text/markdown+x"}, "source": "*verbatim*"})"));
  EXPECT_EQ(body.buf.markup,
            "#pvr-nb-raw(\"\\u{a}  *raw*\")\n\n#emph[#\"md\"]\n\n#pvr-nb-raw(\"*verbatim*\")");
}

TEST(NotebookDocument, KernelLanguages) {
  struct Case {
    // An absent language and an empty one are different cases: without a language the highlighting
    // is Python's, while an empty name gives none.
    std::optional<std::string_view> language;
    std::optional<std::string_view> highlight;
  };
  // Spaces, case and a trailing version number are dropped before the lookup: " R " becomes r,
  // Python3 becomes python and C++17 becomes cpp. Aliases such as node, pwsh and octave map to the
  // name of a related highlighter.
  for (const Case& c : {Case{"Python3", "python"}, Case{std::nullopt, "python"}, Case{" R ", "r"},
                        Case{"fortran", std::nullopt}, Case{"C++17", "cpp"}, Case{"octave", "matlab"},
                        Case{"node", "js"}, Case{"pwsh", "powershell"}, Case{"c#", "cs"}, Case{"", std::nullopt}}) {
    EXPECT_EQ(kernel_lang(c.language), c.highlight) << c.language.value_or("(none)");
  }
  const EmitBody fortran = emit(*cells(R"({"cell_type": "code", "source": "x", "outputs": []})",
                                       R"({"kernelspec": {"language": "fortran"}})"));
  // A language without a highlighter leaves the lang argument out altogether.
  EXPECT_NE(fortran.buf.markup.find("#raw(\"x\", block: true)"), std::string::npos) << fortran.buf.markup;
}

// The prompt text is the same in both languages, and a missing count leaves a space between the
// brackets.
TEST(NotebookDocument, Prompts) {
  EXPECT_EQ(in_prompt(core::Lang::En, 3), "In [3]:");
  EXPECT_EQ(in_prompt(core::Lang::En, std::nullopt), "In [ ]:");
  EXPECT_EQ(in_prompt(core::Lang::Es, 12345), "In [12345]:");
  EXPECT_EQ(out_prompt(core::Lang::En, 1000), "Out [1000]:");
  EXPECT_EQ(out_prompt(core::Lang::Es, std::nullopt), "Out [ ]:");
}

TEST(NotebookDocument, HiddenVerdicts) {
  using hidden::Hidden;
  struct Case {
    const char* metadata;
    bool respect;
    // Read together with HiddenCellsFollowTheirMetadata, the three flags stand for a code cell's
    // source, its outputs and the prose of a Markdown cell. source_hidden sets the first and
    // third, which hides prose there, while cellView sets the first alone.
    Hidden hidden;
  };
  // Values must match exactly. "Remove-Cell" and "Form" do not count because of their case, the
  // text "true" is not the boolean, and tags must be a list. An unexpected entry does not spoil
  // its neighbours: the tag 5 is skipped and "remove-input" beside it still works.
  const Case cases[] = {
      {R"({"tags": ["remove-cell"]})", true, {true, true, true}},
      {R"({"tags": ["remove-cell"]})", false, {}},
      {R"({"tags": ["remove-input", 5]})", true, {true, false, false}},
      {R"({"tags": ["remove-output"]})", true, {false, true, false}},
      {R"({"tags": ["Remove-Cell"]})", true, {}},
      {R"({"tags": "remove-cell"})", true, {}},
      {R"({"jupyter": {"source_hidden": true}})", true, {true, false, true}},
      {R"({"jupyter": {"source_hidden": "true", "outputs_hidden": true}})", true, {false, true, false}},
      {R"({"jupyter": true})", true, {}},
      {R"({"cellView": "form"})", true, {true, false, false}},
      {R"({"cellView": "Form"})", true, {}},
      {"{}", true, {}},
  };
  for (const Case& c : cases) {
    const std::optional<Json> metadata = Json::parse(c.metadata);
    EXPECT_EQ(hidden::hidden(metadata, c.respect), c.hidden) << c.metadata << " respect " << c.respect;
  }
  EXPECT_EQ(hidden::hidden(std::nullopt, true), Hidden{});
}

TEST(NotebookDocument, TitleOrder) {
  // A title in the metadata wins and is trimmed. Next comes the first level-one heading, even from
  // a cell whose source is hidden, with its colour codes removed. A level-two heading does not
  // qualify, so "## Two" falls back to the file name.
  const std::string prose = R"({"cell_type": "markdown", "source": "text"},
      {"cell_type": "markdown", "metadata": {"jupyter": {"source_hidden": true}}, "source": "# Hidden \u001b[1mhead\n"},
      {"cell_type": "markdown", "source": "# Later"})";
  EXPECT_EQ(emit(*cells(prose, R"({"title": " Given "})")).name, "Given");
  EXPECT_EQ(emit(*cells(prose)).name, "Hidden head");
  EXPECT_EQ(emit(*cells(R"({"cell_type": "markdown", "source": "## Two"})")).name, "source.ipynb");
}

TEST(NotebookDocument, Warnings) {
  // Takes a JSON string with its quotes and flattens each warning to its code followed by
  // name=value pairs, so that a whole list can be compared at once.
  const auto warnings_of = [](std::string_view text) {
    std::vector<std::string> out;
    const EmitBody body = emit(*cells(R"({"cell_type": "code", "source": "", "outputs": [
        {"output_type": "stream", "name": "stdout", "text": )" + std::string(text) + "}]}"));
    for (const core::Warning& w : body.warnings) {
      const core::WarningView view = w.view(core::Lang::En);
      std::string line = view.code;
      for (const auto& [name, value] : view.vars) line += " " + name + "=" + value;
      out.push_back(line);
    }
    return out;
  };
  EXPECT_TRUE(warnings_of(R"("\u001b[31mred\u001b[0m")").empty());
  // Colour codes alone bring no warning. Once a real control character is removed too, the
  // warning's code mentions colour, but its count stays 1: the two colour codes are not added.
  EXPECT_EQ(warnings_of(R"("\u0000 \u001b[31mred\u001b[0m")"),
            std::vector<std::string>{"control_chars_removed_color count=1"});
}

// Markdown cells and HTML outputs meet the one link rule, and the links
// shown as text of the whole notebook make one warning.
TEST(NotebookDocument, LinksKeepOnlyWebAndContactAddresses) {
  // The raw string needs the nb delimiter, because the Markdown holds a closing parenthesis
  // followed by a quote, which would end a plain one.
  const EmitBody body = emit(*cells(R"nb({"cell_type": "markdown", "source":
      "[a](https://x.org) [b](javascript:alert(1)) [c](#intro) [d](TEL:+1)"},
      {"cell_type": "code", "source": "", "outputs": [{"output_type": "display_data", "data": {"text/html":
      "<a href=\" MAILTO:a@b.org\">e</a> <a href=\"file:///etc/passwd\">f</a> <a href=\"data:,x\">g</a>"}}]})nb"));
  const std::string& m = body.buf.markup;
  // The scheme is matched without regard to case and keeps its spelling in the markup, as in
  // TEL:+1. The space in front of MAILTO is dropped.
  for (const char* kept : {"#link(\"https://x.org\")", "#link(\"TEL:+1\")", "#link(\"MAILTO:a@b.org\")"}) {
    EXPECT_NE(m.find(kept), std::string::npos) << kept << "\n" << m;
  }
  EXPECT_EQ(m.find("script"), std::string::npos) << m;
  EXPECT_EQ(m.find("file:"), std::string::npos) << m;
  ASSERT_EQ(body.warnings.size(), 1u);
  const core::WarningView view = body.warnings[0].view(core::Lang::En);
  EXPECT_EQ(view.code, "links_shown_as_text");
  // The Markdown cell has just two links that are not kept, so a count of 3 must include some from
  // the HTML output. The address in the warning is the first one met.
  EXPECT_EQ(view.count, 3u);
  EXPECT_EQ(view.vars.at("link"), "javascript:alert(1)");
}

TEST(NotebookDocument, HtmlFallsBackWhenTheConversionDropsSomething) {
  // The HTML is passed as a JSON string with its quotes. The bundle also holds plain text, so the
  // word "plain" in the markup reveals that the HTML was not used.
  const auto body_of = [](std::string_view html) {
    ConvertOptions options;
    options.nb_prompts = false;
    return emit(*cells(R"({"cell_type": "code", "source": "", "outputs": [{"output_type": "display_data", "data": {
        "text/html": )" + std::string(html) + R"(, "text/plain": "plain"}}]})"),
                options)
        .buf.markup;
  };
  EXPECT_EQ(body_of(R"("<script>x()</script>")"), "#pvr-nb-output(\"plain\", style: \"result\")");
  EXPECT_EQ(body_of(R"("<b>bold</b>")").find("plain"), std::string::npos);
}

TEST(NotebookDocument, HtmlHeadingsTakeAccessibleDepths) {
  ConvertOptions options;
  options.pdf_ua = true;
  const EmitBody body = emit(*cells(R"({"cell_type": "code", "source": "", "outputs": [
      {"output_type": "display_data", "data": {"text/html": "<h4>Four</h4>"}}]})"),
                             options);
  // The h4 is the sole heading, so under accessible output it takes depth 1 instead of leaving
  // three levels skipped.
  EXPECT_NE(body.buf.markup.find("depth: 1"), std::string::npos) << body.buf.markup;
}

TEST(NotebookDocument, SamePictureTwiceIsOneFile) {
  const std::string png =
      "iVBORw0KGgoAAAANSUhEUgAAAAMAAAADCAYAAABWKLW/AAAAEElEQVR42mNgYGD4j4RxcAChhQj4wjHslwAAAABJRU5ErkJggg==";
  const std::string output = R"({"output_type": "display_data", "data": {"image/png": ")" + png + R"("}})";
  const EmitBody body =
      emit(*cells(R"({"cell_type": "code", "source": "", "outputs": [)" + output + "," + output + "]}"));
  EXPECT_EQ(body.files.size(), 1u);
  const std::string placed = "#pvr-image(\"/inputs/0.png\", px: (3, 3, ))";
  const std::size_t first = body.buf.markup.find(placed);
  ASSERT_NE(first, std::string::npos) << body.buf.markup;
  // The search resumes one character after the first hit, so it has to find a second placement.
  // Both refer to the same stored file, which the count of one file above confirms.
  EXPECT_NE(body.buf.markup.find(placed, first + 1), std::string::npos) << body.buf.markup;
}

// --- outputs ----------------------------------------------------------------------

TEST(NotebookOutputs, TrimLines) {
  struct Case {
    std::string text;
    std::uint32_t limit;
    std::string shown;
    std::uint64_t left_out;
  };
  std::string hundred_thousand;
  for (int i = 0; i < 100000; ++i) hundred_thousand += "x\n";
  std::string fifty_one;
  for (int i = 1; i <= 51; ++i) fifty_one += std::to_string(i) + "\n";
  // Blank lines at the end are dropped before counting, so "a\nb" followed by empty lines fits a
  // limit of 2 with nothing left out. A blank line in the middle does count: "a\n\nb" cut to one
  // line leaves out 2. A limit of 0 means no cut.
  const std::vector<Case> cases = {
      {fifty_one, 50, fifty_one.substr(0, fifty_one.find("\n50") + 3), 1},
      {hundred_thousand, 0, hundred_thousand.substr(0, hundred_thousand.size() - 1), 0},
      {"a\nb\n\n\n\n", 2, "a\nb", 0},
      {"a\nb\nc", 2, "a\nb", 1},
      {"\n\n", 1, "", 0},
      {"", 50, "", 0},
      {"a\n\nb", 1, "a", 2},
  };
  for (const Case& c : cases) {
    const text::TrimmedLines got = text::trim_lines(c.text, c.limit);
    EXPECT_EQ(got.shown, c.shown) << c.text.substr(0, 20) << " limit " << c.limit;
    EXPECT_EQ(got.left_out, c.left_out) << c.text.substr(0, 20) << " limit " << c.limit;
  }
}

TEST(NotebookOutputs, TrimmedNotes) {
  // The note comes in three pieces because the option's name is emphasised in the markup, while
  // the plain text simply joins them. The Spanish note for one line also changes its verb and
  // pronoun to the singular.
  const TrimmedNote three = trimmed_note(core::Lang::En, 3);
  EXPECT_EQ(three.before, "… 3 more lines not shown. Change ");
  EXPECT_EQ(three.option, "Long outputs");
  EXPECT_EQ(three.after, " to show them.");
  const TrimmedNote one = trimmed_note(core::Lang::Es, 1);
  EXPECT_EQ(one.before + one.option + one.after, "… 1 línea más no se muestra. Cambia Salidas largas para verla.");

  std::string lines;
  // Adds a backslash and an n, not a newline, because the text is placed inside a JSON string and
  // a bare newline is not allowed there. The 53 lines against a limit of 50 leave the 3 that the
  // note reports.
  for (int i = 1; i <= 53; ++i) lines += "l" + std::to_string(i) + "\\n";
  ConvertOptions options;
  options.nb_output_max_lines = 50;
  options.nb_prompts = false;
  const EmitBody body = emit(*cells(R"({"cell_type": "code", "source": "", "outputs": [
      {"output_type": "stream", "name": "stdout", "text": ")" + lines + R"("}]})"),
                             options);
  EXPECT_NE(body.buf.markup.find(", style: \"stdout\", note: [#\"… 3 more lines not shown. Change \"#emph[#\"Long "
                                 "outputs\"]#\" to show them.\"])"),
            std::string::npos)
      << body.buf.markup;
  EXPECT_TRUE(body.plain.ends_with("l50\n… 3 more lines not shown. Change Long outputs to show them.\n")) << body.plain;
  ASSERT_EQ(body.warnings.size(), 1u);
  EXPECT_EQ(body.warnings[0].view(core::Lang::En).code, "notebook_output_trimmed");
}

TEST(NotebookOutputs, JsonIsCutInsideItsRichBlock) {
  Json big = Json::array();
  for (int i = 0; i < 298; ++i) big.push_back(i);  // 300 lines with the brackets
  ConvertOptions options;
  options.nb_prompts = false;
  const EmitBody body = emit(*cells(R"({"cell_type": "code", "source": "", "outputs": [
      {"output_type": "display_data", "data": {"application/json": )" + big.dump() + "}}]}"),
                             options);
  EXPECT_TRUE(body.buf.markup.starts_with("#pvr-nb-rich[#raw(\"[\\u{a}  0,\\u{a}  1,")) << body.buf.markup.substr(0, 80);
  EXPECT_NE(body.buf.markup.find("  198,\", lang: \"json\", block: true)#pvr-nb-note[#\"… 100 more lines"),
            std::string::npos);
}

TEST(NotebookOutputs, Candidates) {
  const auto kinds = [](std::string_view data) { return select::candidates(Json::parse(data)); };
  // Only the keys matter, not their values, and they must match in case, so "Text/Plain" adds
  // nothing. The result follows its own order rather than that of the input, where plain text
  // comes first.
  EXPECT_EQ(kinds(R"({"text/plain": 1, "image/png": 1, "text/html": 1, "Text/Plain": 1})"),
            (std::vector<MimeKind>{MimeKind::Png, MimeKind::Html, MimeKind::Plain}));
  EXPECT_TRUE(kinds("{}").empty());
  EXPECT_TRUE(kinds("[]").empty());
  // Walks the enum by number and maps each kind to its key and back. This relies on the kinds
  // being numbered from 0 without gaps, and the bound has to grow when a kind is added.
  for (std::size_t i = 0; i < 8; ++i) {
    const auto kind = static_cast<MimeKind>(i);
    EXPECT_EQ(kinds(R"({")" + std::string(mime_key(kind)) + R"(": 0})"), std::vector<MimeKind>{kind});
  }
}

TEST(NotebookOutputs, Interactive) {
  struct Case {
    const char* data;
    bool interactive;
  };
  // A widget, Bokeh or Plotly type makes the output interactive even when a static form such as
  // text or HTML stands beside it. Plain JavaScript does not.
  for (const Case& c : {Case{R"({"application/vnd.jupyter.widget-view+json": {}, "text/plain": "w"})", true},
                        Case{R"({"application/vnd.bokehjs_exec.v0+json": ""})", true},
                        Case{R"({"application/javascript": "", "image/png": ""})", false},
                        Case{R"({"application/vnd.plotly.v1+json": "", "text/html": ""})", true},
                        Case{R"({"text/plain": ""})", false}, Case{"{}", false}}) {
    EXPECT_EQ(select::is_interactive(Json::parse(c.data)), c.interactive) << c.data;
  }
}

// --- text cleaning ---------------------------------------------------------------

TEST(NotebookText, CollapseCarriageReturns) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Within a line, the text after the last carriage return replaces what came before, as on a
  // terminal: "x\ry\rz" leaves "z". Returns directly before a newline or at the end of the text
  // overwrite nothing, so "a\r" keeps its "a" and "done\r\n" merely loses the return.
  for (const Case& c : {Case{"10%\r50%\r100%\n", "100%\n"}, Case{"done\r\n", "done\n"}, Case{"a\r\r\nb", "a\nb"},
                        Case{"no return\n", "no return\n"}, Case{"x\ry\rz", "z"}, Case{"\r\n\r\n", "\n\n"},
                        Case{"a\r", "a"}}) {
    EXPECT_EQ(text::collapse_cr(c.in), c.out) << c.in;
  }
}

TEST(NotebookText, CleanCountsWhatItRemoves) {
  const text::Cleaned cleaned = text::clean("\x1b[1mbold\x1b[0m\x01 10%\r100%");
  EXPECT_EQ(cleaned.text, "100%");
  // Both colour codes sit on the overwritten part yet are counted, unlike the control character
  // beside them.
  EXPECT_EQ(cleaned.color_codes, 2u);
  EXPECT_EQ(cleaned.control_chars, 0u);  // the control character sat on the overwritten part
  // The literal is split because a hex escape takes in as many hex digits as follow, and b is one;
  // joined, "\x01b" would be a single character.
  const text::Cleaned control = text::clean("a\x01" "b");
  EXPECT_EQ(control.text, "ab");
  EXPECT_EQ(control.control_chars, 1u);
}

// --- pictures and formulas --------------------------------------------------------

TEST(NotebookPictures, DisplayPx) {
  using picture::Px;
  struct Case {
    const char* metadata;  // nullptr for none
    // The picture's own size in pixels, or none if it is unknown.
    std::optional<Px> natural;
    std::optional<Px> px;
  };
  // One given side sets the other by the natural ratio: width 400 of 800 by 600 gives height 300.
  // The result never exceeds the natural size, so 300 by 100 for a 150 by 150 picture shrinks by
  // half to 150 by 50. Sizes are rounded, 2.5 to 3 and 7.4 to 7, and huge ones stop at the largest
  // 32-bit value. A value under the picture's own type hides the outer one even when it is
  // unusable, like the text "400", but a side missing there is taken from outside.
  const Case cases[] = {
      {R"({"image/png": {"width": 400}})", Px{800, 600}, Px{400, 300}},
      {R"({"image/png": {"width": 1600}})", Px{800, 600}, Px{800, 600}},
      {nullptr, Px{800, 600}, Px{800, 600}},
      {R"({"width": 300, "height": 100})", Px{600, 600}, Px{300, 100}},
      {R"({"width": 300, "height": 100})", Px{150, 150}, Px{150, 50}},
      {R"({"width": 2.4, "height": 0.5})", std::nullopt, std::nullopt},
      {R"({"width": 2.5, "height": 7.4})", std::nullopt, Px{3, 7}},
      {R"({"image/png": {"height": 300}})", Px{800, 600}, Px{400, 300}},
      {R"({"image/png": {"width": "400"}, "width": 400})", Px{800, 600}, Px{800, 600}},
      {R"({"image/png": {"height": 30}, "width": 40})", Px{800, 600}, Px{40, 30}},
      {R"({"image/jpeg": {"width": 400}})", Px{800, 600}, Px{800, 600}},
      {R"({"width": 400})", Px{0, 600}, std::nullopt},
      {R"({"width": 1e300, "height": 1e300})", std::nullopt, Px{4294967295u, 4294967295u}},
      {R"({"width": 1e300})", Px{1, 1000}, Px{1, 1000}},
  };
  for (const Case& c : cases) {
    std::optional<Json> metadata;
    if (c.metadata) metadata = Json::parse(c.metadata);
    EXPECT_EQ(picture::display_px(metadata, "image/png", c.natural), c.px) << (c.metadata ? c.metadata : "none");
  }
}

TEST(NotebookFormulas, MathSource) {
  struct Case {
    const char* text;
    std::optional<std::string_view> source;
  };
  // The delimiters are stripped and the spaces inside them stay. A math environment keeps its
  // \begin and \end. The whole text must be one formula: a second delimiter inside, a second
  // environment or text after the end gives none, and so do blank content and a lone $, which
  // cannot both open and close.
  const Case cases[] = {
      {"$$\\frac{a}{b}$$", "\\frac{a}{b}"},
      {"\\[ x \\]", " x "},
      {"\\(y\\)", "y"},
      {"$x$", "x"},
      {"$$a$$b$$", std::nullopt},
      {"$$ $$", std::nullopt},
      {"$a$b$", std::nullopt},
      {"$", std::nullopt},
      {"\\begin{aligned} a&=b \\end{aligned}", "\\begin{aligned} a&=b \\end{aligned}"},
      {"\\begin{itemize} \\item a \\end{itemize}", std::nullopt},
      {"\\begin{equation}a\\end{equation}\\begin{equation}b\\end{equation}", std::nullopt},
      {"\\begin{align*}a\\end{align*} tail", std::nullopt},
      {"\\begin{gather", std::nullopt},
      {"Some text", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(latex::math_source(c.text), c.source) << c.text;
}

TEST(NotebookFormulas, NextLineDropsCommentsAndBlankLines) {
  // The backslashes before a percent sign decide what it means. In \% the sign is escaped and
  // stays, while in \\% the pair is a line break and the sign starts a comment. Lines that end up
  // empty are skipped, not returned, so nullopt can mean the end and nothing else.
  latex::LineIter lines{"  a % comment\n\n% only a comment\nb \\% kept\nc \\\\% cut\n   \nd"};
  std::vector<std::string> got;
  while (const auto line = latex::next_line(lines)) got.emplace_back(*line);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b \\% kept", "c \\\\", "d"}));
  latex::LineIter empty{""};
  EXPECT_EQ(latex::next_line(empty), std::nullopt);
}

TEST(NotebookFormulas, LatexResults) {
  const auto markup_of = [](std::string_view latex) {
    ConvertOptions options;
    options.nb_prompts = false;
    return emit(*cells(R"({"cell_type": "code", "source": "", "outputs": [{"output_type": "display_data", "data": {
        "text/latex": )" + Json(std::string(latex)).dump() + "}}]}"),
                options)
        .buf.markup;
  };
  // Each of these becomes a block formula, even $x$, whose delimiters mean inline math in LaTeX.
  for (const std::string_view formula : {"$$\\frac{a}{b}$$", "\\[ x \\]", "$x$", "\\begin{aligned} a&=b \\end{aligned}"}) {
    const std::string markup = markup_of(formula);
    EXPECT_TRUE(markup.starts_with("#pvr-nb-rich[#pvr-math(block: true")) << formula << "\n" << markup;
  }
  // These are shown as text results. The last one has math delimiters, but nothing is left between
  // them once the comment is dropped.
  for (const std::string_view text : {"\\begin{itemize} \\item a \\end{itemize}", "Some text", "$$ % only $$"}) {
    const std::string markup = markup_of(text);
    EXPECT_TRUE(markup.starts_with("#pvr-nb-output(")) << text << "\n" << markup;
    EXPECT_NE(markup.find("style: \"result\""), std::string::npos) << markup;
  }
}

}  // namespace document_test
}  // namespace pilvar::emit::formats::notebook
