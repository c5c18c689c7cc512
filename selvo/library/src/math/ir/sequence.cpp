// Sequence processing: the pass over one body's raw items that looks at
// neighbours (spaces, weak spacing, the Vary rule, class spacing).

#include <utility>

#include "selvo/library/math/ir/resolve.hpp"

namespace selvo::library::math::ir {
namespace {

// Items without a component, such as spacing, never count as script size.
bool is_script(const MathItem& item) {
  const Component* c = item.component();
  return c != nullptr && (c->props.size == MathSize::Script || c->props.size == MathSize::ScriptScript);
}

// The class an item shows to the neighbour on its right. A fenced group with a closing delimiter
// and no explicit class acts as Closing there, so "(a) = b" is spaced by its ")".
MathClass left_class(const MathItem& item) {
  if (const Component* c = item.component()) {
    const FencedRecord* fenced = c->fenced();
    if (!c->props.math_class && fenced != nullptr && fenced->close) return MathClass::Closing;
  }
  return item.spacing_class();
}

// Mirror of left_class for the left neighbour: the opening delimiter decides, unless a class was
// set explicitly.
MathClass right_class(const MathItem& item) {
  if (const Component* c = item.component()) {
    const FencedRecord* fenced = c->fenced();
    if (!c->props.math_class && fenced != nullptr && fenced->open) return MathClass::Opening;
  }
  return item.spacing_class();
}

// A space next to this item stays: a fence, or spaced content of an
// operand class. The item's own class field counts here.
bool keeps_space(const MathItem& item) {
  const Component* c = item.component();
  if (c == nullptr) return false;
  const std::optional<MathClass> cls = c->props.math_class;
  if (cls == MathClass::Fence) return true;
  return c->props.spaced && (!cls || *cls == MathClass::Normal || *cls == MathClass::Alphabetic);
}

// Keep means only that no rule settled the pair. The typed space then still has to pass
// keeps_space in space_between.
enum class Decision { Discard, Keep };

// The class spacing rules, tried in their order; each either sets a space
// on one side (and discards the typed space), decides nothing, or keeps.
Decision decide(MathItem& left, MathClass cl, MathItem& right, MathClass cr) {
  const bool ls = is_script(left);
  const bool rs = is_script(right);
  // An amount already present wins, and the typed space is discarded even when nothing is written.
  const auto set_left = [&](double amount) {
    Component* c = left.component();
    if (c != nullptr && !c->props.trailing) c->props.trailing = amount;
    return Decision::Discard;
  };
  const auto set_right = [&](double amount) {
    Component* c = right.component();
    if (c != nullptr && !c->props.leading) c->props.leading = amount;
    return Decision::Discard;
  };
  using enum MathClass;

  // The order of the rules matters. In "a = b", rule 6 puts a thick space before "=" and rule 10
  // one after it, so both amounts sit on the relation and none on the operands.
  if (cl == Opening) return Decision::Discard;  // 1
  if (cl == Punctuation && ls) {                // 2
    switch (cr) {
      case Binary: return rs ? Decision::Keep : set_right(kMediumSpace);
      case Closing: return Decision::Discard;
      case Large: return set_right(kThinSpace);
      case Relation: return rs ? Decision::Keep : set_right(kThickSpace);
      default: return Decision::Keep;
    }
  }
  if (cl == Punctuation) return set_left(kThinSpace);               // 3
  if (cr == Closing) return Decision::Discard;                      // 4
  if (cr == Relation && cl == Relation) return Decision::Discard;   // 5
  if (cr == Relation && !rs) return set_right(kThickSpace);         // 6
  // Only a script-size relation gets here, and rule 5 has already taken a relation on the left.
  if (cr == Relation) {                                             // 7
    if (cl == Large) return set_left(kThinSpace);
    if (cl == Binary && !ls) return set_left(kMediumSpace);
    return Decision::Keep;
  }
  if (cl == Binary && !ls) return set_left(kMediumSpace);  // 8
  if (cl == Binary) {                                      // 9
    if (cr == Large) return set_right(kThinSpace);
    if (cr == Binary && !rs) return set_right(kMediumSpace);
    return Decision::Keep;
  }
  if (cl == Relation && !ls) return set_left(kThickSpace);  // 10
  if (cl == Relation) {                                     // 11
    if (cr == Binary && !rs) return set_right(kMediumSpace);
    if (cr == Large) return set_right(kThinSpace);
    return Decision::Keep;
  }
  if (cr == Binary && !rs) return set_right(kMediumSpace);  // 12
  if (cr == Binary) return cl == Large ? set_left(kThinSpace) : Decision::Keep;  // 13
  // Two large operators in a row stop here with one thin space on the left one. Rule 15 never adds
  // a second.
  if (cl == Large) {                                                              // 14
    if (cr == Fence || cr == Opening) return Decision::Discard;
    return set_left(kThinSpace);
  }
  if (cr == Large) return set_right(kThinSpace);  // 15
  return Decision::Keep;                          // 16
}

}  // namespace

std::optional<MathItem> space_between(MathItem& left, std::optional<MathItem> space,
                                      MathItem& right) {
  // Returns the typed space if it survives. Class spacing is written into the two items as a side
  // effect, so the call matters even when no space was typed.
  const Component* rc = right.component();
  // Returning before decide leaves both sides of the pair without class spacing from this call.
  if (rc != nullptr && rc->props.math_class == MathClass::Punctuation) return std::nullopt;
  const Decision decision = decide(left, left_class(left), right, right_class(right));
  if (decision == Decision::Keep && (keeps_space(left) || keeps_space(right))) return space;
  return std::nullopt;
}

ProcessedSequence process(std::vector<MathItem> raw, bool drop_linebreaks, bool trim_end) {
  ProcessedSequence out;
  out.items.reserve(raw.size());
  std::optional<MathItem> pending_space;
  // Index in out.items of the last component that takes part in spacing. It is empty at the start
  // and after a kept line break or explicit spacing.
  std::optional<std::size_t> previous;

  for (MathItem& item : raw) {
    if (item.is_linebreak()) {
      out.had_linebreak = true;
      // A dropped break leaves previous and pending_space alone, so the items around it are spaced
      // as direct neighbours.
      if (drop_linebreaks) continue;
      out.items.push_back(std::move(item));
      ++out.linebreaks;
      pending_space.reset();
      previous.reset();
    } else if (item.is_align_point()) {
      // The alignment point does not reset previous, so class spacing reaches across it.
      out.had_align_point = true;
      out.items.push_back(std::move(item));
    } else if (const SpacingItem* spacing = item.spacing()) {
      // Explicit spacing replaces class spacing: the components on its two sides are never paired,
      // and typed spaces beside it vanish.
      pending_space.reset();
      previous.reset();
      if (!spacing->weak) {
        out.items.push_back(std::move(item));
        continue;
      }
      const std::optional<std::size_t> before = last_significant(out.items);
      SpacingItem* earlier = before ? out.items[*before].spacing() : nullptr;
      if (earlier != nullptr && earlier->weak) {
        // Adjoining weak spacings collapse to the widest. With amounts 2, 5 and 3, the 2 is
        // pushed, the 5 overwrites it and the 3 is dropped.
        if (spacing->amount() > earlier->amount()) *earlier = *spacing;
      } else {
        out.items.push_back(std::move(item));
      }
    } else if (item.is_space()) {
      // A space with no component before it is dropped, and a later one replaces one still
      // pending.
      if (previous) pending_space = std::move(item);
    } else if (item.tag() != nullptr) {
      out.items.push_back(std::move(item));
    } else {
      Component& component = *item.component();
      // A sign after an operand or closing item becomes Binary, as in "a - b". After a relation or
      // at the start it stays Vary. In "a - - b" the second sign stays Vary, because the first is
      // Binary by then.
      if (component.props.math_class == MathClass::Vary && previous) {
        const std::optional<MathClass> before = out.items[*previous].component()->props.math_class;
        if (!before || *before == MathClass::Normal || *before == MathClass::Alphabetic ||
            *before == MathClass::Closing || *before == MathClass::Fence) {
          component.props.math_class = MathClass::Binary;
        }
      }
      // An ignorant item never becomes previous, so its neighbours are spaced as if it were
      // absent.
      if (component.props.ignorant) {
        out.items.push_back(std::move(item));
        continue;
      }
      if (previous) {
        // The exchange empties pending_space whatever the outcome, so one typed space cannot serve
        // two pairs.
        std::optional<MathItem> space =
            space_between(out.items[*previous], std::exchange(pending_space, std::nullopt), item);
        if (space) {
          // The space goes directly after the previous component, ahead of tags, alignment points
          // or ignorant items pushed since.
          out.items.insert(out.items.begin() + static_cast<std::ptrdiff_t>(*previous + 1),
                           std::move(*space));
        }
      }
      // Must follow the insertion, which shifts the index at which this item lands.
      previous = out.items.size();
      out.items.push_back(std::move(item));
    }
  }

  if (trim_end) {
    // Weak spacing goes first, so a break followed by weak spacing loses both. At most one of each
    // is removed, and had_linebreak stays true.
    if (auto last = last_significant(out.items); last && out.items[*last].is_weak_spacing()) {
      out.items.erase(out.items.begin() + static_cast<std::ptrdiff_t>(*last));
    }
    if (auto last = last_significant(out.items); last && out.items[*last].is_linebreak()) {
      out.items.erase(out.items.begin() + static_cast<std::ptrdiff_t>(*last));
      --out.linebreaks;
    }
  }
  return out;
}

}  // namespace selvo::library::math::ir
