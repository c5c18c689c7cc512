#pragma once
// The catalogue of every face the typesetter may use, with the selection of
// a face by family and variant and of a fallback face by coverage and
// likeness. Every comparison and tie-break here is part of the contract:
// documents must pick the same faces on every run.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/text/font.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// How far a face lies from a wanted variant; smaller is better, compared
// style first, then stretch, then weight.
struct VariantDistance {
  std::uint16_t style = 0;  // 0, 1 or 2
  double stretch = 0;       // difference of ratios, 1.0 = 100 %
  std::uint16_t weight = 0;
  friend auto operator<=>(const VariantDistance&, const VariantDistance&) = default;
};

VariantDistance variant_distance(const FontInfo& info, const FontVariant& wanted);

// The number of leading words (UAX #29 words with a letter or digit) that
// two family names share, compared bytewise.
std::size_t shared_prefix_words(std::string_view a, std::string_view b);

// A family name as the book keys it: full Unicode lowercasing.
std::string lowercase_family(std::string_view family);

class FontBook final {
 public:
  FontBook();

  void push(FontInfo info);
  // Lets `alias` name the faces of `family` when the book has no family of
  // that name itself; both are lowercased here.
  void add_alias(std::string_view alias, std::string_view family);

  // The face of `family` (already lowercased, or an alias) nearest to
  // `variant`; none when the book has no such family.
  std::optional<std::size_t> select(std::string_view family, const FontVariant& variant) const;
  // Whether `select` can find a face of `family` (lowercased, or an alias).
  bool has_family(std::string_view family) const;
  // The face that covers the first visible character of `text` and best
  // resembles `like` and `variant`; none when no face covers it. Of those,
  // a face that also has the combining marks that follow the character
  // wins, so that a letter and its marks come from one face.
  std::optional<std::size_t> select_fallback(const FontInfo* like, const FontVariant& variant,
                                             std::string_view text) const;
  // As above, among the faces `accept` takes (given a face and the
  // character looked for), asked of the candidates best first until one is
  // taken: a face whose map lists the character may still leave it blank.
  std::optional<std::size_t> select_fallback(const FontInfo* like, const FontVariant& variant,
                                             std::string_view text,
                                             const std::function<bool(std::size_t, char32_t)>& accept) const;

  const std::vector<FontInfo>& infos() const { return infos_; }
  const FontInfo* info(std::size_t index) const {
    return index < infos_.size() ? &infos_[index] : nullptr;
  }
  // Families by lowercased name, each with its faces in push order.
  const std::map<std::string, std::vector<std::size_t>>& families() const { return families_; }
  // Lowercased aliases with the lowercased family each stands for.
  const std::map<std::string, std::string>& aliases() const { return aliases_; }

  friend void hash_into(utils::StableHasher& hasher, const FontBook& book) {
    hasher.write_usize(book.families_.size());
    for (const auto& [name, indices] : book.families_) {
      hash_into(hasher, name);
      hash_into(hasher, indices);
    }
    hash_into(hasher, book.infos_);
    hasher.write_usize(book.aliases_.size());
    for (const auto& [alias, family] : book.aliases_) {
      hash_into(hasher, alias);
      hash_into(hasher, family);
    }
  }

 private:
  // The faces `family` names, itself or through one alias; null for none.
  const std::vector<std::size_t>* faces_of(std::string_view family) const;
  // The faces that cover a character, best fallback first.
  using Ranking = std::vector<std::size_t>;
  struct Rankings;
  std::shared_ptr<const Ranking> fallback_ranking(const FontInfo* like, const FontVariant& variant, char32_t c,
                                                  const std::vector<char32_t>& marks) const;

  std::map<std::string, std::vector<std::size_t>> families_;
  std::vector<FontInfo> infos_;
  std::map<std::string, std::string> aliases_;
  // Rankings asked for before, shared by the copies of a book until one of
  // them changes: ranking walks every face, and text in a script or with
  // marks the body font lacks asks for every cluster.
  std::shared_ptr<Rankings> rankings_;
};

}  // namespace selvo::library
