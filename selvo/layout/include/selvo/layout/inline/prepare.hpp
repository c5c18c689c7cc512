#pragma once
// Paragraph preparation: the bidirectional analysis of the whole text, the
// text segments cut into runs of one level and script and shaped, the table
// of which item covers each byte, and the spacing between CJK characters
// and adjacent Latin letters and digits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "selvo/layout/inline/collect.hpp"
#include "selvo/layout/inline/text_run.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/text/settings.hpp"

namespace selvo::layout::inline_ {

struct KnownRunSetup;

enum class Linebreaks : std::uint8_t { Simple = 0, Optimized = 1 };

// What a paragraph's layout reads of its settings, computed once per
// paragraph.
struct ParLayoutSettings {
  JustificationLimits justification_limits;
  library::Costs costs;
  Abs first_line_indent;
  Abs hanging_indent;
  std::optional<library::Content> line_number_marker;
  Abs font_size;
  bool justify = false;
  Linebreaks linebreaks = Linebreaks::Simple;
  std::optional<Lang> lang;  // shared by every text child
  bool fallback = true;
  bool cjk_latin_spacing = true;
  library::SettledAlignment align = library::SettledAlignment::Start;  // start is left
  std::optional<bool> hyphenate;  // shared by every text child
  Dir dir = Dir::LTR;
};

// One bidi paragraph of the text: its byte range and embedding level.
struct BidiParagraph {
  ByteRange range;
  std::uint8_t level = 0;
};

// The result of the bidirectional algorithm, per byte of the text: the
// embedding level, and the bidirectional class as found in the text (the
// ICU numbering of classes).
struct BidiAnalysis {
  std::vector<std::uint8_t> levels;
  std::vector<std::uint8_t> classes;
  std::vector<BidiParagraph> paragraphs;
};

struct ItemEntry {
  ByteRange range;
  collect::Item item;
};

class PreparedParagraph final {
 public:
  std::vector<ItemEntry> items;  // logical order; the ranges tile the text
  SpanMap spans;
  std::optional<BidiAnalysis> bidi;  // only when the directions mix
  std::string_view text;
  const ParLayoutSettings* settings = nullptr;

  // The item covering `offset`; the first item at or past the end. Found
  // by a binary search over the items: a table per byte would cost more
  // than the text itself for a long paragraph.
  const collect::Item& item_at(std::size_t offset) const;
  // The index of that item.
  std::size_t index_at(std::size_t offset) const;
  // The entries from the one covering `range.start` to the last that starts
  // before `range.end`, then the empty ones starting exactly at the end.
  std::pair<std::size_t, std::size_t> items_in(ByteRange range) const;
  // The language whose hyphenation patterns apply at `offset`: the
  // paragraph's, else the run's; none outside text runs and for codes of
  // three letters.
  std::optional<Lang> hyphenation_lang_at(std::size_t offset) const;
};

// Prepares the collected paragraph. Never fails. Runs under the known
// chain, when one is given, shape with its setup.
PreparedParagraph prepare(const Tracked<World>& world, const ParLayoutSettings& settings, std::string_view text,
                          std::vector<collect::Segment> segments, SpanMap spans,
                          const KnownRunSetup* known = nullptr);
// The same, emptying `segments` (which keeps its room) and making the items
// in the list `room`, its contents dropped.
PreparedParagraph prepare_in(const Tracked<World>& world, const ParLayoutSettings& settings, std::string_view text,
                             std::vector<collect::Segment>& segments, SpanMap spans, const KnownRunSetup* known,
                             std::vector<ItemEntry> room);

}  // namespace selvo::layout::inline_
