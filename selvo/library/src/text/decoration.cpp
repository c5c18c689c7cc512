#include "selvo/library/text/decoration.hpp"

#include "selvo/utils/hash.hpp"

namespace selvo::library {
namespace {

void hash_line(utils::StableHasher& hasher, const LineDecoration& line) {
  hash_into(hasher, line.stroke);
  hash_into(hasher, line.offset);
  hash_into(hasher, line.evade);
  hash_into(hasher, line.background);
}

// A completed stroke part by part; only decorations hash it.
void hash_fixed_stroke(utils::StableHasher& hasher, const FixedStroke& stroke) {
  hash_into(hasher, stroke.paint);
  hash_into(hasher, stroke.thickness);
  hash_into(hasher, stroke.cap);
  hash_into(hasher, stroke.join);
  hasher.write_usize(stroke.dash ? 1 : 0);
  if (stroke.dash) {
    hash_into(hasher, stroke.dash->array);
    hash_into(hasher, stroke.dash->phase);
  }
  hash_into(hasher, stroke.miter_limit);
}

void hash_side(utils::StableHasher& hasher, const std::optional<FixedStroke>& side) {
  hasher.write_usize(side ? 1 : 0);
  if (side) hash_fixed_stroke(hasher, *side);
}

struct KindName {
  std::string_view operator()(const Underline&) const { return "Underline"; }
  std::string_view operator()(const Strikethrough&) const { return "Strikethrough"; }
  std::string_view operator()(const Overline&) const { return "Overline"; }
  std::string_view operator()(const HighlightDecoration&) const { return "Highlight"; }
};

}  // namespace

void hash_into(utils::StableHasher& hasher, const Decoration& decoration) {
  hasher.write_usize(decoration.line.index());
  if (const auto* highlight = std::get_if<HighlightDecoration>(&decoration.line)) {
    hash_into(hasher, highlight->fill);
    for (const auto* side : {&highlight->stroke.left, &highlight->stroke.top, &highlight->stroke.right,
                             &highlight->stroke.bottom}) {
      hash_side(hasher, *side);
    }
    hash_into(hasher, highlight->top_edge);
    hash_into(hasher, highlight->bottom_edge);
    hash_into(hasher, highlight->radius);
  } else {
    std::visit(
        [&hasher](const auto& kind) {
          if constexpr (std::is_base_of_v<LineDecoration, std::decay_t<decltype(kind)>>) hash_line(hasher, kind);
        },
        decoration.line);
  }
  hash_into(hasher, decoration.extent);
}

std::string debug(const std::vector<Decoration>& decorations) {
  std::string out = "[";
  for (const Decoration& decoration : decorations) {
    if (out.size() > 1) out += ", ";
    out += std::visit(KindName{}, decoration.line);
    out += "(extent: " + std::to_string(decoration.extent.to_pt()) + "pt)";
  }
  return out + "]";
}

}  // namespace selvo::library
