// Selection of faces from the font book.

#include "selvo/library/text/font_book.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundations/unicode_text.hpp"

namespace selvo::library {

namespace {

struct StandardAxes {
  const FontAxis* ital = nullptr;
  const FontAxis* slnt = nullptr;
  const FontAxis* wght = nullptr;
  const FontAxis* wdth = nullptr;
};

// The last axis of each standard tag.
StandardAxes standard_axes(const std::vector<FontAxis>& axes) {
  StandardAxes found;
  for (const FontAxis& axis : axes) {
    if (axis.tag == Tag::from_bytes("ital")) found.ital = &axis;
    if (axis.tag == Tag::from_bytes("slnt")) found.slnt = &axis;
    if (axis.tag == Tag::from_bytes("wght")) found.wght = &axis;
    if (axis.tag == Tag::from_bytes("wdth")) found.wdth = &axis;
  }
  return found;
}

double not_nan(double value) { return std::isnan(value) ? 0.0 : value; }

// A `wdth` axis bound (percent) as a stretch in thousandths.
std::uint16_t stretch_bound(float percent) {
  const double ratio = std::max(not_nan(static_cast<double>(percent) / 100.0), 0.5);
  if (ratio > 2.0) return 2000;
  return static_cast<std::uint16_t>(std::clamp(ratio * 1000.0, 0.0, 65535.0));
}

// A `wght` axis bound as a weight number.
std::uint16_t weight_bound(float value) {
  double v = std::isnan(value) || value < 0 ? 0.0 : std::min<double>(value, 65535.0);
  return std::clamp<std::uint16_t>(static_cast<std::uint16_t>(v), 100, 900);
}

std::uint16_t distance_to_range(std::uint16_t wanted, std::uint16_t lo, std::uint16_t hi) {
  if (wanted < lo) return static_cast<std::uint16_t>(lo - wanted);
  if (wanted < hi) return 0;
  return static_cast<std::uint16_t>(wanted - hi);
}

// Smaller distances win; on equal distances a variable face wins.
bool better_variant(const VariantDistance& a, bool a_variable, const VariantDistance& b,
                    bool b_variable) {
  if (auto order = a <=> b; order != 0) return order < 0;
  return a_variable && !b_variable;
}

bool is_default_ignorable(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},
      {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},
      {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
      {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0xE0000, 0xE0FFF}};
  for (auto [first, last] : kRanges) {
    if (c >= first && c <= last) return true;
  }
  return false;
}

// The combining marks right after the first visible character of `text`.
std::vector<char32_t> marks_after_first_visible(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::vector<char32_t> marks;
  bool seen = false;
  for (std::int32_t at = 0; at < length;) {
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) c = 0xFFFD;
    if (!seen) {
      seen = !detail::is_white_space(static_cast<char32_t>(c)) && !is_default_ignorable(static_cast<char32_t>(c));
      continue;
    }
    if ((U_GET_GC_MASK(c) & U_GC_M_MASK) == 0) break;
    marks.push_back(static_cast<char32_t>(c));
  }
  return marks;
}

std::optional<char32_t> first_visible(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t at = 0; at < length;) {
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) c = 0xFFFD;
    if (!detail::is_white_space(static_cast<char32_t>(c)) && !is_default_ignorable(static_cast<char32_t>(c))) {
      return static_cast<char32_t>(c);
    }
  }
  return std::nullopt;
}

bool has_alphanumeric(std::string_view word) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(word.data());
  const auto length = static_cast<std::int32_t>(word.size());
  for (std::int32_t at = 0; at < length;) {
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) continue;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
        u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE) {
      return true;
    }
  }
  return false;
}

// The words of a family name, as byte ranges of the name.
std::vector<std::string_view> family_words(std::string_view name) {
  // One word iterator per thread: creating one costs far more than a run.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  std::vector<std::string_view> words;
  if (!iterator) return words;
  UErrorCode status = U_ZERO_ERROR;
  UText* text = utext_openUTF8(nullptr, name.data(), static_cast<std::int64_t>(name.size()), &status);
  if (U_FAILURE(status)) return words;
  iterator->setText(text, status);
  std::int32_t start = iterator->first();
  for (std::int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
       start = end, end = iterator->next()) {
    std::string_view word = name.substr(static_cast<std::size_t>(start),
                                        static_cast<std::size_t>(end - start));
    if (has_alphanumeric(word)) words.push_back(word);
  }
  utext_close(text);
  return words;
}

// A fallback is chosen for every cluster the fonts before it lack (each
// letter of a transcription under a mark the body font has not), each time
// against every face that has the letter, and splitting their names into
// words took nearly all of that time: the words of each name are kept per
// thread. The names are the book's families, a few hundred; past the bound
// (books of other processes' fonts met one after another) the record
// starts again.
constexpr std::size_t kKeptFamilyNames = 4096;

const std::vector<std::string>& kept_family_words(const std::string& name) {
  thread_local std::unordered_map<std::string, std::vector<std::string>> kept;
  if (const auto found = kept.find(name); found != kept.end()) return found->second;
  if (kept.size() >= kKeptFamilyNames) kept.clear();
  std::vector<std::string> words;
  for (const std::string_view word : family_words(name)) words.emplace_back(word);
  return kept.emplace(name, std::move(words)).first->second;
}

// The leading words of `name` that `words` (a name's words) shares.
std::size_t shared_prefix_count(const std::vector<std::string>& words, const std::string& name) {
  const std::vector<std::string>& other = kept_family_words(name);
  std::size_t shared = 0;
  while (shared < words.size() && shared < other.size() && words[shared] == other[shared]) ++shared;
  return shared;
}

}  // namespace

VariantDistance variant_distance(const FontInfo& info, const FontVariant& wanted) {
  const StandardAxes axes = standard_axes(info.axes);
  const FontStyle have = info.variant.style;
  VariantDistance distance;

  if (have == wanted.style) {
    distance.style = 0;
  } else if (have != FontStyle::Normal && wanted.style != FontStyle::Normal) {
    distance.style = 1;
  } else {
    distance.style = 2;
  }
  if (axes.ital != nullptr) {
    if (wanted.style == FontStyle::Italic) distance.style = 0;
    if (wanted.style == FontStyle::Oblique) distance.style = have == FontStyle::Oblique ? 0 : 1;
  }
  if (axes.slnt != nullptr) {
    if (wanted.style == FontStyle::Oblique) distance.style = 0;
    if (wanted.style == FontStyle::Italic) distance.style = distance.style != 0 ? 1 : 0;
  }

  const std::uint16_t want_stretch = wanted.stretch.thousandths;
  if (axes.wdth == nullptr) {
    distance.stretch = not_nan(std::abs(info.variant.stretch.thousandths / 1000.0 -
                                        want_stretch / 1000.0));
  } else {
    const std::uint16_t lo = stretch_bound(axes.wdth->min);
    const std::uint16_t hi = stretch_bound(axes.wdth->max);
    distance.stretch = distance_to_range(want_stretch, lo, hi) / 1000.0;
  }

  const std::uint16_t want_weight = wanted.weight.number;
  if (axes.wght == nullptr) {
    const int difference = int{info.variant.weight.number} - int{want_weight};
    distance.weight = static_cast<std::uint16_t>(std::abs(difference));
  } else {
    distance.weight =
        distance_to_range(want_weight, weight_bound(axes.wght->min), weight_bound(axes.wght->max));
  }
  return distance;
}

std::size_t shared_prefix_words(std::string_view a, std::string_view b) {
  const std::vector<std::string_view> left = family_words(a);
  const std::vector<std::string_view> right = family_words(b);
  std::size_t shared = 0;
  while (shared < left.size() && shared < right.size() && left[shared] == right[shared]) ++shared;
  return shared;
}

std::string lowercase_family(std::string_view family) {
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(family.data(), static_cast<std::int32_t>(family.size())));
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

struct FontBook::Rankings {
  // Past this many the rankings start again, so that a document of many
  // scripts keeps a bounded number.
  static constexpr std::size_t kMost = 4096;
  struct Bucket {
    std::size_t operator()(utils::Hash128 key) const { return static_cast<std::size_t>(key); }
  };
  std::mutex mutex;
  std::unordered_map<utils::Hash128, std::shared_ptr<const Ranking>, Bucket> by_key;
};

// A book is filled before any thread asks it; each change gives it
// rankings of its own, apart from those of the copies made before.
FontBook::FontBook() : rankings_(std::make_shared<Rankings>()) {}

void FontBook::push(FontInfo info) {
  families_[lowercase_family(info.family)].push_back(infos_.size());
  infos_.push_back(std::move(info));
  rankings_ = std::make_shared<Rankings>();
}

void FontBook::add_alias(std::string_view alias, std::string_view family) {
  aliases_.insert_or_assign(lowercase_family(alias), lowercase_family(family));
  rankings_ = std::make_shared<Rankings>();
}

const std::vector<std::size_t>* FontBook::faces_of(std::string_view family) const {
  auto found = families_.find(std::string(family));
  if (found == families_.end()) {
    // One step only: an alias names a family, never another alias.
    auto alias = aliases_.find(std::string(family));
    if (alias == aliases_.end()) return nullptr;
    found = families_.find(alias->second);
    if (found == families_.end()) return nullptr;
  }
  return &found->second;
}

bool FontBook::has_family(std::string_view family) const {
  const std::vector<std::size_t>* faces = faces_of(family);
  return faces != nullptr && !faces->empty();
}

std::optional<std::size_t> FontBook::select(std::string_view family,
                                            const FontVariant& variant) const {
  const std::vector<std::size_t>* faces = faces_of(family);
  if (faces == nullptr) return std::nullopt;
  std::optional<std::size_t> best;
  VariantDistance best_distance;
  bool best_variable = false;
  for (std::size_t index : *faces) {
    const FontInfo& info = infos_[index];
    const VariantDistance distance = variant_distance(info, variant);
    const bool variable = info.flags.has(FontFlags::kVariable);
    if (!best || better_variant(distance, variable, best_distance, best_variable)) {
      best = index;
      best_distance = distance;
      best_variable = variable;
    }
  }
  return best;
}

std::optional<std::size_t> FontBook::select_fallback(const FontInfo* like,
                                                     const FontVariant& variant,
                                                     std::string_view text) const {
  return select_fallback(like, variant, text, [](std::size_t, char32_t) { return true; });
}

std::optional<std::size_t> FontBook::select_fallback(
    const FontInfo* like, const FontVariant& variant, std::string_view text,
    const std::function<bool(std::size_t, char32_t)>& accept) const {
  const std::optional<char32_t> c = first_visible(text);
  if (!c) return std::nullopt;
  const std::vector<char32_t> marks = marks_after_first_visible(text);
  // The best of the candidates is offered first, then the next best, so
  // that equal keys still go to the earlier face.
  const std::shared_ptr<const Ranking> ranking = fallback_ranking(like, variant, *c, marks);
  for (const std::size_t index : *ranking) {
    if (accept(index, *c)) return index;
  }
  return std::nullopt;
}

std::shared_ptr<const FontBook::Ranking> FontBook::fallback_ranking(const FontInfo* like, const FontVariant& variant,
                                                                    char32_t c,
                                                                    const std::vector<char32_t>& marks) const {
  // What of `like` the ranking reads, and nothing else of it.
  utils::StableHasher hasher;
  hasher.write_usize(like != nullptr ? 1 : 0);
  if (like != nullptr) {
    hash_into(hasher, like->family);
    hasher.write_usize(like->flags.has(FontFlags::kMonospace) ? 1 : 0);
    hasher.write_usize(like->flags.has(FontFlags::kSerif) ? 1 : 0);
  }
  hash_into(hasher, variant);
  hasher.write_usize(c);
  hasher.write_usize(marks.size());
  for (const char32_t mark : marks) hasher.write_usize(mark);
  const utils::Hash128 key = hasher.finish128();
  Rankings* const rankings = rankings_.get();
  {
    const std::lock_guard lock(rankings->mutex);
    if (const auto found = rankings->by_key.find(key); found != rankings->by_key.end()) return found->second;
  }

  // The likeness key of a candidate; compared field by field, each in the
  // direction where smaller is better.
  struct Key {
    std::size_t missing_marks = 0;
    bool monospace_differs = false;
    bool serif_differs = false;
    std::size_t fewer_shared_words = 0;  // SIZE_MAX minus the shared words
    std::size_t family_length = 0;
    VariantDistance distance;
    bool variable = false;
  };
  auto better = [&](const Key& a, const Key& b) {
    if (a.missing_marks != b.missing_marks) return a.missing_marks < b.missing_marks;
    if (like != nullptr) {
      if (a.monospace_differs != b.monospace_differs) return !a.monospace_differs;
      if (a.serif_differs != b.serif_differs) return !a.serif_differs;
      if (a.fewer_shared_words != b.fewer_shared_words) {
        return a.fewer_shared_words < b.fewer_shared_words;
      }
      if (a.family_length != b.family_length) return a.family_length < b.family_length;
    }
    return better_variant(a.distance, a.variable, b.distance, b.variable);
  };

  // A copy: the record may start again while the candidates are looked up.
  const std::vector<std::string> like_words = like != nullptr ? kept_family_words(like->family)
                                                              : std::vector<std::string>();
  std::vector<std::pair<std::size_t, Key>> candidates;
  for (std::size_t index = 0; index < infos_.size(); ++index) {
    const FontInfo& info = infos_[index];
    if (!info.coverage.contains(c)) continue;
    Key key;
    for (char32_t mark : marks) key.missing_marks += info.coverage.contains(mark) ? 0 : 1;
    if (like != nullptr) {
      key.monospace_differs =
          info.flags.has(FontFlags::kMonospace) != like->flags.has(FontFlags::kMonospace);
      key.serif_differs = info.flags.has(FontFlags::kSerif) != like->flags.has(FontFlags::kSerif);
      key.fewer_shared_words = SIZE_MAX - shared_prefix_count(like_words, info.family);
      key.family_length = info.family.size();
    }
    key.distance = variant_distance(info, variant);
    key.variable = info.flags.has(FontFlags::kVariable);
    candidates.emplace_back(index, key);
  }
  // Stable: of equal keys the earlier face comes first.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const auto& a, const auto& b) { return better(a.second, b.second); });
  auto ranking = std::make_shared<Ranking>();
  ranking->reserve(candidates.size());
  for (const auto& [index, key] : candidates) ranking->push_back(index);

  const std::lock_guard lock(rankings->mutex);
  if (rankings->by_key.size() >= Rankings::kMost) rankings->by_key.clear();
  return rankings->by_key.emplace(key, std::move(ranking)).first->second;
}

}  // namespace selvo::library
