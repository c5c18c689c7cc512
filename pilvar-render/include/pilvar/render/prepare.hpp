#pragma once
// Every input of a job read once into memory, before anything is generated
// from it: the kind chosen from the extension and the first bytes, the size
// limits, the text decoded and counted, images, added PDFs, notebooks and
// books read by their own loaders, and pasted content made to look like a
// file. A loaded source is shared by reference and never changed.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "pilvar/core/kinds.hpp"
#include "pilvar/core/lang.hpp"
#include "pilvar/emit/formats/pdf_pages.hpp"
#include "pilvar/emit/image/prepare.hpp"
#include "pilvar/emit/virtual_files.hpp"
#include "pilvar/render/engine_error.hpp"
#include "pilvar/text/decode.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::emit::formats::notebook {
struct Notebook;
}
namespace pilvar::emit::formats::epub::read {
struct Book;
}
namespace pilvar::emit::formats::zipread {
struct BookLimits;
}

namespace pilvar::render::prepare {

// Budgets for outside input, in bytes unless named otherwise.
inline constexpr std::uint64_t kMaxNotebookBytes = 268'435'456;
inline constexpr std::uint64_t kMaxFileBytes = 209'715'200;
inline constexpr std::size_t kHeadBytes = 65'536;
inline constexpr std::uint64_t kMaxTableRecords = 1'000'000;
// Text kinds (Markdown, text, code, tables, lyrics) are laid out whole in one
// render, at about 130 MiB of memory and 2.5 s per MiB of text: past
// `kMaxTextBytes` (about 4 GiB and a minute and a half) they are refused,
// and past `kLargeFileBytes` (about 1 GiB and 20 s) the person is asked first.
inline constexpr std::uint64_t kMaxTextBytes = 33'554'432;
inline constexpr std::uint64_t kLargeFileBytes = 8'388'608;
inline constexpr std::uint64_t kLargeTableRecords = 100'000;
inline constexpr std::uint64_t kLargeNotebookText = 20'971'520;
inline constexpr std::uint64_t kLargeBookPages = 2'000;
inline constexpr std::uint64_t kMaxPasteBytes = 20'971'520;

// A moment of a paste: seconds since the epoch (UTC) and the local offset.
struct PasteTime {
  std::int64_t utc_seconds = 0;
  std::int32_t offset_seconds = 0;
};

struct FileOrigin {
  std::string path;  // as the caller passed it
};

struct PastedOrigin {
  std::optional<std::string> heading;  // never for an image
  PasteTime at;
};

using Origin = std::variant<FileOrigin, PastedOrigin>;

// The bytes of a text source and how they were decoded at load.
struct RawText {
  emit::SharedBytes bytes;
  std::string_view encoding;  // static storage
  std::uint8_t how = 0;
  std::uint64_t replaced = 0;
};

struct Loaded {
  std::optional<std::uint64_t> color_codes;  // kind Text from a file only
  std::optional<std::uint64_t> rows;         // kind Table only
  std::optional<std::uint64_t> values;       // data files shown as Code
  std::string text;
  Origin origin = FileOrigin{};
  std::optional<RawText> raw;
  std::uint64_t removed = 0;
  std::shared_ptr<const emit::image::PreparedImage> image;
  std::shared_ptr<const emit::pdf::PreparedPdf> pdf;
  std::shared_ptr<const emit::formats::notebook::Notebook> notebook;
  std::shared_ptr<const emit::formats::epub::read::Book> book;
  bool large = false;
  core::SourceKind kind = core::SourceKind::Text;

  // The path of a source from a file or folder.
  const std::string* path() const;
  // The file name ("" for a root or a path without a normal last
  // component), or for pasted content its paste title.
  std::string file_token(core::Lang lang) const;
  // Pasted content: "Pasted image <date>" for an image, else a stem from
  // the first heading or "Pasted <date>"; nothing for a file.
  std::optional<std::string> paste_title(core::Lang lang) const;
  // What lists and messages call the source: the file name; "Pasted text"
  // for pasted text and the paste title for a pasted image.
  std::string display_name(core::Lang lang) const;
  // The fallback title: the file name without its last extension, or the
  // paste title.
  std::string title_stem(core::Lang lang) const;
};

using LoadResult = selvo::utils::Expected<Loaded, EngineError>;

// The filter of text read as plain text: colour codes taken out, counted.
text::TextFilter color_code_filter();

// The text with its ASCII letters lower-cased.
std::string ascii_lower(std::string_view text);

// The extension of a path's last component, as the bytes give it: none for
// a name without ".", a name whose only "." leads, and "..".
std::optional<std::string> extension_of(std::string_view path);

// The kind chosen for the (lower-cased, valid UTF-8) extension and the first
// bytes, or the refusal: not yet supported, excluded with its hint, unknown.
selvo::utils::Expected<core::SourceKind, EngineError> choose_kind(const std::optional<std::string>& extension,
                                                                 std::span<const std::uint8_t> head);

// True for a folder holding "mimetype" and "META-INF/container.xml".
bool is_exploded_epub(const std::string& path);

// The bounds every book is opened with.
const emit::formats::zipread::BookLimits& book_limits();

// Reads the file or unpacked book at `path`.
LoadResult load(const std::string& path);
// Loads the bytes of a file named `path` already in memory, as `load` would
// load the file.
LoadResult load_bytes(const std::string& path, std::vector<std::uint8_t> bytes);
EngineError read_failed(const std::string& path, std::error_code error);

LoadResult load_image(const std::string& path, std::vector<std::uint8_t> bytes);
LoadResult load_pdf(const std::string& path, std::vector<std::uint8_t> bytes);
LoadResult load_notebook(const std::string& path, std::vector<std::uint8_t> bytes);
LoadResult load_book(const std::string& path, std::vector<std::uint8_t> bytes);
Loaded book_loaded(const std::string& path, std::shared_ptr<const emit::formats::epub::read::Book> book);

// What a paste job hands over.
struct PastedText {
  std::string text;
  PasteTime at;
};
struct PastedImage {
  emit::SharedBytes bytes;
  PasteTime at;
};
using PasteSource = std::variant<std::string, PastedText, PastedImage>;

LoadResult load_source(const PasteSource& source);
LoadResult pasted_image(emit::SharedBytes bytes, PasteTime at);

}  // namespace pilvar::render::prepare
