/*
 * Turns a path, bytes in hand or pasted material into a loaded source, or into a refusal that says
 * why. The kind comes from the extension and the first bytes; the size limit for it is applied,
 * and the bytes then go to the loader for that kind. Reading from disk is staged so that an
 * oversized file is refused early, while load_bytes joins the same route with its bytes complete.
 * Pasted text has no extension and is judged by its content. The result remembers its origin, from
 * which its names and titles are derived later.
 */
#include "pilvar/render/prepare.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include "pilvar/core/code_langs.hpp"
#include "pilvar/core/i18n.hpp"
#include "pilvar/core/limits.hpp"
#include "pilvar/core/naming.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/formats/ansi.hpp"
#include "pilvar/emit/formats/data/document.hpp"
#include "pilvar/emit/formats/epub/folder_source.hpp"
#include "pilvar/emit/formats/epub/read.hpp"
#include "pilvar/emit/formats/notebook/model.hpp"
#include "pilvar/emit/formats/notebook/read.hpp"
#include "pilvar/emit/formats/zipread/limits.hpp"
#include "pilvar/emit/formats/zipread/zip_book.hpp"
#include "pilvar/emit/image/reduce.hpp"
#include "pilvar/emit/markdown/markdown.hpp"
#include "pilvar/render/pdf_info.hpp"
#include "pilvar/text/decode.hpp"
#include "pilvar/text/markdown_score.hpp"
#include "pilvar/text/normalize.hpp"
#include "pilvar/text/sniff.hpp"
#include "pilvar/text/table.hpp"
#include "selvo/layout/inline/collect.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/visualize/pdf_image.hpp"
#include "selvo/library/visualize/raster_image.hpp"

namespace pilvar::render::prepare {

// Pictures are reduced on load exactly when the typesetter would refuse them.
static_assert(emit::image::reduce::kTypesetterPixels == selvo::library::visualize::kMaxDecodedPixels);

namespace {

using selvo::utils::unexpected;

// Trailing slashes go first, so "/a/b/" gives "b". The loop leaves a path of slashes alone as "/",
// for which the result is an empty name.
std::string_view last_component(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

struct HintRow {
  std::string_view key;
  // Shorter rows are filled up with empty strings, which an empty extension would match;
  // extension_of does not return one.
  std::array<std::string_view, 11> extensions;
};

// Formats people try to convert that the program sends elsewhere, with the
// hint that says where.
constexpr std::array<HintRow, 6> kHints = {{
    {"kind.hint.web", {"html", "htm", "xhtml"}},
    {"kind.hint.office", {"doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt", "ods", "odp", "rtf"}},
    {"kind.hint.iwork", {"pages", "numbers", "key"}},
    {"kind.hint.photo", {"heic", "heif", "avif", "cr2", "cr3", "nef", "arw", "dng", "raf", "orf", "rw2"}},
    {"kind.hint.image", {"psd", "ico"}},
    {"kind.hint.kindle", {"mobi", "azw", "azw3", "kfx"}},
}};

// The last resort when the extension decides nothing: content can only make a file plain text, and
// anything that does not look like text is refused as unknown.
selvo::utils::Expected<core::SourceKind, EngineError> by_content(std::span<const std::uint8_t> head) {
  const std::string_view bytes(reinterpret_cast<const char*>(head.data()), head.size());
  if (text::sniff::looks_like_text(bytes)) return core::SourceKind::Text;
  return unexpected(EngineError::of_unknown());
}

bool holds(std::span<const std::string_view> list, std::string_view extension) {
  return std::find(list.begin(), list.end(), extension) != list.end();
}

// Closes the descriptor on every path out of the load.
class FileHandle final {
 public:
  // Takes over the descriptor. A negative one from a failed open is accepted, so the caller can
  // test it after the handle is made.
  explicit FileHandle(int fd) : fd_(fd) {}
  // A copy would close the same number twice, and by then it might belong to another open file.
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads until `want` bytes are in `out` or the file ends; a read
// interrupted by a signal is repeated.
std::error_code read_into(int fd, std::vector<std::uint8_t>& out, std::size_t want) {
  constexpr std::size_t kChunk = 1 << 16;
  while (out.size() < want) {
    const std::size_t before = out.size();
    const std::size_t step = std::min(kChunk, want - before);
    // Grown by at most 64 KiB at a time and cut back to what arrived, so a large `want` costs no
    // memory that the file does not fill. For 100000 bytes the steps are at most 65536 and then
    // 34464.
    out.resize(before + step);
    const ssize_t got = ::read(fd, out.data() + before, step);
    if (got < 0) {
      // Without this cut the unfilled tail would count as read, and a repeated read would start
      // too far on.
      out.resize(before);
      if (errno == EINTR) continue;
      return {errno, std::generic_category()};
    }
    out.resize(before + static_cast<std::size_t>(got));
    // The end of the file is no error: the caller learns of it by finding fewer bytes than it
    // wanted.
    if (got == 0) break;
  }
  return {};
}

Loaded loaded_file(const std::string& path, core::SourceKind kind) {
  Loaded loaded;
  loaded.origin = FileOrigin{path};
  loaded.kind = kind;
  return loaded;
}

// The refusal of a text or listing whose longest line has more characters
// than a paragraph lays out, told as layout would tell it, but before the
// document is made: a line of 20 million letters took seconds and more than
// a gigabyte to reach that refusal, and the same line of code, cut into a
// box per few characters, was laid out for minutes instead.
std::optional<EngineError> overlong_line(std::string_view text) {
  std::size_t longest_at = 0;
  std::size_t longest = 0;
  for (std::size_t at = 0; at < text.size();) {
    // In a last line without a newline, find gives npos, the largest value, so the minimum is the
    // end of the text.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (end - at > longest) {
      longest = end - at;
      longest_at = at;
    }
    at = end + 1;
  }
  // A line of no more bytes has no more characters either.
  if (longest <= selvo::layout::inline_::kMaxParagraphCharacters) return std::nullopt;
  const std::size_t characters = selvo::layout::inline_::paragraph_characters(text.substr(longest_at, longest));
  if (characters <= selvo::layout::inline_::kMaxParagraphCharacters) return std::nullopt;
  const std::string message = "a line is too long: " + std::to_string(characters) + " characters, at most " +
                              std::to_string(selvo::layout::inline_::kMaxParagraphCharacters) +
                              " are laid out as one paragraph";
  return EngineError::of_render(message, RenderError::plain(message));
}

// Decodes the bytes and applies the checks that need text: the longest line for text and code, the
// record count for tables. `size` is what the caller measured for the file, and it serves only to
// mark the result as large, not to refuse it.
LoadResult text_path(const std::string& path, std::vector<std::uint8_t> bytes, core::SourceKind kind,
                     const std::optional<std::string>& extension, std::uint64_t size) {
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Colour codes are filtered out of plain text alone; in the other kinds they stay in the text as
  // they are.
  const text::TextFilter filter = kind == core::SourceKind::Text ? color_code_filter() : text::TextFilter();
  text::Decoded decoded = text::decode::decode_with(view, std::nullopt, filter);
  if (kind == core::SourceKind::Text || kind == core::SourceKind::Code) {
    if (std::optional<EngineError> refused = overlong_line(decoded.text)) return unexpected(std::move(*refused));
  }
  const std::string ext = extension.value_or("");

  Loaded loaded = loaded_file(path, kind);
  if (kind == core::SourceKind::Table) {
    const std::uint64_t rows = text::table::count_records(decoded.text, ext);
    // Over this count the table is refused, while the smaller count used further down merely marks
    // it as large.
    if (rows > kMaxTableRecords) return unexpected(EngineError::of_too_many_rows(rows, kMaxTableRecords));
    loaded.rows = rows;
  }
  if (kind == core::SourceKind::Code && extension) {
    if (const std::optional<core::DataFormat> format = core::code_langs::data_format(ext)) {
      loaded.values = emit::formats::data::count_values(*format, decoded.text);
    }
  }
  if (kind == core::SourceKind::Text) loaded.color_codes = decoded.filtered;
  // The undecoded bytes stay beside the decoded text. They are moved here, so whatever reads
  // `bytes` has to come before this.
  loaded.raw = RawText{std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), decoded.encoding,
                       static_cast<std::uint8_t>(decoded.source), decoded.replaced};
  loaded.removed = decoded.removed;
  loaded.text = std::move(decoded.text);
  loaded.large = size > kLargeFileBytes || (kind == core::SourceKind::Table && loaded.rows > kLargeTableRecords);
  return loaded;
}

// The offset is added first and the sum is then read as if it were UTC, so the time zone of the
// machine plays no part. 23:30 UTC with an offset of 3600 seconds gives the date of the next day.
std::string local_date(PasteTime at) {
  const std::time_t local = static_cast<std::time_t>(at.utc_seconds + at.offset_seconds);
  std::tm parts{};
  gmtime_r(&local, &parts);
  std::array<char, 32> out{};
  const std::size_t n = std::strftime(out.data(), out.size(), "%Y-%m-%d", &parts);
  return std::string(out.data(), n);
}

}  // namespace

// Gives none when there was no code to strip, which tells the decoder that the text is unchanged;
// otherwise the count travels with the stripped text.
text::TextFilter color_code_filter() {
  return [](std::string_view text) -> std::optional<text::Filtered> {
    emit::formats::ansi::Stripped stripped = emit::formats::ansi::strip_ansi(std::string(text));
    if (stripped.count == 0) return std::nullopt;
    return text::Filtered{std::move(stripped.text), stripped.count};
  };
}

// Changes A to Z alone, whatever the locale, so the bytes of other UTF-8 characters pass through
// intact.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "a.tar.gz" gives "gz", while "name", "name." and ".profile" give none. Case is kept and the
// bytes may be invalid UTF-8, so callers check and lower-case the result themselves.
std::optional<std::string> extension_of(std::string_view path) {
  const std::string_view name = last_component(path);
  if (name == ".." || name == ".") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  return std::string(name.substr(dot + 1));
}

// Asks the table of kinds first, then the hints for formats handled elsewhere, and last the
// content. The first record that lists the extension settles the matter, so the order of the table
// counts when two records share one.
selvo::utils::Expected<core::SourceKind, EngineError> choose_kind(const std::optional<std::string>& extension,
                                                                 std::span<const std::uint8_t> head) {
  if (!extension || !core::utf8::is_valid(*extension)) return by_content(head);
  const std::string ext = ascii_lower(*extension);
  for (const core::KindRecord& record : core::kinds::table()) {
    const bool sniffed = holds(record.sniffed, ext);
    if (!sniffed && !holds(record.extensions, ext)) continue;
    // Tested before the sniff, so a kind that is switched off is named as such even when the bytes
    // do not match it.
    if (!record.enabled) return unexpected(EngineError::of_not_yet_supported(ext));
    // For a sniffed extension the name alone is not enough: when the first bytes do not match, the
    // extension is disregarded and the content decides.
    if (sniffed && !record.sniff.matches(head)) return by_content(head);
    return record.kind;
  }
  for (const HintRow& row : kHints) {
    if (holds(row.extensions, ext)) {
      return unexpected(EngineError::of_excluded(ext, std::string(row.key)));
    }
  }
  return by_content(head);
}

// Recognises an unpacked book by the two files that every EPUB container has. The overloads with
// an error code do not throw, so a folder that cannot be read simply counts as no book.
bool is_exploded_epub(const std::string& path) {
  std::error_code error;
  const std::filesystem::path folder(path);
  return std::filesystem::is_directory(folder, error) &&
         std::filesystem::is_regular_file(folder / "mimetype", error) &&
         std::filesystem::is_regular_file(folder / "META-INF" / "container.xml", error);
}

const emit::formats::zipread::BookLimits& book_limits() {
  static constexpr emit::formats::zipread::BookLimits kLimits = emit::formats::zipread::BookLimits::standard();
  return kLimits;
}

EngineError read_failed(const std::string& path, std::error_code error) {
  return EngineError::of_read(path, error);
}

namespace {

// What classify found out, handed on to finish so that the name is not taken apart again.
struct Chosen {
  core::SourceKind kind = core::SourceKind::Text;
  std::optional<std::string> extension;  // lower-cased, valid UTF-8
};

// The size limit of a file with this extension, and its refusal.
std::uint64_t size_limit(const std::optional<std::string>& extension) {
  return extension && ascii_lower(*extension) == "ipynb" ? kMaxNotebookBytes : kMaxFileBytes;
}

// Whether the kind is laid out as one text, held to `kMaxTextBytes`.
bool is_text_kind(core::SourceKind kind) {
  switch (kind) {
    case core::SourceKind::Image:
    case core::SourceKind::Pdf:
    case core::SourceKind::Notebook:
    case core::SourceKind::Ebook:
      return false;
    // A kind added later lands here and counts as text, just as finish would send it to text_path;
    // one with a loader of its own has to be listed in both.
    default:
      return true;
  }
}

EngineError too_large(const std::optional<std::string>& extension, std::uint64_t size) {
  const std::uint64_t limit = size_limit(extension);
  // The limit itself tells which refusal to give, which works as long as the notebook limit
  // differs from the general one.
  if (limit == kMaxNotebookBytes) {
    return EngineError::of_format(emit::formats::FormatError::notebook_too_large(size, limit));
  }
  return EngineError::of_too_large(size, limit);
}

// The kind of a file from its name and first bytes, binary property lists
// refused whatever the kind.
selvo::utils::Expected<Chosen, EngineError> classify(const std::string& path, std::span<const std::uint8_t> head) {
  std::optional<std::string> extension = extension_of(path);
  // An extension that is not valid UTF-8 is treated as absent, so it cannot reach a message or a
  // lookup.
  if (extension && !core::utf8::is_valid(*extension)) extension.reset();
  // Cut to the first kHeadBytes, because load_bytes passes the whole file while load has read just
  // that much; both then choose the same kind for the same file.
  SELVO_TRY(auto kind, choose_kind(extension, head.first(std::min(head.size(), kHeadBytes))));
  if (core::kinds::is_binary_plist(extension.value_or(""), head)) return unexpected(EngineError::of_binary_plist());
  if (extension) extension = ascii_lower(*extension);
  return Chosen{kind, std::move(extension)};
}

// `size` matters to the text kinds alone; the other loaders judge by what they find inside the
// bytes.
LoadResult finish(const std::string& path, std::vector<std::uint8_t> bytes, const Chosen& chosen,
                  std::uint64_t size) {
  switch (chosen.kind) {
    case core::SourceKind::Image:
      return load_image(path, std::move(bytes));
    case core::SourceKind::Pdf:
      return load_pdf(path, std::move(bytes));
    case core::SourceKind::Notebook:
      return load_notebook(path, std::move(bytes));
    case core::SourceKind::Ebook:
      return load_book(path, std::move(bytes));
    default:
      return text_path(path, std::move(bytes), chosen.kind, chosen.extension, size);
  }
}

}  // namespace

LoadResult load(const std::string& path) {
  // Comes before the file is opened, since any other folder is refused further down as a
  // directory.
  if (is_exploded_epub(path)) {
    auto folder = emit::formats::epub::source::FolderSource::open_with(path, book_limits());
    if (!folder) return unexpected(EngineError::of_format(std::move(folder.error())));
    auto book = emit::formats::epub::read::read_book(*folder);
    if (!book) return unexpected(EngineError::of_format(std::move(book.error())));
    return book_loaded(path, std::make_shared<const emit::formats::epub::read::Book>(std::move(*book)));
  }
  // c_str would end at the first NUL, and open would then see a different, shorter path than the
  // one asked for.
  if (path.find('\0') != std::string::npos) {
    return unexpected(read_failed(path, std::make_error_code(std::errc::invalid_argument)));
  }
  // Without blocking, so that a pipe without a writer cannot stall the load.
  const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return unexpected(read_failed(path, {errno, std::generic_category()}));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return unexpected(read_failed(path, {errno, std::generic_category()}));
  if (S_ISDIR(info.st_mode)) return unexpected(read_failed(path, std::make_error_code(std::errc::is_a_directory)));
  // A device or a pipe is no document, and its size tells nothing.
  if (!S_ISREG(info.st_mode)) return unexpected(read_failed(path, std::make_error_code(std::errc::not_supported)));
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));

  // Refused on the metadata alone, before a byte is read.
  const std::optional<std::string> extension = extension_of(path);
  const std::uint64_t limit = size_limit(extension);
  // With the notebook extension the refusal comes as a format error, otherwise as a general one;
  // too_large picks between them.
  if (size > limit) return unexpected(too_large(extension, size));

  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  // Reads the head alone, which is enough to choose the kind. A file shorter than that is complete
  // after this call.
  if (std::error_code error = read_into(file.get(), bytes, kHeadBytes)) return unexpected(read_failed(path, error));
  SELVO_TRY(auto chosen, classify(path, bytes));
  // A text kind is refused on its size too, before the rest is read.
  if (is_text_kind(chosen.kind) && size > kMaxTextBytes) {
    return unexpected(EngineError::of_too_large(size, kMaxTextBytes));
  }
  // The limit that holds from here on: for a text kind the smaller of the two, for the others the
  // one found from the extension.
  const std::uint64_t kept = is_text_kind(chosen.kind) ? std::min(limit, kMaxTextBytes) : limit;

  // The reported size only reserved room: a file that grows meanwhile is
  // still held to the limit.
  if (bytes.size() == kHeadBytes) {
    // Appends to the head already read, up to one byte past the limit. That byte tells a file that
    // is too long from one that just fits: with a limit of 100, 100 bytes pass and 101 are
    // refused.
    if (std::error_code error = read_into(file.get(), bytes, static_cast<std::size_t>(kept) + 1)) {
      return unexpected(read_failed(path, error));
    }
    if (bytes.size() > kept) {
      return unexpected(is_text_kind(chosen.kind) ? EngineError::of_too_large(bytes.size(), kMaxTextBytes)
                                                  : too_large(extension, bytes.size()));
    }
  }
  return finish(path, std::move(bytes), chosen, size);
}

// The path serves for the name and the extension; nothing is read from disk. The size is exact
// here, so the checks that load makes in stages are each made once.
LoadResult load_bytes(const std::string& path, std::vector<std::uint8_t> bytes) {
  const std::optional<std::string> extension = extension_of(path);
  if (bytes.size() > size_limit(extension)) return unexpected(too_large(extension, bytes.size()));
  SELVO_TRY(auto chosen, classify(path, bytes));
  const std::uint64_t size = bytes.size();
  if (is_text_kind(chosen.kind) && size > kMaxTextBytes) {
    return unexpected(EngineError::of_too_large(size, kMaxTextBytes));
  }
  return finish(path, std::move(bytes), chosen, size);
}

LoadResult load_image(const std::string& path, std::vector<std::uint8_t> bytes) {
  const std::string ext = ascii_lower(core::utf8::to_valid(extension_of(path).value_or("")));
  auto image = emit::image::prepare(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
  if (!image) {
    // An empty message means that the bytes are no picture at all, and the refusal then names the
    // extension. With a message, the picture was recognised but could not be read, and the message
    // is passed on.
    if (image.error().message.empty()) return unexpected(EngineError::of_not_an_image(ext));
    return unexpected(EngineError::of_image_unreadable(image.error().message));
  }
  Loaded loaded = loaded_file(path, core::SourceKind::Image);
  loaded.image = std::make_shared<const emit::image::PreparedImage>(std::move(*image));
  return loaded;
}

// Checks the pages and opens the document at the same time, both on the same shared bytes. The
// refusals of the check are translated here; the outcome of the opening is ignored, as it serves
// only to fill the memo.
LoadResult load_pdf(const std::string& path, std::vector<std::uint8_t> bytes) {
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  // The layout opens the document to place its pages, on one thread while
  // the others wait for it (a document of many pages takes a good part of a
  // second). Opened here beside the check, which needs a reading of its
  // own, it is found in the memo by then. Isolated: while it waits, the
  // thread that loads files takes up no other work of the pool (another
  // job's layout).
  auto pages = tbb::this_task_arena::isolate([&shared] {
    tbb::task_group opening;
    opening.run([&shared] {
      (void)selvo::library::visualize::PdfDocument::create(selvo::library::Bytes::copy_from(*shared));
    });
    auto checked = pdf_info::inspect(shared);
    // Has to come before the return: the task refers to `shared` from outside, and a task group
    // must be waited for before it is destroyed.
    opening.wait();
    return checked;
  });
  if (!pages) {
    switch (pages.error()) {
      case pdf_info::Refusal::Protected:
        return unexpected(EngineError::of_pdf_protected());
      case pdf_info::Refusal::Inflates:
        return unexpected(EngineError::of_render(
            fmt::format("a stream of this PDF unpacks to more than {} MiB, the most an added PDF's stream may hold",
                        pdf_info::kMaxUnpackedStreamBytes >> 20),
            std::nullopt));
      case pdf_info::Refusal::Damaged:
        // Leaves the switch for the common return below, so that every path through a failed check
        // ends in a refusal.
        break;
    }
    return unexpected(EngineError::of_pdf_damaged());
  }
  Loaded loaded = loaded_file(path, core::SourceKind::Pdf);
  loaded.pdf = std::make_shared<const emit::pdf::PreparedPdf>(
      emit::pdf::PreparedPdf{std::string(last_component(path)), std::move(*pages), std::move(shared)});
  return loaded;
}

// The text length that marks a notebook as large is measured with default options, as the options
// of the later conversion are not known here. Hidden code or outputs may therefore make the
// converted text shorter than this estimate.
LoadResult load_notebook(const std::string& path, std::vector<std::uint8_t> bytes) {
  auto notebook = emit::formats::notebook::read::parse(bytes);
  if (!notebook) return unexpected(EngineError::of_format(std::move(notebook.error())));
  const core::ConvertOptions defaults;
  const std::uint64_t n = (*notebook)->text_len(defaults.nb_output_max_lines, defaults.nb_code == core::NbCode::Show,
                                                 defaults.nb_outputs == core::NbOutputs::Show);
  Loaded loaded = loaded_file(path, core::SourceKind::Notebook);
  loaded.notebook = std::move(*notebook);
  loaded.large = n > kLargeNotebookText;
  return loaded;
}

// Opens the bytes as an archive and hands it to the same reader that load uses for an unpacked
// folder, so both forms of a book give the same structure.
LoadResult load_book(const std::string& path, std::vector<std::uint8_t> bytes) {
  auto archive = emit::formats::zipread::ZipBook::open(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)),
                                                       book_limits());
  if (!archive) return unexpected(EngineError::of_format(std::move(archive.error())));
  auto book = emit::formats::epub::read::read_book(*archive);
  if (!book) return unexpected(EngineError::of_format(std::move(book.error())));
  return book_loaded(path, std::make_shared<const emit::formats::epub::read::Book>(std::move(*book)));
}

// Both ways of reading a book end here. The chapter lengths are added up and turned into a page
// estimate under default options; the book must not be null, and it is summed before it is moved
// into the result.
Loaded book_loaded(const std::string& path, std::shared_ptr<const emit::formats::epub::read::Book> book) {
  std::uint64_t chars = 0;
  for (const emit::formats::epub::read::Chapter& chapter : book->chapters) chars += chapter.text_len;
  const std::uint64_t pages = core::limits::estimate_pages(chars, core::ConvertOptions{}, false);
  Loaded loaded = loaded_file(path, core::SourceKind::Ebook);
  loaded.book = std::move(book);
  loaded.large = pages > kLargeBookPages;
  return loaded;
}

// A path goes through load with its rules on extension and size, an image through pasted_image,
// and text is handled here. Since pasted text has no name, it becomes either Markdown or plain
// text, by its look.
LoadResult load_source(const PasteSource& source) {
  if (const auto* path = std::get_if<std::string>(&source)) return load(*path);
  if (const auto* image = std::get_if<PastedImage>(&source)) return pasted_image(image->bytes, image->at);
  const auto& pasted = std::get<PastedText>(source);
  // Measured in bytes on the text as pasted, before any cleaning, so that an oversized paste costs
  // no further work.
  if (pasted.text.size() > kMaxPasteBytes) {
    return unexpected(EngineError::of_paste_too_large(kMaxPasteBytes));
  }
  text::Normalized clean = text::normalize(core::utf8::to_valid(pasted.text));
  Loaded loaded;
  loaded.kind = text::markdown_score::looks_like_markdown(clean.text) ? core::SourceKind::Markdown
                                                                      : core::SourceKind::Text;
  // The heading is looked up while `clean.text` still holds the text; it is moved away two lines
  // below.
  loaded.origin = PastedOrigin{emit::markdown::first_heading(clean.text), pasted.at};
  loaded.removed = clean.removed;
  loaded.text = std::move(clean.text);
  return loaded;
}

LoadResult pasted_image(emit::SharedBytes bytes, PasteTime at) {
  auto image = emit::image::prepare(std::move(bytes));
  if (!image) {
    const std::string& detail = image.error().message;
    // There is no extension to name here, unlike in load_image, so an empty message is replaced by
    // a fixed one.
    return unexpected(EngineError::of_image_unreadable(detail.empty() ? "not PNG" : detail));
  }
  Loaded loaded;
  loaded.kind = core::SourceKind::Image;
  loaded.origin = PastedOrigin{std::nullopt, at};
  loaded.image = std::make_shared<const emit::image::PreparedImage>(std::move(*image));
  return loaded;
}

// Null for pasted material, which is how the naming methods below tell the two origins apart. The
// pointer leads into this object and is valid as long as its origin is not replaced.
const std::string* Loaded::path() const {
  const auto* file = std::get_if<FileOrigin>(&origin);
  return file ? &file->path : nullptr;
}

// None for a file. An image is named by the paste date, a text by its first heading, if there is
// one, together with the date.
std::optional<std::string> Loaded::paste_title(core::Lang lang) const {
  const auto* pasted = std::get_if<PastedOrigin>(&origin);
  if (!pasted) return std::nullopt;
  const std::string date = local_date(pasted->at);
  if (kind == core::SourceKind::Image) return core::naming::paste::paste_image_stem(date, lang);
  const std::optional<std::string_view> heading =
      pasted->heading ? std::optional<std::string_view>(*pasted->heading) : std::nullopt;
  return core::naming::paste::paste_default_stem(heading, date, lang);
}

// Files give their last path component and pastes their title. A path that ends in no real name,
// such as "/" or "..", gives an empty string, so callers have to expect one.
std::string Loaded::file_token(core::Lang lang) const {
  if (const std::string* file = path()) {
    const std::string_view name = last_component(*file);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return {};
    return core::utf8::to_valid(name);
  }
  return paste_title(lang).value_or("");
}

std::string Loaded::display_name(core::Lang lang) const {
  if (path()) return file_token(lang);
  // A pasted image is named as the image it is, by its paste title.
  if (kind == core::SourceKind::Image) return paste_title(lang).value_or("");
  // Pasted text is shown under a fixed translated name, not under its title, which paste_title
  // still gives.
  return core::i18n::t(lang, "paste.file_name");
}

std::string Loaded::title_stem(core::Lang lang) const {
  if (const std::string* file = path()) {
    const std::string name = core::utf8::to_valid(last_component(*file));
    if (name == "/" ) return {};
    const std::size_t dot = name.rfind('.');
    // Cuts at the last dot: "report.v2.md" gives "report.v2". A name such as ".profile" stays
    // whole, as its dot is no start of an extension.
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
  }
  return paste_title(lang).value_or("");
}

}  // namespace pilvar::render::prepare
