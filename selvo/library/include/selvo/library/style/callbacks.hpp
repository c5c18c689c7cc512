#pragma once
// The small callbacks that bibliography rendering and the line splitting of
// raw text hand to generic code: the supplement and the link target of the
// citation at a position of a citation group, and one numbered line of raw
// text. Callers close over their own data with a lambda that calls these.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "selvo/library/foundations/content.hpp"
#include "selvo/library/introspection/location.hpp"
#include "selvo/syntax/span.hpp"

namespace selvo::library {

// ---- Citations ------------------------------------------------------------------

// The supplement of the `index`-th citation of `group` (citation elements):
// its own supplement when set (nothing when set to none), else the field's
// default; set rules are not consulted. Nothing past the end of the group.
std::optional<Content> cite_supplement_at(std::span<const Content> group, std::size_t index);

// Where the citations of one rendered group link to: per (group number, key
// text) the location of the bibliography entry.
struct CiteLinkKey {
  std::uint64_t group;
  std::string key;
};
struct CiteLinkKeyView {
  std::uint64_t group;
  std::string_view key;
};
struct CiteLinkKeyHash {
  using is_transparent = void;
  std::size_t operator()(const CiteLinkKeyView& key) const;
  std::size_t operator()(const CiteLinkKey& key) const { return (*this)(CiteLinkKeyView{key.group, key.key}); }
};
struct CiteLinkKeyEq {
  using is_transparent = void;
  static CiteLinkKeyView view(const CiteLinkKey& key) { return {key.group, key.key}; }
  static CiteLinkKeyView view(const CiteLinkKeyView& key) { return key; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return view(a).group == view(b).group && view(a).key == view(b).key;
  }
};
using CiteLinkTable = std::unordered_map<CiteLinkKey, Location, CiteLinkKeyHash, CiteLinkKeyEq>;

// The location that the `index`-th citation of `group` links to: its key
// looked up under `group_number`. Nothing past the end of the group or for
// a key that the table lacks (the citation is then rendered unlinked).
std::optional<Location> cite_link_location_at(const CiteLinkTable& links,
                                              std::uint64_t group_number,
                                              std::span<const Content> group, std::size_t index);

// ---- Raw lines ------------------------------------------------------------------------

// A line of a raw element as written: its text and where it stands.
struct RawSourceLine {
  std::string text;
  Span span = Span::detached();
};

// What the lines of one raw element are built from.
struct RawLineSource {
  // The raw element's own lines (fewer than `count` when its text was
  // given as one string).
  std::span<const RawSourceLine> own_lines;
  // All lines joined.
  std::string_view text;
  std::int64_t count = 0;
};

// Appends the raw line `index` (from 0) to `lines`: its text is the byte
// range [start, end) of the joined text, its body the highlighted pieces
// (one piece itself, several in sequence, none the empty content), its
// number index + 1 and its span that of the element's own line.
void push_raw_line(const RawLineSource& source, std::vector<Content>& lines, std::size_t index,
                   std::size_t start, std::size_t end, std::vector<Content> pieces);

}  // namespace selvo::library
