// Whole revisions from files on disk: one file of every kind the program
// accepts loaded as the job loads it, dispatched to its generator and
// rendered to a PDF that passes qpdf's check and gives its words back; a
// merged document of several kinds; a preview picture of its first page.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pilvar/render/dispatch.hpp"
#include "pilvar/render/preview.hpp"
#include "pilvar/render/reduce_lru.hpp"
#include "selvo/layout/document.hpp"
#include "selvo/utils/memo.hpp"
#include "support/inputs.hpp"
#include "support/render_fixtures.hpp"
#include "support/scratch_folder.hpp"

namespace pilvar::render {
namespace bridge_test {

using fixtures::run;
using fixtures::Tool;

// A 2 x 2 picture as an uncompressed 24-bit BMP.
std::string tiny_bmp() {
  std::string out = "BM";
  // Appends the low bytes of value, lowest first, as BMP stores its numbers: le(70, 4) adds 46 00
  // 00 00 in hex. The shift binds tighter than the mask, so each turn takes one byte.
  const auto le = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  // The whole file's size: 14 bytes of file header and 40 of picture header make 54, and the
  // samples add 16. A change to the picture's size has to change this field, the sample size below
  // and the rows together.
  le(54 + 16, 4);
  le(0, 4);
  // Where the samples start, straight after both headers, as a 24-bit picture has no colour table
  // between them.
  le(54, 4);
  le(40, 4);
  le(2, 4);
  le(2, 4);
  // The plane count and the bits per pixel are two-byte fields; writing four bytes for either
  // would shift all that follows and break the offset of 54.
  le(1, 2);
  le(24, 2);
  le(0, 4);
  le(16, 4);
  le(2835, 4);
  le(2835, 4);
  le(0, 4);
  le(0, 4);
  // A row is 2 pixels of 3 bytes, padded from 6 to 8 because BMP rows end on a multiple of four.
  // The length is passed because the literal holds zero bytes, at which a plain C string would
  // end.
  for (int row = 0; row < 2; ++row) out += std::string("\x00\x00\xff\xff\xff\xff\x00\x00", 8);
  return out;
}

// Lower-case words of letters and digits, one space between.
std::string words(std::string_view text) {
  std::string out;
  bool gap = false;
  for (const char c : text) {
    // std::isalnum is undefined for a negative value, which a plain char can hold for the bytes of
    // a UTF-8 sequence, so the byte is made unsigned first.
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u)) {
      gap = true;
      continue;
    }
    // The space is written when the next word starts, not when the last one ends, so runs of
    // punctuation and line breaks shrink to one space and none stands at either end: {"answer":
    // 42} becomes "answer 42".
    if (gap && !out.empty()) out += ' ';
    out += static_cast<char>(std::tolower(u));
    gap = false;
  }
  return out;
}

// One input file and what its PDF must say. The name serves three times: as the file's name on
// disk, whose extension goes with the kind, as the stem of the PDF being checked, and as the label
// in messages.
struct FileCase {
  const char* name;
  // A std::string and not a C string, since pictures and the zipped book contain zero bytes.
  std::string content;
  const char* expected;  // words the PDF gives back, in this order
};

// GoogleTest prints a failing parameter through this operator; without it the message would be a
// dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const FileCase& c) { return out << c.name; }

// Checks the PDF with qpdf and reads its words.
std::string checked_words(const std::vector<std::uint8_t>& pdf, const std::string& stem) {
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / (stem + ".pdf");
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before qpdf opens it. Kept in a named variable, it could still hold unwritten bytes at
  // that point.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()),
                                              static_cast<std::streamsize>(pdf.size()));
  const Tool check = run("qpdf --check '" + path.string() + "'");
  // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function returning a
  // string cannot do. A failed check is recorded and the words are read all the same.
  EXPECT_EQ(check.status, 0) << stem << ": " << check.output;
  const Tool text = run("pdftotext -enc UTF-8 '" + path.string() + "' -");
  // Removed once both tools have read it; the next call with the same stem writes the file anew.
  std::filesystem::remove(path);
  return words(text.output);
}

RenderSettings test_settings() {
  RenderSettings settings;
  // Leaves the fonts installed on the machine out of the render, so that the outcome does not hang
  // on where the tests run.
  settings.system_fonts = false;
  settings.deterministic = true;
  return settings;
}

// Loads a file or an unpacked book's folder for a request. A failure is recorded here with its
// code and gives a null pointer, as a function with a result cannot use ASSERT to end the test.
worker::SharedLoaded loaded_or_fail(const std::string& path) {
  auto loaded = prepare::load(path);
  EXPECT_TRUE(loaded) << path << ": " << (loaded ? "" : loaded.error().code());
  if (!loaded) return nullptr;
  return std::make_shared<const prepare::Loaded>(std::move(*loaded));
}

class Kinds : public ::testing::TestWithParam<FileCase> {};

TEST_P(Kinds, RenderToACheckedPdf) {
  const FileCase& c = GetParam();
  // Several contents come from builders of pictures and archives; one that built nothing is
  // reported here rather than as a puzzling load error.
  ASSERT_FALSE(c.content.empty());
  const test::ScratchFolder folder;
  // Put beside every case's file, though guide.md is the one that shows it: its link is relative,
  // so the picture has to be in the same folder before the load.
  folder.file("pic.png", fixtures::encoded_picture(".png"));
  folder.file(c.name, c.content);
  const worker::SharedLoaded loaded = loaded_or_fail((folder.path() / c.name).string());
  ASSERT_TRUE(loaded);
  worker::RevisionRequest request;
  request.docs = loaded;
  // Any number would do; it is looked for again in the result, which has to carry the revision it
  // was asked for.
  request.rev = 3;
  ReduceLru cache;
  const auto rendered = worker::render_revision(request, cache, test_settings());
  // The message after << is evaluated just when the assertion fails, so error() is not called on a
  // result that holds a value.
  ASSERT_TRUE(rendered) << rendered.error().log_text();
  EXPECT_EQ(rendered->rev, 3u);
  EXPECT_FALSE(rendered->pages.empty());
  EXPECT_EQ(rendered->source.kind, loaded->kind);
  const std::string found = checked_words(*rendered->pdf, c.name);
  // The pictures and the drawing expect an empty string, which find() meets at position 0. For
  // them the test is that the file loads, renders and passes qpdf.
  EXPECT_NE(found.find(c.expected), std::string::npos) << "expected: " << c.expected << "\ngot: " << found;
}

// The values are built when the tests are registered, before the first one runs, so they cannot
// lean on a test's scratch folder. Expected words must be in the form words() returns, lower case
// and without punctuation: "int main() { return 42; }" is looked for as "int main return 42".
INSTANTIATE_TEST_SUITE_P(
    Files, Kinds,
    ::testing::Values(
        FileCase{"notes.txt", "Plain words in a text file.\n", "plain words in a text file"},
        FileCase{"main.cpp", "int main() { return 42; }\n", "int main return 42"},
        FileCase{"guide.md", "# Guide\n\nWith a picture ![pic](pic.png) and text.\n", "guide"},
        // Web pages are sent elsewhere (their extensions are refused with a
        // hint); HTML reaches documents inside Markdown and in books.
        FileCase{"html.md", "<div><p>Block of <b>HTML</b></p><table><tr><td>html cell</td></tr></table></div>\n",
                 "block of html html cell"},
        FileCase{"nb.ipynb", inputs::small_notebook(), "notebook title"},
        FileCase{"people.csv", "name,city\nAlice,Paris\n", "alice paris"},
        FileCase{"people.tsv", "name\tcity\nBob\tBerlin\n", "bob berlin"},
        FileCase{"data.json", "{\"answer\": 42}\n", "answer 42"},
        FileCase{"config.yaml", "answer: 42\nlist:\n  - one\n", "answer 42"},
        FileCase{"Cargo.toml", "[package]\nname = \"demo\"\n", "demo"},
        FileCase{"info.plist", inputs::small_plist(), "pilvar"},
        FileCase{"feed.xml", "<?xml version=\"1.0\"?><feed><title>Feed title</title></feed>\n", "feed title"},
        FileCase{"song.lrc", "[ti:Song title]\n[00:01.00]First line sung\n[00:05.00]Second line sung\n",
                 "first line sung"},
        FileCase{"book.epub",
                 [] {
                   const test::ArchiveBytes zip = test::make_zip(inputs::small_book());
                   return std::string(zip.begin(), zip.end());
                 }(),
                 "book words here"},
        FileCase{"wide.png", fixtures::encoded_picture(".png"), ""},
        FileCase{"wide.jpeg", fixtures::encoded_picture(".jpg"), ""},
        FileCase{"wide.gif", fixtures::encoded_picture(".gif"), ""},
        FileCase{"wide.webp", fixtures::encoded_picture(".webp"), ""},
        FileCase{"wide.tif", fixtures::encoded_picture(".tif"), ""},
        FileCase{"tiny.bmp", tiny_bmp(), ""},
        FileCase{"drawing.svg",
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"80\">"
                 "<rect x=\"10\" y=\"10\" width=\"100\" height=\"60\" fill=\"#3366cc\"/></svg>\n",
                 ""}));

// The parameterised cases run under the suite name Files/Kinds, so this plain suite Kinds does not
// clash with their fixture class.
TEST(Kinds, AnUnpackedBookRenders) {
  const test::ScratchFolder folder;
  // The same entries that book.epub zips, written out as files under book/. The load is then given
  // the folder, and the words expected are those of the zipped case.
  for (const test::ZipEntry& entry : inputs::small_book()) folder.file("book/" + entry.name, entry.data);
  const worker::SharedLoaded loaded = loaded_or_fail((folder.path() / "book").string());
  ASSERT_TRUE(loaded);
  worker::RevisionRequest request;
  request.docs = loaded;
  ReduceLru cache;
  const auto rendered = worker::render_revision(request, cache, test_settings());
  ASSERT_TRUE(rendered);
  EXPECT_NE(checked_words(*rendered->pdf, "unpacked").find("book words here"), std::string::npos);
}

// A PDF is accepted as one part of a merge, as the next test shows, but as the sole document it is
// refused with a code of its own. The refusal comes from render_revision, not from the load.
TEST(Kinds, AnAddedPdfAloneIsAlreadyAPdf) {
  const test::ScratchFolder folder;
  folder.file("slides.pdf", fixtures::two_page_pdf());
  worker::RevisionRequest request;
  request.docs = loaded_or_fail((folder.path() / "slides.pdf").string());
  ReduceLru cache;
  const auto rendered = worker::render_revision(request, cache, test_settings());
  ASSERT_FALSE(rendered);
  EXPECT_EQ(rendered.error().code(), "engine.already_pdf");
}

// A merged document of a Markdown file, a table, an image and an added PDF,
// then the preview of its first page.
TEST(Merge, MixedKindsRenderAndPreview) {
  const test::ScratchFolder folder;
  folder.file("a.md", "# Merged start\n\nFirst part words.\n");
  folder.file("b.csv", "city,count\nLyon,3\n");
  folder.file("c.png", fixtures::encoded_picture(".png"));
  folder.file("d.pdf", fixtures::two_page_pdf());
  worker::RevisionRequest request;
  std::vector<worker::SharedLoaded> parts;
  for (const char* name : {"a.md", "b.csv", "c.png", "d.pdf"}) parts.push_back(loaded_or_fail((folder.path() / name).string()));
  // docs takes a single loaded document, as in the tests above, or a list of them, which makes the
  // request a merge in the list's order.
  request.docs = parts;
  request.merge_name = "Merged";
  request.rev = 2;
  ReduceLru cache;
  const auto rendered = worker::render_revision(request, cache, test_settings());
  ASSERT_TRUE(rendered) << rendered.error().code();
  // The merge has one set of facts for all its parts: the kind is that of the Markdown part, while
  // the comma comes from the table, the second part. FactsFoldAcrossParts tests the folding by
  // itself.
  EXPECT_EQ(rendered->source.kind, core::SourceKind::Markdown);
  EXPECT_EQ(rendered->source.table_delimiter, ",");
  const std::string found = checked_words(*rendered->pdf, "merged");
  EXPECT_NE(found.find("first part words"), std::string::npos) << found;
  EXPECT_NE(found.find("lyon 3"), std::string::npos) << found;
  // These words stand on the added PDF's second page, so finding them shows that its pages were
  // carried over past the first.
  EXPECT_NE(found.find("second pdf page"), std::string::npos) << found;

  // Not const, because the raster is moved into the preview's output further down.
  auto raster = preview::PdfRaster::open(rendered->pdf);
  ASSERT_TRUE(raster);
  EXPECT_EQ(raster->page_count(), rendered->pages.size());
  // The pages as laid out are the pages as the PDF gives them, the added
  // PDF's among them: the program takes them without reading the PDF back.
  const preview::PdfRaster laid_out = preview::PdfRaster::of_pages(rendered->pdf, rendered->pages);
  // An ASSERT, since the loop below asks both rasters for the same page numbers and needs them to
  // have equally many.
  ASSERT_EQ(laid_out.page_count(), raster->page_count());
  for (std::uint64_t page = 0; page < raster->page_count(); ++page) {
    const auto read = raster->picture_size(page, 800);
    const auto taken = laid_out.picture_size(page, 800);
    ASSERT_TRUE(read && taken) << page;
    EXPECT_EQ(*taken, *read) << "page " << page + 1;
  }
  // Initialisers in braces are evaluated from left to right, so the page count is read before the
  // raster is moved away. The 2 is the revision asked for above. After this statement raster is
  // not to be used.
  auto output = std::make_shared<const preview::RevOutput>(
      preview::RevOutput{2, raster->page_count(), std::make_shared<const preview::PdfRaster>(std::move(*raster))});
  preview::PreviewCache previews;
  // The callback stands in for the lookup of a job: whatever numbers it gets, it reports the job
  // as found and hands back the one output made above.
  const auto png = preview::page_png(
      previews,
      [&](std::uint32_t, std::uint32_t, bool& found_job) {
        found_job = true;
        return std::optional(output);
      },
      1, 0, 2, 0, 800);
  ASSERT_TRUE(png);
  // Makes sure the range below lies inside the data. A PNG starts with an eight-byte signature
  // whose second to fourth bytes are the letters PNG.
  ASSERT_GT((*png)->size(), 8u);
  EXPECT_EQ(std::string((*png)->begin() + 1, (*png)->begin() + 4), "PNG");

  // With PDF/A on, the added PDF stops the merge, named.
  request.options.pdf_a = true;
  // Parts and cache are those of the render that succeeded above, so the refusal can come from
  // nothing but the option just switched on.
  const auto standard = worker::render_revision(request, cache, test_settings());
  ASSERT_FALSE(standard);
  EXPECT_EQ(standard.error().code(), "engine.standard_embedded_pdf");
  EXPECT_EQ(standard.error().name, "d.pdf");
  EXPECT_TRUE(standard.error().archival);
  EXPECT_FALSE(standard.error().accessible);
}

TEST(Merge, ImagesAloneMakeOneImageDocument) {
  const test::ScratchFolder folder;
  std::vector<worker::SharedLoaded> parts;
  for (const char* name : {"a.png", "b.gif", "c.webp"}) {
    // The extension picks the encoding, so b.gif really holds a GIF. The temporary string behind
    // c_str() lives until the whole call is done.
    folder.file(name, fixtures::encoded_picture(std::filesystem::path(name).extension().string().c_str()));
    parts.push_back(loaded_or_fail((folder.path() / name).string()));
  }
  worker::RevisionRequest request;
  request.docs = parts;
  request.merge_name = "Pictures";
  // One folder list short: every part gets an empty place.
  request.folders = {{"x"}, {"y"}};
  ReduceLru cache;
  const auto rendered = worker::render_revision(request, cache, test_settings());
  ASSERT_TRUE(rendered) << rendered.error().code();
  EXPECT_EQ(rendered->pages.size(), 3u);
  // With no other kind among the parts, the merge is itself an image document, one page for each
  // picture.
  EXPECT_EQ(rendered->source.kind, core::SourceKind::Image);
  // Called for its qpdf check; pictures give no words to compare, so the result is dropped.
  checked_words(*rendered->pdf, "pictures");
}

// The virtual files of all parts are one sequence; every part is
// bookmarked by its name, a lyrics part's song title heading its sheet.
TEST(Merge, PartsNumberTheirFilesInOneSequence) {
  const test::ScratchFolder folder;
  folder.file("one.png", fixtures::encoded_picture(".png"));
  folder.file("two.jpg", fixtures::encoded_picture(".jpg"));
  folder.file("a.md", "# Two pictures\n\n![one](one.png) ![two](two.jpg)\n");
  folder.file("b.lrc", "[ti:Song title]\n[00:01.00]La la\n");
  folder.file("c.png", fixtures::encoded_picture(".png"));
  worker::RevisionRequest request;
  std::vector<worker::SharedLoaded> parts;
  for (const char* name : {"a.md", "b.lrc", "c.png"}) parts.push_back(loaded_or_fail((folder.path() / name).string()));
  request.docs = parts;
  request.merge_name = "Numbered";
  ReduceLru cache;
  // Stops short of the PDF: the generated markup and the files it refers to can be looked at
  // directly.
  const auto prepared = worker::merged_document(request, cache);
  ASSERT_TRUE(prepared) << prepared.error().code();
  std::vector<std::string> paths;
  for (const emit::VirtualFile& file : prepared->output.files) paths.push_back(file.path);
  // Two pictures from a.md and one from c.png; the lyrics add none. The count is asserted because
  // paths[2] is read next.
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[2], "/inputs/2.png") << "the image part's file follows the two of the first part";
  EXPECT_NE(prepared->output.markup.find("Song title"), std::string::npos);
  EXPECT_NE(prepared->output.markup.find("c.png"), std::string::npos);
}

// The outline of a PDF, one line per entry: two spaces per level of
// nesting, then the title.
std::string outline_of(const std::vector<std::uint8_t>& pdf, const std::string& stem) {
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / (stem + ".pdf");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()),
                                              static_cast<std::streamsize>(pdf.size()));
  const Tool check = run("qpdf --check '" + path.string() + "'");
  EXPECT_EQ(check.status, 0) << stem << ": " << check.output;
  // Asks qpdf for the outlines alone, so the rest of the document's structure need not be written
  // or parsed.
  const Tool json = run("qpdf --json --json-key=outlines '" + path.string() + "'");
  std::filesystem::remove(path);
  EXPECT_EQ(json.status, 0) << json.output;
  // With false as the last argument, bad JSON gives a discarded value instead of an exception. It
  // is no object, so the outline comes back empty and the caller's comparison fails with a
  // readable message.
  const nlohmann::json parsed = nlohmann::json::parse(json.output, nullptr, false);
  std::string out;
  // Walks depth first, each title before its kids, which is the order of a reader's bookmark pane.
  // The lambda receives itself as self, having no name of its own to call.
  const auto walk = [&](const auto& self, const nlohmann::json& entries, std::size_t level) -> void {
    if (!entries.is_array()) return;
    for (const nlohmann::json& entry : entries) {
      // The outermost entries have level 0 and no indent; a second-level heading in a file outside
      // any folder is at level 2 and gets four spaces.
      out += std::string(2 * level, ' ') + entry.value("title", std::string()) + '\n';
      if (entry.contains("kids")) self(self, entry["kids"], level + 1);
    }
  };
  if (parsed.is_object() && parsed.contains("outlines")) walk(walk, parsed["outlines"], 0);
  return out;
}

// Every part of a merge has its bookmark, its own headings one level below
// it, and the folders it sits in above it, as the folders nest.
TEST(Merge, OutlineNestsHeadingsUnderTheirFilesAndFilesUnderTheirFolders) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::vector<std::string>>> parts;  // file and its folders
    const char* outline;
  };
  // In the second case notes.txt sits in docs and ref.md in docs/api. The folder docs is listed
  // once, with notes.txt and api as its kids, so ref.md is at level 2 and its heading at level 3,
  // behind six spaces.
  const Case cases[] = {
      {"flat",
       {{"song.lrc", {}}, {"guide.md", {}}, {"notes.txt", {}}},
       "song.lrc\n  Song title\nguide.md\n  Field Guide\n    Setting up\n  Using it\nnotes.txt\n"},
      {"folders",
       {{"guide.md", {}}, {"notes.txt", {"docs"}}, {"ref.md", {"docs", "api"}}, {"song.lrc", {"more"}}},
       "guide.md\n  Field Guide\n    Setting up\n  Using it\ndocs\n  notes.txt\n  api\n    ref.md\n      Reference\n"
       "more\n  song.lrc\n    Song title\n"},
  };
  const test::ScratchFolder folder;
  folder.file("song.lrc", "[ti:Song title]\n[00:01.00]La la\n");
  folder.file("guide.md", "# Field Guide\n\n## Setting up\n\nWords.\n\n# Using it\n\nMore words.\n");
  folder.file("notes.txt", "Plain notes.\n");
  folder.file("ref.md", "# Reference\n\nCalls.\n");
  for (const Case& c : cases) {
    // A new request for each case, since folders is filled by appending and would otherwise still
    // hold the last case's entries.
    worker::RevisionRequest request;
    std::vector<worker::SharedLoaded> parts;
    for (const auto& [file, folders] : c.parts) {
      parts.push_back(loaded_or_fail((folder.path() / file).string()));
      // Goes in step with parts: entry n holds the folders of part n, outermost first, and is
      // empty for a file outside any folder.
      request.folders.push_back(folders);
    }
    request.docs = parts;
    request.merge_name = "Combined";
    ReduceLru cache;
    const auto rendered = worker::render_revision(request, cache, test_settings());
    ASSERT_TRUE(rendered) << c.name << ": " << rendered.error().code();
    EXPECT_EQ(outline_of(*rendered->pdf, "outline"), c.outline) << c.name;
  }
}

// A PDF of `pages` pages, each a line of text in the one font they share.
std::string many_page_pdf(int pages) {
  // The body at index n is object n + 1: the catalog is 1, the page tree 2 and the shared font 3.
  // The page tree is left empty here to keep its number, as its list of pages is not known yet.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    // Each page takes two objects, itself and then its content: page i is object 4 + 2i with
    // content 5 + 2i, so the second page (i = 1) is object 6 and its text object 7. The two
    // push_back calls must keep this order.
    kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
    const std::string content = "BT /F1 18 Tf 20 100 Td (Added page " + std::to_string(i + 1) + ") Tj ET";
    // The length counts the content alone, not the line break before endstream.
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  // Fills the place kept for object 2, now that the references to all pages are gathered.
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return selvo::library::testing::pdf_of(objects);
}

// The names of the fonts a PDF writes, one for each font it embeds or
// names, in file order.
std::vector<std::string> font_names(const std::vector<std::uint8_t>& pdf) {
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "fonts.pdf";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()),
                                              static_cast<std::streamsize>(pdf.size()));
  // qpdf's QDF form unpacks the streams and sets each dictionary key on its own line, and without
  // object streams no dictionary stays hidden in one. That is what lets a search line by line find
  // the fonts.
  const Tool expanded = run("qpdf --qdf --object-streams=disable '" + path.string() + "' -");
  std::filesystem::remove(path);
  std::vector<std::string> names;
  std::istringstream lines(expanded.output);
  for (std::string line; std::getline(lines, line);) {
    // Embedded fonts by their descriptors, named ones by their font.
    for (const char* key : {"/FontName /", "/BaseFont /Helvetica"}) {
      const std::size_t at = line.find(key);
      // Repeated names are kept, since a caller looks for exactly those.
      if (at != std::string::npos) names.push_back(line.substr(at));
    }
  }
  return names;
}

// A merge of Markdown, a table, code and an added PDF of many pages,
// rendered afresh (nothing left in the memo) at each thread count: the same
// bytes every time, and every font written once.
TEST(Merge, SameBytesAtEveryThreadCount) {
  const test::ScratchFolder folder;
  folder.file("a.md", "# Merged start\n\nFirst part *words* and `code`.\n\n## Second\n\nMore words.\n");
  folder.file("b.csv", "city,count\nLyon,3\nOslo,5\n");
  folder.file("c.py", "def f(x):\n    return x * 2\n");
  folder.file("d.pdf", many_page_pdf(20));
  worker::RevisionRequest request;
  std::vector<worker::SharedLoaded> parts;
  for (const char* name : {"a.md", "b.csv", "c.py", "d.pdf"}) parts.push_back(loaded_or_fail((folder.path() / name).string()));
  request.docs = parts;
  request.merge_name = "Merged";
  // One render that owes nothing to the one before: the memo is emptied and the reduce cache is
  // new. It returns the PDF's bytes, or none if the render failed.
  const auto render_at = [&](std::size_t threads) -> std::vector<std::uint8_t> {
    selvo::utils::evict(0);
    // TBB counts the calling thread in this limit, so threads + 1 leaves room for that many
    // workers beside it. The limit holds as long as the object lives, here until the lambda
    // returns.
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads + 1);
    selvo::layout::pages::set_page_threads(threads);
    ReduceLru cache;
    const auto rendered = worker::render_revision(request, cache, test_settings());
    // Put back before the result is looked at, so the setting does not outlast this render,
    // whether it succeeded or not.
    selvo::layout::pages::set_page_threads(0);
    EXPECT_TRUE(rendered) << rendered.error().code();
    return rendered ? *rendered->pdf : std::vector<std::uint8_t>{};
  };
  const std::vector<std::uint8_t> alone = render_at(1);
  // Without this, renders that all failed would compare as equal empty vectors and the test would
  // pass.
  ASSERT_FALSE(alone.empty());
  checked_words(alone, "merged-fonts");
  std::vector<std::string> names = font_names(alone);
  ASSERT_FALSE(names.empty());
  // adjacent_find sees just neighbours, so equal names have to be brought together first.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a font written twice";
  struct Case {
    std::size_t threads;
    int runs;
  };
  // An order that depends on timing may come out right by chance, so every thread count is
  // rendered several times, with 20 of the 26 runs at four threads.
  for (const Case c : {Case{2, 3}, Case{4, 20}, Case{8, 3}}) {
    for (int run = 0; run < c.runs; ++run) {
      const std::vector<std::uint8_t> pdf = render_at(c.threads);
      // The two font counts are worked out when the bytes differ; unequal counts point to a font
      // written twice or left out.
      ASSERT_EQ(pdf, alone) << c.threads << " threads, run " << run << ": fonts " << font_names(pdf).size()
                            << " against " << names.size();
    }
  }
}

TEST(Merge, FactsFoldAcrossParts) {
  const auto facts = [](core::SourceKind kind, std::optional<bool> pretty_json) {
    SourceFacts out;
    out.kind = kind;
    out.pretty_json = pretty_json;
    return out;
  };
  // Starts empty, so the first fold stores the PDF's facts whole and the second has something to
  // replace.
  std::optional<SourceFacts> held;
  dispatch::fold_facts(held, facts(core::SourceKind::Pdf, std::nullopt));
  dispatch::fold_facts(held, facts(core::SourceKind::Code, false));
  EXPECT_EQ(held->kind, core::SourceKind::Code) << "a PDF's facts give way";
  // The merge has held false so far; one part with true turns it, and the false folded in next
  // must not turn it back. A fold that kept the first or the last value would fail below.
  dispatch::fold_facts(held, facts(core::SourceKind::Code, true));
  dispatch::fold_facts(held, facts(core::SourceKind::Code, false));
  EXPECT_EQ(held->pretty_json, true);
}

TEST(Merge, NaturalOrder) {
  // Runs of digits compare as numbers, 2 before 10; character by character page10 would come
  // first, as 1 sorts before 2.
  EXPECT_EQ(merge::natural_order("/a/page2.md", "/a/page10.md"), std::strong_ordering::less);
  // With equal file names the folders decide, so /b comes after /a, and just the very same path
  // compares as equal.
  EXPECT_EQ(merge::natural_order("/b/same.md", "/a/same.md"), std::strong_ordering::greater);
  EXPECT_EQ(merge::natural_order("/a/same.md", "/a/same.md"), std::strong_ordering::equal);
}

}  // namespace bridge_test
}  // namespace pilvar::render
