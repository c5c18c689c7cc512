// What a tagged file marks in its content and metadata, read back through
// QPDF: the language of runs that differ from their element's, the types of
// artifacts (pagination with the subtypes of headers and footers, frame
// backgrounds by version), the corners of a link's several areas, the
// document's language when it sets none and the id of its metadata.

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "selvo/layout/link_payload.hpp"
#include "selvo/library/elements/model/link_marker.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/pdf/artifact_elem.hpp"
#include "selvo/pdf/export.hpp"
#include "tags/doc_builder.hpp"
#include "tags/structure_check.hpp"

namespace selvo::pdf::testing {
namespace marks_test {

using namespace selvo::library;  // NOLINT: test brevity

// The code must be one Lang::from_code knows, as the result is dereferenced unchecked. The region
// stays unset.
Locale locale_of(const char* code) { return Locale{*Lang::from_code(code), std::nullopt}; }

void paragraph(DocBuilder& b, const std::function<void()>& body) { b.wrap(b.make(model::ParElem{}), body); }

// The rows fill this in by position, so a new or moved field means changing every row. The
// defaults don't spare a row the version and ua1, because read and expected come after them.
struct Row {
  const char* name;
  std::function<selvo::layout::PagedDocument(DocBuilder&)> build;
  PdfVersion version = PdfVersion::Pdf17;
  bool ua1 = false;
  // What the written file shows, as the row's check reads it.
  std::function<std::string(const WrittenFile&)> read;
  std::string expected;
};

std::string all_contents(const WrittenFile& file) {
  std::string out;
  for (const std::string& content : file.contents) out += content;
  return out;
}

// The marked-content openings of the pages, one a line.
std::string openings(const WrittenFile& file) {
  // Matches the tags P and Artifact alone, with an inline property dictionary (BDC) or with none
  // (BMC). The dictionary part stops at the first closing angle bracket, so one that nests another
  // dictionary would not be listed.
  static const std::regex kOpening("/(P|Artifact) (<<[^>]*>> BDC|BMC)");
  // Kept in a named variable because the regex iterators point into the string while the loop
  // runs.
  const std::string contents = all_contents(file);
  std::string out;
  for (auto it = std::sregex_iterator(contents.begin(), contents.end(), kOpening); it != std::sregex_iterator();
       ++it) {
    out += it->str() + "\n";
  }
  return out;
}

std::string catalog_lang(const WrittenFile& file) {
  // The dump is JSON, so the expected text keeps the quotes and QPDF's "u:" prefix for Unicode
  // strings, as in "u:de".
  return file.catalog.contains("/Lang") ? file.catalog["/Lang"].dump() : "none";
}

// Boils the metadata down to text like "de, uuid". The id changes with the content, so its form is
// checked and not its value.
std::string metadata_language_and_id(const WrittenFile& file) {
  static const std::regex kLanguage("<dc:language><rdf:Bag><rdf:li>([^<]*)</rdf:li>");
  static const std::regex kId("<xmpMM:DocumentID>([^<]*)</xmpMM:DocumentID>");
  // The fixed 8 opening the third group is the UUID version, and 8, 9, a or b opening the fourth
  // is the variant.
  static const std::regex kUuid("uuid:[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::smatch language, id;
  std::string out = std::regex_search(file.metadata, language, kLanguage) ? language[1].str() : "no language";
  // The id must be present and match the pattern as a whole; failing either reads "no uuid".
  out += std::regex_search(file.metadata, id, kId) && std::regex_match(id[1].str(), kUuid) ? ", uuid" : ", no uuid";
  return out;
}

// Shared by the rows for 1.7 and 2.0, so the version alone accounts for the differing output. The
// box expected in 1.7 is the builder's page of 400 by 600.
selvo::layout::PagedDocument background_artifact(DocBuilder& b) {
  library::pdf::ArtifactElem background;
  background.kind = ArtifactKind::Background;
  b.wrap(b.make(std::move(background)), [&] { b.text("Draft"); });
  return b.finish();
}

// The page is otherwise empty, so its fill gives the one opening expected. The fill is set after
// finish because the builder has no call for it; pages[0] exists since the builder opens a page
// when constructed.
selvo::layout::PagedDocument filled_page(DocBuilder& b) {
  selvo::layout::PagedDocument document = b.finish();
  document.pages[0].fill = Smart<Paint>(Paint(ProcessColor::luma(0.9f)));
  return document;
}

TEST(Marks, WrittenFilesMarkLanguagesArtifactsAndLinks) {
  const std::vector<Row> rows = {
      {"a German paragraph and a French run in an English document",
       [](DocBuilder& b) {
         // Marked-content ids count on across paragraphs of the page: this run is 0, and the three
         // of the next paragraph are 1, 2 and 3.
         paragraph(b, [&] { b.text_in(locale_of("de"), "Guten Tag"); });
         paragraph(b, [&] {
           b.text("Good day, ");
           b.text_in(locale_of("fr"), "bonjour");
           b.text(" and welcome");
         });
         return b.finish();
       },
       PdfVersion::Pdf17, false, &openings,
       // The German paragraph takes German (its element carries it); the
       // French run says so on its own.
       "/P <</MCID 0>> BDC\n/P <</MCID 1>> BDC\n/P <</MCID 2 /Lang (fr)>> BDC\n/P <</MCID 3>> BDC\n"},
      {"headers and footers are pagination artifacts of their subtypes",
       [](DocBuilder& b) {
         library::pdf::ArtifactElem header;
         header.kind = ArtifactKind::Header;
         b.wrap(b.make(std::move(header)), [&] { b.text("Running header"); });
         library::pdf::ArtifactElem footer;
         footer.kind = ArtifactKind::Footer;
         b.wrap(b.make(std::move(footer)), [&] { b.text("Page 1"); });
         library::pdf::ArtifactElem page_number;
         // A page number is pagination too but is written without a subtype, unlike the header and
         // footer before it.
         page_number.kind = ArtifactKind::PageNumber;
         b.wrap(b.make(std::move(page_number)), [&] { b.text("1"); });
         return b.finish();
       },
       PdfVersion::Pdf17, false, &openings,
       "/Artifact <</Type /Pagination /Subtype /Header>> BDC\n"
       "/Artifact <</Type /Pagination /Subtype /Footer>> BDC\n"
       "/Artifact <</Type /Pagination>> BDC\n"},
      {"a background artifact carries the page box in 1.7",
       &background_artifact,
       PdfVersion::Pdf17, false, &openings, "/Artifact <</Type /Background /BBox [0 0 400 600]>> BDC\n"},
      {"a background artifact carries no box in 2.0",
       &background_artifact,
       PdfVersion::Pdf20, false, &openings, "/Artifact <</Type /Background>> BDC\n"},
      {"a page's fill has no artifact type in 1.7",
       &filled_page,
       PdfVersion::Pdf17, false, &openings, "/Artifact BMC\n"},
      {"a page's fill is a background artifact in 2.0",
       &filled_page,
       PdfVersion::Pdf20, false, &openings, "/Artifact <</Type /Background>> BDC\n"},
      {"a link of two areas goes round each area from its top left",
       [](DocBuilder& b) {
         paragraph(b, [&] {
           model::LinkMarker marker;
           marker.alt = Str("An example site");
           b.wrap(b.make(std::move(marker)), [&] {
             const Destination target(*Url::from_str(Str("https://a.example")));
             // The builder starts at x 40 and y 40 from the top of a page 600 high, so this area
             // runs from 560 down to 550 and from 40 to 90. The next one is placed 10 + 4 lower,
             // at y 54, which gives 546 to 536 and 40 to 70. Each lists top left, top right,
             // bottom right, bottom left.
             b.place(FrameItem(LinkItem{selvo::layout::link_payload(target), Size{Abs::pt(50), Abs::pt(10)}}), 10);
             b.place(FrameItem(LinkItem{selvo::layout::link_payload(target), Size{Abs::pt(30), Abs::pt(10)}}), 10);
           });
         });
         return b.finish();
       },
       PdfVersion::Pdf17, true,
       [](const WrittenFile& file) { return file.links.empty() ? "no link" : file.links[0]["/QuadPoints"].dump(); },
       "[40,560,90,560,90,550,40,550,40,546,70,546,70,536,40,536]"},
      {"a document without a language takes its first element's",
       [](DocBuilder& b) {
         paragraph(b, [&] { b.text_in(locale_of("de"), "Guten Tag"); });
         // Passing nullopt matters, as finish would otherwise set a default Locale and the
         // document would have a language of its own.
         return b.finish(std::nullopt);
       },
       PdfVersion::Pdf17, false,
       [](const WrittenFile& file) { return catalog_lang(file) + ", " + metadata_language_and_id(file); },
       "\"u:de\", de, uuid"},
      {"a document with a language keeps it",
       [](DocBuilder& b) {
         paragraph(b, [&] { b.text_in(locale_of("de"), "Guten Tag"); });
         // The German paragraph must not override the French set here, neither in the catalog nor
         // in the metadata.
         return b.finish(locale_of("fr"));
       },
       PdfVersion::Pdf17, false,
       [](const WrittenFile& file) { return catalog_lang(file) + ", " + metadata_language_and_id(file); },
       "\"u:fr\", fr, uuid"},
  };
  for (const Row& row : rows) {
    // A new builder for each row, so locations, pages and the y position start over and the
    // expected numbers don't depend on the rows before.
    DocBuilder builder;
    selvo::layout::PagedDocument document = row.build(builder);
    // PDF/UA requires a document title, which the builder doesn't set.
    if (row.ua1) document.info.title = Str("Marks");
    PdfExportOptions options;
    options.readable_output = true;
    options.standards.version = row.version;
    options.standards.ua = row.ua1;
    const auto written = write_pdf(document, options);
    // Later checks dereference the result, so a failed export ends the test here with its first
    // message.
    ASSERT_TRUE(written) << row.name << ": " << (written ? "" : written.error().front().message.str());
    EXPECT_EQ(qpdf_check(*written).status, 0) << row.name;
    // An empty string is the result for a structure in order; otherwise the text returned appears
    // in the failure.
    EXPECT_EQ(check_structure(*written), "") << row.name;
    EXPECT_EQ(row.read(read_written(*written)), row.expected) << row.name;
  }
}

// Two documents that differ only in what they draw get different ids; the
// same document the same one.
TEST(Marks, DocumentIdsFollowTheContent) {
  const auto id_of = [](const char* text) {
    DocBuilder builder;
    paragraph(builder, [&] { builder.text(text); });
    PdfExportOptions options;
    // The ident is held the same for all calls, so a difference between ids can come only from the
    // text.
    options.ident = "the same ident";
    const auto written = write_pdf(builder.finish(), options);
    static const std::regex kId("<xmpMM:DocumentID>([^<]*)</xmpMM:DocumentID>");
    std::smatch id;
    const std::string metadata = written ? read_written(*written).metadata : std::string();
    return std::regex_search(metadata, id, kId) ? id[1].str() : std::string("none");
  };
  // Comes first because a failed export or missing id gives "none" each time, and the equality
  // below would then pass without comparing ids.
  EXPECT_NE(id_of("one text"), "none");
  EXPECT_EQ(id_of("one text"), id_of("one text"));
  EXPECT_NE(id_of("one text"), id_of("another text"));
}

}  // namespace marks_test
}  // namespace selvo::pdf::testing
