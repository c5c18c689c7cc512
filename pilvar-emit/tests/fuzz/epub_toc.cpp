// Any bytes read as a navigation document or an NCX document give a table
// of contents, never a crash: every label is non-empty and collapsed, every
// target stays inside the book, and no table is more than 12 levels deep.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/epub/package.hpp"
#include "pilvar/emit/formats/epub/toc.hpp"
#include "pilvar/emit/formats/zipread/names.hpp"

namespace {

namespace epub = pilvar::emit::formats::epub;

constexpr std::string_view kPath = "OEBPS/nav.xhtml";
constexpr std::size_t kMaxLevels = 12;

void require(bool condition) {
  if (!condition) std::abort();
}

void check(const std::vector<epub::toc::TocEntry>& entries, std::size_t depth) {
  require(depth <= kMaxLevels);
  for (const epub::toc::TocEntry& entry : entries) {
    require(!entry.label.empty() && epub::package::collapsed(entry.label) == entry.label);
    if (entry.target) {
      const auto normalized = pilvar::emit::formats::zipread::normalize(entry.target->path);
      require(entry.target->path == kPath || (normalized && *normalized == entry.target->path));
      if (entry.target->fragment) require(!entry.target->fragment->empty());
    }
    check(entry.children, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(epub::toc::from_nav(text, kPath), 1);
  check(epub::toc::from_ncx(text, kPath), 1);
  return 0;
}
