// Shaping 1 MB of mixed Latin text paragraph by paragraph into shaped runs
// (font selection, fallback checks, spacing and justification room
// included), against the shaper alone on the same paragraphs with the same
// font. `ratio` is our time over the shaper's; `ours_MBps` and `ref_MBps`
// are the throughputs.

#include <benchmark/benchmark.h>
#include <hb.h>

#include <memory>
#include <string>
#include <vector>

#include "selvo/kit/embedded_fonts.hpp"
#include "selvo/layout/inline/shaping.hpp"
#include "selvo/library/elements/text.hpp"
#include "selvo/library/file_error.hpp"
#include "selvo/library/foundations/datetime.hpp"
#include "selvo/library/foundations/duration.hpp"
#include "selvo/library/library.hpp"
#include "selvo/syntax/source.hpp"
#include "versus.hpp"

namespace {

namespace library = selvo::library;
namespace inl = selvo::layout::inline_;

// The embedded faces and nothing else.
class BookWorld final : public library::World {
 public:
  // The book and the fonts come out of one embedded set and must number the faces alike, because
  // `font()` uses the index it is given directly on `fonts_`.
  BookWorld() {
    selvo::kit::EmbeddedBook embedded = selvo::kit::embedded_book();
    fonts_ = std::move(embedded.fonts);
    book_ = std::make_shared<const selvo::utils::LazyHash<library::FontBook>>(std::move(embedded.book));
  }
  std::shared_ptr<const selvo::utils::LazyHash<library::Library>> library() const override { return nullptr; }
  std::shared_ptr<const selvo::utils::LazyHash<library::FontBook>> font_book() const override { return book_; }
  library::FileId main_file() const override { return *library::FileId::from_raw(1); }
  library::FileResult<selvo::syntax::Source> source(library::FileId) const override {
    // Fails for every id, even the one `main_file()` returns: the texts to shape are passed as
    // strings and need no file.
    return selvo::utils::unexpected(missing());
  }
  library::FileResult<library::Bytes> file(library::FileId) const override {
    return selvo::utils::unexpected(missing());
  }
  std::optional<library::Font> font(std::uint64_t index) const override {
    // An index equal to the number of fonts is already out of range and gives no font.
    if (index >= fonts_.size()) return std::nullopt;
    return fonts_[index];
  }
  std::optional<library::Datetime> today(std::optional<library::Duration>) const override { return std::nullopt; }

 private:
  static library::FileError missing() { return library::FileError::NotFound{"none"}; }

  std::shared_ptr<const selvo::utils::LazyHash<library::FontBook>> book_;
  std::vector<library::Font> fonts_;
};

// Paragraphs of about 700 bytes of words, numbers, punctuation, quotes and
// accented letters, to `bytes` in all; the same text on every run.
std::vector<std::string> paragraphs(std::size_t bytes) {
  static const char* const kWords[] = {
      "the", "layout", "of", "text,", "café", "naïve", "Straße", "“quoted”", "words", "and", "1984", "—", "fine",
      "office", "efficient", "(parenthesis)", "VAT", "Wolf-gang", "über", "façade", "x²", "it's", "a", "line."};
  std::vector<std::string> out;
  std::size_t total = 0;
  std::uint32_t seed = 12345;
  std::string current;
  while (total < bytes) {
    // Unsigned arithmetic wraps at 2^32, which keeps the sequence the same on every platform. The
    // word is picked from the upper 16 bits, as the low bits of such a generator repeat after
    // short periods. The first step turns 12345 into 87628868; shifted down that is 1337, and 1337
    // % 24 = 17 picks "Wolf-gang".
    seed = seed * 1664525u + 1013904223u;
    const std::string word = kWords[(seed >> 16) % std::size(kWords)];
    if (!current.empty()) current += ' ';
    current += word;
    // A paragraph ends only after a whole word, so no UTF-8 sequence is split. `total` grows only
    // here, so the outer loop can stop only when `current` is empty: no text is dropped, and the
    // sum passes `bytes` by less than one paragraph.
    if (current.size() >= 700) {
      total += current.size();
      out.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is emptied before the next paragraph
      // begins.
      current.clear();
    }
  }
  return out;
}

void BM_ShapeMixedLatin(benchmark::State& state) {
  static const BookWorld world_ref;
  const library::Tracked<library::World> world(world_ref);
  library::Styles styles;
  library::text::TextElem::set_font(styles,
                                    library::FontList{{library::FontFamily::with_coverage("source serif 4", std::nullopt)}});
  const library::StyleChain chain(styles);
  const std::vector<std::string> texts = paragraphs(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  // The real sum, slightly above the size asked for, is what the throughputs are computed from.
  for (const std::string& text : texts) bytes += text.size();

  // The shaper's own font for the same face and size.
  const inl::ShapedText probe =
      inl::range_shaping(world, 0, "a", chain, library::Dir::LTR, library::Lang::english(), std::nullopt);
  // Taken from a glyph our own shaping produced, so both sides use the face that font selection
  // chose.
  const library::FontInstance font = probe.glyphs.all()[0].font();
  // One buffer serves all paragraphs and rounds, so the reference does not pay for creating one
  // each time.
  hb_buffer_t* buffer = hb_buffer_create();
  std::size_t our_glyphs = 0;
  std::size_t reference_glyphs = 0;
  versus::race(
      state, bytes,
      [&] {
        // Starting from zero on each call leaves the count of a single pass, however often the
        // race runs either side.
        our_glyphs = 0;
        for (const std::string& text : texts) {
          const inl::ShapedText run =
              inl::range_shaping(world, 0, text, chain, library::Dir::LTR, library::Lang::english(), std::nullopt);
          our_glyphs += run.glyphs.size();
          benchmark::DoNotOptimize(run.width());
        }
      },
      [&] {
        reference_glyphs = 0;
        for (const std::string& text : texts) {
          // Clearing also drops the direction, language and script, so they are set again for each
          // paragraph.
          hb_buffer_clear_contents(buffer);
          hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
          hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
          hb_buffer_set_language(buffer, hb_language_from_string("en", 2));
          // Fills in only what is still unset, here the script, which it reads from the text; the
          // text must therefore be added first.
          hb_buffer_guess_segment_properties(buffer);
          hb_shape(font.face(), buffer, nullptr, 0);
          unsigned count = 0;
          const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
          std::int64_t width = 0;
          // Adding up the advances matches the width asked of our run.
          for (unsigned i = 0; i < count; ++i) width += positions[i].x_advance;
          benchmark::DoNotOptimize(width);
          reference_glyphs += count;
        }
      });
  hb_buffer_destroy(buffer);
  const double mb = static_cast<double>(bytes) / static_cast<double>(versus::kMB);
  // The race must have stored both times by now. They are in milliseconds: 1 MB in 4 ms gives 250
  // MB/s.
  state.counters["ours_MBps"] = mb / (state.counters["ours_ms"].value / 1e3);
  state.counters["ref_MBps"] = mb / (state.counters["ref_ms"].value / 1e3);
  // Equal counts show that both sides produced as many glyphs, not that the glyphs or their
  // positions agree.
  if (our_glyphs != reference_glyphs) state.SkipWithError("the two shapings differ in glyph count");
}
BENCHMARK(BM_ShapeMixedLatin)->Arg(versus::kMB)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace
