/*
 * Serves the built-in syntaxes and files out of the packed collection. Searchable details of each
 * syntax are copied up front, while its text is inflated only when something asks for it by index.
 */
#include "embedded.hpp"
#include "selvo/library/highlight/builtin.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library::highlight {
namespace {

std::string inflate(const embedded::PackedRange& range) {
  return inflate_packed(embedded::packed_start(), range, "syntax collection");
}

std::string syntax_text(std::size_t index) { return inflate(embedded::kSyntaxes[index].range); }

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    // A space at the very start of the rest means an empty word, which is dropped: "a  b" gives
    // two words.
    if (space != 0) out.emplace_back(text.substr(0, space));
    // Without this stop, npos + 1 would wrap to 0 and the loop would never advance.
    if (space == std::string_view::npos) break;
    text.remove_prefix(space + 1);
  }
  return out;
}

}  // namespace

// The set is built on the first call, once even with several threads, and shared from then on.
const SyntaxSet& builtin_syntaxes() {
  static const SyntaxSet set = [] {
    std::vector<SyntaxSource> sources;
    sources.reserve(embedded::kSyntaxCount);
    for (std::size_t i = 0; i < embedded::kSyntaxCount; ++i) {
      const embedded::PackedSyntax& packed = embedded::kSyntaxes[i];
      SyntaxSource source;
      source.format = packed.format;
      source.name = packed.name;
      source.scope = packed.scope;
      source.file_extensions = split(packed.extensions);
      source.text = &syntax_text;
      // The index is handed back to syntax_text, so it must match the position in kSyntaxes.
      source.text_index = i;
      sources.push_back(std::move(source));
    }
    return SyntaxSet::lazy(std::move(sources));
  }();
  return set;
}

// Each hit inflates the file anew, so callers who need it often should keep the result.
std::optional<std::string> embedded_file(std::string_view name) {
  for (std::size_t i = 0; i < embedded::kFileCount; ++i) {
    if (embedded::kFiles[i].name == name) return inflate(embedded::kFiles[i].range);
  }
  return std::nullopt;
}

}  // namespace selvo::library::highlight
