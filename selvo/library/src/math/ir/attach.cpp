// Attachments: nested attach elements merge into as few scripts components
// as their positions allow, limits or scripts are chosen by the base, and
// primes share the top-right corner with a superscript.

#include <array>
#include <utility>

#include "selvo/library/elements/math/attach_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/math/limits_elem.hpp"
#include "selvo/library/elements/math/primes_elem.hpp"
#include "selvo/library/elements/math/scripts_elem.hpp"
#include "selvo/library/foundations/realization.hpp"
#include "selvo/library/math/ir/resolve.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library::math::ir {
namespace {

// The positions in the order of the merge slots.
enum SlotPosition : std::size_t { kSlotT, kSlotB, kSlotTl, kSlotTr, kSlotBl, kSlotBr };

using SlotValues = std::array<std::optional<Content>, 6>;

// An own value that is set wins even when it holds nothing, so a position explicitly set to none
// stays empty and the getter is not asked. Only an unset field falls back to the style chain.
std::optional<Content> own_attachment(const Settable<std::optional<Content>>& own,
                              std::optional<Content> (*getter)(const StyleChain&), const StyleChain& styles) {
  return own.is_set() ? own.get() : getter(styles);
}

// The attachments the element gives itself or takes from set rules.
SlotValues own_values(const AttachElem& attach, const StyleChain& styles) {
  // The entries must stand in the order of SlotPosition, since the rest of the code reads this
  // array by those indices. That order puts tr before bl, unlike the parameters of
  // new_scripts_item.
  return {own_attachment(attach.t, &get_attach_t, styles),   own_attachment(attach.b, &get_attach_b, styles),
          own_attachment(attach.tl, &get_attach_tl, styles), own_attachment(attach.tr, &get_attach_tr, styles),
          own_attachment(attach.bl, &get_attach_bl, styles), own_attachment(attach.br, &get_attach_br, styles)};
}

// Whether the base's attachments go above and below it.
bool takes_limits(const MathItem& base, const StyleChain& styles) {
  // A base that is no component has no limits property and counts as Never, so its attachments go
  // to the corners.
  const Component* c = base.component();
  const Limits limits = c != nullptr ? c->props.limits : Limits::Never;
  // Never and Always settle the matter here. Display depends on the size in the chain, and a chain
  // with no size set counts as not being in display size.
  if (limits != Limits::Display) return limits == Limits::Always;
  const MathSize* size = styles.find_as<MathSize>(EquationElem::elem(), EquationElem::kInternal6);
  return size != nullptr && *size == MathSize::Display;
}

// Moves the attachments of scripts to the corners after the base.
void place_as_scripts(SlotValues& values, MergeSlot& outer_tr, bool primes_outward) {
  // When both t and a tr that is not primes are present, neither branch below applies and t stays
  // above the base, beside the occupied corner.
  std::optional<Content>& t = values[kSlotT];
  std::optional<Content>& tr = values[kSlotTr];
  if (t && !tr) {
    // The exchange empties t as it fills tr; a plain move would leave t engaged and the attachment
    // would be resolved twice.
    tr = std::exchange(t, std::nullopt);
  } else if (t && tr && tr->is<PrimesElem>()) {
    if (primes_outward) {
      // The inner exchange hands t to the corner and the outer one yields the primes. For a base
      // with t = b, nested in an attach whose tr is primes, this level keeps b in its corner and
      // the primes return to the enclosing level, which sets them after the whole.
      outer_tr.put_back(std::exchange(tr, std::exchange(t, std::nullopt)));
    } else {
      // Here the primes are not to move outward, for example when one element gives both t and
      // primes as tr. They share the corner as one sequence, primes first.
      tr = Content::sequence({std::move(*tr), std::move(*t)});
      t.reset();
    }
  }
  // This runs after the top corner is settled and on its own terms: b moves only into a free br,
  // otherwise it stays below the base.
  if (values[kSlotB] && !values[kSlotBr]) values[kSlotBr] = std::exchange(values[kSlotB], std::nullopt);
}

// An empty position is a normal result, not an error. The content goes into the arena because a
// resolved item may keep its address, as MathItem::boxed does, while the slot's value is a local
// of the caller.
DiagResult<std::optional<MathItem>> resolve_slot(ResolveContext& context, std::optional<Content>& value,
                                                 const StyleChain& styles) {
  if (!value) return std::optional<MathItem>();
  SELVO_TRY(MathItem item, resolve_content(context, context.arena.store(std::move(*value)), styles));
  return std::optional<MathItem>(std::move(item));
}

}  // namespace

// Taking refills the slot from the next level out, and so on outward, so each value moves in by
// one level and the order of nesting is kept. The outermost slot, which has no outer, gives
// nothing.
std::optional<Content> MergeSlot::take() {
  if (outer == nullptr) return std::nullopt;
  return std::exchange(value, outer->take());
}

// The reverse of take: the value enters this slot, and whatever it displaces moves one level
// further out until an empty slot absorbs it. Putting primes into an empty slot ends after one
// round.
void MergeSlot::put_back(std::optional<Content> returned) {
  MergeSlot* slot = this;
  while (returned) {
    // A value displaced past the outermost level would be lost.
    if (slot->outer == nullptr) utils::fault("an attachment was put back past the outermost level");
    std::swap(returned, slot->value);
    slot = slot->outer;
  }
}

MathItem new_scripts_item(MathItem base, std::optional<MathItem> t, std::optional<MathItem> b,
                          std::optional<MathItem> tl, std::optional<MathItem> bl,
                          std::optional<MathItem> tr, std::optional<MathItem> br,
                          const StyleChain& styles) {
  // The class must be read before the base is moved into the record on the next line. The
  // component then takes the same class as its base.
  const std::optional<MathClass> math_class = wrapping_class(base);
  auto record = std::make_unique<ScriptsRecord>(ScriptsRecord{std::move(base), std::move(t), std::move(b),
                                                              std::move(tl), std::move(bl), std::move(tr),
                                                              std::move(br)});
  return make_component(styles, math_class, Span::detached(), std::move(record));
}

// Each level fills its free positions from the slots of the enclosing level, resolves its base
// with slots of its own, and then renders what is left in them. Attachments therefore move to the
// innermost level with room for them.
DiagResult<MathItem> resolve_attach(ResolveContext& context, const Content& elem, MergeSlots& slots,
                                    bool primes_outward, const StyleChain& styles) {
  const auto& attach = fields_of<AttachElem>(elem);
  const StyleChain& sup = chain_in_arena(context, styles, style_for_superscript(styles));
  Styles sub_list = style_for_superscript(styles);
  // Subscripts use the superscript size and are cramped as well; superscripts inherit the cramped
  // state of the surrounding chain.
  EquationElem::set_internal_8(sub_list, true);
  const StyleChain& sub = chain_in_arena(context, styles, std::move(sub_list));

  SlotValues values = own_values(attach, styles);
  // This must be worked out before the loop pulls values in, because it asks what the element
  // itself supplies. With no tr of its own, primes can only come from outside, and they are sent
  // back out if this level or one further out in the same run has a t.
  const bool next_outward = !values[kSlotTr] && (primes_outward || values[kSlotT]);
  MergeSlots next;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) values[i] = slots[i].take();
    // The new slot points at the enclosing one, so a take further in pulls replacements through
    // this level. The slots live in the callers' frames, which outlast the recursion.
    next[i] = MergeSlot{std::move(values[i]), &slots[i]};
  }

  // Equations around the base are looked through, so an attach inside one can still merge with
  // this one.
  const Content* base = &attach.base;
  while (base->is<EquationElem>()) base = &fields_of<EquationElem>(*base).body;
  // A nested attach base is one more level of nesting, like a body, so a
  // deep stack of them ends in the depth error instead of the stack's end.
  DiagResult<MathItem> resolved = utils::unexpected(DiagList{});
  if (!base->is<AttachElem>()) {
    resolved = resolve_content(context, *base, styles);
  } else if (context.depth >= kMaxResolveDepth) {
    return utils::unexpected(depth_exceeded(base->span()));
  } else {
    // The depth is restored before the result is examined, so an error leaves the counter balanced
    // too.
    ++context.depth;
    resolved = resolve_attach(context, *base, next, next_outward, styles);
    --context.depth;
  }
  if (!resolved) return utils::unexpected(std::move(resolved).error());
  MathItem base_item = std::move(*resolved);

  // What an inner level pulled in was replaced by what lay further out.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::move(next[i].value);
  bool any = false;
  for (const std::optional<Content>& value : values) any = any || value.has_value();
  // All attachments may have moved inward. For an attach with only t around an attach with only b,
  // the inner level takes t and builds the scripts component, and this level returns it without a
  // second wrapper.
  if (!any) return base_item;

  // The base has to be resolved first, since the decision reads the limits property of its
  // component.
  if (!takes_limits(base_item, styles)) place_as_scripts(values, slots[kSlotTr], next_outward);

  SELVO_TRY(std::optional<MathItem> t, resolve_slot(context, values[kSlotT], sup));
  SELVO_TRY(std::optional<MathItem> b, resolve_slot(context, values[kSlotB], sub));
  SELVO_TRY(std::optional<MathItem> tl, resolve_slot(context, values[kSlotTl], sup));
  SELVO_TRY(std::optional<MathItem> bl, resolve_slot(context, values[kSlotBl], sub));
  SELVO_TRY(std::optional<MathItem> tr, resolve_slot(context, values[kSlotTr], sup));
  SELVO_TRY(std::optional<MathItem> br, resolve_slot(context, values[kSlotBr], sub));
  return new_scripts_item(std::move(base_item), std::move(t), std::move(b), std::move(tl), std::move(bl),
                          std::move(tr), std::move(br), styles);
}

// The mark is left on the resolved component and read by takes_limits when this element is the
// base of an attach. An item that is no component passes through unmarked.
DiagResult<void> resolve_scripts(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  SELVO_TRY(MathItem item, resolve_content(context, fields_of<ScriptsElem>(elem).body, styles));
  if (Component* c = item.component()) c->props.limits = Limits::Never;
  context.items.push_back(std::move(item));
  return {};
}

DiagResult<void> resolve_limits(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  const auto& limits = fields_of<LimitsElem>(elem);
  SELVO_TRY(MathItem item, resolve_content(context, limits.body, styles));
  // Inline placement defaults to true, which gives Always. When it is false, limits apply in
  // display size only and the attachments become scripts elsewhere.
  const bool inline_too = own_or_styles<LimitsElem>(limits.inline_, styles, LimitsElem::kInline, true);
  if (Component* c = item.component()) c->props.limits = inline_too ? Limits::Always : Limits::Display;
  context.items.push_back(std::move(item));
  return {};
}

DiagResult<void> resolve_primes(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  static constexpr char32_t kGlyphs[] = {U'\u2032', U'\u2033', U'\u2034', U'\u2057'};
  const std::uint64_t count = fields_of<PrimesElem>(elem).count;
  // Counts of one to four have a glyph of their own: a count of 3 reads index 2, the triple prime.
  // Zero and counts above four skip the table, which keeps the index in range, and go into a
  // record that holds the count.
  if (count >= 1 && count <= 4) {
    SELVO_TRY(MathItem item, resolve_char(context, kGlyphs[count - 1], elem.span(), styles));
    context.items.push_back(std::move(item));
    return {};
  }
  context.items.push_back(make_component(styles, std::nullopt, Span::detached(),
                                         std::make_unique<PrimesRecord>(PrimesRecord{count})));
  return {};
}

}  // namespace selvo::library::math::ir
