#pragma once
// The inline items of a paragraph and the segments collection cuts its text
// into: text with its style chain, or a ready-made item that stands in the
// text as a placeholder.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "selvo/layout/inline/shaped.hpp"
#include "selvo/layout/inline/text_run.hpp"
#include "selvo/library/diag.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/realization.hpp"
#include "selvo/library/introspection/locator.hpp"
#include "selvo/library/text/smart_quotes.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/layout/fr.hpp"
#include "selvo/library/layout/frame.hpp"

namespace selvo::layout::inline_::collect {

// Spacing of a fixed amount; weak spacing merges with its weak neighbour.
struct FixedSpacing {
  Abs amount;
  bool weak = false;
};

// An inline box whose width is fractional, laid out once its line is known.
struct FractionBox {
  library::Content elem;
  StyleChain styles;
};

struct FractionSpacing {
  library::Fr amount;
  std::optional<FractionBox> box;
};

struct InlineFrame {
  library::Frame frame;
};

struct IntroTag {
  library::ElementTag tag;
};

// Text that takes part in bidirectional analysis and break finding but is
// never shaped or drawn.
struct SkippedText {
  library::Str text;
};

struct Item {
  std::variant<ShapedText, FixedSpacing, FractionSpacing, InlineFrame, IntroTag, SkippedText> v;

  const ShapedText* text() const { return std::get_if<ShapedText>(&v); }
  ShapedText* text() { return std::get_if<ShapedText>(&v); }
  bool is_tag() const { return std::holds_alternative<IntroTag>(v); }
  // The text the item stands for in the paragraph text.
  std::string_view textual() const;
};

// A stretch of the paragraph text in one style chain.
struct StyledText {
  std::size_t length = 0;
  StyleChain styles;
};

struct ReadyItem {
  Item item;
};

using Segment = std::variant<StyledText, ReadyItem>;

// A piece of an inline element's layout: spacing or a frame.
struct InlinePiece {
  std::variant<FixedSpacing, library::Frame> v;
};

// The state of one paragraph's collection: the paragraph text, the
// segments over it, the sources of its bytes and the smart quotes open.
class InlineAccumulator final {
 public:
  explicit InlineAccumulator(std::size_t children);
  // Collects into the given lists, emptied first, keeping their room.
  InlineAccumulator(std::size_t children, std::string text, std::vector<Segment> segments, SpanMap spans);

  // Appends an item's textual form and a segment holding it; weak spacing
  // right after weak spacing only widens it to the larger amount.
  void append_item(Item item);
  // Appends text in the chain, growing the last segment when it is text in
  // the very same chain.
  void append_text(std::string_view text, const StyleChain& styles);
  // The pieces of one inline element, each kept: an element that returns
  // several weak spacings in a row (math) has placed each deliberately.
  void append_pieces(std::vector<InlinePiece> pieces);
  // Records that the bytes since `before` came from `span`.
  void push_span(std::size_t before, syntax::Span span);

  std::string text;
  std::vector<Segment> segments;
  SpanMap spans;
  library::SmartQuoter quoter;
};

}  // namespace selvo::layout::inline_::collect

namespace selvo::layout::inline_ {

struct ParLayoutSettings;

// The collected paragraph.
struct Collected {
  std::string text;
  std::vector<collect::Segment> segments;
  SpanMap spans;
};

// Lays out an inline box of fixed or automatic width into a frame; box
// layout installs it. The default fails with "inline boxes are not
// available".
using InlineBoxLayout = library::DiagResult<library::Frame> (*)(library::Engine& engine, const library::Content& box,
                                                               library::Locator locator, const StyleChain& styles,
                                                               library::Size region);
// Installs box layout for the whole process; null restores the default.
void set_inline_box_layout(InlineBoxLayout layout);
// Lays a box out with the installed box layout.
library::DiagResult<library::Frame> layout_inline_box(library::Engine& engine, const library::Content& box,
                                                      library::Locator locator, const StyleChain& styles,
                                                      library::Size region);

// A paragraph holds at most this many characters of text, not counting
// zero-width spaces. Its shaped glyphs take about a hundred bytes per
// character, so a longer one fails with "paragraph is too long" instead of
// exhausting memory. Zero-width spaces take no glyph: they only mark where
// a line may break (between every two letters of a word too long for a
// line), so a word of 2 MiB broken that way still fits.
inline constexpr std::size_t kMaxParagraphCharacters = std::size_t{4} << 20;
// And at most this many bytes, zero-width spaces included: line breaking
// counts in 32 bits, and so do the shaped glyphs' offsets into the text.
inline constexpr std::size_t kMaxParagraphBytes = std::size_t{0x7fff'ffff};

// The characters of the text that count against `kMaxParagraphCharacters`.
std::size_t paragraph_characters(std::string_view text);

// Collects the paragraph's children into text, segments and span map,
// after the first-line indent and the negative hanging indent of the
// settings. Children under `paragraph`, the chain the settings were read
// from, take the settings' direction without reading their own. The result
// is made in the lists of `room` (an earlier collection's, their contents
// dropped), which keeps their room.
library::DiagResult<Collected> collect_children(library::Engine& engine, std::span<const library::Pair> children,
                                                library::SplitLocator& locator, library::Size region,
                                                const ParLayoutSettings& settings,
                                                const StyleChain* paragraph = nullptr, Collected room = {});

}  // namespace selvo::layout::inline_
