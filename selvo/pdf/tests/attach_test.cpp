// Files attached to the PDF: their streams, relationships, compression by
// type, and the errors of attaching, read back from the written file.
#include <gtest/gtest.h>

#include <memory>

#include "convert/labels.hpp"
#include "selvo/library/elements/pdf/attach_elem.hpp"
#include "support/export.hpp"
#include "support/introspected.hpp"
#include "support/readback.hpp"

namespace selvo::pdf {
namespace attach_test {

using namespace selvo::library;
using testing::document_of;
using testing::export_ok;
using testing::read_back;
using testing::text_of;
using testing::untagged;

// The length comes from the view and not from a terminator, so zero bytes in the data survive.
Bytes bytes_of(std::string_view text) {
  return Bytes::copy_from({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// What a caller leaves out stays unset in the element, so the tests also see what the export does
// by default.
Content attachment(std::string path, Bytes data, std::optional<std::string> mime, std::uint64_t location,
                   std::optional<Relationship> relationship = std::nullopt) {
  library::pdf::AttachElem fields{AttachPath{PathOrStr(path), Str(path)}, std::move(data), {}, {}, {}};
  if (mime) fields.mime_type = std::optional<Str>(Str(*mime));
  if (relationship) fields.relationship = relationship;
  return Content::pack(std::move(fields)).located(Location(location));
}

TEST(EmbeddedFiles, CompressionAndRelationship) {
  // Only the four signature bytes make this a zip; the rest is filler.
  const std::string zip = std::string("PK\x03\x04", 4) + std::string(40, 'z');
  const auto document =
      document_of(1, {{attachment("data.zip", bytes_of(zip), std::nullopt, 1), 0, Point{}},
                      {attachment("notes.txt", bytes_of(std::string(500, 'n')), "text/plain", 2, Relationship::Source),
                       0, Point{}}});
  auto read = read_back(export_ok(document, untagged()));
  auto attachments = read.json["attachments"];
  ASSERT_EQ(attachments.size(), 2u);
  auto files = read.resolve(read.resolve(read.catalog()["/Names"])["/EmbeddedFiles"])["/Names"];
  // The Names array of a name tree alternates name and file specification, so two files make four
  // entries and the specifications sit at 1 and 3. Names are in sorted order, data.zip before
  // notes.txt.
  ASSERT_EQ(files.size(), 4u);
  auto zip_spec = read.resolve(files[1]);
  EXPECT_EQ(text_of(zip_spec["/F"]), "data.zip");
  // No relationship was given, and the written file says so explicitly.
  EXPECT_EQ(text_of(zip_spec["/AFRelationship"]), "/Unspecified");
  auto zip_stream = read.resolve(zip_spec["/EF"]["/F"]);
  // Already packed data is stored as it is, and without a MIME type there is no Subtype either.
  EXPECT_FALSE(zip_stream.contains("/Filter"));
  EXPECT_FALSE(zip_stream.contains("/Subtype"));
  auto text_spec = read.resolve(files[3]);
  EXPECT_EQ(text_of(text_spec["/AFRelationship"]), "/Source");
  auto text_stream = read.resolve(text_spec["/EF"]["/F"]);
  EXPECT_EQ(text_of(text_stream["/Filter"]), "/FlateDecode");
  // The whole type is one PDF name. Its inner slash has to be escaped in the file, as a bare one
  // would start a second name.
  EXPECT_EQ(text_of(text_stream["/Subtype"]), "/text/plain");
}

TEST(EmbeddedFiles, Errors) {
  struct Case {
    std::vector<Content> elements;
    std::string message;
  };
  // The two a.txt files differ in content, so the path alone makes the clash.
  const Case cases[] = {
      {{attachment("a.txt", bytes_of("a"), std::nullopt, 1), attachment("a.txt", bytes_of("b"), std::nullopt, 2)},
       "attempted to attach file a.txt twice"},
      {{attachment("a.txt", bytes_of("a"), "not a type", 1)}, "invalid mime type"},
  };
  for (const Case& c : cases) {
    std::vector<std::tuple<Content, std::size_t, Point>> elements;
    for (const Content& element : c.elements) elements.emplace_back(element, 0, Point{});
    auto result = write_pdf(document_of(1, elements), untagged());
    // Stops the test here on success, since there would be no error to read below.
    ASSERT_FALSE(result);
    EXPECT_EQ(std::string(result.error()[0].message.view()), c.message);
  }
}

TEST(EmbeddedFiles, CompressedTypesAreRecognised) {
  struct Case {
    std::string head;
    bool compress;
  };
  // A zip's first entry name starts at byte 30, after the 4 signature bytes and 26 more, and it
  // changes the answer: word/document.xml is left alone, [Content_Types].xml is compressed. PNG,
  // WAVE and empty data are compressed too. Explicit lengths keep embedded zeros, and literals
  // such as the one before "7zXZ" are split because the 7 would otherwise extend the hex escape.
  const Case cases[] = {
      {std::string("PK\x03\x04", 4) + std::string(26, '\0') + "word/document.xml", false},
      {std::string("PK\x03\x04", 4) + std::string(26, '\0') + "[Content_Types].xml", true},
      {std::string("\x1F\x8B\x08\x00", 4), false},
      {std::string("\xFD" "7zXZ\x00", 6), false},
      {"fLaC....", false},
      {std::string("\0\0\0\x20" "ftypisom", 12), false},
      {std::string("\0\0\0\x20" "ftypM4A ", 12), false},
      {std::string("\x89PNG\r\n\x1A\n", 8), true},
      {"plain text", true},
      {std::string("RIFF\0\0\0\0WAVE", 12), true},
      {"", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(should_compress({reinterpret_cast<const std::uint8_t*>(c.head.data()), c.head.size()}), c.compress)
        << c.head;
  }
}

// A valid type comes back unchanged, parameters included. Both sides of the slash must be
// non-empty, and a space within the type or a byte outside ASCII gives no result.
TEST(EmbeddedFiles, MimeTypes) {
  EXPECT_EQ(mime_type("text/plain"), "text/plain");
  EXPECT_EQ(mime_type("text/plain; charset=utf-8"), "text/plain; charset=utf-8");
  EXPECT_EQ(mime_type("application/vnd.ms-excel"), "application/vnd.ms-excel");
  EXPECT_FALSE(mime_type("text"));
  EXPECT_FALSE(mime_type("/plain"));
  EXPECT_FALSE(mime_type("text/"));
  EXPECT_FALSE(mime_type("te xt/plain"));
  EXPECT_FALSE(mime_type("text/pl\xC3\xA4in"));
}

}  // namespace attach_test
}  // namespace selvo::pdf
