#pragma once
// The values of the text settings: font family lists with coverage, raw
// OpenType features, stylistic sets, alternates, the text edges, direction,
// size, CJK-Latin spacing and the line-breaking costs. Each casts from the
// values a set rule receives, reads back as a value, and folds along a
// style chain where the setting combines set rules.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/regex.hpp"
#include "selvo/library/layout/dir.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/ratio.hpp"
#include "selvo/library/text/edges.hpp"
#include "selvo/library/text/tag.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

class StyleChain;

// A coverage restriction: the family serves only the characters it admits,
// each tested on its own.
class Covers final {
 public:
  // Every character except those that Latin and CJK fonts both carry.
  static Covers latin_in_cjk() { return Covers(std::nullopt); }
  static Covers regex(Regex regex) { return Covers(std::move(regex)); }

  bool is_latin_in_cjk() const { return !regex_.has_value(); }
  // The expression either variant stands for; built once for `LatinInCjk`.
  const Regex& as_regex() const;

  friend bool operator==(const Covers&, const Covers&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Covers& covers);

 private:
  explicit Covers(std::optional<Regex> regex) : regex_(std::move(regex)) {}
  std::optional<Regex> regex_;
};

struct FontFamily {
  Str name;  // lowered
  std::optional<Covers> covers;

  // The family with its name lowered by the full Unicode mapping.
  static FontFamily with_coverage(std::string_view name, std::optional<Covers> covers);

  friend bool operator==(const FontFamily&, const FontFamily&) = default;
  friend void hash_into(utils::StableHasher& hasher, const FontFamily& family) {
    hash_fields(hasher, family.name, family.covers);
  }
};

// The families in priority order; never empty when cast.
struct FontList {
  std::vector<FontFamily> families;

  friend bool operator==(const FontList&, const FontList&) = default;
  friend void hash_into(utils::StableHasher& hasher, const FontList& list) { hash_into(hasher, list.families); }
};

// The font list of text that no set rule gives one: "libertinus serif"
// alone. Built once; shaping borrows it.
const FontList& default_font_list();

// Raw OpenType features in order; a tag may come more than once.
struct FontFeatures {
  std::vector<std::pair<Tag, std::uint32_t>> entries;

  // The outer list followed by the inner one.
  friend FontFeatures fold(const FontFeatures& inner, const FontFeatures& outer);

  friend bool operator==(const FontFeatures&, const FontFeatures&) = default;
  friend void hash_into(utils::StableHasher& hasher, const FontFeatures& features);
};

// Stylistic sets 1 to 20 as bits 1 to 20 of one word.
struct StylisticSets {
  std::uint32_t bits = 0;

  bool contains(unsigned set) const { return set >= 1 && set <= 20 && (bits >> set & 1u) != 0; }
  // The chosen set numbers, ascending.
  Value into_array() const;

  friend bool operator==(const StylisticSets&, const StylisticSets&) = default;
  friend void hash_into(utils::StableHasher& hasher, const StylisticSets& sets) { hash_into(hasher, sets.bits); }
};

// The stylistic alternate to select; 0 for none.
struct Alternates {
  std::uint32_t value = 0;

  friend bool operator==(const Alternates&, const Alternates&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Alternates& alternates) {
    hash_into(hasher, alternates.value);
  }
};

// The dominant direction of text: none is auto (the language's); a given
// direction is always horizontal.
struct TextDir {
  std::optional<Dir> dir;

  friend bool operator==(const TextDir&, const TextDir&) = default;
  friend void hash_into(utils::StableHasher& hasher, const TextDir& dir);
};

struct TextSize {
  Length length;

  // The absolute size in the chain: the em part taken at the chain's font
  // size (read only when there is an em part), the whole scaled for the
  // chain's math size level. A part that is not a number counts as 0.
  Abs resolve(const StyleChain& chain) const;

  // The inner size applied to the outer one, both linear in the size
  // around them: 2em inside 10pt is 20pt.
  friend TextSize fold(const TextSize& inner, const TextSize& outer);

  friend bool operator==(const TextSize&, const TextSize&) = default;
  friend void hash_into(utils::StableHasher& hasher, const TextSize& size) { hash_into(hasher, size.length); }
};

// Whether spacing goes between CJK and Latin characters on its own.
enum class CjkLatinSpacing : std::uint8_t { Auto = 0, None = 1 };

// The line-breaking costs as ratios of the default; unset is 100%.
struct Costs {
  std::optional<Ratio> hyphenation;
  std::optional<Ratio> runt;
  std::optional<Ratio> widow;
  std::optional<Ratio> orphan;

  // Per cost, the inner value where it is set, else the outer one.
  friend Costs fold(const Costs& inner, const Costs& outer);

  friend bool operator==(const Costs&, const Costs&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Costs& costs) {
    hash_fields(hasher, costs.hyphenation, costs.runt, costs.widow, costs.orphan);
  }
};

SELVO_DECLARE_FROM_VALUE(Covers);
SELVO_DECLARE_FROM_VALUE(FontFamily);
SELVO_DECLARE_FROM_VALUE(FontList);
SELVO_DECLARE_FROM_VALUE(FontFeatures);
SELVO_DECLARE_FROM_VALUE(StylisticSets);
SELVO_DECLARE_FROM_VALUE(Alternates);
SELVO_DECLARE_FROM_VALUE(TextDir);
SELVO_DECLARE_TESTED_FROM_VALUE(TextSize, v.is(Kind::Length));
SELVO_DECLARE_FROM_VALUE(CjkLatinSpacing);
SELVO_DECLARE_FROM_VALUE(Costs);
SELVO_DECLARE_FROM_VALUE(TopEdgeMetric);
SELVO_DECLARE_FROM_VALUE(BottomEdgeMetric);
SELVO_DECLARE_FROM_VALUE(TopEdge);
SELVO_DECLARE_FROM_VALUE(BottomEdge);

Value into_value(const FontFamily& family);
Value into_value(const FontList& list);
Value into_value(const FontFeatures& features);
Value into_value(const StylisticSets& sets);
Value into_value(const Alternates& alternates);
Value into_value(const TextDir& dir);
Value into_value(const TextSize& size);
Value into_value(CjkLatinSpacing spacing);
Value into_value(const Costs& costs);
Value into_value(TopEdgeMetric metric);
Value into_value(BottomEdgeMetric metric);
Value into_value(const TopEdge& edge);
Value into_value(const BottomEdge& edge);

// A tag as the key of a dictionary: its four bytes, invalid UTF-8 replaced.
Str tag_key(const Tag& tag);
// The hint that points at the failing entry of a list of tags.
std::string tag_index_hint(std::size_t index, const Value& item);

}  // namespace selvo::library
