#pragma once
// Small faces made in memory (one glyph per character, advances in
// thousandths of an em, no outlines), real faces read from disk, a world
// that serves them through a font book, and style chains over the text
// settings.

#include <cstdint>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "font_builder.hpp"
#include "selvo/layout/inline/shaped.hpp"
#include "selvo/library/elements/layout/hide_elem.hpp"
#include "selvo/library/elements/model/link_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/par_line.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/file_error.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/datetime.hpp"
#include "selvo/library/foundations/duration.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/library.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/library/text/case.hpp"
#include "selvo/library/text/decoration.hpp"
#include "selvo/library/text/font_book.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "selvo/syntax/source.hpp"

namespace selvo::layout::inline_::testing {

using library::Bytes;
using library::Font;
using library::FontBook;
using library::Styles;
using library::text::TextElem;
using selvo::library::testing::Buf;
using selvo::library::testing::FontBuilder;

struct GlyphSpec {
  char32_t c;
  std::uint16_t advance;  // thousandths of an em
  std::int16_t left = 0;  // the left side bearing, where an outline starts
};

// The tables of a face named `family` at 1000 units per em that map and
// measure its glyphs: notdef of `notdef` units, then one glyph per entry in
// order; ascender 800, descender -200.
inline FontBuilder face_builder(std::u16string_view family, std::uint16_t notdef,
                                const std::vector<GlyphSpec>& glyphs) {
  using selvo::library::testing::cmap_table;
  FontBuilder builder = FontBuilder::named(family);
  const auto count = static_cast<std::uint16_t>(glyphs.size() + 1);
  Buf hhea;
  hhea.zeros(36);
  hhea.put16(0, 1).put16(4, 800).put16(6, static_cast<std::uint16_t>(-200)).put16(34, count);
  builder.table("hhea", hhea.data());
  Buf maxp;
  maxp.u32(0x00005000).u16(count);
  builder.table("maxp", maxp.data());
  Buf hmtx;
  hmtx.u16(notdef).i16(0);
  for (const GlyphSpec& g : glyphs) hmtx.u16(g.advance).i16(g.left);
  builder.table("hmtx", hmtx.data());
  std::vector<std::pair<char32_t, std::uint16_t>> sorted;
  for (std::size_t i = 0; i < glyphs.size(); ++i) sorted.emplace_back(glyphs[i].c, static_cast<std::uint16_t>(i + 1));
  std::sort(sorted.begin(), sorted.end());
  Buf cmap12;
  cmap12.u16(12).u16(0).u32(static_cast<std::uint32_t>(16 + 12 * sorted.size())).u32(0)
      .u32(static_cast<std::uint32_t>(sorted.size()));
  for (auto [c, id] : sorted) cmap12.u32(c).u32(c).u32(id);
  builder.table("cmap", cmap_table({{3, 10, cmap12.data()}}));
  return builder;
}

// A face of `face_builder` with cap height 700, x-height 500, scripts of
// size 0.6 shifted by 0.2 down and 0.5 up.
inline std::vector<std::uint8_t> make_face(std::u16string_view family, std::uint16_t notdef,
                                           const std::vector<GlyphSpec>& glyphs) {
  using selvo::library::testing::os2_table;
  FontBuilder builder = face_builder(family, notdef, glyphs);
  builder.table("OS/2", os2_table(96, {{0, 4}, {4, 400}, {6, 5}, {12, 600}, {16, 200}, {20, 600}, {24, 500},
                                       {68, 800}, {70, static_cast<std::uint16_t>(-200)}, {86, 500}, {88, 700}}));
  return builder.build();
}

// Every character of `text` with the same advance.
inline std::vector<GlyphSpec> uniform(std::u32string_view text, std::uint16_t advance) {
  std::vector<GlyphSpec> out;
  for (char32_t c : text) out.push_back({c, advance});
  return out;
}

inline std::vector<GlyphSpec> concat(std::vector<GlyphSpec> a, const std::vector<GlyphSpec>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::vector<std::uint8_t> read_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The faces of the tests:
// - "Alpha": a to z and digits at 0.5 em, space and "." 0.25, no-break
//   space 0.4, "-" 0.3; notdef 0.6.
// - "Beta": 日本中 and CJK marks at 1 em, a to z at 0.55 em; no "-".
// - "Gamma": a to z at 0.6 em, nothing else.
// - "Hebr": א ב ג at 0.45 em.
inline std::vector<std::uint8_t> alpha_face() {
  return make_face(u"Alpha", 600,
                   concat(uniform(U"abcdefghijklmnopqrstuvwxyz0123456789", 500),
                          {{U' ', 250}, {0x00A0, 400}, {U'-', 300}, {U'.', 250}}));
}
inline std::vector<std::uint8_t> beta_face() {
  return make_face(u"Beta", 1000,
                   concat(uniform(U"日本中「」。、！・\u2018\u2019\u201C\u201D\u3000", 1000),
                          uniform(U"abcdefghijklmnopqrstuvwxyz", 550)));
}
inline std::vector<std::uint8_t> gamma_face() {
  return make_face(u"Gamma", 700, uniform(U"abcdefghijklmnopqrstuvwxyz", 600));
}
inline std::vector<std::uint8_t> hebrew_face() {
  return make_face(u"Hebr", 500, uniform(U"\u05D0\u05D1\u05D2", 450));
}

// A world of fonts only: the book and the faces given, in order.
class FontWorld final : public library::World {
 public:
  explicit FontWorld(const std::vector<std::vector<std::uint8_t>>& faces) {
    FontBook book;
    for (const auto& data : faces) {
      std::optional<Font> font = Font::make(Bytes(data), 0);
      if (!font) continue;
      book.push(font->info());
      fonts_.push_back(*font);
    }
    book_ = std::make_shared<const utils::LazyHash<FontBook>>(std::move(book));
  }

  std::shared_ptr<const utils::LazyHash<library::Library>> library() const override { return nullptr; }
  std::shared_ptr<const utils::LazyHash<FontBook>> font_book() const override { return book_; }
  library::FileId main_file() const override { return *library::FileId::from_raw(1); }
  library::FileResult<syntax::Source> source(library::FileId) const override {
    return utils::unexpected(missing());
  }
  library::FileResult<Bytes> file(library::FileId) const override {
    return utils::unexpected(missing());
  }
  std::optional<Font> font(std::uint64_t index) const override {
    if (index >= fonts_.size()) return std::nullopt;
    return fonts_[index];
  }
  std::optional<library::Datetime> today(std::optional<library::Duration>) const override { return std::nullopt; }

 private:
  static library::FileError missing() { return library::FileError::NotFound{"none"}; }

  std::shared_ptr<const utils::LazyHash<FontBook>> book_;
  std::vector<Font> fonts_;
};

// The faces most tests use, in one world.
inline const FontWorld& test_world() {
  static const FontWorld world({alpha_face(), beta_face(), gamma_face(), hebrew_face()});
  return world;
}

// An engine over the test world (or another world of fonts) with a real
// sink and route and an introspector that knows no elements.
struct FontEngine {
  FontEngine() : FontEngine(test_world()) {}
  explicit FontEngine(const library::World& world)
      : engine{&routines,
               library::Tracked<library::World>(world),
               library::Tracked<library::Introspector>(introspector),
               library::Tracked<library::TracedSpan>(traced),
               library::TrackedMut<library::Sink>(sink),
               library::Route()} {}

  library::RoutineTable routines{};
  library::EmptyIntrospector introspector;
  library::TracedSpan traced;
  library::Sink sink;
  library::Engine engine;
};

inline library::FontFamily family(std::string_view name, std::optional<std::string_view> covers = std::nullopt) {
  std::optional<library::Covers> restriction;
  if (covers) restriction = library::Covers::regex(*library::Regex::compile(*covers));
  return library::FontFamily::with_coverage(name, restriction);
}

// One style list over the empty chain; the chain borrows it.
class TextStyles final {
 public:
  TextStyles() = default;
  TextStyles(const TextStyles&) = delete;
  TextStyles& operator=(const TextStyles&) = delete;

  TextStyles& fonts(std::vector<library::FontFamily> families) {
    TextElem::set_font(styles_, library::FontList{std::move(families)});
    return *this;
  }
  TextStyles& fallback(bool on) {
    TextElem::set_fallback(styles_, on);
    return *this;
  }
  TextStyles& size_pt(double pt) {
    TextElem::set_size(styles_, library::TextSize{library::Length::from_abs(Abs::pt(pt))});
    return *this;
  }
  TextStyles& kerning(bool on) {
    TextElem::set_kerning(styles_, on);
    return *this;
  }
  TextStyles& ligatures(bool on) {
    TextElem::set_ligatures(styles_, on);
    return *this;
  }
  TextStyles& tracking(library::Length length) {
    TextElem::set_tracking(styles_, length);
    return *this;
  }
  TextStyles& lang(std::string_view code) {
    TextElem::set_lang(styles_, *Lang::from_code(code));
    return *this;
  }
  TextStyles& region(std::string_view code) {
    TextElem::set_region(styles_, *Region::from_code(code));
    return *this;
  }
  TextStyles& hyphenate(bool on) {
    TextElem::set_hyphenate(styles_, library::Smart<bool>(on));
    return *this;
  }
  TextStyles& justify(bool on) {
    library::model::ParElem::set_justify(styles_, on);
    return *this;
  }
  TextStyles& dir(Dir value) {
    TextElem::set_dir(styles_, library::TextDir{value});
    return *this;
  }
  TextStyles& numbered() {
    library::model::ParLine::set_numbering(styles_, library::Numbering::pattern("1"));
    return *this;
  }
  TextStyles& number_placement(library::HAlignment align, library::OuterHAlignment margin,
                               library::Length clearance) {
    library::model::ParLine::set_number_align(styles_, align);
    library::model::ParLine::set_number_margin(styles_, margin);
    library::model::ParLine::set_number_clearance(styles_, clearance);
    return *this;
  }
  TextStyles& limits(JustificationLimits value) {
    library::model::ParElem::set_justification_limits(styles_, std::move(value));
    return *this;
  }
  TextStyles& script(library::ShiftSettings settings) {
    styles_.set(library::text::internal_property(library::text::InternalField::ScriptShift,
                                                 std::optional<library::ShiftSettings>(settings)));
    return *this;
  }

  TextStyles& baseline(library::Length shift) {
    TextElem::set_baseline(styles_, shift);
    return *this;
  }
  TextStyles& fill(library::Paint paint) {
    TextElem::set_fill(styles_, std::move(paint));
    return *this;
  }
  TextStyles& stroke(library::Stroke<library::Length> value) {
    TextElem::set_stroke(styles_, std::move(value));
    return *this;
  }
  TextStyles& edges(library::TopEdge top, library::BottomEdge bottom) {
    TextElem::set_top_edge(styles_, std::move(top));
    TextElem::set_bottom_edge(styles_, std::move(bottom));
    return *this;
  }
  TextStyles& link(library::Destination destination) {
    library::model::LinkElem::set_internal_2(styles_, std::move(destination));
    return *this;
  }
  TextStyles& hidden(bool on) {
    library::layout::HideElem::set_internal_1(styles_, on);
    return *this;
  }
  TextStyles& decorate(std::vector<library::Decoration> decorations) {
    styles_.set(library::text::internal_property(library::text::InternalField::Decorations, std::move(decorations)));
    return *this;
  }

  StyleChain chain() const { return StyleChain(styles_); }
  // These styles as the innermost link over `outer`.
  StyleChain chain_over(const StyleChain& outer) const { return outer.chain(styles_); }

 private:
  Styles styles_;
};

// The code points of the glyphs, in order.
inline std::u32string characters(const ShapedText& run) {
  std::u32string out;
  for (const ShapedGlyph& glyph : run.glyphs.all()) out.push_back(glyph.character);
  return out;
}

inline std::string family_of(const ShapedGlyph& glyph) { return glyph.font().font().info().family; }

}  // namespace selvo::layout::inline_::testing
