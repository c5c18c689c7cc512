#pragma once
// The role of a piece of content marked for accessible PDF output: the body
// of an outline, a bibliography (with the flag its layout rule sets) and its
// entries, the label and body of list and term list items, and labels.

#include <cstdint>
#include <string>

#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct PdfMarkerKind {
  enum class Variant : std::uint8_t {
    OutlineBody = 0,
    Bibliography = 1,
    BibEntry = 2,
    ListItemLabel = 3,
    ListItemBody = 4,
    TermsItemLabel = 5,
    TermsItemBody = 6,
    Label = 7,
  };

  Variant variant = Variant::Label;
  // Meaningful for a bibliography only.
  bool flag = false;

  static PdfMarkerKind of(Variant variant) { return {variant, false}; }
  static PdfMarkerKind bibliography(bool flag) { return {Variant::Bibliography, flag}; }

  friend bool operator==(const PdfMarkerKind& a, const PdfMarkerKind& b) {
    return a.variant == b.variant && (a.variant != Variant::Bibliography || a.flag == b.flag);
  }

  // The variant index, then a bibliography's flag.
  friend void hash_into(utils::StableHasher& hasher, const PdfMarkerKind& kind) {
    hasher.write_usize(static_cast<std::uint64_t>(kind.variant));
    if (kind.variant == Variant::Bibliography) hash_into(hasher, kind.flag);
  }

  // "OutlineBody", "Bibliography(true)", ...
  std::string debug() const {
    static constexpr const char* kNames[] = {"OutlineBody",   "Bibliography",   "BibEntry",      "ListItemLabel",
                                             "ListItemBody",  "TermsItemLabel", "TermsItemBody", "Label"};
    std::string out = kNames[static_cast<std::size_t>(variant)];
    if (variant == Variant::Bibliography) out += flag ? "(true)" : "(false)";
    return out;
  }
};

}  // namespace selvo::library
