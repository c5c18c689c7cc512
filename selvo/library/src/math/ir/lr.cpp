// Left/right groups: the fences of a run and its claimed middle delimiters
// are asked to grow with the run, and the run becomes one fenced group, or
// one per row and column piece sharing one sizing.

#include <cmath>
#include <memory>
#include <utility>

#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/math/lr_elem.hpp"
#include "selvo/library/math/ir/resolve.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library::math::ir {

// Builds the fenced part of an equation. resolve_lr lets the body append to context.items, lifts
// the new run back off without the ignorable items at its ends, and writes one stretch request
// into its fences and middle delimiters. It then takes the fences out, has process sequence the
// rest, and pushes fenced items in its place. A run that comes out as one single item stays where
// it is and is only given the new request by refence_single. The glyph field mid carries state
// between nested groups: unset means no middle delimiter, false one not yet claimed, true one that
// a group has claimed.
bool is_exactly_full(const Rel& size) {
  const double ratio = size.rel.get();
  const double abs = size.abs.abs.to_raw();
  const double em = size.abs.em.get();
  if (std::isnan(ratio) || std::isnan(abs) || std::isnan(em)) utils::fault("float is NaN");
  return ratio == 1.0 && abs == 0.0 && em == 0.0;
}

// Adds the absolute and the em part of a size; the ratio is left to the caller. With 2 units plus
// 0.5em at a font size of 10 the result is 2 + 5 = 7. An em product that is not finite counts as
// zero, and a sum that is still NaN becomes zero, so the result is not NaN.
Abs resolve_size_abs(const Rel& size, const StyleChain& styles) {
  const Abs font_size = resolve_font_size(styles);
  const double em = size.abs.em.get() * font_size.to_raw();
  double sum = size.abs.abs.to_raw() + (std::isfinite(em) ? em : 0.0);
  if (std::isnan(sum)) sum = 0.0;
  return Abs::raw(sum);
}

namespace {

// The default size, for which is_exactly_full holds, so a group without a size of its own counts
// as not custom.
const Rel kFull{Ratio::one(), Length::zero()};

Rel lr_size(const Settable<Rel>& own, const StyleChain& styles) {
  const Rel size = own_or_styles<LrElem>(own, styles, LrElem::kSize, kFull);
  // Only the ratio is checked here, because it goes into the request target unchanged, while
  // resolve_size_abs cleans up the absolute part itself.
  if (std::isnan(size.rel.get())) utils::fault("float is NaN");
  return size;
}

// Overwrites an earlier vertical request and drops a horizontal one, so the last group to call
// this decides the size. With set_horizontal_flag false, horizontal_flag keeps the value it had;
// mark_fence uses that form.
void fence(GlyphRecord& glyph, const StretchRequest& request, bool set_horizontal_flag) {
  glyph.vertical = request;
  glyph.vertical_flag = true;
  glyph.horizontal.reset();
  if (set_horizontal_flag) glyph.horizontal_flag = true;
}

// Claims the middle delimiters directly in `item` (and the item itself).
void claim_mids_in(MathItem& item, const StretchRequest& request) {
  // The walk goes down through plain groups only. Other components with content of their own, such
  // as an inner fenced run, are not entered, so their middle delimiters keep the request they
  // have.
  Component* c = item.component();
  if (c == nullptr) return;
  if (GroupPayload* group = c->group()) {
    for (MathItem& child : group->items) claim_mids_in(child, request);
    return;
  }
  GlyphRecord* glyph = c->glyph();
  // Only delimiters already claimed (mid is true) are resized; unset and false both fail this
  // comparison.
  if (glyph != nullptr && glyph->mid == true) fence(*glyph, request, true);
}

// A second group around one fenced run sizes that run's fences and
// claimed middle delimiters again.
void refence_single(MathItem& item, const StretchRequest& request) {
  if (item.component() == nullptr) return;  // spacing, a space or a marker
  Component& c = *item.component();
  if (FencedRecord* fenced = c.fenced()) {
    for (std::optional<MathItem>* side : {&fenced->open, &fenced->close}) {
      if (!*side) continue;
      if (Component* delim = (*side)->component(); delim != nullptr && delim->glyph() != nullptr) {
        fence(*delim->glyph(), request, true);
      }
    }
    // A body split over rows and columns keeps its pieces in the shared sizing, so the piece is
    // looked up by its index and only that one is searched.
    if (auto* piece = std::get_if<SharedPiece>(&fenced->body)) {
      claim_mids_in(piece->shared->segments[piece->index], request);
    } else {
      claim_mids_in(std::get<MathItem>(fenced->body), request);
    }
  } else if (GlyphRecord* glyph = c.glyph()) {
    // A lone delimiter grows only by the absolute part.
    StretchRequest absolute = request;
    // With the ratio at zero only target.abs can enlarge the glyph: a size of 120% + 3pt asks for
    // 3pt here. The copy keeps the caller's request unchanged.
    absolute.target.ratio = Ratio::zero();
    glyph->vertical = absolute;
    glyph->vertical_flag = true;
  }
}

bool has_class(const MathItem& item, MathClass cls) {
  const Component* c = item.component();
  return c != nullptr && c->props.math_class == cls;
}

// Turns a delimiter at the edge of a run into the fence for that side, whatever side it was
// written for. In "]a, b[" the first item has class Closing and becomes Opening, and the last goes
// from Opening to Closing. Items of other classes keep their class, and resolve_lr then sees no
// fence on that side.
void mark_fence(MathItem& item, MathClass becomes, const StretchRequest& request) {
  Component* c = item.component();
  if (c == nullptr) return;
  const std::optional<MathClass> cls = c->props.math_class;
  // An item without a class leaves here too, since an empty optional differs from all three
  // values.
  if (cls != MathClass::Opening && cls != MathClass::Closing && cls != MathClass::Fence) return;
  if (GlyphRecord* glyph = c->glyph()) fence(*glyph, request, false);
  c->props.math_class = becomes;
}

}  // namespace

// Resolves one group and appends its result to context.items. The order of steps matters: the edge
// classes must be settled before the fences are looked for, and the fences must be out before
// process sees the sequence.
DiagResult<void> resolve_lr(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  const auto& lr = fields_of<LrElem>(elem);
  const Content* body = &lr.body;
  if (body->is<EquationElem>()) body = &fields_of<EquationElem>(*body).body;
  if (body->is<LrElem>()) {
    const auto& inner = fields_of<LrElem>(*body);
    // A directly nested group of plain full size is skipped, so the size of the outer group
    // governs. An inner group with a custom size is resolved by itself and comes back as a fenced
    // item, which refence_single then handles.
    if (is_exactly_full(lr_size(inner.size, styles))) body = &inner.body;
  }

  const std::size_t start = context.items.size();
  SELVO_CHECK(resolve_elem(context, *body, styles));

  // The range [first, end) leaves out ignorable items at both ends, so that the delimiters can be
  // found at its edges. If everything is ignorable, first meets end and n is 0.
  std::size_t first = start;
  std::size_t end = context.items.size();
  while (first < end && context.items[first].is_ignorable()) ++first;
  while (end > first && context.items[end - 1].is_ignorable()) --end;
  const std::size_t n = end - first;

  const Rel size = lr_size(lr.size, styles);
  const bool custom = !is_exactly_full(size);
  StretchRequest request;
  if (custom) request.size = size;
  request.target = RelAbs{size.rel, resolve_size_abs(size, styles)};
  request.short_fall = 0.1;

  if (n == 1) {
    refence_single(context.items[first], request);
    return {};
  }

  // The items behind the run must come off first, because take_tail removes everything from its
  // index to the end. They are put back after the group is pushed; ignorable items before the run
  // never leave context.items.
  std::vector<MathItem> after = take_tail(context.items, end);
  std::vector<MathItem> inner = take_tail(context.items, first);
  if (n >= 2) {
    mark_fence(inner.front(), MathClass::Opening, request);
    mark_fence(inner.back(), MathClass::Closing, request);
    for (MathItem& item : inner) {
      Component* c = item.component();
      GlyphRecord* glyph = c != nullptr ? c->glyph() : nullptr;
      // Only unclaimed delimiters are taken. One that an inner group has claimed holds true and
      // keeps that group's request.
      if (glyph != nullptr && glyph->mid == false) {
        glyph->mid = true;
        fence(*glyph, request, true);
      }
    }
  }

  const bool opening = n > 0 && has_class(inner.front(), MathClass::Opening);
  const bool closing = n > 0 && has_class(inner.back(), MathClass::Closing);
  // Weak spacing right inside a fence goes; the indices count before any
  // removal, so a run of three tests its middle item once.
  std::optional<std::size_t> drop_after_open;
  std::optional<std::size_t> drop_before_close;
  if (opening && n > 1 && inner[1].is_weak_spacing()) drop_after_open = 1;
  if (closing && n >= 2 && inner[n - 2].is_weak_spacing() && drop_after_open != n - 2) {
    drop_before_close = n - 2;
  }
  // The higher index goes first, so that index 1 still names the same item in the second removal.
  if (drop_before_close) inner.erase(inner.begin() + static_cast<std::ptrdiff_t>(*drop_before_close));
  if (drop_after_open) inner.erase(inner.begin() + static_cast<std::ptrdiff_t>(*drop_after_open));

  std::optional<MathItem> open;
  std::optional<MathItem> close;
  if (opening) {
    open = std::move(inner.front());
    inner.erase(inner.begin());
  }
  if (closing) {
    close = std::move(inner.back());
    inner.pop_back();
  }

  ProcessedSequence processed = process(std::move(inner), false, false);
  std::vector<MathItem>& items = processed.items;
  // With the fences gone, the last significant item is the end of the content, so spacing that was
  // inside the run is now trailing and is trimmed.
  if (auto last = last_significant(items)) {
    Component* c = items[*last].component();
    if (closing && c != nullptr && c->props.math_class == MathClass::Punctuation &&
        (c->props.size == MathSize::Text || c->props.size == MathSize::Display)) {
      // The thin space after punctuation that class spacing would have put
      // before the closing delimiter, which is no longer in the sequence.
      if (!c->props.trailing) c->props.trailing = kThinSpace;
    } else {
      if (items[*last].is_weak_spacing()) items.erase(items.begin() + static_cast<std::ptrdiff_t>(*last));
      if (!closing) {
        // The search is repeated because the removal above may have changed which item is last.
        // Without a closing fence a final line break is dropped and the count lowered, so "(a \"
        // can still become one group. With a closing fence the break stays, and that fence goes on
        // the last, empty row.
        if (auto again = last_significant(items); again && items[*again].is_linebreak()) {
          items.erase(items.begin() + static_cast<std::ptrdiff_t>(*again));
          --processed.linebreaks;
        }
      }
    }
  }

  if (processed.linebreaks == 0 && !processed.had_align_point) {
    MathItem group = make_group(std::move(items), styles);
    context.items.push_back(
        new_three_part_item(std::move(open), std::move(close), std::move(group), true, styles, elem.span()));
  } else {
    std::vector<AlignedRow> rows = split_rows(std::move(items), styles);
    auto shared = std::make_shared<SharedFenceSizing>();
    shared->styles = styles;
    for (AlignedRow& row : rows) {
      // The pieces are moved out, but each row keeps its length, and the loop below reads
      // rows[r].size() to place the markers.
      for (MathItem& piece : row) shared->segments.push_back(std::move(piece));
    }
    const std::size_t pieces = shared->segments.size();
    std::size_t index = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (r > 0) context.items.push_back(LinebreakMarker{});
      for (std::size_t col = 0; col < rows[r].size(); ++col, ++index) {
        if (col > 0) context.items.push_back(AlignPointMarker{});
        auto record = std::make_unique<FencedRecord>(FencedRecord{
            index == 0 ? std::move(open) : std::nullopt,
            index + 1 == pieces ? std::move(close) : std::nullopt, SharedPiece{shared, index}, true});
        context.items.push_back(make_component(styles, std::nullopt, elem.span(), std::move(record)));
      }
    }
  }
  for (MathItem& item : after) context.items.push_back(std::move(item));
  return {};
}

}  // namespace selvo::library::math::ir
