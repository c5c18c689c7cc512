#pragma once
// Generated files that once took minutes, each made at a given size by a few
// lines: runs of one invisible character, a long unbreakable word in a
// table cell of every kind of table, a book's picture that does not
// decode, letters under marks the body font lacks, a table of many columns,
// a notebook of many small cells, a PDF of many pages and a very long line
// of source code. The hostile-input tests render them small; the benchmark
// renders them at two sizes so that their growth shows.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

#include "pdf_builder.hpp"
#include "support/epub_book.hpp"
#include "support/zip_archive.hpp"

namespace pilvar::render::hostile {

// `count` copies of one character (UTF-8) after a letter, ending with another.
inline std::string run_of(const char* character, std::size_t count) {
  std::string out = "a";
  for (std::size_t i = 0; i < count; ++i) out += character;
  return out + "b\n";
}

inline std::string csv_with_word(std::size_t letters) {
  return "name,note\n" + std::string(letters, 'x') + ",short\n";
}

inline std::string markdown_table_with_word(std::size_t letters) {
  return "| name | note |\n|---|---|\n| " + std::string(letters, 'x') + " | short |\n";
}

inline std::string epub_table_with_word(std::size_t letters) {
  const std::string body = "<table><tr><th>name</th><th>note</th></tr><tr><td>" + std::string(letters, 'x') +
                           "</td><td>short</td></tr></table>";
  const std::vector<test::ZipEntry> entries{
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml", test::book_container()},
      {"OEBPS/content.opf",
       test::book_package(R"(<item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/>)",
                          R"(<itemref idref="c1"/>)")},
      {"OEBPS/c1.xhtml", test::chapter(body)},
  };
  const test::ArchiveBytes bytes = test::make_zip(entries);
  return {bytes.begin(), bytes.end()};
}

// A book whose chapter shows a `data:` picture of about `bytes` bytes that
// starts as a PNG and decodes to nothing.
inline std::string epub_with_data_image(std::size_t bytes) {
  std::string payload(bytes, 'A');
  payload.replace(0, 12, "iVBORw0KGgoA");
  const std::vector<test::ZipEntry> entries{
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml", test::book_container()},
      {"OEBPS/content.opf",
       test::book_package(R"(<item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/>)",
                          R"(<itemref idref="c1"/>)")},
      {"OEBPS/c1.xhtml",
       test::chapter("<p>Book words.</p><img src=\"data:image/png;base64," + payload + "\" alt=\"big\"/>")},
  };
  const test::ArchiveBytes zip = test::make_zip(entries);
  return {zip.begin(), zip.end()};
}

// Letters under the combining letters of medieval transcriptions (U+0363
// and the twelve after it), which the body font lacks.
inline std::string transcription_marks(std::size_t clusters) {
  std::string out;
  for (std::size_t i = 0; i < clusters; ++i) {
    out += 'a';
    const char32_t mark = 0x0363 + static_cast<char32_t>(i % 13);
    out += static_cast<char>(0xC0 | (mark >> 6));
    out += static_cast<char>(0x80 | (mark & 0x3F));
  }
  return out + "\n";
}

// A header and one row of `count` columns.
inline std::string many_columns(std::size_t count) {
  std::string header;
  std::string row;
  for (std::size_t c = 0; c < count; ++c) {
    header += (c > 0 ? ",h" : "h") + std::to_string(c);
    row += (c > 0 ? "," : "") + std::to_string(c);
  }
  return header + "\n" + row + "\n";
}

inline std::string notebook_of_small_cells(std::size_t count) {
  nlohmann::json cells = nlohmann::json::array();
  for (std::size_t i = 0; i < count; ++i) {
    cells.push_back({{"cell_type", "code"},
                     {"execution_count", i + 1},
                     {"metadata", nlohmann::json::object()},
                     {"outputs", nlohmann::json::array()},
                     {"source", nlohmann::json::array({"x = " + std::to_string(i) + "\n"})}});
  }
  return nlohmann::json{{"cells", cells}, {"metadata", nlohmann::json::object()}, {"nbformat", 4},
                        {"nbformat_minor", 5}}
      .dump();
}

// Pages that all draw one content stream with one font.
inline std::string pdf_of_pages(std::size_t pages) {
  std::string kids;
  for (std::size_t i = 0; i < pages; ++i) kids += std::to_string(4 + i) + " 0 R ";
  const std::string content = "BT /F1 12 Tf 20 100 Td (page) Tj ET";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  const std::string font = std::to_string(4 + pages) + " 0 R";
  for (std::size_t i = 0; i < pages; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 " + font +
                      " >> >> /Contents 3 0 R >>");
  }
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return selvo::library::testing::pdf_of(objects);
}

// One statement of about `bytes` bytes on one line.
inline std::string long_source_line(std::size_t bytes) {
  std::string out = "int total = ";
  while (out.size() < bytes) out += "1 + ";
  return out + "1;\n";
}

}  // namespace pilvar::render::hostile
