/*
 * Opens a ZIP archive held in memory, indexes its files by normalized name and unpacks them one at
 * a time under size limits. `open` checks the declared entry count, gives libzip a callback source
 * over the bytes, then builds an exact and a case-folded index that both lead to libzip's entry
 * number. `read` tries the exact index first, then the folded one. The byte counter is shared by
 * the book and the callback, so a read can tell how much packed input it has used, while
 * `total_read_` adds up over successful reads.
 */
#include "pilvar/emit/formats/zipread/zip_book.hpp"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <utility>

#include "formats/zipread/damaged.hpp"
#include "formats/zipread/fold.hpp"
#include "pilvar/emit/formats/zipread/names.hpp"

namespace pilvar::emit::formats::zipread {

using selvo::utils::Expected;
using selvo::utils::unexpected;

FormatError damaged(zip_error_t* error) {
  const char* text = error != nullptr ? zip_error_strerror(error) : nullptr;
  return FormatError::zip_damaged(text != nullptr ? text : "unknown error");
}

namespace {

// Entries are unpacked in pieces of this size, and the limits are checked
// after each piece, so a bomb is stopped within one piece of a limit.
constexpr std::size_t kChunk = 65'536;

// The text belongs to `error`, so it is copied before `zip_error_fini` releases it.
std::string error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// The counting cursor the ZIP reader reads the archive through: every byte
// it copies out of the buffer is added to `consumed`, which the ratio check
// compares unpacked sizes against.
struct Cursor {
  SharedBytes bytes;
  std::uint64_t position = 0;
  // Shared ownership keeps the counter at one address when the book is moved, while libzip still
  // holds the cursor.
  std::shared_ptr<std::atomic<std::uint64_t>> consumed;
  zip_error_t error;

  Cursor(SharedBytes b, std::shared_ptr<std::atomic<std::uint64_t>> c)
      : bytes(std::move(b)), consumed(std::move(c)) {
    zip_error_init(&error);
  }
  ~Cursor() { zip_error_fini(&error); }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
};

// Answers libzip's source commands; a failure returns -1 and leaves its reason in `cursor->error`,
// which libzip fetches with ZIP_SOURCE_ERROR.
zip_int64_t cursor_callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* cursor = static_cast<Cursor*>(state);
  const std::uint64_t size = cursor->bytes->size();
  switch (command) {
    case ZIP_SOURCE_OPEN:
      cursor->position = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // The inner minimum keeps the subtraction from wrapping if the position lies past the end; a
      // count of 0 then tells libzip that the data is over.
      const std::uint64_t left = size - std::min(cursor->position, size);
      const std::uint64_t count =
          std::min({length, left, static_cast<std::uint64_t>(std::numeric_limits<zip_int64_t>::max())});
      if (count > 0) {
        std::memcpy(data, cursor->bytes->data() + cursor->position, count);
        cursor->position += count;
        cursor->consumed->fetch_add(count, std::memory_order_relaxed);
      }
      return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      // Yields null and sets the error when libzip's buffer is too small for the structure.
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &cursor->error);
      if (stat == nullptr) return -1;
      zip_stat_init(stat);
      stat->size = size;
      stat->comp_size = size;
      // This describes the archive's bytes as a source, not an entry in it: they are handed over
      // as they are, with equal sizes.
      stat->comp_method = ZIP_CM_STORE;
      stat->encryption_method = ZIP_EM_NONE;
      stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
      return sizeof(*stat);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&cursor->error, data, length);
    case ZIP_SOURCE_FREE:
      // Once the source exists, this is where the cursor dies, so nothing else may delete it.
      delete cursor;
      return 0;
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t at = zip_source_seek_compute_offset(cursor->position, size, data, length, &cursor->error);
      if (at < 0) return -1;
      cursor->position = static_cast<std::uint64_t>(at);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(cursor->position);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_ACCEPT_EMPTY, -1);
    case ZIP_SOURCE_ACCEPT_EMPTY:
      // Zero bytes are no archive, not an archive without entries.
      return 0;
    default:
      zip_error_set(&cursor->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using OpenFile = std::unique_ptr<zip_file_t, FileCloser>;

// Must see the stored name: normalizing turns "docs/" into "docs", which looks like a file.
bool is_folder_name(std::string_view stored) { return stored.ends_with('/') || stored.ends_with('\\'); }

}  // namespace

class ZipBook::Archive final {
 public:
  explicit Archive(zip_t* zip) : zip_(zip) {}
  // Closes without writing anything back, and releases the source and with it the cursor.
  ~Archive() { zip_discard(zip_); }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  zip_t* get() const { return zip_; }

 private:
  zip_t* zip_;
};

// Defined here, where `Archive` is complete, since destroying the owned archive needs the full
// type.
ZipBook::ZipBook() = default;
ZipBook::ZipBook(ZipBook&&) noexcept = default;
ZipBook& ZipBook::operator=(ZipBook&&) noexcept = default;
ZipBook::~ZipBook() = default;

Expected<ZipBook, FormatError> ZipBook::open(SharedBytes bytes, const BookLimits& limits) {
  // Null is treated as empty, so the code below can dereference `bytes`.
  if (!bytes) bytes = std::make_shared<const std::vector<std::uint8_t>>();

  // Refused on the end records alone, before the reader allocates a slot
  // per declared entry.
  const std::optional<std::uint64_t> declared = declared_entries(*bytes);
  if (declared && *declared > limits.max_entries) {
    return unexpected(FormatError::zip_too_many_entries(limits.max_entries));
  }

  ZipBook book;
  book.consumed_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  zip_error_t error;
  zip_error_init(&error);
  auto* cursor = new Cursor(bytes, book.consumed_);
  zip_source_t* source = zip_source_function_create(cursor_callback, cursor, &error);
  if (source == nullptr) {
    // No source was made, so the cursor still belongs to this function.
    delete cursor;
    FormatError failure = damaged(&error);
    zip_error_fini(&error);
    return unexpected(std::move(failure));
  }
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (zip == nullptr) {
    // A failed open leaves the source with the caller; freeing it also deletes the cursor through
    // ZIP_SOURCE_FREE. After a successful open, the archive owns both.
    zip_source_free(source);
    // Built before `zip_error_fini`, which releases the message text.
    FormatError failure = damaged(&error);
    zip_error_fini(&error);
    return unexpected(std::move(failure));
  }
  zip_error_fini(&error);
  book.archive_ = std::make_unique<Archive>(zip);

  const zip_int64_t signed_count = zip_get_num_entries(zip, 0);
  const auto count = static_cast<std::uint64_t>(std::max<zip_int64_t>(signed_count, 0));
  // The declared count may be absent or differ from what libzip found, so the limit is applied
  // again before anything is sized by `count`.
  if (count > limits.max_entries) return unexpected(FormatError::zip_too_many_entries(limits.max_entries));

  std::vector<std::string> stored;
  stored.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip, i, ZIP_FL_ENC_GUESS);
    if (name == nullptr) return unexpected(damaged(zip_get_error(zip)));
    stored.emplace_back(name);
  }
  // The reader keeps every central-directory record; one entry per distinct
  // name is what must agree with the end record, so a name stored twice
  // (which two readers could resolve to different data) is refused.
  const std::unordered_set<std::string_view> distinct(stored.begin(), stored.end());
  // For example, "a" stored twice under a declared count of 2 leaves one distinct name, and 1 != 2
  // is refused.
  if (declared && distinct.size() != *declared) {
    return unexpected(FormatError::zip_damaged("two entries have the same name"));
  }

  book.by_index_.resize(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::optional<std::string> normalized = normalize(stored[i]);
    if (!normalized) return unexpected(FormatError::zip_bad_path(stored[i]));
    // Skipped entries keep an empty slot in `by_index_`; no index leads to them, so `read` never
    // dereferences one. Of stored names that normalize alike, such as "a/b" and "a\b", the first
    // wins.
    if (is_folder_name(stored[i]) || normalized->empty() || book.exact_.contains(*normalized)) continue;
    // `try_emplace` keeps the first entry when names differ only in case; the later ones stay
    // reachable by their exact spelling.
    book.folded_.try_emplace(fold_case(*normalized), i);
    book.exact_.emplace(*normalized, i);
    book.names_.push_back(*normalized);
    book.by_index_[i] = std::move(normalized);
  }
  book.limits_ = limits;
  book.total_read_ = 0;
  return book;
}

// Folds the name but does not normalize it, so it has to come with forward slashes and no "."
// segments.
bool ZipBook::has_name(std::string_view name) const { return folded_.contains(fold_case(name)); }

Expected<epub::source::Bytes, FormatError> ZipBook::read(std::string_view name) {
  const std::optional<std::string> normalized = normalize(name);
  if (!normalized) return unexpected(FormatError::zip_bad_path(std::string(name)));

  std::uint64_t index = 0;
  if (const auto exact = exact_.find(*normalized); exact != exact_.end()) {
    index = exact->second;
  } else if (const auto folded = folded_.find(fold_case(*normalized)); folded != folded_.end()) {
    index = folded->second;
    // The fallback still succeeds, but leaves a note with the requested and the stored spelling.
    notes_.push_back(FormatNote{FormatNote::NameCase{*normalized, *by_index_[index]}});
  } else {
    return unexpected(FormatError::zip_missing(*normalized));
  }
  const std::string& entry = *by_index_[index];
  zip_t* zip = archive_->get();

  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(zip, index, 0, &stat) != 0) return unexpected(damaged(zip_get_error(zip)));
  // Refused on the central directory's flag, before any of its data or its
  // local header is read.
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
    return unexpected(FormatError::zip_encrypted(entry));
  }
  // The reader may know further methods; only stored and Deflate are read.
  if ((stat.valid & ZIP_STAT_COMP_METHOD) != 0 && stat.comp_method != ZIP_CM_STORE &&
      stat.comp_method != ZIP_CM_DEFLATE) {
    return unexpected(FormatError::zip_damaged(error_text(ZIP_ER_COMPNOTSUPP)));
  }

  OpenFile file(zip_fopen_index(zip, index, 0));
  if (!file) {
    zip_error_t* error = zip_get_error(zip);
    const int code = zip_error_code_zip(error);
    if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD) return unexpected(FormatError::zip_encrypted(entry));
    return unexpected(damaged(error));
  }

  // Taken after the entry is opened, so the ratio counts just the input consumed by the loop
  // below.
  const std::uint64_t start = consumed_->load(std::memory_order_relaxed);
  epub::source::Bytes out;
  // The recorded size is only a hint from the archive: reserve no more than
  // the ratio check lets through without a closer look.
  if ((stat.valid & ZIP_STAT_SIZE) != 0) out.reserve(std::min<std::uint64_t>(stat.size, limits_.ratio_floor + kChunk));
  for (;;) {
    const std::size_t before = out.size();
    // Grows by a whole piece for libzip to fill, then shrinks to what arrived; the final call
    // returns 0 and adds nothing.
    out.resize(before + kChunk);
    const zip_int64_t got = zip_fread(file.get(), out.data() + before, kChunk);
    if (got < 0) return unexpected(damaged(zip_file_get_error(file.get())));
    out.resize(before + static_cast<std::size_t>(got));
    if (got == 0) break;

    const std::uint64_t n = out.size();
    if (n > limits_.ratio_floor) {
      std::uint64_t taken = consumed_->load(std::memory_order_relaxed) - start;
      // A count of 0 would make the allowed size 0 and refuse the entry whatever its size.
      if (taken == 0) taken = 1;
      constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
      // When the product would overflow, the allowance exceeds any 64-bit size and the test can be
      // skipped. With a ratio of 100 and 1,000 bytes taken, up to 100,000 unpacked bytes pass. A
      // ratio of 0 refuses everything above the floor.
      const bool fits = limits_.max_ratio == 0 || taken <= kMost / limits_.max_ratio;
      if (fits && n > taken * limits_.max_ratio) return unexpected(FormatError::zip_ratio(entry));
    }
    if (n > limits_.max_entry) return unexpected(FormatError::zip_entry_too_large(limits_.max_entry, entry));
    // The first test keeps `max_total - n` from wrapping, and subtracting avoids overflow in a
    // sum. With a total of 100 and 70 already read, an entry reaching 40 is refused, as 70 > 60.
    if (n > limits_.max_total || total_read_ > limits_.max_total - n) {
      return unexpected(FormatError::zip_too_large(limits_.max_total));
    }
  }
  // Reached only on success, so a failed read uses up none of the total, while reading the same
  // entry twice counts twice.
  total_read_ += out.size();
  return out;
}

}  // namespace pilvar::emit::formats::zipread
