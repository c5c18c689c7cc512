/*
 * Handles raw text held either as one string or as a list of lines with spans, and treats the list
 * as its lines joined by line feeds. Reading and comparing look through the form, while hashing
 * keeps the two forms apart.
 */
#include "selvo/library/text/raw_content.hpp"

namespace selvo::library {
namespace {

template <class Visit>
void for_each_line(const std::vector<RawContent::Line>& lines, Visit&& visit) {
  for (const RawContent::Line& line : lines) visit(line.text.view());
}

std::size_t joined_size(const std::vector<RawContent::Line>& lines) {
  // The empty check keeps 0 - 1 from wrapping. Lines "ab" and "c" give 1 feed plus 3 bytes, so 4.
  std::size_t size = lines.empty() ? 0 : lines.size() - 1;
  for_each_line(lines, [&size](std::string_view line) { size += line.size(); });
  return size;
}

// Whether the lines joined with line feeds spell `text`, without joining.
bool lines_spell(const std::vector<RawContent::Line>& lines, std::string_view text) {
  // Equal sizes also keep text[at] below within bounds.
  if (joined_size(lines) != text.size()) return false;
  std::size_t at = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      if (text[at] != '\n') return false;
      ++at;
    }
    const std::string_view line = lines[i].text.view();
    if (text.substr(at, line.size()) != line) return false;
    at += line.size();
  }
  return true;
}

}  // namespace

Str RawContent::get() const {
  if (const Str* one = text()) return *one;
  const std::vector<Line>& all = *lines();
  // A single line hands back its own string without building a joined one; no lines give an empty
  // string.
  if (all.size() == 1) return all.front().text;
  std::string joined;
  joined.reserve(joined_size(all));
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += all[i].text.view();
  }
  return Str(joined);
}

bool operator==(const RawContent& a, const RawContent& b) {
  const Str* a_text = a.text();
  const Str* b_text = b.text();
  if (a_text && b_text) return *a_text == *b_text;
  if (a_text) return lines_spell(*b.lines(), a_text->view());
  if (b_text) return lines_spell(*a.lines(), b_text->view());
  const std::vector<RawContent::Line>& x = *a.lines();
  const std::vector<RawContent::Line>& y = *b.lines();
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].text != y[i].text) return false;
  }
  return true;
}

// Covers the form and the line spans, which equality ignores, because highlighted lines carry
// those spans and are cached by a key that includes this hash.
void hash_into(utils::StableHasher& hasher, const RawContent& content) {
  if (const Str* one = content.text()) {
    hasher.write_usize(0);
    hash_into(hasher, one->view());
    return;
  }
  const std::vector<RawContent::Line>& lines = *content.lines();
  hasher.write_usize(1);
  hasher.write_usize(lines.size());
  for (const RawContent::Line& line : lines) {
    hash_into(hasher, line.text.view());
    hash_into(hasher, line.span);
  }
}

Value into_value(const RawContent& content) { return Value::from_str(content.get()); }


CastInfo FromValue<RawContent>::info() { return FromValue<Str>::info(); }

// Yields the single-string form, so line spans do not survive a trip through Value.
utils::Expected<RawContent, HintedString> FromValue<RawContent>::cast(const Value& v) {
  SELVO_TRY(auto text, FromValue<Str>::cast(v));
  return RawContent(std::move(text));
}

}  // namespace selvo::library
