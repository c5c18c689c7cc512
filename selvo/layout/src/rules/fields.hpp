#pragma once
// How the rules and routines of the simple elements read an element's
// settable field: the element's own value, else the newest value in the
// style chain (folded where the field folds), else the field's default.

#include <cstdint>
#include <utility>

#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/element_glue.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/layout/dir.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/library/layout/sides.hpp"

namespace selvo::layout::rules {

template <class E, class T>
T field(const library::Settable<T>& own, const library::StyleChain& styles, std::uint8_t id) {
  return library::style_value_over<T>(own, styles, E::kVtable.fields[id]);
}

// A field whose values fold (alignments, strokes, per-side strokes,
// corners): the chain's values folded innermost first over the default,
// then the element's own value over that; what the nearer value leaves open
// comes from further out. Folds also where the field's declaration does not
// (transform origins), so that an origin set for one axis keeps the
// default's other axis.
template <class E, class T>
T folded_field(const library::Settable<T>& own, const library::StyleChain& styles,
               std::uint8_t id) {
  const library::ElementField& row = E::kVtable.fields[id];
  const T& fallback = *static_cast<const T*>(row.default_ref());
  T outer = styles.get_folded(E::elem(), id, fallback, [](T inner, const T& further) {
    return library::fold_style_values(std::move(inner), further);
  });
  return own.is_set() ? library::fold_style_values(own.get(), outer) : outer;
}

// The side of `sides` at which text running in `dir` starts.
template <class T>
T& start_side(library::Sides<T>& sides, library::Dir dir) {
  switch (dir.start()) {
    case library::Side::Left: return sides.left;
    case library::Side::Right: return sides.right;
    case library::Side::Top: return sides.top;
    case library::Side::Bottom: break;
  }
  return sides.bottom;
}

// `content` styled with the alignment in force set to `alignment`.
inline library::Content aligned(library::Content content, library::Alignment alignment) {
  library::Styles own;
  library::layout::AlignElem::set_alignment(own, alignment);
  return std::move(content).styled_with_map(std::move(own));
}

}  // namespace selvo::layout::rules
