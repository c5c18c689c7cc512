// Break opportunities: the Unicode line breaking rules through ICU over the
// UTF-8 text itself (its indices are byte offsets), URLs broken between
// their parts, Chinese and Japanese kept whole where ICU's dictionary finds
// a word, and hyphenation points inside words.

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>

#include "finite.hpp"
#include "inline/hyphenate.hpp"
#include "selvo/layout/inline/collect.hpp"
#include "selvo/layout/inline/linebreak.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/syntax/lexer.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::layout::inline_ {

namespace {

namespace utf8 = utils::utf8;

struct BreakClose {
  void operator()(UBreakIterator* it) const { ubrk_close(it); }
};
using BreakPtr = std::unique_ptr<UBreakIterator, BreakClose>;

struct TextClose {
  void operator()(UText* text) const { utext_close(text); }
};
using TextPtr = std::unique_ptr<UText, TextClose>;

// The process-wide segmenters, built once from ICU's data and never
// changed; each call iterates over a clone of its own.
const UBreakIterator& prototype(UBreakIteratorType type) {
  static std::once_flag once;
  static BreakPtr line;
  static BreakPtr word;
  std::call_once(once, [] {
    UErrorCode status = U_ZERO_ERROR;
    line.reset(ubrk_open(UBRK_LINE, "", nullptr, 0, &status));
    word.reset(ubrk_open(UBRK_WORD, "", nullptr, 0, &status));
    if (U_FAILURE(status) || !line || !word) utils::fault("cannot build the line segmenters");
  });
  return type == UBRK_LINE ? *line : *word;
}

BreakPtr clone(UBreakIteratorType type) {
  UErrorCode status = U_ZERO_ERROR;
  BreakPtr out(ubrk_clone(&prototype(type), &status));
  if (U_FAILURE(status) || !out) utils::fault("cannot copy a line segmenter");
  return out;
}

// Opens the text over `reused` (a text opened before, or null).
TextPtr open_text(std::string_view text, TextPtr reused = nullptr) {
  UErrorCode status = U_ZERO_ERROR;
  TextPtr out(utext_openUTF8(reused.release(), text.data(), static_cast<int64_t>(text.size()), &status));
  if (U_FAILURE(status)) utils::fault("cannot open text for segmentation");
  return out;
}

void set_text(UBreakIterator* it, UText* text) {
  UErrorCode status = U_ZERO_ERROR;
  ubrk_setUText(it, text, &status);
  if (U_FAILURE(status)) utils::fault("cannot segment text");
}

// A thread's line segmenter and text, kept between paragraphs: copying the
// segmenter costs more than segmenting a table cell's text. A paragraph
// segmented while another is (from inside a visitor) takes a fresh pair.
struct LineSegmenter {
  BreakPtr lines;
  TextPtr text;
};

class BorrowedSegmenter final {
 public:
  explicit BorrowedSegmenter(std::string_view text) : own_(std::move(spare())) {
    if (!own_.lines) own_.lines = clone(UBRK_LINE);
    own_.text = open_text(text, std::move(own_.text));
    set_text(own_.lines.get(), own_.text.get());
  }
  ~BorrowedSegmenter() {
    if (!spare().lines) spare() = std::move(own_);
  }
  BorrowedSegmenter(const BorrowedSegmenter&) = delete;
  BorrowedSegmenter& operator=(const BorrowedSegmenter&) = delete;

  UBreakIterator* lines() const { return own_.lines.get(); }
  UText* text() const { return own_.text.get(); }

 private:
  static LineSegmenter& spare() {
    thread_local LineSegmenter held;
    return held;
  }

  LineSegmenter own_;
};

// Whether the text is one word the Unicode rules break only at its end:
// ASCII letters and digits, with full stops, commas and colons (never
// broken before, nor before the letter or digit after them) and hyphens
// before digits (negative numbers, dates). A table's numbers, dates and
// single words are such texts; they need no segmenter.
bool unbroken_word(std::string_view text) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '.' || c == ',' || c == ':') continue;
    if (c == '-' && at + 1 < text.size() && digit(text[at + 1])) continue;
    return false;
  }
  // A web address is broken between its parts.
  return !text.starts_with("www.");
}

bool has_ascii_letter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

int line_class(char32_t c) { return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_LINE_BREAK); }

// Characters that ICU's dictionary groups into words: Han, kana and the
// prolonged sound mark.
bool is_dictionary_char(char32_t c) {
  if (c == 0x30FC) return true;
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
  return script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA;
}

enum class UrlClass : std::uint8_t { Alphabetic, Numeric, Open, Other };

UrlClass url_class(char32_t c) {
  if (c == U'(' || c == U'[') return UrlClass::Open;
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return UrlClass::Alphabetic;
  if (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE) return UrlClass::Numeric;
  return UrlClass::Other;
}

// Breaks after punctuation, between letters and digits and before opening
// brackets; a piece longer than the limit breaks after every character.
void url_opportunities(std::string_view url, std::size_t base, const BreakVisitor& visit) {
  UrlClass previous = UrlClass::Other;
  std::size_t mark = 0;
  for (std::size_t at = 0; at < url.size();) {
    const utf8::Decoded d = utf8::decode(url, at);
    const UrlClass own = url_class(d.c);
    const bool allowed = at > 0 && previous != UrlClass::Open &&
                         ((own == UrlClass::Other && previous == UrlClass::Other) ||
                          (own != UrlClass::Other && own != previous));
    if (allowed) {
      if (at - mark < kUrlPieceBytes) {
        visit(base + at, BreakKind::optional());
      } else {
        for (std::size_t o = mark; o < at;) {
          o += utf8::decode(url, o).len;
          visit(base + o, BreakKind::optional());
        }
      }
      mark = at;
    }
    previous = own;
    at += d.len;
  }
  // The last piece has no break after it to find it by; the break at the
  // URL's end is the text's own.
  if (url.size() - mark >= kUrlPieceBytes) {
    for (std::size_t o = mark + utf8::decode(url, mark).len; o < url.size(); o += utf8::decode(url, o).len) {
      visit(base + o, BreakKind::optional());
    }
  }
}

bool is_hyphenatable_letter(char32_t c) {
  return (c < 0x80 && ((c | 0x20) >= U'a' && (c | 0x20) <= U'z')) ||
         (c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC));
}

std::uint8_t text_hyphenate_field() {
  static const std::uint8_t id = [] {
    const std::optional<std::uint8_t> found = library::text::TextElem::kVtable.field_id("hyphenate");
    if (!found) utils::fault("the text element has no hyphenate field");
    return *found;
  }();
  return id;
}

// Whether the text item at `offset` allows hyphenation, when the paragraph
// leaves it to each position.
bool hyphenate_at(const PreparedParagraph& paragraph, std::size_t offset) {
  const ShapedText* run = paragraph.item_at(offset).text();
  if (run == nullptr) return false;
  const auto own = run->styles.get<library::Smart<bool>>(library::text::TextElem::elem(), text_hyphenate_field(),
                                                         library::Smart<bool>());
  return own.custom().value_or(paragraph.settings->justify);
}

class Hyphenator final {
 public:
  explicit Hyphenator(const PreparedParagraph& paragraph) : paragraph_(paragraph) {}

  // The hyphenation points of the words in the text between `from` and
  // `to`.
  void visit(std::size_t from, std::size_t to, const BreakVisitor& visit) {
    const std::string_view piece = paragraph_.text.substr(from, to - from);
    if (!std::any_of(piece.begin(), piece.end(), [](char c) {
          return static_cast<unsigned char>(c) >= 0x80 || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
        })) {
      return;
    }
    if (!words_) words_ = clone(UBRK_WORD);
    UErrorCode status = U_ZERO_ERROR;
    text_.reset(utext_openUTF8(text_.release(), piece.data(), static_cast<int64_t>(piece.size()), &status));
    if (U_FAILURE(status)) utils::fault("cannot open text for segmentation");
    set_text(words_.get(), text_.get());
    std::size_t start = 0;
    for (int32_t end = ubrk_next(words_.get()); end != UBRK_DONE; end = ubrk_next(words_.get())) {
      word(from + start, piece.substr(start, static_cast<std::size_t>(end) - start), visit);
      start = static_cast<std::size_t>(end);
    }
  }

 private:
  void word(std::size_t offset, std::string_view word, const BreakVisitor& visit) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < word.size(); ++count) {
      if (!is_hyphenatable_letter(utf8::next(word, at))) return;
    }
    const std::optional<Lang> lang = paragraph_.hyphenation_lang_at(offset);
    if (!lang) return;
    const bool per_position = !paragraph_.settings->hyphenate.has_value();
    std::size_t before = 0;
    std::size_t seen = 0;
    for (const std::size_t point : hyphenation_points(lang->as_str(), word)) {
      for (; seen < point; ++before) seen += utf8::decode(word, seen).len;
      if (per_position && !hyphenate_at(paragraph_, offset + point)) continue;
      const int cls = line_class(utf8::decode_before(word, point).c);
      if (cls == U_LB_GLUE || cls == U_LB_WORD_JOINER || cls == U_LB_ZWJ) continue;
      visit(offset + point, BreakKind::hyphenation(static_cast<std::uint8_t>(std::min<std::size_t>(before, 255)),
                                                   static_cast<std::uint8_t>(std::min<std::size_t>(count - before, 255))));
    }
  }

  const PreparedParagraph& paragraph_;
  BreakPtr words_;
  TextPtr text_;
};

// Passes opportunities on, one held back: where only invisible characters
// (default ignorables: soft hyphens, joiners, direction marks) lie between
// it and the next, both ending on the same character and of the same kind,
// the next stands for it. Lines ending at either have the same width and
// the same dash, as a line's trailing invisibles are trimmed, and differ
// only in which line the run's characters go with; but every breaker builds
// a candidate per opportunity, each as long as the line so far, so a run of
// thousands of them within one line's width cost the square of its length.
class InvisibleRuns final {
 public:
  InvisibleRuns(std::string_view text, const BreakVisitor& visit) : text_(text), visit_(visit) {}
  InvisibleRuns(const InvisibleRuns&) = delete;
  InvisibleRuns& operator=(const InvisibleRuns&) = delete;

  void operator()(std::size_t end, BreakKind kind) {
    if (held_) {
      if (!held_kind_.is_forced() && (kind == held_kind_ || kind.is_forced()) && stands_for_held(end)) {
        held_end_ = end;
        held_kind_ = kind;
        return;
      }
      visit_(held_end_, held_kind_);
    }
    held_ = true;
    held_end_ = end;
    held_kind_ = kind;
  }

  void finish() {
    if (held_) visit_(held_end_, held_kind_);
    held_ = false;
  }

 private:
  bool stands_for_held(std::size_t end) const {
    if (end <= held_end_ || held_end_ == 0) return false;
    const char32_t last = utf8::decode_before(text_, held_end_).c;
    if (utf8::decode_before(text_, end).c != last) return false;
    for (std::size_t at = held_end_; at < end;) {
      const char32_t c = utf8::next(text_, at);
      if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return false;
    }
    return true;
  }

  std::string_view text_;
  const BreakVisitor& visit_;
  bool held_ = false;
  std::size_t held_end_ = 0;
  BreakKind held_kind_;
};

}  // namespace

void for_each_break_opportunity(const PreparedParagraph& paragraph, const BreakVisitor& given) {
  const std::string_view text = paragraph.text;
  if (text.empty()) {
    given(0, BreakKind::forced());
    return;
  }
  // ICU's iterators count in 32 bits; collection keeps paragraphs below.
  if (text.size() > kMaxParagraphBytes) {
    utils::fault("a paragraph too long to segment");
  }
  const ParLayoutSettings& settings = *paragraph.settings;
  const bool hyphenating = settings.hyphenate.value_or(true);
  // Without letters to hyphenate, such a word has its end alone.
  if (unbroken_word(text) && (!hyphenating || !has_ascii_letter(text))) {
    given(text.size(), BreakKind::forced());
    return;
  }
  InvisibleRuns runs(text, given);
  const BreakVisitor visit = std::ref(runs);
  const BorrowedSegmenter segmenter(text);
  UBreakIterator* const lines = segmenter.lines();
  // Chinese and Japanese break only between the words of the dictionary.
  BreakPtr words;
  if (settings.lang && (settings.lang->as_str() == "zh" || settings.lang->as_str() == "ja")) {
    words = clone(UBRK_WORD);
    set_text(words.get(), segmenter.text());
  }
  std::optional<Hyphenator> hyphenator;
  if (hyphenating) hyphenator.emplace(paragraph);

  std::size_t last = 0;
  // A URL is looked for once per offset reached, not again after an
  // offset passed over.
  std::optional<std::size_t> url_checked;
  while (true) {
    int32_t next = UBRK_DONE;
    const std::string_view rest = text.substr(last);
    std::size_t n = 0;
    if (url_checked != last && (rest.starts_with("www.") || (last >= 3 && text.substr(last - 3, 3) == "://"))) {
      n = syntax::link_prefix(rest).prefix.size();
    }
    url_checked = last;
    if (n > 0) {
      url_opportunities(rest.substr(0, n), last, visit);
      last += n;
      url_checked = last;
      next = ubrk_following(lines, static_cast<int32_t>(last) - 1);
    } else {
      next = ubrk_next(lines);
      if (next == 0) next = ubrk_next(lines);
    }
    if (next == UBRK_DONE) break;
    const auto end = static_cast<std::size_t>(next);

    BreakKind kind = BreakKind::optional();
    if (end == text.size()) {
      kind = BreakKind::forced();
    } else {
      const char32_t before = utf8::decode_before(text, end).c;
      const int cls = line_class(before);
      if (cls == U_LB_MANDATORY_BREAK || cls == U_LB_CARRIAGE_RETURN || cls == U_LB_LINE_FEED ||
          cls == U_LB_NEXT_LINE) {
        kind = BreakKind::forced();
      } else if (cls == U_LB_COMBINING_MARK && text.substr(end).starts_with("\uFFFC") &&
                 utf8::prev_boundary(text, end) == last) {
        continue;
      } else if (words && is_dictionary_char(before) && is_dictionary_char(utf8::decode(text, end).c) &&
                 !ubrk_isBoundary(words.get(), next)) {
        continue;
      }
    }
    if (hyphenator) hyphenator->visit(last, end, visit);
    visit(end, kind);
    last = end;
    if (end == text.size()) break;
  }
  runs.finish();
}

// ---- Costs --------------------------------------------------------------------------

namespace {

// The ratios are the costs' shares of their defaults.
constexpr double kHyphenCost = 135.0;
constexpr double kRuntCost = 100.0;
constexpr double kHyphenWidthEm = 0.33;


double base_looseness(double ratio) {
  const double cost = kLoosenessScale * std::pow(std::abs(ratio), 3) + 1;
  return std::isnan(cost) ? 1.0 : cost;
}

double hyphen_penalty(const BreakCostSettings& costs, BreakKind kind) {
  const auto shortfall = [](std::uint8_t side) {
    return side >= kComfortableHyphenSide ? 0.0 : static_cast<double>(kComfortableHyphenSide - side);
  };
  return costs.hyphen_cost * (1 + kShortHyphenSideFactor * (shortfall(kind.before) + shortfall(kind.after)));
}

double squared(double value) {
  const double out = value * value;
  return std::isnan(out) ? 0.0 : out;
}

}  // namespace

BreakCostSettings BreakCostSettings::of(const ParLayoutSettings& settings) {
  BreakCostSettings out;
  out.min_ratio = settings.justify ? -1.0 : 0.0;
  out.min_approx_ratio = settings.justify ? -0.5 : 0.0;
  out.hyphen_width = Abs::raw(finite_or_zero(kHyphenWidthEm * settings.font_size.to_raw()));
  const auto ratio = [](const std::optional<library::Ratio>& r) { return r ? r->get() : 1.0; };
  out.hyphen_cost = kHyphenCost * ratio(settings.costs.hyphenation);
  out.runt_cost = kRuntCost * ratio(settings.costs.runt);
  return out;
}

double adjustment_ratio(const ParLayoutSettings& settings, std::size_t justifiables, Abs available, Abs width,
                        Abs stretch, Abs shrink) {
  double delta = available.to_raw() - width.to_raw();
  if (std::isnan(delta) || std::abs(delta) < Abs::kTolerance) delta = 0;
  double adjustability = delta < 0 ? shrink.to_raw() : stretch.to_raw();
  if (!(adjustability > 0)) adjustability = 0;
  double ratio = delta / adjustability;
  if (std::isnan(ratio)) ratio = 0;
  if (ratio > 1) {
    ratio = (delta - adjustability) / static_cast<double>(std::max<std::size_t>(justifiables, 1)) /
                (0.5 * settings.font_size.to_raw()) +
            1;
    if (std::isnan(ratio)) ratio = kMaxRatio;
  }
  return std::clamp(ratio, kMinRatio, kMaxRatio);
}

LineCost candidate_cost(const ParLayoutSettings& settings, const BreakCostSettings& costs, bool previous_dash,
                        const LineFacts& line, BreakKind kind, bool single, Abs available) {
  const double ratio =
      adjustment_ratio(settings, line.justifiables, available, line.width, line.stretch, line.shrink);
  double base = 1;
  if (ratio < costs.min_ratio) {
    base = kOverfullCost;
  } else if (ratio < 0 || !kind.is_forced() || line.justify) {
    base = base_looseness(ratio);
  }
  double penalty = 0;
  if (kind.is_forced() && single) penalty += costs.runt_cost;
  if (kind.is_hyphenation()) penalty += hyphen_penalty(costs, kind);
  if (line.dash && previous_dash) penalty += costs.hyphen_cost;
  return {ratio, squared(base + penalty)};
}

// ---- The estimated pass -------------------------------------------------------------------

namespace {

// Running sums of width, stretchability, shrinkability and justifiable
// glyphs over everything that starts before an offset.
struct Totals {
  double width = 0;
  double stretch = 0;
  double shrink = 0;
  std::size_t justifiables = 0;
};

// The totals at increasing offsets, found by walking the items and their
// glyphs in text order once: memory per item, not per byte.
class TotalsCursor final {
 public:
  explicit TotalsCursor(const PreparedParagraph& paragraph) : paragraph_(paragraph) {}

  // The totals of everything starting before `offset`; offsets must not
  // decrease from call to call.
  const Totals& at(std::size_t offset) {
    while (item_ < paragraph_.items.size()) {
      const ItemEntry& entry = paragraph_.items[item_];
      if (entry.range.start >= offset) break;
      if (const ShapedText* run = entry.item.text()) {
        const std::span<const ShapedGlyph> glyphs = run->glyphs.kept();
        const bool reversed = run->dir == Dir::RTL;
        while (glyph_ < glyphs.size()) {
          const ShapedGlyph& g = glyphs[reversed ? glyphs.size() - 1 - glyph_ : glyph_];
          if (g.range.start >= offset) return totals_;
          const double size = g.font_size().to_raw();
          totals_.width += finite_or_zero(g.advance.get() * size);
          const GlyphAdjustability& room = run->glyphs.adjust(g);
          totals_.stretch += finite_or_zero((room.left_stretch.get() + room.right_stretch.get()) * size);
          totals_.shrink += finite_or_zero((room.left_shrink.get() + room.right_shrink.get()) * size);
          totals_.justifiables += g.justifiable ? 1 : 0;
          ++glyph_;
        }
      } else if (const auto* spacing = std::get_if<collect::FixedSpacing>(&entry.item.v)) {
        totals_.width += spacing->amount.to_raw();
      } else if (const auto* frame = std::get_if<collect::InlineFrame>(&entry.item.v)) {
        totals_.width += frame->frame.width().to_raw();
      }
      ++item_;
      glyph_ = 0;
    }
    return totals_;
  }

 private:
  const PreparedParagraph& paragraph_;
  std::size_t item_ = 0;
  std::size_t glyph_ = 0;
  Totals totals_;
};

// The offset of `end` with the White_Space characters before it removed.
std::size_t trim_end(std::string_view text, std::size_t end) {
  while (end > 0) {
    const utf8::Decoded d = utf8::decode_before(text, end);
    if (!u_isUWhiteSpace(static_cast<UChar32>(d.c))) break;
    end -= d.len;
  }
  return end;
}

}  // namespace

std::vector<EstimatedBreak> linebreak_optimized_approximate(const PreparedParagraph& paragraph,
                                                            const BreakCostSettings& costs, Abs available) {
  const ParLayoutSettings& settings = *paragraph.settings;
  // The chain data of every row, and the sums of the rows that can still
  // start a line (from the active one on).
  struct Row {
    std::size_t predecessor = 0;
    std::size_t end = 0;
    BreakKind kind = BreakKind::forced();
    bool single = false;
  };
  struct Live {
    double total = 0;
    Totals at_end;
  };
  std::vector<Row> rows{Row{}};
  std::deque<Live> live{Live{}};
  std::size_t live_base = 0;  // the row of live.front()
  std::size_t active = 0;
  std::size_t prev = 0;
  TotalsCursor ends(paragraph);
  TotalsCursor trimmed(paragraph);

  for_each_break_opportunity(paragraph, [&](std::size_t end, BreakKind kind) {
    const std::size_t cut = trim_end(paragraph.text, end);
    const Totals to = trimmed.at(cut);
    std::optional<std::size_t> best;
    double best_total = 0;
    bool best_single = false;
    for (std::size_t i = active; i < rows.size(); ++i) {
      const Row& row = rows[i];
      const Live& from = live[i - live_base];
      const bool single = row.end == prev;
      const bool empty = cut <= row.end;
      double width = empty ? 0 : to.width - from.at_end.width;
      if (kind.is_hyphenation()) width += costs.hyphen_width.to_raw();
      const double ratio = adjustment_ratio(
          settings, empty ? 0 : to.justifiables - from.at_end.justifiables, available, Abs::raw(width),
          Abs::raw(empty ? 0 : to.stretch - from.at_end.stretch), Abs::raw(empty ? 0 : to.shrink - from.at_end.shrink));
      double base = 1;
      if (ratio < costs.min_approx_ratio) {
        base = kOverfullCost;
      } else if (!kind.is_forced() || ratio < 0) {
        base = base_looseness(ratio);
      }
      double penalty = 0;
      if (kind.is_forced() && single) penalty += costs.runt_cost;
      if (kind.is_hyphenation()) penalty += hyphen_penalty(costs, kind);
      if (kind.is_hyphenation() && row.kind.is_hyphenation()) penalty += costs.hyphen_cost;
      if (ratio < costs.min_ratio && i == active) ++active;
      const double total = squared(base + penalty) + from.total;
      if (!best || total <= best_total) {
        best = i;
        best_total = total;
        best_single = single;
      }
    }
    if (kind.is_forced()) active = rows.size();
    if (best) {
      rows.push_back(Row{*best, end, kind, best_single});
      live.push_back(Live{best_total, ends.at(end)});
    }
    while (live_base < active && !live.empty()) {
      live.pop_front();
      ++live_base;
    }
    prev = end;
  });

  std::vector<EstimatedBreak> out;
  for (std::size_t i = rows.size() - 1; i != 0; i = rows[i].predecessor) {
    out.push_back({rows[i].end, rows[i].kind, rows[i].single});
  }
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace selvo::layout::inline_
