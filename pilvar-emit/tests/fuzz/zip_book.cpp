// Arbitrary bytes as a book: opening and reading every entry of an archive,
// by its own name and in other letter cases, refuses only with the archive
// kinds, never reads past the limits, and keeps names canonical. Whatever
// opens is then read as a book and written as a document, which either
// fails with a book or archive error or gives a body with every heading
// depth resolved, files numbered in order and a plain text ending in one
// line feed.
//
// An input starting with "BOOK\n" is a book without an archive around it,
// served from memory so that mutations reach the book's documents without
// breaking checksums: files introduced by lines "=== name".

#include "pilvar/emit/formats/zipread/zip_book.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/formats/epub/emit.hpp"
#include "pilvar/emit/formats/epub/read.hpp"
#include "pilvar/emit/formats/epub/source.hpp"
#include "pilvar/emit/formats/zipread/names.hpp"

namespace {

using pilvar::emit::formats::FormatError;
using pilvar::emit::formats::FormatNote;
namespace epub = pilvar::emit::formats::epub;
namespace zipread = pilvar::emit::formats::zipread;

void require(bool condition) {
  if (!condition) std::abort();
}

bool is_archive_kind(FormatError::Kind kind) {
  switch (kind) {
    case FormatError::Kind::ZipTooManyEntries:
    case FormatError::Kind::ZipTooLarge:
    case FormatError::Kind::ZipEntryTooLarge:
    case FormatError::Kind::ZipRatio:
    case FormatError::Kind::ZipBadPath:
    case FormatError::Kind::ZipEncrypted:
    case FormatError::Kind::ZipDamaged:
    case FormatError::Kind::ZipMissing:
      return true;
    default:
      return false;
  }
}

std::string swap_case(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return name;
}

std::string lower(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

// Small limits keep a run fast while still reaching every check.
zipread::BookLimits fuzz_limits() {
  zipread::BookLimits limits = zipread::BookLimits::standard();
  limits.max_entries = 2'000;
  limits.max_entry = 4 << 20;
  limits.max_total = 16 << 20;
  limits.ratio_floor = 64 << 10;
  return limits;
}

// Files held in memory under canonical names, looked up as the archive
// does (exactly, then ignoring ASCII case with a note).
class MemorySource final : public epub::source::BookSource {
 public:
  explicit MemorySource(std::string_view text) {
    constexpr std::string_view kIntro = "=== ";
    std::size_t at = text.find(kIntro);
    while (at != std::string_view::npos && names_.size() < 64) {
      const std::size_t name_end = text.find('\n', at);
      if (name_end == std::string_view::npos) break;
      const std::size_t next = text.find(std::string("\n").append(kIntro), name_end);
      const std::string_view data =
          text.substr(name_end + 1, next == std::string_view::npos ? std::string_view::npos : next - name_end - 1);
      if (const auto name = zipread::normalize(text.substr(at + kIntro.size(), name_end - at - kIntro.size()))) {
        if (files_.try_emplace(*name, data.begin(), data.end()).second) {
          names_.push_back(*name);
          folded_.try_emplace(lower(*name), *name);
        }
      }
      at = next == std::string_view::npos ? next : next + 1;
    }
  }

  std::vector<std::string> names() const override { return names_; }
  std::vector<FormatNote> notes() const override { return notes_; }

  selvo::utils::Expected<epub::source::Bytes, FormatError> read(std::string_view asked) override {
    const auto name = zipread::normalize(asked);
    if (!name) return selvo::utils::unexpected(FormatError::zip_bad_path(std::string(asked)));
    auto found = files_.find(*name);
    if (found == files_.end()) {
      const auto folded = folded_.find(lower(*name));
      if (folded == folded_.end()) return selvo::utils::unexpected(FormatError::zip_missing(*name));
      notes_.push_back(FormatNote{FormatNote::NameCase{*name, folded->second}});
      found = files_.find(folded->second);
    }
    return found->second;
  }

 private:
  std::vector<std::string> names_;
  std::map<std::string, epub::source::Bytes, std::less<>> files_;
  std::map<std::string, std::string, std::less<>> folded_;
  std::vector<FormatNote> notes_;
};

bool is_book_kind(FormatError::Kind kind) {
  return is_archive_kind(kind) || kind == FormatError::Kind::EbookDrm || kind == FormatError::Kind::EbookDamaged;
}

void check_document(epub::source::BookSource& source) {
  auto book = epub::read::read_book(source);
  if (!book) {
    require(is_book_kind(book.error().kind()));
    return;
  }
  require(!book->chapters.empty());
  pilvar::core::ConvertOptions options;
  for (const bool accessible : {false, true}) {
    options.pdf_ua = accessible;
    const pilvar::emit::EmitBody body =
        epub::emit::emit_body(*book, "fuzz", options, accessible ? 2 : 0, pilvar::core::Lang::En);
    require(body.buf.markup.find(pilvar::emit::formats::html::kDepthPlaceholderLead) == std::string::npos);
    require(!body.plain.empty() && body.plain.back() == '\n');
    require(body.plain.size() == 1 || body.plain[body.plain.size() - 2] != '\n');
    require(body.kind == pilvar::core::SourceKind::Ebook);
    for (std::size_t i = 0; i < body.files.size(); ++i) {
      require(body.files[i].path.starts_with("/inputs/" + std::to_string(i) + "."));
    }
    for (const auto& formula : body.buf.formulas) require(formula.end <= body.buf.markup.size());
  }
}

void check_archive(std::span<const std::uint8_t> bytes) {
  (void)zipread::declared_entries(bytes);
  const zipread::BookLimits limits = fuzz_limits();
  const auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  auto book = zipread::ZipBook::open(shared, limits);
  if (!book.has_value()) {
    require(is_archive_kind(book.error().kind()));
    return;
  }
  const std::vector<std::string> names = book->names();
  require(names.size() <= limits.max_entries);
  std::uint64_t expected_total = 0;
  for (const std::string& name : names) {
    require(!name.empty() && zipread::normalize(name) == name);
    require(book->has_name(swap_case(name)));
    for (const std::string& asked : {name, swap_case(name)}) {
      const auto got = book->read(asked);
      if (got.has_value()) {
        require(got->size() <= limits.max_entry);
        expected_total += got->size();
      } else {
        require(is_archive_kind(got.error().kind()));
      }
      require(book->total_read() == expected_total && expected_total <= limits.max_total);
    }
  }
  auto fresh = zipread::ZipBook::open(shared, limits);
  require(fresh.has_value());
  check_document(*fresh);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kMemoryBook = "BOOK\n";
  if (text.starts_with(kMemoryBook)) {
    MemorySource source(text.substr(kMemoryBook.size()));
    check_document(source);
    return 0;
  }
  check_archive(std::span(data, size));
  return 0;
}
