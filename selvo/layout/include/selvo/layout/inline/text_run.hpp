#pragma once
// What line building and committing do with a shaped run: measure its
// extent, cut it at a byte range (reusing glyphs where the cut is safe),
// make a hyphen run, and build its text frame with the line's
// justification applied.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "selvo/layout/inline/shaped.hpp"
#include "selvo/layout/style.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/text/item.hpp"
#include "selvo/syntax/span.hpp"

namespace selvo::layout::inline_ {

using library::Frame;
using library::TextItem;
using library::Tracked;
using library::World;

// The sources of the paragraph text: (byte length, span) entries that tile
// it in order.
struct SpanMap {
  std::vector<std::pair<std::size_t, syntax::Span>> entries;

  // The span holding the byte at `offset` and the offset within it; the
  // detached span when no entry holds it.
  std::pair<syntax::Span, std::size_t> span_at(std::size_t offset) const;
};

// A text item as a frame holds it: the library's text payload, which every
// reader of frames (export, diagnostics) finds, printed with its width.
class TextItemPayload final : public library::Payload<TextItem> {
 public:
  explicit TextItemPayload(TextItem item) : library::Payload<TextItem>(std::move(item)) {}
  const TextItem& item() const { return value(); }
  std::string debug() const override;
};

// A copy of a text item: the font and paints referenced again, the text
// shared, the glyph records copied.
TextItem clone(const TextItem& item);

// Text items of at most this many glyphs share one payload per value: a
// code listing repeats the same tokens at the same places of its lines
// (keys, brackets, indentation), and a frame holds each of them in a few
// hundred bytes until the document is exported.
inline constexpr std::size_t kMaxSharedGlyphs = 16;

// The payload of the item: the one of an equal short item made shortly
// before, else a new one.
std::shared_ptr<const TextItemPayload> share_text_item(TextItem item);
// Lets go of the items kept for sharing (a document's layout is done: its
// frames hold what they need).
void forget_shared_text_items();

// What a run's frames read of its styles, the same for every run under a
// chain of the same content: a table's cells read it once.
struct TextLook {
  Abs size;  // of the text
  library::TopEdge top_edge;
  library::BottomEdge bottom_edge;
  Abs shift;  // of the baseline
  library::ItemPaint fill;  // shared by the run's items
  std::optional<library::FixedStroke> stroke;
  std::uint64_t source_offset = 0;  // added to the glyphs' offsets in their spans
  std::vector<library::Decoration> decorations;
  bool overhang = true;  // see `text_overhangs`
  bool marked = false;   // linked or hidden, which `modify_text` marks
};

TextLook read_text_look(const StyleChain& styles);

// Whether punctuation at a line's ends may hang into the margins.
bool text_overhangs(const StyleChain& styles);

// The distance of the run's top edge above and bottom edge below the
// baseline, both at least 0.
std::pair<Abs, Abs> measure(const ShapedText& run, const Tracked<World>& world);

// The run's soft frame: one text item per stretch of glyphs with the same
// font, vertical offset and size, each glyph widened by its share of the
// justification (`ratio` negative shrinks) and, when justifiable, by
// `extra`.
Frame build(const ShapedText& run, const Tracked<World>& world, const SpanMap& spans, double ratio, Abs extra);

// The index of the kept glyph before which the run may be cut at `offset`
// without shaping again; none when the cut is not safe there.
std::optional<std::size_t> find_safe_glyph_split(const ShapedText& run, std::size_t offset);

// The piece of the run over [start, end) (paragraph offsets at character
// boundaries): its glyphs borrowed when both cuts are safe, else shaped anew.
ShapedText reshape(const ShapedText& run, const Tracked<World>& world, std::size_t start, std::size_t end);

// A hyphen at a line end (append: its text a soft hyphen) or repeated at the
// start of the next line (prepend: its text "-"), at byte `at`, from the
// first family that has "-", then the fallback font; none when no font has
// one.
enum class HyphenMode : std::uint8_t { Append, Prepend };
std::optional<ShapedText> hyphen(const Tracked<World>& world, bool fallback, const ShapedText& run, std::size_t at,
                                 HyphenMode mode);

}  // namespace selvo::layout::inline_
