// Any bytes under any of a set of names load or are refused with a code and
// a log text, never crash; a loaded source keeps the kind's invariants and names
// itself without failing. The first byte picks the name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pilvar/render/prepare.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::array<const char*, 14> kNames = {
      "a.txt", "a.md", "a.csv", "a.tsv",   "a.json",   "a.xml", "a.plist",
      "a.lrc", "a.ipynb", "a.epub", "web.config", "Makefile", "a.log", "a.docx"};
  if (size == 0) return 0;
  const std::string name = kNames[data[0] % kNames.size()];
  auto loaded = pilvar::render::prepare::load_bytes(name, std::vector<std::uint8_t>(data + 1, data + size));
  if (!loaded) {
    if (loaded.error().code().empty() || loaded.error().log_text().empty()) std::abort();
    return 0;
  }
  using pilvar::core::SourceKind;
  const bool text_kind = loaded->kind != SourceKind::Notebook && loaded->kind != SourceKind::Ebook &&
                         loaded->kind != SourceKind::Image && loaded->kind != SourceKind::Pdf;
  if (text_kind != loaded->raw.has_value()) std::abort();
  if (loaded->kind == SourceKind::Table && !loaded->rows) std::abort();
  if (loaded->kind == SourceKind::Notebook && !loaded->notebook) std::abort();
  if (loaded->kind == SourceKind::Ebook && !loaded->book) std::abort();
  if (loaded->display_name(pilvar::core::Lang::En) != name) std::abort();
  (void)loaded->title_stem(pilvar::core::Lang::En);
  return 0;
}
