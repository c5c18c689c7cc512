// The embedded templates evaluated with the standard library in a world that
// holds them: each parses, the theme imports cleanly, the generated
// documents of the common kinds evaluate to content, and the functions whose
// results need no layout give their values.

#include "pilvar/render/templates.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "fake_world.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/emit/code.hpp"
#include "pilvar/emit/document.hpp"
#include "pilvar/emit/formats/csv.hpp"
#include "pilvar/emit/formats/data/document.hpp"
#include "pilvar/emit/markdown/markdown.hpp"
#include "pilvar/emit/math/convert.hpp"
#include "pilvar/emit/math/latex.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "pilvar/emit/text.hpp"
#include "pilvar/text/table.hpp"
#include "selvo/eval/eval.hpp"
#include "selvo/kit/embedded_fonts.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/datetime.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/library.hpp"
#include "selvo/syntax/parser.hpp"
#include "selvo/syntax/path.hpp"

namespace pilvar::render::templates {
namespace templates_test {

using selvo::eval::EvalMode;
using selvo::library::DiagResult;
using selvo::library::FileId;
using selvo::library::Value;

FileId project_file(std::string_view path) {
  return FileId::create(selvo::syntax::RootedPath(selvo::syntax::VirtualRoot::project(),
                                                  selvo::syntax::VirtualPath::create(path).value()));
}

std::shared_ptr<const selvo::utils::LazyHash<selvo::library::Library>> standard_library() {
  static const auto library = std::make_shared<const selvo::utils::LazyHash<selvo::library::Library>>(
      selvo::library::LibraryBuilder{}.build());
  return library;
}

selvo::library::Bytes static_bytes(std::string_view text) {
  return selvo::library::Bytes::from_static(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A world holding the templates, the syntax and the theme under their
// virtual paths, the main file at "/main.svo" and a fixed date.
struct TemplateWorld {
  TemplateWorld() {
    world.set_library(standard_library());
    // The faces the executable carries, so that the templates' family
    // names are checked against them.
    selvo::kit::EmbeddedBook embedded = selvo::kit::embedded_book();
    world.set_font_book(std::make_shared<const selvo::utils::LazyHash<selvo::library::FontBook>>(
        std::move(embedded.book)));
    for (selvo::library::Font& font : embedded.fonts) world.add_font(std::move(font));
    for (const Embedded& row : table()) {
      const FileId id = project_file(row.path);
      world.set_source(id, selvo::syntax::Source::create(id, std::string(row.text)));
      world.set_file(id, static_bytes(row.text));
    }
    for (const Embedded& row : {code_syntax(), code_theme()}) {
      world.set_file(project_file(row.path), static_bytes(row.text));
    }
    world.set_today([](std::optional<selvo::library::Duration>) {
      return selvo::library::Datetime::from_ymd(2026, 3, 7);
    });
  }

  // Evaluates a text at the main file's place, as the code or markup of a
  // document.
  DiagResult<Value> run(std::string_view text, EvalMode mode = EvalMode::Code) {
    const FileId main = project_file("/main.svo");
    last = std::string(text);
    world.set_source(main, selvo::syntax::Source::create(main, last));
    selvo::eval::SpanMapping mapping{main, selvo::syntax::SpanMapper{text.size(), {{0, 0}}},
                                     selvo::library::Span::detached()};
    return selvo::eval::eval_string(selvo::eval::StdLib::of(*standard_library(), &routines),
                                    selvo::utils::Tracked<selvo::library::World>(world),
                                    selvo::utils::TrackedMut<selvo::library::Sink>(sink), route.track(),
                                    selvo::utils::Tracked<selvo::library::Introspector>(introspector),
                                    context, text, selvo::eval::TextSpans(mapping), mode, {});
  }

  // "message @ path: `source text`", diagnostics joined by " ;; ".
  template <class Diagnostics>
  std::string describe(const Diagnostics& diags) const {
    std::string out;
    for (const auto& diag : diags) {
      if (!out.empty()) out += " ;; ";
      out += diag.message.str() + " @ " + where(diag.location.span);
    }
    return out;
  }

  std::string where(selvo::library::Span span) const {
    const std::optional<FileId> id = span.id();
    if (!id) return "?";
    const auto source = world.source(*id);
    if (!source) return "?";
    std::string out(id->get().vpath().text());
    if (std::optional<selvo::syntax::LinkedNode> node = source->find(span)) {
      const auto range = node->range();
      out += ": `" + source->text().substr(range.start, std::min<std::size_t>(range.end - range.start, 80)) + "`";
    }
    return out;
  }

  // The value's representation, or the errors.
  std::string outcome(const DiagResult<Value>& result) const {
    if (!result) return "error: " + describe(result.error());
    return selvo::library::repr(*result);
  }

  selvo::library::RoutineTable routines = selvo::eval::evaluator_routines();
  selvo::library::testing::FakeWorld world{project_file("/main.svo")};
  selvo::library::EmptyIntrospector introspector;
  selvo::library::Sink sink;
  selvo::library::Route route;
  selvo::library::Context context;
  std::string last;
};

TEST(Templates, EveryFileParses) {
  ASSERT_EQ(table().size(), 17u);
  EXPECT_EQ(table().front().path, "/pilvar/theme.svo");
  for (const Embedded& row : table()) {
    EXPECT_FALSE(selvo::syntax::parse(row.text).erroneous()) << row.path;
  }
  EXPECT_EQ(code_syntax().path, kSyntaxPath);
  EXPECT_TRUE(code_syntax().text.starts_with("%YAML 1.2\n")) << code_syntax().text.substr(0, 20);
  EXPECT_EQ(code_theme().path, kCodeThemePath);
  EXPECT_NE(code_theme().text.find("<string>Pilvar Grayscale</string>"), std::string_view::npos);
}

TEST(Templates, EveryTemplateImportsCleanly) {
  for (const Embedded& row : table()) {
    TemplateWorld world;
    const auto result = world.run("#import \"" + std::string(row.path) + "\": *\n", EvalMode::Markup);
    EXPECT_TRUE(result.has_value()) << row.path << ": " << world.outcome(result);
    EXPECT_EQ(world.describe(world.sink.warnings()), "")
        << row.path;
  }
}

// A generated document evaluates to content without errors or warnings.
void expect_evaluates(const emit::EmitOutput& doc) {
  TemplateWorld world;
  for (const emit::VirtualFile& file : doc.files) {
    world.world.set_file(project_file(file.path), selvo::library::Bytes::copy_from(std::span(*file.bytes)));
  }
  const auto result = world.run(doc.markup, EvalMode::Markup);
  ASSERT_TRUE(result.has_value()) << world.outcome(result) << "\n" << doc.markup.substr(0, 2000);
  EXPECT_TRUE(result->is_content());
  EXPECT_EQ(world.describe(world.sink.warnings()), "");
}

emit::EmitContext english() { return emit::EmitContext{std::nullopt, 0, core::Lang::En, 0, {}}; }

TEST(GeneratedDocuments, PlainText) {
  const core::ConvertOptions options;
  const auto body = emit::text::emit_body("first line\nsecond\n\nafter a gap\f" + std::string(40, 'x') +
                                              "\n",
                                          emit::text::TextOptions{"notes.txt"}, english());
  expect_evaluates(emit::document(body, options));
}

TEST(GeneratedDocuments, PageFurniture) {
  core::ConvertOptions options;
  options.header.left = "{title}";
  options.footer.center = "Page {page} of {pages}";
  options.footer.right = "{date} {file}";
  options.watermark = core::Watermark::custom_text("DRAFT");
  options.skip_first_page_hf = true;
  options.date_style = core::DateStyle::Long;
  options.body_font = core::BodyFont::Mono;
  options.author = "Ana";
  expect_evaluates(emit::document(emit::text::emit_body("text\n", emit::text::TextOptions{"notes.txt"}, english()),
                                  options));
}

TEST(GeneratedDocuments, MonospaceText) {
  emit::text::TextOptions text{"notes.txt"};
  text.style = core::TextStyle::Monospace;
  expect_evaluates(emit::document(emit::text::emit_body("a  b\n\tc\n", text, english()), {}));
}

TEST(GeneratedDocuments, Code) {
  const emit::code::CodeSource source{"tool.py", "py", "def main():\n    print('hi')\n\n    return 1\n"};
  expect_evaluates(emit::document(emit::code::emit_body(source, {}, english()), {}));
  // The embedded syntax and each code theme load.
  const emit::code::CodeSource script{"run.ps1", "ps1", "Get-Item $env:PATH -Force # look\n"};
  for (const core::CodeTheme theme : {core::CodeTheme::Color, core::CodeTheme::Grayscale, core::CodeTheme::None}) {
    core::ConvertOptions options;
    options.code_theme = theme;
    expect_evaluates(emit::document(emit::code::emit_body(script, options, english()), options));
  }
}

TEST(GeneratedDocuments, Markdown) {
  const std::string_view text =
      "# Title\n\nSome *emphasis*, **strong**, `code` and a [link](https://example.org).\n\n"
      "## Lists\n\n- one\n  - nested\n- [x] done\n\n1. first\n2. second\n\n"
      "> A quote.\n\n"
      "| Name | Value |\n|---|--:|\n| a | 1 |\n| b | 22 |\n\n"
      "```python\nprint(1)\n```\n\n"
      "Inline $\\frac{1}{2}$ and display:\n\n$$\\operatorname*{argmax}_x \\sum_{i=1}^n x_i^2$$\n\n"
      "A note[^1].\n\n[^1]: The note.\n\n---\n\nThe end.\n";
  expect_evaluates(emit::document(emit::markdown::emit_body(text, "doc.md", {}, english()), {}));
}

TEST(GeneratedDocuments, Csv) {
  const text::table::Table table = text::table::parse_table(
      "Item,Price,Note\nTea,\"1,20\",well-known brand\nCoffee,3.50,https://example.org/coffee\n", "csv",
      core::CsvDelimiter::Auto, core::TableHeader::Auto);
  core::ConvertOptions options;
  expect_evaluates(emit::document(
      emit::table::csv::emit_body(table, emit::table::csv::SourceFacts{"prices.csv", options, std::nullopt},
                                  english()),
      options));
}

TEST(GeneratedDocuments, Json) {
  core::ConvertOptions options;
  const emit::formats::data::DataInput input{"f.json", "json", options, core::DataFormat::Json};
  auto body = emit::formats::data::emit_body(
      R"({"name": "Ana", "tags": ["a", "b"], "nested": {"on": true, "none": null, "url": "https://example.org/x"},
          "rows": [{"a": 1, "b": 2}, {"a": 3, "b": 4}]})",
      input, core::Lang::En);
  ASSERT_TRUE(body.has_value());
  expect_evaluates(emit::document(std::move(body.value()), options));
}

// Every command of the formula translator, given two arguments or as an
// environment, evaluates in the translator scope of the templates when the
// translation passes.
// Elements the typesetter cannot construct yet are not the scope's concern.
TEST(FormulaScope, EveryTranslatedCommandEvaluates) {
  TemplateWorld world;
  std::string failures;
  for (const emit::math::latex::Command& command : emit::math::latex::default_translator().commands()) {
    const std::string name(command.name);
    for (const std::string& source : {"\\" + name + "{a}{b}", "\\begin{" + name + "}a & b \\\\ c & d\\end{" + name + "}"}) {
      const emit::math::Conversion conversion = emit::math::convert_uncached(source);
      const auto* markup = std::get_if<emit::math::Conversion::Markup>(&conversion.value);
      if (markup == nullptr) continue;
      std::string code = "import \"/pilvar/theme.svo\": *\neval(";
      emit::svo::append_str_lit(code, markup->text);
      code += ", mode: \"math\", scope: pvr-latex-scope)";
      const std::string outcome = world.outcome(world.run(code));
      if (outcome.starts_with("error: ") && outcome.find("cannot be constructed yet") == std::string::npos) {
        failures += source + " -> " + markup->text + ": " + outcome + "\n";
      }
    }
  }
  EXPECT_EQ(failures, "");
}

struct Case {
  std::string_view code;
  std::string_view outcome;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.code; }

class Functions : public ::testing::TestWithParam<Case> {};

TEST_P(Functions, GiveTheirValues) {
  TemplateWorld world;
  const std::string code = "import \"/pilvar/theme.svo\": *\n" + std::string(GetParam().code);
  EXPECT_EQ(world.outcome(world.run(code)), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Templates, Functions,
    ::testing::Values(
        // Options: the document's laid over the defaults key by key.
        Case{"let o = pvr-options((body-size: 12pt, margin: 1in, extra: 1)); (o.body-size, o.page-w, o.margin, "
             "o.numbering, o.extra)",
             "(12pt, 612pt, 72pt, true, 1)"},
        Case{"pvr-options((:)) == pvr-defaults", "true"},
        Case{"pvr-defaults.keys().join(\" \")",
             "\"page-w page-h margin body-font body-size numbering code-theme title labels author watermark header "
             "footer skip-first date\""},
        Case{"pvr-heading-scale", "(2.0, 1.55, 1.27, 1.1, 1.0, 0.92)"},
        Case{"pvr-code-themes.at(\"none\") == none and pvr-code-themes.color == auto", "true"},
        // Labels: the text as a decoration, or nothing.
        Case{"pvr-label-text((note: \"Nota\"), \"note\").func() == pdf.artifact", "true"},
        Case{"pvr-label-text((note: \"Nota\"), \"tip\")", "none"},
        // Long tokens: 30 or more non-space characters of the listed scripts.
        Case{"(\"a\" * 29, \"a\" * 30, \"α\" * 30, \"д\" * 30, \"1.\" * 15, \"東\" * 30, \"a\" * 15 + \" \" + \"a\" * 15)"
             ".map(t => t.match(pvr-long-token) != none)",
             "(false, true, true, true, true, false, false)"},
        Case{"(\"x\" + \"a\" * 30 + \" y\").match(pvr-long-token).text.len()", "31"},
        Case{"type(pvr-break-token(\"https://example.org/\" + \"a\" * 40))", "str"},
        Case{"pvr-boxes(\"ab\")", "\"a\\u{200b}b\""},
        Case{"pvr-boxes(\"\")", "\"\""},
        Case{"(\"https://x.org\", \"ftp://x\", \"www.x.org\", \"WWW.X.ORG\", \"wwwx.org\", \"mailto:a@b\", "
             "\"ww.x\").map(pvr-is-url)",
             "(true, true, true, true, false, false, false)"},
        // Margin sides: own entry, then the axis, then rest, then automatic.
        Case{"pvr-sides(72pt)", "(top: 72pt, right: 72pt, bottom: 72pt, left: 72pt)"},
        Case{"pvr-sides((x: 1in, top: 2pt, rest: 5pt))", "(top: 2pt, right: 72pt, bottom: 5pt, left: 72pt)"},
        Case{"pvr-sides((left: 3pt))", "(top: auto, right: auto, bottom: auto, left: 3pt)"},
        // Page margins in points: automatic, ratio and relative sides.
        Case{"(pvr-side-pt(auto, 612pt, 792pt), pvr-side-pt(10%, 600pt, 800pt), pvr-side-pt(10% + 5pt, 600pt, "
             "800pt), pvr-side-pt(1in, 1pt, 1pt))",
             "(72.86pt, 60pt, 65pt, 72pt)"},
        // Images meant for their natural size are scaled only when more
        // than half a point too big; "fit" always is.
        Case{"pvr-image-scale(\"original\", 100.4pt, 50pt, 100pt, 100pt)", "(factor: 1, big: false)"},
        Case{"pvr-image-scale(\"original\", 100.6pt, 50pt, 100pt, 100pt).big", "true"},
        Case{"calc.round(pvr-image-scale(\"original\", 200pt, 50pt, 100pt, 100pt).factor, digits: 3)", "0.5"},
        Case{"pvr-image-scale(\"fit\", 50pt, 25pt, 100pt, 100pt)", "(factor: 2.0, big: false)"},
        // Display formulas: scaled to the column, never below the floor.
        Case{"(pvr-math-scale(100pt, 200pt, 20pt), pvr-math-scale(0pt, 200pt, 20pt), pvr-math-scale(250pt, 200pt, "
             "20pt), pvr-math-scale(1000pt, 200pt, 20pt), pvr-math-scale(1000pt, 200pt, 10pt), pvr-math-scale(1000pt, "
             "200pt, 5pt)).map(x => calc.round(x, digits: 2))",
             "(1, 1, 0.8, 0.6, 0.64, 1)"},
        // Table fit without word hints: natural widths, then proportional
        // shares, then smaller sizes, then nothing.
        Case{"pvr-fit((100pt, 50pt), none, 10pt, 200pt)", "(size: 10pt, widths: (112pt, 62pt))"},
        Case{"pvr-fit((300pt, 100pt), none, 10pt, 200pt)", "(size: 10pt, widths: (144pt, 56pt))"},
        Case{"pvr-fit((300pt, 100pt), none, 10pt, 20pt).size", "8pt"},
        Case{"pvr-fit((300pt, 100pt), none, 10pt, 10pt)", "none"},
        Case{"pvr-fit((10pt,), none, 6pt, 100pt).size", "6pt"},
        Case{"pvr-cell-inset(10pt)", "(x: 6pt, y: 4.5pt)"},
        Case{"pvr-string-hints((\"Item\", (t: \"Unit price\")), ((\"Tea \" + \"x\" * 30, \"1\"),), 1)"
             ".map(h => h.join(\":\")).join(\" \")",
             "\"Unit:bold price:bold 1:plain\""},
        Case{"pvr-string-hints((\"Item\",), ((\"Tea \" + \"x\" * 30,),), 0)",
             "((\"Item\", \"bold\"), (\"Tea\", \"plain\"))"},
        // Column groups: the key column opens each; even groups when they
        // all fit, else the greedy ones.
        Case{"pvr-csv-groups((0,), range(1, 60), c => 50pt, 400pt).map(g => str(g.first()) + \"+\" + str(g.len()))"
             ".join(\" \")",
             "\"0+8 0+8 0+8 0+8 0+8 0+7 0+7 0+7 0+7\""},
        Case{"pvr-csv-groups((), range(5), c => (100pt, 70pt, 90pt, 5pt, 5pt).at(c), 170pt)", "((0, 1), (2, 3, 4))"},
        Case{"pvr-csv-groups((-1, 0), (1, 2), c => 10pt, 1000pt)", "((-1, 0, 1, 2),)"},
        // Value looks of data and table cells.
        Case{"(pvr-value-look(\"x\", \"url\"), pvr-value-look(\"x\", \"plain\"), pvr-value-look(\"x\", \"odd\"))",
             "(link(dest: \"x\", body: [x]), \"x\", \"x\")"},
        Case{"(pvr-csv-cell(\"a\"), pvr-data-cell((t: \"u\", s: \"url\")), pvr-cell-body(\"b\"), pvr-cell-body((cs: 2)))",
             "(\"a\", link(dest: \"u\", body: [u]), \"b\", \"\")"},
        // Code: pieces of `group` clusters, each followed by a break opportunity.
        // An output with its note: the note's function is defined before
        // the output's, which calls it.
        Case{"type(pvr-nb-output(\"x\", note: [trimmed]))", "content"},
        Case{"pvr-code-split(\"abcde\", 2)", "\"ab\\u{200b}cd\\u{200b}e\\u{200b}\""},
        Case{"pvr-code-split(\"ab\", 8)", "\"ab\\u{200b}\""},
        // Dates: the world's day, short or in the generator's long pattern.
        Case{"pvr-date(none)", "\"2026-03-07\""},
        Case{"pvr-date((months: (\"Jan\", \"Feb\", \"March\"), pattern: ((tok: \"day\"), \" \", (tok: \"month\"), "
             "\" \", (tok: \"year\"))))",
             "\"7 March 2026\""},
        // Header and footer texts with the date token filled in.
        Case{"pvr-slot-text((\"Printed \", (tok: \"date\"), \" by Ana\"), none)", "\"Printed 2026-03-07 by Ana\""},
        Case{"pvr-slot-text((), none)", "[]"},
        // File marks: a bookmark per opening folder on the levels above the
        // file's, then the file's own, then its name for the page furniture.
        Case{"pvr-file-mark((name: \"f.md\", level: 3, opens: (\"a\", \"b\"))).children"
             ".filter(c => c.func() == place).map(p => (p.body.body.depth, p.body.body.body))",
             "((1, [a]), (2, [b]), (3, [f.md]))"},
        Case{"pvr-file-mark(\"notes.txt\").children.filter(c => c.func() == metadata).map(m => (m.value, m.label))",
             "((\"notes.txt\", <pvr-file>),)"},
        // The translated formula scope.
        Case{"(\"argmax\" in pvr-latex-scope, \"nmat\" in pvr-korvi-scope, pvr-latex-scope == pvr-korvi-scope)",
             "(true, true, true)"},
        Case{"type(pvr-latex-scope.bmat)", "function"},
        Case{"eval(\"argmin_x\", mode: \"math\", scope: pvr-latex-scope)",
             "attach(base: op(text: [arg min], limits: true), b: [x])"}));

}  // namespace templates_test
}  // namespace pilvar::render::templates
