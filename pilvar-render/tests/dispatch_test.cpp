// The per-kind switch: the "read as" choice, decoding again for another
// encoding, the warnings about reading a source, the facts the options
// panel shows, and the refusals of sources that cannot be a document.

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "pilvar/emit/image/reduce.hpp"
#include "pilvar/render/dispatch.hpp"

namespace pilvar::render {
namespace dispatch_test {

using core::SourceKind;

prepare::Loaded loaded(const std::string& name, const std::string& bytes) {
  auto result = prepare::load_bytes(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_TRUE(result) << name;
  return result ? std::move(*result) : prepare::Loaded{};
}

selvo::utils::Expected<KindOutput, EngineError> dispatched(const prepare::Loaded& source,
                                                           const core::ConvertOptions& options = {},
                                                           const std::optional<MergeInfo>& merge = std::nullopt) {
  emit::image::reduce::NoCache cache;
  return dispatch::emit_kind(source, options, PartContext{}, merge, cache);
}

std::vector<std::string> codes(const std::vector<core::Warning>& warnings) {
  std::vector<std::string> out;
  for (const core::Warning& warning : warnings) out.push_back(warning.view(core::Lang::En).code);
  return out;
}

constexpr const char* kMarkdownLike = "# Heading\n\n- one\n- two\n- three\n\n**bold** and *em* with [a link](x.md)\n";

TEST(Dispatch, ReadAsChoosesTheGenerator) {
  struct Case {
    const char* name;
    core::ReadAs read_as;
    SourceKind kind;
    bool hint;
  };
  for (const Case& c : {Case{"notes.txt", core::ReadAs::Auto, SourceKind::Text, true},
                        Case{"notes.txt", core::ReadAs::Markdown, SourceKind::Markdown, false},
                        Case{"notes.md", core::ReadAs::Text, SourceKind::Text, false},
                        Case{"notes.log", core::ReadAs::Auto, SourceKind::Text, false}}) {
    core::ConvertOptions options;
    options.read_as = c.read_as;
    const auto out = dispatched(loaded(c.name, kMarkdownLike), options);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(out->facts.kind, c.kind) << c.name;
    const std::vector<std::string> found = codes(out->warnings);
    const bool hinted = std::find(found.begin(), found.end(), "looks_like_markdown") != found.end();
    EXPECT_EQ(hinted, c.hint) << c.name;
  }
}

TEST(Dispatch, TextStyleByExtension) {
  for (const char* name : {"run.log", "RUN.LOG"}) {
    const auto out = dispatched(loaded(name, "line\n"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->facts.text_style, core::TextStyle::Monospace) << name;
  }
  const auto plain = dispatched(loaded("a.txt", "line\n"));
  EXPECT_EQ(plain->facts.text_style, core::TextStyle::Document);
}

TEST(Dispatch, PrettyFacts) {
  const std::string minified = "{\"a\":[1,2,3],\"b\":{\"c\":\"" + std::string(600, 'x') + "\"}}";
  struct Case {
    const char* name;
    std::string text;
    core::AutoToggle toggle;
    std::optional<bool> pretty_json;
    std::optional<bool> pretty_xml;
  };
  for (const Case& c : {Case{"a.json", minified, core::AutoToggle::Auto, true, std::nullopt},
                        Case{"a.json", minified, core::AutoToggle::Off, false, std::nullopt},
                        Case{"a.yaml", "a: 1\n", core::AutoToggle::Auto, std::nullopt, std::nullopt},
                        Case{"a.xml", "<a><b></a>", core::AutoToggle::On, std::nullopt, false},
                        Case{"a.xml", "<a><b/></a>", core::AutoToggle::On, std::nullopt, true}}) {
    core::ConvertOptions options;
    options.pretty_json = c.toggle;
    options.pretty_xml = c.toggle;
    const auto out = dispatched(loaded(c.name, c.text), options);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(out->facts.pretty_json, c.pretty_json) << c.name;
    EXPECT_EQ(out->facts.pretty_xml, c.pretty_xml) << c.name << " " << c.text;
  }
}

TEST(Dispatch, DataFactsAndTheReadableView) {
  core::ConvertOptions options;
  options.data_view = core::DataView::Readable;
  const auto good = dispatched(loaded("a.json", "{\"a\": 1}"), options);
  ASSERT_TRUE(good && good->facts.data);
  EXPECT_EQ(good->facts.data->view, core::DataView::Readable);
  const auto bad = dispatched(loaded("a.json", "{\"a\": 1,\n\"b\": }"), options);
  ASSERT_TRUE(bad && bad->facts.data);
  EXPECT_EQ(bad->facts.data->view, core::DataView::Code);
  EXPECT_FALSE(bad->facts.data->readable);
  EXPECT_EQ(bad->facts.data->error_line, 2u);
  const std::vector<std::string> found = codes(bad->body.warnings);
  EXPECT_EQ(std::count(found.begin(), found.end(), "json_not_formatted"), 1);
}

TEST(Dispatch, TablesReportTheirReading) {
  const auto out = dispatched(loaded("t.csv", "a;b\n1;2\n3;\"4\n"));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->facts.table_delimiter, ";");
  EXPECT_TRUE(out->facts.table_header);
  const std::vector<std::string> found = codes(out->warnings);
  EXPECT_NE(std::find(found.begin(), found.end(), "csv_quotes_ignored"), found.end());
}

TEST(Dispatch, EncodingChoice) {
  const std::string latin = "caf\xe9 cr\xe8" "me br\xfbl\xe9" "e, a longer text for the detector to settle on\n";
  const prepare::Loaded source = loaded("menu.txt", latin);
  ASSERT_TRUE(source.raw);
  const std::string detected(source.raw->encoding);
  core::ConvertOptions same;
  same.encoding = core::EncodingChoice::named(detected);
  const auto kept = dispatched(source, same);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->warnings.empty()) << "no new decoding, no warning";
  core::ConvertOptions utf8;
  utf8.encoding = core::EncodingChoice::named("UTF-8");
  const auto again = dispatched(source, utf8);
  ASSERT_TRUE(again);
  const std::vector<std::string> found = codes(again->warnings);
  EXPECT_NE(std::find(found.begin(), found.end(), "encoding"), found.end());
  EXPECT_TRUE(again->facts.detected_encoding);
}

TEST(Dispatch, Refusals) {
  prepare::Loaded image;
  image.kind = SourceKind::Image;
  EXPECT_EQ(dispatched(image).error().detail, "no image");
  prepare::Loaded pdf;
  pdf.kind = SourceKind::Pdf;
  EXPECT_EQ(dispatched(pdf).error().code(), "engine.already_pdf");
  EXPECT_EQ(dispatched(pdf, {}, MergeInfo{"x.pdf", {}}).error().code(), "engine.pdf_damaged");
  prepare::Loaded notebook;
  notebook.kind = SourceKind::Notebook;
  EXPECT_EQ(dispatched(notebook).error().code(), "notebook.damaged");
  prepare::Loaded book;
  book.kind = SourceKind::Ebook;
  EXPECT_EQ(dispatched(book).error().code(), "ebook.damaged");
}

TEST(Dispatch, PastedMarkdownIsTitledByItsPaste) {
  const auto pasted = prepare::load_source(prepare::PastedText{kMarkdownLike, {0, 0}});
  ASSERT_TRUE(pasted);
  ASSERT_EQ(pasted->kind, SourceKind::Markdown);
  const auto out = dispatched(*pasted);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->body.name, pasted->paste_title(core::Lang::En));
  EXPECT_FALSE(out->facts.detected_encoding);
}

}  // namespace dispatch_test
}  // namespace pilvar::render
