#pragma once
// Reading a whole book into memory: its chapters in reading order as HTML
// trees, its table of contents and its images. Every file is read through
// the book's source, so the source's limits hold for all of them.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/epub/package.hpp"
#include "pilvar/emit/formats/epub/source.hpp"
#include "pilvar/emit/formats/epub/toc.hpp"
#include "pilvar/emit/formats/format_error.hpp"
#include "pilvar/emit/formats/format_note.hpp"
#include "pilvar/emit/formats/html/node.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::emit::formats::epub::read {

using toc::TocEntry;
using ImageMap = std::map<std::string, std::shared_ptr<const source::Bytes>, std::less<>>;

struct Chapter {
  std::string href;
  std::vector<html::HtmlNode> nodes;
  std::uint64_t text_len = 0;  // bytes of text in the body
  std::uint64_t control_chars = 0;
  bool linear = true;
};

struct Book {
  std::vector<Chapter> chapters;  // reading order; never empty
  std::vector<TocEntry> toc;
  package::Package package;
  // The mimetype note, then chapter notes in reading order, then the
  // source's own notes.
  std::vector<FormatNote> notes;
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> language;
  ImageMap images;
  bool fixed_layout = false;
  bool rtl = false;
};

selvo::utils::Expected<Book, FormatError> read_book(source::BookSource& source);

// The first element named exactly `name` among `nodes`, or null.
const html::HtmlNode* first_element(const std::vector<html::HtmlNode>& nodes, std::string_view name);

// A chapter's content: among its top-level nodes the first html element,
// and of that the first body child; the body's children, else the html
// element's, else all top-level nodes.
std::span<const html::HtmlNode> chapter_content(const std::vector<html::HtmlNode>& top);

// The navigation document's table when it yields one, else the NCX's.
selvo::utils::Expected<std::vector<TocEntry>, FormatError> choose_toc(source::BookSource& source,
                                                                      const package::Package& package,
                                                                      const std::optional<std::string>& nav_path);

// Every manifest image, then every file with an image extension the
// manifest forgot; missing and oversized images are left out.
selvo::utils::Expected<ImageMap, FormatError> load_images(source::BookSource& source,
                                                          const std::vector<package::Item>& items);

// UTF-8 after a UTF-8 byte-order mark, UTF-16 after a UTF-16 one (a final
// odd byte ignored), else UTF-8; invalid sequences and unpaired surrogates
// become U+FFFD.
std::string decode_text(std::span<const std::uint8_t> bytes);

// The decoded text of the file at `path`; an encrypted entry is ebook.drm.
selvo::utils::Expected<std::string, FormatError> read_text(source::BookSource& source, std::string_view path);

// The essence of a media type: the text before the first ";", trimmed,
// ASCII letters lower-cased.
std::string media_type_of(std::string_view media_type);

// The first item whose properties hold "nav", or null.
const package::Item* nav_item(const std::vector<package::Item>& items);

}  // namespace pilvar::emit::formats::epub::read
