#pragma once
// Small books for tests, written in test setup: the container, a package
// document, XHTML chapters and navigation documents, read back from an
// archive or from an unpacked folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/warning.hpp"
#include "pilvar/emit/formats/epub/folder_source.hpp"
#include "pilvar/emit/formats/epub/read.hpp"
#include "pilvar/emit/formats/zipread/zip_book.hpp"
#include "pilvar/emit/image/convert.hpp"
#include "support/scratch_folder.hpp"
#include "support/zip_archive.hpp"

namespace pilvar::test {

inline std::string book_container(std::string_view package_path = "OEBPS/content.opf") {
  return "<?xml version=\"1.0\"?><container version=\"1.0\" "
         "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile full-path=\"" +
         std::string(package_path) + "\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>";
}

// A package document with the title "T", the creator "A" and the given
// manifest items, spine itemrefs and extra metadata.
inline std::string book_package(std::string_view items, std::string_view spine, std::string_view metadata = "") {
  return "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
         "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>T</dc:title>"
         "<dc:creator>A</dc:creator>" +
         std::string(metadata) + "</metadata><manifest>" + std::string(items) + "</manifest><spine toc=\"ncx\">" +
         std::string(spine) + "</spine></package>";
}

// An XHTML chapter around `body`; `body_attrs` go on the body element.
inline std::string chapter(std::string_view body, std::string_view body_attrs = "") {
  return "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>x</title></head><body" +
         std::string(body_attrs) + ">" + std::string(body) + "</body></html>";
}

// A navigation document whose toc list holds `items`.
inline std::string nav_document(std::string_view items) {
  return chapter("<nav xmlns:epub=\"http://www.idpf.org/2007/ops\" epub:type=\"toc\"><ol>" + std::string(items) +
                 "</ol></nav>");
}

enum class BookForm { Archive, Folder };

inline std::string_view form_name(BookForm form) { return form == BookForm::Archive ? "archive" : "folder"; }

using emit::formats::zipread::BookLimits;

inline emit::formats::zipread::ZipBook open_archive(const std::vector<ZipEntry>& entries,
                                                    const BookLimits& limits = BookLimits::standard()) {
  auto book = emit::formats::zipread::ZipBook::open(
      std::make_shared<const std::vector<std::uint8_t>>(make_zip(entries)), limits);
  if (!book) throw std::runtime_error(book.error().fmt());
  return std::move(book).value();
}

// The book holding `entries`, read from an archive or from a folder.
inline selvo::utils::Expected<emit::formats::epub::read::Book, emit::formats::FormatError> read_test_book(
    const std::vector<ZipEntry>& entries, BookForm form, const BookLimits& limits = BookLimits::standard()) {
  if (form == BookForm::Archive) {
    emit::formats::zipread::ZipBook source = open_archive(entries, limits);
    return emit::formats::epub::read::read_book(source);
  }
  const ScratchFolder folder;
  for (const ZipEntry& entry : entries) folder.file(entry.name, entry.data);
  SELVO_TRY(auto source,
      emit::formats::epub::source::FolderSource::open_with(folder.path().string(), limits));
  return emit::formats::epub::read::read_book(source);
}

// A PNG of one grey colour.
inline std::vector<std::uint8_t> grey_png(std::uint32_t width, std::uint32_t height) {
  const std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4, 0x80);
  return emit::image::convert::encode_png_rgba(width, height, rgba).value();
}

// Each warning as its code followed by its variables' values, in order.
inline std::vector<std::string> warning_lines(const std::vector<core::Warning>& warnings) {
  std::vector<std::string> lines;
  for (const core::Warning& warning : warnings) {
    const core::WarningView view = warning.view(core::Lang::En);
    std::string line = view.code;
    for (const auto& [name, value] : view.vars) line += " " + value;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace pilvar::test
