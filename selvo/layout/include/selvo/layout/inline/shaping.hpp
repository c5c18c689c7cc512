#pragma once
// Shaping a run of paragraph text into a `ShapedText`: font by font along
// the family list, with the fallback font of the font book and notdef
// glyphs last, then the run-wide spacing, tracking, justification room and
// CJK punctuation compression. Shaper plans, and the glyphs of short texts,
// are cached for the whole process and shared between threads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "selvo/layout/inline/shaped.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/text/shaping.hpp"
#include "selvo/library/text/tag.hpp"

struct hb_shape_plan_t;
struct hb_segment_properties_t;
struct hb_feature_t;

namespace selvo::layout::inline_ {

using library::Tracked;
using library::World;

// A shaper plan for one font, direction, script, language and feature
// list. It keeps its font alive, so the face it was built for outlives it.
class ShapePlan final {
 public:
  ShapePlan(FontInstance font, hb_shape_plan_t* plan);
  // A plan of the shaper's default rules (left to right, Latin or no
  // script), which also finds the characters it maps directly;
  // `fractions_asked` tells whether the features turn fraction forms on
  // everywhere. `props` and `features` are the ones the plan was made for,
  // with which it shapes the pairs of characters the font kerns.
  ShapePlan(FontInstance font, hb_shape_plan_t* plan, bool fractions_asked, const hb_segment_properties_t& props,
            std::span<const hb_feature_t> features);
  ShapePlan(const ShapePlan&) = delete;
  ShapePlan& operator=(const ShapePlan&) = delete;
  ~ShapePlan();

  hb_shape_plan_t* get() const { return plan_; }
  const FontInstance& font() const { return font_; }

  // Whether the plan gives every character of the text its nominal glyph
  // at the font's advance, changed only by the kerning of each pair of
  // neighbours (`pair_adjustment`), and nothing else: printable ASCII
  // characters that the font has, that are no marks, that no substitution
  // takes as input and that no positioning takes as input but pair
  // kerning of the first glyph's advance (fraction forms apply only around
  // a fraction slash, which is not ASCII). A table's numbers and names are
  // mostly such texts; they need not go through the shaper.
  bool maps_directly(std::string_view text) const;
  // The glyph and advance (in font units) of a character `maps_directly`
  // admits.
  std::uint16_t direct_glyph(char c) const { return direct_glyphs_[static_cast<unsigned char>(c) & 127]; }
  std::int32_t direct_advance(char c) const { return direct_advances_[static_cast<unsigned char>(c) & 127]; }

  // What the font's kerning does to the first of two neighbours of a text
  // `maps_directly` admits: the change of its advance (font units), and
  // whether the text may no longer be broken between them without shaping
  // again.
  struct PairAdjustment {
    std::int32_t advance = 0;
    bool unsafe = false;
  };
  PairAdjustment pair_adjustment(char first, char second) const;

  // Whether printable ASCII text with line feeds may be shaped a word at
  // a time, each run of spaces, of line feeds and of other characters
  // alone, with the glyphs the whole text would get: the glyphs of a space
  // and a line feed are ones that no substitution or positioning of the
  // plan reads, as input or as context, or passes over, and every feature
  // holds for the whole text. The tables through which the shaper changes
  // glyphs outside the plan's lookups (old-style kerning, tracking) rule
  // it out.
  bool shapes_words_apart() const { return words_apart_; }
  // Told apart from every other plan made in the process, also one made
  // later at the same address: what a thread keeps of a word's glyphs is
  // keyed on it.
  std::uint64_t serial() const { return serial_; }

 private:
  struct Pairs;

  // The pair as the shaper sets it alone; none when it does more than the
  // kerning of the first glyph's advance.
  std::optional<PairAdjustment> kerned_pair(char first, char second) const;

  FontInstance font_;
  hb_shape_plan_t* plan_;
  std::array<std::uint64_t, 2> direct_{};
  std::array<std::uint64_t, 2> kerned_{};  // direct characters some kerning takes as input
  std::array<std::uint16_t, 128> direct_glyphs_{};
  std::array<std::int32_t, 128> direct_advances_{};
  std::unique_ptr<Pairs> pairs_;  // only with kerned characters
  bool words_apart_ = false;
  std::uint64_t serial_;
};

// The plan for these inputs, built once per distinct input and shared: the
// script is an ISO 15924 tag ("Zzzz" when unknown), the language a BCP 47
// code (none for the shaper's default). Safe to call from several threads.
std::shared_ptr<const ShapePlan> shape_plan_for(const FontInstance& font, Dir dir, library::Tag script,
                                                std::optional<std::string_view> language,
                                                std::span<const library::text::ShapingFeature> features);

// A segment of more bytes than this is shaped a window of about this many
// bytes at a time, so that the shaper's buffers (some forty bytes per
// character) hold one window, not the whole of a paragraph-long word. The
// windows are cut only where the shaper reports the same glyphs either way.
inline constexpr std::size_t kShapingWindowBytes = std::size_t{1} << 16;

// A text of at most this many bytes met a second time is shaped once per
// distinct text, settings and fonts, and its glyphs kept for the process
// (within the memo caches' shared byte budget, dropped by their eviction):
// a listing's tokens come again and again. Longer texts rarely repeat and
// would hold much memory each.
inline constexpr std::size_t kCachedShapingBytes = 64;

struct RunSetup;

// A chain with the setup and the look read for it, or for a chain of the
// same entries.
struct KnownRunSetup {
  StyleChain styles;
  std::shared_ptr<const RunSetup> setup;
  std::shared_ptr<const TextLook> look;
};

// The setup for `styles`, read now.
std::shared_ptr<const RunSetup> read_shared_run_setup(const StyleChain& styles);

// What cutting a paragraph's text into runs reads of a run's styles.
struct RunSegmenting {
  bool explicit_script = false;  // the styles fix the script
  Lang lang = Lang::english();
  std::optional<Region> region;
};

// What the shaper reads from the styles of the runs of one paragraph,
// read once per distinct chain. A chain is known by the entries of its
// links (where each link's entries lie and how many it has), which name
// the same entries only while the lists stay alive and unchanged: keep one
// of these no longer than the chains it was asked about, as one paragraph's
// preparation does. The runs of a listing's lines share a few chains (one
// per colour) of some seven links, which are otherwise walked for each of
// a dozen settings of every run.
class RunSetups final {
 public:
  RunSetups();
  // Runs under the known chain (which outlives these) take its setup
  // without a look at their links: a table cell's paragraph is one run
  // under the paragraph's chain.
  explicit RunSetups(const KnownRunSetup* known);
  RunSetups(const RunSetups&) = delete;
  RunSetups& operator=(const RunSetups&) = delete;
  ~RunSetups();

  // The settings for `styles`: read now, or kept from a chain of the same
  // entries. Valid until the next call.
  const RunSetup& get(const StyleChain& styles);
  // What `get` gives of it for cutting the text into runs, as long.
  const RunSegmenting& segmenting(const StyleChain& styles);
  // The look known for `styles`; null when none is.
  std::shared_ptr<const TextLook> known_look(const StyleChain& styles) const;

 private:
  struct Slot;
  const KnownRunSetup* known_ = nullptr;
  std::vector<Slot> slots_;
  std::size_t next_ = 0;  // the slot replaced next once all are taken
};

// Shapes `text`, which lies at `offset` in the paragraph text, with the
// run's styles, direction, language and region, in windows of `window`
// bytes. The glyph list is owned and fully kept. `setups`, when given,
// keeps what is read from the styles for the next runs.
ShapedText range_shaping(const Tracked<World>& world, std::size_t offset, std::string_view text,
                         const StyleChain& styles, Dir dir, Lang lang, std::optional<Region> region,
                         std::size_t window = kShapingWindowBytes, RunSetups* setups = nullptr);

}  // namespace selvo::layout::inline_
