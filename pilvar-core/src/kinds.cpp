/*
 * Ties each source kind to its name, its file extensions and its enabled flag, and looks at
 * leading bytes where content has to decide. One table, built on first use, serves both the search
 * by extension and the list of enabled extensions, so the two cannot disagree. The Code record
 * takes its extensions from the code-language table instead of keeping its own list.
 */
#include "pilvar/core/kinds.hpp"

#include <algorithm>
#include <array>

#include "ascii.hpp"
#include "pilvar/core/code_langs.hpp"

namespace pilvar::core {
namespace {

// Indexed by the value of SourceKind, and searched to get that value back, so the order here must
// follow the enumerators.
constexpr std::array<std::string_view, 9> kKindNames = {"Markdown", "Text",   "Code",     "Table", "Image",
                                                        "Pdf",      "Lyrics", "Notebook", "Ebook"};

constexpr std::string_view kMarkdown[] = {"md", "markdown", "mdown", "mkd", "mkdn"};
constexpr std::string_view kText[] = {"txt", "text", "log"};
constexpr std::string_view kTable[] = {"csv", "tsv", "tab"};
constexpr std::string_view kImage[] = {"png", "jpg", "jpeg", "gif", "webp", "bmp", "tif", "tiff", "svg"};
constexpr std::string_view kPdf[] = {"pdf"};
constexpr std::string_view kLyrics[] = {"lrc"};
constexpr std::string_view kNotebook[] = {"ipynb"};
constexpr std::string_view kEbook[] = {"epub"};
// Kept apart from the Code extensions: of_extension does not search this list.
constexpr std::string_view kCodeSniffed[] = {"config"};

// The Code kind lists the extensions of the code-language table, in order.
const std::array<std::string_view, 55>& code_extensions() {
  static const auto kExtensions = [] {
    std::array<std::string_view, 55> out{};
    const auto table = code_langs::table();
    // The language table must have at least 55 rows. Views are stored here, not text, so the
    // table's strings have to outlive this array.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = table[i].extension;
    return out;
  }();
  return kExtensions;
}

const std::array<KindRecord, 9>& records() {
  static const std::array<KindRecord, 9> kRecords = {{
      {SourceKind::Markdown, kMarkdown, {}, {}, true},
      {SourceKind::Text, kText, {}, {}, true},
      {SourceKind::Code, code_extensions(), kCodeSniffed, {}, true},
      {SourceKind::Table, kTable, {}, {}, true},
      {SourceKind::Image, kImage, {}, {}, true},
      {SourceKind::Pdf, kPdf, {}, {}, true},
      {SourceKind::Lyrics, kLyrics, {}, {}, true},
      {SourceKind::Notebook, kNotebook, {}, {}, true},
      {SourceKind::Ebook, kEbook, {}, {}, true},
  }};
  return kRecords;
}

bool is_blank(unsigned unit) { return unit == 9 || unit == 10 || unit == 13 || unit == 32; }

}  // namespace

std::string_view to_string(SourceKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// The match is exact: "Pdf" is found at index 5, while "pdf" gives nothing.
std::optional<SourceKind> source_kind_from_string(std::string_view name) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    if (kKindNames[i] == name) return static_cast<SourceKind>(i);
  }
  return std::nullopt;
}

// True when the first character after an optional byte order mark and white space is '<'. Empty or
// blank content gives false.
bool Sniff::matches(std::span<const std::uint8_t> content) const {
  const auto starts_with = [&](std::initializer_list<std::uint8_t> prefix) {
    return content.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), content.begin());
  };
  if (content.size() > 2 && starts_with({0xEF, 0xBB, 0xBF})) content = content.subspan(3);
  else if (starts_with({0xFE, 0xFF}) || starts_with({0xFF, 0xFE})) {
    const bool big_endian = content[0] == 0xFE;
    // A lone last byte ends the test as a failure.
    for (std::size_t i = 2; i + 1 < content.size(); i += 2) {
      // The bytes FF FE 20 00 3C 00 give the units 0x20, skipped as blank, and 0x3C, which is '<'.
      const unsigned unit = big_endian ? (content[i] << 8) | content[i + 1] : (content[i + 1] << 8) | content[i];
      if (!is_blank(unit)) return unit == '<';
    }
    return false;
  }
  for (const std::uint8_t byte : content) {
    if (!is_blank(byte)) return byte == '<';
  }
  return false;
}

namespace kinds {

std::span<const KindRecord> table() { return records(); }

std::optional<SourceKind> of_extension(std::string_view extension) {
  // The first record that lists the extension wins. The comparison is exact and the lists above
  // hold small letters without a dot, so "PDF" is not found as Pdf.
  for (const KindRecord& record : records()) {
    const auto& list = record.extensions;
    if (std::find(list.begin(), list.end(), extension) != list.end()) return record.kind;
  }
  return std::nullopt;
}

bool is_binary_plist(std::string_view extension, std::span<const std::uint8_t> content) {
  static constexpr std::uint8_t kMagic[] = {'b', 'p', 'l', 'i', 's', 't'};
  // The size test has to precede std::equal, which would otherwise read past the end of short
  // content.
  return ascii::iequals(extension, "plist") && content.size() >= 6 &&
         std::equal(std::begin(kMagic), std::end(kMagic), content.begin());
}

std::vector<std::string_view> enabled_extensions() {
  std::vector<std::string_view> out;
  for (const KindRecord& record : records()) {
    if (record.enabled) out.insert(out.end(), record.extensions.begin(), record.extensions.end());
  }
  return out;
}

}  // namespace kinds
}  // namespace pilvar::core
