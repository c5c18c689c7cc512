/*
 * Generates an EPUB whose length follows from the requested amount of text. book_of makes each
 * chapter and, in the same loop, its lines in the manifest, spine and table of contents, then
 * hands the entries to stored_archive. Nothing is random, so equal sizes give equal text.
 */
#pragma once
// A generated book for the benchmarks: chapters of about 32 KiB of text in
// sections whose headings carry ids that the table of contents points at,
// with links between chapters and emphasis, as ordinary books have; stored
// in its archive.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive.hpp"

namespace pilvar::bench {

inline constexpr std::int64_t kChapterBytes = 32 << 10;

// Archive entries, manifest, contents and links between chapters all take the name from here, so
// they agree.
inline std::string chapter_name(std::int64_t index) { return "c" + std::to_string(index) + ".xhtml"; }

// One chapter of about `kChapterBytes` of text in sections of a heading
// and a few paragraphs.
inline std::string chapter(std::int64_t index, std::int64_t chapters) {
  std::string body;
  std::int64_t text = 0;
  // A paragraph counts 2 * 94 + 50 = 238 bytes and a section 952, so the loop ends after 35
  // sections, at 33,320. Headings and tags are left out of the count, which makes the file larger
  // than that.
  for (std::int64_t section = 0; text < kChapterBytes; ++section) {
    body += "<h2 id=\"s" + std::to_string(section) + "\">Section " + std::to_string(section) + "</h2>";
    for (int paragraph = 0; paragraph < 4; ++paragraph) {
      const std::string words =
          "The river ran past the old mill, and the miller's daughter counted the boats as they went by. ";
      // The remainder sends the last chapter's links back to the start: of 3 chapters, index 2
      // links to c0.xhtml. It needs chapters to be nonzero.
      body += "<p>" + words + "<em>Slowly</em> the light changed. See <a href=\"" +
              chapter_name((index + 1) % chapters) + "#s0\">the next part</a>. " + words + "</p>";
      text += static_cast<std::int64_t>(2 * words.size() + 50);
    }
  }
  return "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>c</title></head><body>"
         "<h1>Chapter " +
         std::to_string(index) + "</h1>" + body + "</body></html>";
}

// Rounds down to whole chapters: 100,000 bytes gives 3, and less than 32,768 gives a package with
// an empty spine and contents list.
inline std::shared_ptr<const std::vector<std::uint8_t>> book_of(std::int64_t text_bytes) {
  const std::int64_t chapters = text_bytes / kChapterBytes;
  std::string items;
  std::string spine;
  std::string nav;
  // EPUB wants mimetype first and uncompressed; stored_archive keeps this order and compresses
  // nothing.
  std::vector<pilvar::bench::ArchiveEntry> entries{
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
       "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
       "</rootfiles></container>"}};
  for (std::int64_t i = 0; i < chapters; ++i) {
    const std::string id = "c" + std::to_string(i);
    items += "<item id=\"" + id + "\" href=\"" + chapter_name(i) + "\" media-type=\"application/xhtml+xml\"/>";
    spine += "<itemref idref=\"" + id + "\"/>";
    nav += "<li><a href=\"" + chapter_name(i) + "\">Chapter " + std::to_string(i) + "</a><ol><li><a href=\"" +
           chapter_name(i) + "#s1\">Second section</a></li></ol></li>";
    // Hrefs in the package are relative to content.opf, so only the archive name carries OEBPS/.
    entries.push_back({"OEBPS/" + chapter_name(i), chapter(i, chapters)});
  }
  entries.push_back({"OEBPS/nav.xhtml",
                     "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" "
                     "xmlns:epub=\"http://www.idpf.org/2007/ops\"><body><nav epub:type=\"toc\"><ol>" +
                         nav + "</ol></nav></body></html>"});
  entries.push_back({"OEBPS/content.opf",
                     "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                     "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Bench</dc:title></metadata>"
                     "<manifest><item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
                     "properties=\"nav\"/>" +
                         items + "</manifest><spine>" + spine + "</spine></package>"});
  return pilvar::bench::stored_archive(entries);
}

}  // namespace pilvar::bench
