/*
 * Builds the labels that chapters and the ids inside them get in the output. Labels::make works
 * out every id label up front, chapter by chapter, and id() then only looks them up, while
 * chapter() builds its label on demand from the same prefix.
 */
#include "pilvar/emit/formats/epub/labels.hpp"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "selvo/utils/fault.hpp"
#include "selvo/utils/utf8.hpp"

namespace pilvar::emit::formats::epub::labels {
namespace {

bool kept(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; }

svo::Label checked(const std::string& name) {
  std::optional<svo::Label> label = svo::Label::make(name);
  if (!label) selvo::utils::fault("a book label is not a valid label: " + name);
  return std::move(*label);
}

}  // namespace

// Each code point read gives one ASCII character, so the output can be cut at any length without
// splitting a character. Different ids may come out equal: "a.b" and "a b" both give "a_b", which
// make() has to settle.
std::string sanitize(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size() && out.size() < kMaxIdChars) {
    const char32_t c = selvo::utils::utf8::next(text, at);
    out += kept(c) ? static_cast<char>(c) : '_';
  }
  return out;
}

Labels Labels::make(std::uint32_t document, const std::vector<std::vector<std::string>>& ids) {
  Labels labels;
  labels.prefix_ = document == 0 ? "epub" : "epub" + std::to_string(document);
  labels.chapters_.resize(ids.size());
  std::unordered_set<std::string> in_use;
  std::unordered_map<std::string, std::uint64_t> next_suffix;
  for (std::size_t c = 0; c < ids.size(); ++c) {
    auto& chapter = labels.chapters_[c];
    for (const std::string& id : ids[c]) {
      // An id repeated within a chapter keeps the label of its first occurrence.
      if (chapter.contains(id)) continue;
      const std::string stem = labels.prefix_ + "-" + std::to_string(c) + "-" + sanitize(id);
      std::string name = stem;
      if (in_use.contains(name)) {
        // The counter is kept per stem, so many clashing ids do not each search again from 2. The
        // loop still tests in_use, because an id that itself ends in "-2" may already hold the
        // suffixed name.
        std::uint64_t& suffix = next_suffix.try_emplace(stem, 2).first->second;
        do {
          name = stem + "-" + std::to_string(suffix++);
        } while (in_use.contains(name));
      }
      chapter.emplace(id, checked(name));
      in_use.insert(std::move(name));
    }
  }
  return labels;
}

svo::Label Labels::chapter(std::size_t index) const { return checked(prefix_ + "-" + std::to_string(index)); }

std::optional<svo::Label> Labels::id(std::size_t chapter, std::string_view id) const {
  if (chapter >= chapters_.size()) return std::nullopt;
  const auto found = chapters_[chapter].find(id);
  if (found == chapters_[chapter].end()) return std::nullopt;
  return found->second;
}

}  // namespace pilvar::emit::formats::epub::labels
