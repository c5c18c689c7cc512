/*
 * Reads a whole EPUB from a BookSource into a Book: chapters, table of contents, images and
 * metadata. read_book runs the steps in order, from the DRM check through the container and
 * package document to the chapters, and then the table of contents and images. Entry text goes
 * through read_text, which settles the encoding and reports encrypted entries as DRM. Absent
 * chapters, contents files and images are tolerated, but an absent container or package document
 * ends the reading.
 */
#include "pilvar/emit/formats/epub/read.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/formats/epub/drm.hpp"
#include "pilvar/emit/formats/html/xhtml.hpp"
#include "selvo/utils/utf8.hpp"

namespace pilvar::emit::formats::epub::read {
namespace {

using selvo::utils::unexpected;

std::string_view as_chars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Expects the byte order mark to be removed already. An odd last byte is ignored, and a surrogate
// without its partner becomes U+FFFD.
std::string decode_utf16(std::span<const std::uint8_t> bytes, bool little_endian) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  const auto unit = [&](std::size_t i) -> char32_t {
    const std::uint8_t a = bytes[2 * i];
    const std::uint8_t b = bytes[2 * i + 1];
    return little_endian ? char32_t(a | (b << 8)) : char32_t((a << 8) | b);
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char32_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i skips
        // the low half, which would otherwise be read again as a lone surrogate.
        selvo::utils::utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    selvo::utils::utf8::append(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
  }
  return out;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
  return out;
}

bool is_missing(const FormatError& error) { return error.kind() == FormatError::Kind::ZipMissing; }

// A missing container or package document damages the book.
selvo::utils::Expected<std::string, FormatError> read_required(source::BookSource& source, std::string_view path) {
  auto text = read_text(source, path);
  // Only absence is turned into damage; other errors, DRM among them, pass through unchanged.
  if (!text && is_missing(text.error())) {
    std::string detail(text.error().detail().value_or(path));
    return unexpected(FormatError::ebook_damaged(detail + " is missing"));
  }
  return text;
}

// A declared type decides alone, so an item of another type is no chapter even if its name ends in
// ".html". The name is consulted only when the type is empty, and the ending "html" covers
// ".xhtml" as well.
bool is_chapter(const package::Item& item) {
  const std::string type = media_type_of(item.media_type);
  if (type == "text/html" || type == "application/xhtml+xml") return true;
  return type.empty() && lower_ascii(item.href).ends_with("html");
}

// The bytes of text in the body.
std::uint64_t body_text_len(const std::vector<html::HtmlNode>& top) {
  std::uint64_t len = 0;
  for (const html::HtmlNode& node : chapter_content(top)) len += node.text().size();
  return len;
}

constexpr std::array<std::string_view, 9> kImageExtensions = {"png", "jpg",  "jpeg", "gif", "webp",
                                                               "bmp", "tif", "tiff", "svg"};

// Looks at what follows the last dot, without regard to ASCII case, so "cover.JPG" counts as an
// image.
bool has_image_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string extension = lower_ascii(name.substr(dot + 1));
  return std::find(kImageExtensions.begin(), kImageExtensions.end(), extension) != kImageExtensions.end();
}

}  // namespace

// Searches only the given list, not its children. The pointer leads into `nodes` and lasts only as
// long as they do.
const html::HtmlNode* first_element(const std::vector<html::HtmlNode>& nodes, std::string_view name) {
  const auto found = std::find_if(nodes.begin(), nodes.end(),
                                  [&](const html::HtmlNode& n) { return n.is_element() && n.name == name; });
  return found == nodes.end() ? nullptr : &*found;
}

// Falls back step by step: the body's children, then those of the html element if it has no body,
// then the whole list if there is no html element. The span views the caller's nodes and owns
// nothing.
std::span<const html::HtmlNode> chapter_content(const std::vector<html::HtmlNode>& top) {
  const html::HtmlNode* root = first_element(top, "html");
  if (root == nullptr) return top;
  if (const html::HtmlNode* body = first_element(root->children, "body")) return body->children;
  return root->children;
}

// A byte order mark selects the encoding and is left out of the result. Without one the bytes are
// taken as UTF-8; an encoding declared inside the text is not looked at.
std::string decode_text(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    return selvo::utils::utf8::to_valid(as_chars(bytes.subspan(3)));
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return decode_utf16(bytes.subspan(2), true);
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return decode_utf16(bytes.subspan(2), false);
  return selvo::utils::utf8::to_valid(as_chars(bytes));
}

selvo::utils::Expected<std::string, FormatError> read_text(source::BookSource& source, std::string_view path) {
  auto bytes = source.read(path);
  if (!bytes) {
    if (bytes.error().kind() == FormatError::Kind::ZipEncrypted) return unexpected(FormatError::ebook_drm());
    return unexpected(std::move(bytes).error());
  }
  return decode_text(*bytes);
}

// Drops parameters, surrounding white space and ASCII case: " Text/HTML; charset=utf-8" gives
// "text/html". Without a ";" the find gives npos and substr keeps the whole string.
std::string media_type_of(std::string_view media_type) {
  return lower_ascii(core::utf8::trim(media_type.substr(0, media_type.find(';'))));
}

// The first item with "nav" among its properties, matched as a whole word of the list, or null if
// there is none.
const package::Item* nav_item(const std::vector<package::Item>& items) {
  const auto found = std::find_if(items.begin(), items.end(), [](const package::Item& item) {
    return std::find(item.properties.begin(), item.properties.end(), "nav") != item.properties.end();
  });
  return found == items.end() ? nullptr : &*found;
}

// Tries the navigation document first and the NCX second. A file that is absent, or a navigation
// document without entries, leads to the next choice and in the end to an empty table, which is no
// error. Other read errors end the reading.
selvo::utils::Expected<std::vector<TocEntry>, FormatError> choose_toc(source::BookSource& source,
                                                                      const package::Package& package,
                                                                      const std::optional<std::string>& nav_path) {
  if (nav_path) {
    auto text = read_text(source, *nav_path);
    if (text) {
      std::vector<TocEntry> toc = toc::from_nav(*text, *nav_path);
      if (!toc.empty()) return toc;
    } else if (!is_missing(text.error())) {
      return unexpected(std::move(text).error());
    }
  }
  // The item named by the spine's toc id comes first; if the id is absent or matches nothing, the
  // first item with the NCX media type is used.
  const package::Item* ncx = nullptr;
  if (package.toc_id) {
    const auto found = std::find_if(package.items.begin(), package.items.end(),
                                    [&](const package::Item& item) { return item.id == *package.toc_id; });
    if (found != package.items.end()) ncx = &*found;
  }
  if (!ncx) {
    const auto found = std::find_if(package.items.begin(), package.items.end(), [](const package::Item& item) {
      return media_type_of(item.media_type) == "application/x-dtbncx+xml";
    });
    if (found == package.items.end()) return std::vector<TocEntry>{};
    ncx = &*found;
  }
  auto text = read_text(source, ncx->href);
  if (text) return toc::from_ncx(*text, ncx->href);
  if (is_missing(text.error())) return std::vector<TocEntry>{};
  return unexpected(std::move(text).error());
}

// Images come from the manifest by media type, then from the archive's own names by extension, so
// pictures the manifest omits or mislabels are loaded too.
selvo::utils::Expected<ImageMap, FormatError> load_images(source::BookSource& source,
                                                          const std::vector<package::Item>& items) {
  std::vector<std::string> paths;
  for (const package::Item& item : items) {
    if (media_type_of(item.media_type).starts_with("image/")) paths.push_back(item.href);
  }
  std::unordered_set<std::string> listed(paths.begin(), paths.end());
  for (std::string& name : source.names()) {
    // The set keeps a file already taken from the manifest from being loaded a second time under
    // its archive name.
    if (has_image_extension(name) && listed.insert(name).second) paths.push_back(std::move(name));
  }
  ImageMap images;
  for (const std::string& path : paths) {
    auto bytes = source.read(path);
    if (bytes) {
      images.insert_or_assign(path, std::make_shared<const source::Bytes>(std::move(bytes).value()));
      continue;
    }
    switch (bytes.error().kind()) {
      // One absent or oversized image costs only itself: `continue` goes on with the next path of
      // the enclosing loop. An encrypted image refuses the book as DRM, and other errors end the
      // reading.
      case FormatError::Kind::ZipMissing:
      case FormatError::Kind::ZipEntryTooLarge:
        continue;
      case FormatError::Kind::ZipEncrypted:
        return unexpected(FormatError::ebook_drm());
      default:
        return unexpected(std::move(bytes).error());
    }
  }
  return images;
}

selvo::utils::Expected<Book, FormatError> read_book(source::BookSource& source) {
  // This runs before anything else is read, so a refused book gives the DRM error rather than a
  // later one caused by unreadable content.
  if (auto refused = drm::check(source)) return unexpected(std::move(*refused));
  Book book;
  const auto mimetype = source.read("mimetype");
  // An absent, unreadable or wrong mimetype entry only adds a note; the reading goes on.
  if (!mimetype || core::utf8::trim(selvo::utils::utf8::to_valid(as_chars(*mimetype))) != "application/epub+zip") {
    book.notes.push_back(FormatNote{FormatNote::Mimetype{}});
  }
  SELVO_TRY(auto container, read_required(source, "META-INF/container.xml"));
  SELVO_TRY(auto package_path, package::rootfile(container));
  SELVO_TRY(auto package_text, read_required(source, package_path));
  auto package = package::parse_opf(package_text, package_path);
  if (!package) return unexpected(std::move(package).error());
  book.package = std::move(package).value();

  std::optional<std::string> nav_path;
  if (const package::Item* nav = nav_item(book.package.items)) nav_path = nav->href;

  // Several manifest items may name one file through different fragments
  // (one item per section of a long page); the file is one chapter, at the
  // place of its first item, and its fragments are ids inside it.
  std::unordered_set<std::string_view> chapter_paths;
  for (const package::ReadingStep& step : book.package.reading_order()) {
    const package::Item& item = *step.item;
    if (!is_chapter(item)) continue;
    // A navigation document outside the linear order serves only as the table of contents. One in
    // the linear order is kept as a chapter too.
    if (!step.linear && nav_path && item.href == *nav_path) continue;
    // The set views hrefs inside book.package.items, which must not change during this loop.
    // Linear steps come first, so a file referenced both ways keeps its linear place.
    if (!chapter_paths.insert(item.href).second) continue;
    auto text = read_text(source, item.href);
    if (!text) {
      if (is_missing(text.error())) continue;
      return unexpected(std::move(text).error());
    }
    html::ParsedChapter parsed = html::xhtml::parse_chapter(*text);
    if (parsed.html_fallback) book.notes.push_back(FormatNote{FormatNote::ChapterAsHtml{item.href}});
    Chapter chapter;
    chapter.href = item.href;
    // The length must be measured before the nodes are moved into the chapter below; afterwards
    // there would be no content left to count.
    chapter.text_len = body_text_len(parsed.parsed.nodes);
    chapter.control_chars = parsed.parsed.control_chars;
    chapter.nodes = std::move(parsed.parsed.nodes);
    chapter.linear = step.linear;
    book.chapters.push_back(std::move(chapter));
  }
  // Reached when the spine has references but none leads to a chapter that is present.
  if (book.chapters.empty()) return unexpected(FormatError::ebook_damaged(book.package.path + ": no chapters"));

  SELVO_TRY(auto toc, choose_toc(source, book.package, nav_path));
  book.toc = std::move(toc);
  SELVO_TRY(auto images, load_images(source, book.package.items));
  book.images = std::move(images);
  // The source's notes are fetched after the last read from it.
  for (FormatNote& note : source.notes()) book.notes.push_back(std::move(note));

  book.title = book.package.title;
  // read_metadata has already moved the first creator marked as author to the front; if none is
  // marked, this is the first creator listed.
  if (!book.package.creators.empty()) book.author = book.package.creators.front();
  book.language = book.package.language;
  book.fixed_layout = book.package.fixed_layout;
  book.rtl = book.package.rtl;
  return book;
}

}  // namespace pilvar::emit::formats::epub::read
