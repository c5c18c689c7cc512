// The builders of math items and the readable dump that tests compare.

#include "selvo/library/math/ir/item.hpp"

#include <cstdio>
#include <string>
#include <string_view>

#include "selvo/library/elements/layout/place_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/math/ir/resolve.hpp"

namespace selvo::library::math::ir {

// Styles and properties are copied in, while the payload is moved because most of its alternatives
// are unique pointers that cannot be copied.
Component::Component(MathProperties props_in, StyleChain styles_in, Payload payload_in)
    : props(props_in), styles(styles_in), payload(std::move(payload_in)) {}
// The destructor and the moves are defined here, where the record types are complete, as the
// unique pointers in the payload require. Declaring the moves also leaves the component without
// copies, so an item has one owner.
Component::~Component() = default;
Component::Component(Component&&) noexcept = default;
Component& Component::operator=(Component&&) noexcept = default;

// This returns null for a component of another kind, which lets callers probe without checking the
// kind first. The component keeps ownership; since the record lives on the heap, its address
// survives a move of the component.
GlyphRecord* Component::glyph() {
  auto* boxed = std::get_if<std::unique_ptr<GlyphRecord>>(&payload);
  return boxed != nullptr ? boxed->get() : nullptr;
}
const GlyphRecord* Component::glyph() const {
  const auto* boxed = std::get_if<std::unique_ptr<GlyphRecord>>(&payload);
  return boxed != nullptr ? boxed->get() : nullptr;
}
// The lookup works as in glyph: null unless the payload is a fenced record, and a borrowed pointer
// otherwise.
FencedRecord* Component::fenced() {
  auto* boxed = std::get_if<std::unique_ptr<FencedRecord>>(&payload);
  return boxed != nullptr ? boxed->get() : nullptr;
}
const FencedRecord* Component::fenced() const {
  const auto* boxed = std::get_if<std::unique_ptr<FencedRecord>>(&payload);
  return boxed != nullptr ? boxed->get() : nullptr;
}

// Tags are ignorable by nature and components only when flagged, as external sets for placed
// content. Spacing, spaces, line breaks and align points all count as significant.
bool MathItem::is_ignorable() const {
  if (tag() != nullptr) return true;
  const Component* c = component();
  return c != nullptr && c->props.ignorant;
}

bool MathItem::is_weak_spacing() const {
  const SpacingItem* s = spacing();
  return s != nullptr && s->weak;
}

MathClass MathItem::spacing_class() const {
  // A component with no class set reports Normal here. wrapping_class differs in that it passes
  // the unset state on.
  if (const Component* c = component()) return c->props.math_class.value_or(MathClass::Normal);
  if (tag() != nullptr) return MathClass::Special;
  // Line breaks and align points end up here along with spacing and spaces.
  return MathClass::Space;
}

// Only size, cramped, class and span are filled in. The other properties, such as limits and
// spacing, keep their defaults until a caller changes them on the finished component. A chain
// without an equation size counts as text size, not cramped.
MathProperties math_style_from_chain(const StyleChain& styles, std::optional<MathClass> math_class,
                                     Span span) {
  const Element equation = EquationElem::elem();
  MathProperties props;
  props.size = styles.get<MathSize>(equation, EquationElem::kInternal6, MathSize::Text);
  props.cramped = styles.get<bool>(equation, EquationElem::kInternal8, false);
  props.math_class = math_class;
  props.span = span;
  return props;
}

namespace {

MathSize size_of(const StyleChain& styles) {
  return styles.get<MathSize>(EquationElem::elem(), EquationElem::kInternal6, MathSize::Text);
}

// The list sets the size alone, so a chain extended with it keeps its cramped state.
Styles size_style(MathSize size) {
  Styles out;
  EquationElem::set_internal_6(out, size);
  return out;
}

}  // namespace

Styles style_for_numerator(const StyleChain& styles) {
  // Each step goes down one size: display to text, text to script, and script to script-script,
  // where it stays. The default case covers both script sizes, so nested fractions stop shrinking
  // there.
  switch (size_of(styles)) {
    case MathSize::Display: return size_style(MathSize::Text);
    case MathSize::Text: return size_style(MathSize::Script);
    default: return size_style(MathSize::ScriptScript);
  }
}

Styles style_for_superscript(const StyleChain& styles) {
  // Display and text share a case, so a superscript in display size drops straight to script while
  // a numerator there would only drop to text.
  switch (size_of(styles)) {
    case MathSize::Display:
    case MathSize::Text: return size_style(MathSize::Script);
    default: return size_style(MathSize::ScriptScript);
  }
}

// The styles serve twice: the properties are read from them, and the chain itself is kept in the
// component for later use.
MathItem make_component(const StyleChain& styles, std::optional<MathClass> math_class, Span span,
                        Component::Payload payload) {
  return Component(math_style_from_chain(styles, math_class, span), styles, std::move(payload));
}

// A group has no class and a detached span, so neither is borrowed from its children.
MathItem make_group(std::vector<MathItem> items, const StyleChain& styles) {
  return make_component(styles, std::nullopt, Span::detached(), GroupPayload{std::move(items)});
}

// An unset class on a component stays unset in whatever wraps it, instead of turning into an
// explicit Normal. Items that are no components have no such state and report their spacing class.
std::optional<MathClass> wrapping_class(const MathItem& item) {
  if (const Component* c = item.component()) return c->props.math_class;
  return item.spacing_class();
}

MathItem MathItem::line(MathItem body, std::uint8_t position, const StyleChain& styles, Span span) {
  // The class is taken before the body is moved into the record, so the line behaves in its row as
  // the body would.
  const std::optional<MathClass> math_class = wrapping_class(body);
  return make_component(styles, math_class, span,
                        std::make_unique<LineRecord>(LineRecord{std::move(body), position}));
}

// The payload stores the address of the content, not a copy, so the content must outlive the item.
// Temporary content therefore has to be put in the arena before it is resolved.
MathItem MathItem::boxed(const Content& elem, const StyleChain& styles, Locator locator) {
  MathItem item = make_component(styles, std::nullopt, elem.span(), BoxPayload{&elem, locator});
  // The pointer needs no check because make_component has just built a component.
  item.component()->props.spaced = true;
  return item;
}

MathItem MathItem::external(const Content& content, const StyleChain& styles, Locator locator) {
  MathItem item =
      make_component(styles, std::nullopt, content.span(), ExternalPayload{&content, locator});
  item.component()->props.spaced = true;
  // Placed content is flagged as ignorable, so last_significant looks past it to the item before.
  item.component()->props.ignorant = content.is<layout::PlaceElem>();
  return item;
}

// Either delimiter may be absent. The body is stored as an item of its own, the alternative to the
// shared piece that the dump also handles. The class is left unset.
MathItem new_three_part_item(std::optional<MathItem> open, std::optional<MathItem> close,
                             MathItem body, bool axis_relative, const StyleChain& styles, Span span) {
  auto record = std::make_unique<FencedRecord>(
      FencedRecord{std::move(open), std::move(close), std::move(body), axis_relative});
  return make_component(styles, std::nullopt, span, std::move(record));
}

StretchRequest direct_request(double ratio, double short_fall) {
  StretchRequest request;
  // The ratio becomes a purely relative target: 1.0 is written as 100%+0pt in the dump. Fields not
  // assigned here keep their defaults.
  request.target = RelAbs{Ratio(ratio), Abs::zero()};
  request.short_fall = short_fall;
  return request;
}

StretchRequest display_operator_request() { return direct_request(1.0, 0.0); }

void request_vertical(MathItem& item, const StretchRequest& request, bool flag_horizontal) {
  Component* c = item.component();
  GlyphRecord* glyph = c != nullptr ? c->glyph() : nullptr;
  // Only glyphs can stretch, so for anything else the call does nothing and callers need not test
  // what resolve_char returned.
  if (glyph == nullptr) return;
  glyph->vertical = request;
  glyph->vertical_flag = true;
  // Dropping the horizontal request leaves the vertical one as the only one on the glyph, so
  // calling this again simply replaces the earlier request.
  glyph->horizontal.reset();
  // The flag is only ever raised here; passing false leaves an existing one as it was.
  if (flag_horizontal) glyph->horizontal_flag = true;
}

// ---- Dump -------------------------------------------------------------------------------

namespace {

// These tables are indexed by the numeric value of their enums without a bounds check. A new or
// reordered enumerator needs the same change in the table, or the dump prints wrong names or reads
// past the end.
constexpr std::string_view kClassNames[] = {
    "Normal", "Alphabetic", "Binary", "Closing", "Diacritic", "Fence",   "GlyphPart", "Large",
    "Opening", "Punctuation", "Relation", "Space", "Unary",   "Vary",    "Special"};
// The entries follow the values of kind(), so their order has to match that enum and not the order
// of the overloads below.
constexpr std::string_view kKindNames[] = {
    "Group",  "Multiline", "Radical", "Fenced", "Fraction", "SkewedFraction",
    "Table",  "Scripts",   "Accent",  "Cancel", "Line",     "Primes",
    "Text",   "Number",    "Glyph",   "Box",    "HtmlElement", "External"};
constexpr std::string_view kSizeNames[] = {"ScriptScript", "Script", "Text", "Display"};
constexpr std::string_view kLimitNames[] = {"Never", "Display", "Always"};

std::string number(double value) {
  char buffer[32];
  // Four significant digits keep rounding noise out of the compared text: 0.333333 becomes 0.3333
  // and 12345.6 becomes 1.235e+04. The buffer has ample room for this format.
  std::snprintf(buffer, sizeof buffer, "%.4g", value);
  return buffer;
}

std::string rel_abs(const RelAbs& value) {
  return number(value.ratio.get() * 100) + "%+" + number(value.abs.to_pt()) + "pt";
}

std::string offsets(const AugmentOffsets& offsets) {
  std::string out = "(";
  for (const std::int64_t offset : offsets.items()) {
    // The opening parenthesis is already in the string, so a length above one means an offset was
    // written. Offsets 1 and 3 give (1,3), and an empty list gives ().
    if (out.size() > 1) out += ',';
    out += std::to_string(offset);
  }
  return out + ")";
}

// The outer part is written in scaled mode only, and the size only when there is one. A direct
// request with ratio 1, shortfall 0.1 and no size reads: Direct target=100%+0pt short_fall=0.1.
std::string request(const StretchRequest& r) {
  std::string out = r.mode == StretchMode::Direct ? "Direct" : "Scaled";
  out += " target=" + rel_abs(r.target);
  if (r.mode == StretchMode::Scaled) out += " outer=" + rel_abs(r.outer);
  if (r.size) {
    out += " size=" + number(r.size->rel.get() * 100) + "%+" + number(r.size->abs.abs.to_pt()) +
           "pt+" + number(r.size->abs.em.get()) + "em";
  }
  out += " short_fall=" + number(r.short_fall);
  return out;
}

// The text grows in one string while the tree is walked depth first. Each component writes its
// kind, a head specific to the payload and its properties on one line, then its children one level
// deeper.
class Dumper {
 public:
  std::string out;

  void item(const MathItem& item, int depth, std::string_view label = {}) {
    indent(depth, label);
    const MathItem::Variant& v = item.variant();
    if (const auto* s = std::get_if<SpacingItem>(&v)) {
      out += "Spacing " + number(s->abs.to_pt()) + "pt+" + number(s->em.get()) + "em";
      if (s->weak) out += " weak";
      out += '\n';
    } else if (std::holds_alternative<SpaceItem>(v)) {
      out += "Space\n";
    } else if (const auto* t = std::get_if<TagItem>(&v)) {
      out += "Tag " + std::string(t->tag.as_start() != nullptr ? "start" : "end") + '\n';
    } else if (std::holds_alternative<LinebreakMarker>(v)) {
      out += "<linebreak>\n";
    } else if (std::holds_alternative<AlignPointMarker>(v)) {
      out += "<align-point>\n";
    } else {
      // By elimination only a component is left. If the variant gained another alternative without
      // a branch above, this get would throw.
      component(std::get<Component>(v), depth);
    }
  }

 private:
  void indent(int depth, std::string_view label) {
    // Each level indents by two spaces, so a child at depth 3 starts after six.
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    if (!label.empty()) {
      out += label;
      out += ": ";
    }
  }

  // The size is always written, the rest only where it departs from unset, false or Never. An
  // explicit zero still shows: leading=0 on the slash of an inline fraction differs from no
  // leading at all.
  void props(const MathProperties& p) {
    out += " [";
    out += kSizeNames[static_cast<int>(p.size)];
    if (p.math_class) {
      out += ' ';
      out += kClassNames[static_cast<int>(*p.math_class)];
    }
    if (p.leading) out += " leading=" + number(*p.leading);
    if (p.trailing) out += " trailing=" + number(*p.trailing);
    if (p.cramped) out += " cramped";
    if (p.ignorant) out += " ignorant";
    if (p.spaced) out += " spaced";
    if (p.no_leading) out += " no_leading";
    if (p.limits != Limits::Never) {
      out += " limits=";
      out += kLimitNames[static_cast<int>(p.limits)];
    }
    out += "]";
  }

  void optional_item(const std::optional<MathItem>& item, int depth, std::string_view label) {
    // The parameter hides the method of the same name, hence the explicit this. An absent item
    // writes nothing, not even its label.
    if (item) this->item(*item, depth, label);
  }

  void component(const Component& c, int depth) {
    out += kKindNames[static_cast<int>(c.kind())];
    // Both visits pick an overload by payload type. The head has to come before the properties and
    // the line end before the children, because everything is appended to the same string.
    std::visit([&](const auto& payload) { head(payload); }, c.payload);
    props(c.props);
    out += '\n';
    std::visit([&](const auto& payload) { children(payload, depth + 1); }, c.payload);
  }

  // This catches the payloads with nothing to add, such as groups and radicals. A new payload type
  // without its own overload lands here and still compiles, showing only its kind and properties.
  template <class T>
  void head(const T&) {}
  void head(const TextPayload& p) { out += " \"" + p.text + "\""; }
  void head(const NumberPayload& p) { out += " \"" + p.text + "\""; }
  void head(const std::unique_ptr<GlyphRecord>& g) {
    out += " \"" + g->text + "\"";
    // This is the class stored on the glyph record, which is separate from the one in the
    // component's properties, so a line can show both.
    if (g->math_class != MathClass::Normal) {
      out += " own=";
      out += kClassNames[static_cast<int>(g->math_class)];
    }
    // The field has three states: unset writes nothing, true writes claimed and false writes
    // waiting.
    if (g->mid) out += *g->mid ? " mid=claimed" : " mid=waiting";
    if (g->horizontal) out += " h{" + request(*g->horizontal) + "}";
    if (g->vertical) {
      // A request set through request_vertical has its flag raised, so the extra word marks a
      // vertical request whose flag is down.
      out += " v{" + request(*g->vertical) + (g->vertical_flag ? "" : " unflagged") + "}";
    }
  }
  void head(const MultilinePayload& p) {
    if (p.centered) out += " centered";
  }
  void head(const BoxPayload& p) { out += " " + std::string(p.elem->elem().name()); }
  void head(const ExternalPayload& p) { out += " " + std::string(p.content->elem().name()); }
  void head(const std::unique_ptr<FencedRecord>& f) {
    if (f->axis_relative) out += " axis_relative";
    if (const auto* piece = std::get_if<SharedPiece>(&f->body)) {
      // The index counts from zero while the second number is the total, so the middle one of
      // three pieces reads shared#1/3.
      out += " shared#" + std::to_string(piece->index) + "/" +
             std::to_string(piece->shared->segments.size());
    }
  }
  void head(const std::unique_ptr<FractionRecord>& f) {
    out += " around=" + number(f->around);
    if (!f->line) out += " no-line";
  }
  void head(const std::unique_ptr<PrimesRecord>& p) { out += " " + std::to_string(p->count); }
  void head(const std::unique_ptr<TableRecord>& t) {
    out += " align=" + std::to_string(t->align) + " alternation=" + std::to_string(t->alternation);
    out += " gaps=" + rel_abs(t->column_gap) + "," + rel_abs(t->row_gap);
    if (t->augment) {
      out += " hline=" + offsets(t->augment->hline) + " vline=" + offsets(t->augment->vline);
      out += t->augment->stroke.is_auto() ? " stroke=auto" : " stroke=set";
    }
  }
  void head(const std::unique_ptr<AccentRecord>& a) {
    if (a->bottom) out += " bottom";
    if (a->dotless) out += " dotless";
    if (a->under_over) out += " under_over";
  }
  void head(const std::unique_ptr<CancelRecord>& c) {
    out += " length=" + rel_abs(c->length) + " thickness=" + number(c->stroke.thickness.to_pt()) + "pt";
    // The optional is turned into a plain pointer so one condition covers the absent case. A fixed
    // angle is written in degrees, but a function has no printable value and is only named.
    if (const CancelAngle* angle = c->angle ? &*c->angle : nullptr) {
      out += angle->as_angle() != nullptr ? " angle=" + number(angle->as_angle()->to_deg()) + "deg"
                                          : std::string(" angle=func");
    }
    if (c->cross) out += " cross";
    if (c->inverted) out += " inverted";
  }
  // Position 0 is a line above the body, and every other value is written as under.
  void head(const std::unique_ptr<LineRecord>& l) { out += l->position == 0 ? " over" : " under"; }

  // Payloads without nested items end here. As with head, a new type that does hold items needs
  // its own overload for them to appear in the dump.
  template <class T>
  void children(const T&, int) {}
  void children(const GroupPayload& g, int depth) {
    for (const MathItem& child : g.items) item(child, depth);
  }
  // Shared by multiline payloads and table cells. Each row gets a heading line numbered from zero,
  // with its columns one level deeper, so an empty row still shows as a heading.
  void rows(const std::vector<AlignedRow>& rows, int depth, std::string_view name) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      indent(depth, {});
      out += std::string(name) + " " + std::to_string(r) + "\n";
      for (std::size_t col = 0; col < rows[r].size(); ++col) {
        item(rows[r][col], depth + 1, "col " + std::to_string(col));
      }
    }
  }
  void children(const MultilinePayload& m, int depth) { rows(m.rows, depth, "row"); }
  void children(const std::unique_ptr<TableRecord>& t, int depth) {
    for (std::size_t r = 0; r < t->cells.size(); ++r) {
      indent(depth, {});
      out += "table row " + std::to_string(r) + "\n";
      // Each entry of a table row is itself a row of columns, so the same routine prints it under
      // the name cell, one level below the table row heading.
      rows(t->cells[r], depth + 1, "cell");
    }
  }
  void children(const std::unique_ptr<FencedRecord>& f, int depth) {
    optional_item(f->open, depth, "open");
    if (const auto* body = std::get_if<MathItem>(&f->body)) {
      item(*body, depth, "body");
    } else {
      const SharedPiece& piece = std::get<SharedPiece>(f->body);
      // Only the segment this piece points to is printed, not its siblings, so a shared body is
      // not repeated in full under each piece. The index must lie within the segments.
      item(piece.shared->segments[piece.index], depth, "piece");
    }
    optional_item(f->close, depth, "close");
  }
  // An index that is absent leaves just the sign and the radicand.
  void children(const std::unique_ptr<RadicalRecord>& r, int depth) {
    optional_item(r->index, depth, "index");
    item(r->sign, depth, "sign");
    item(r->radicand, depth, "radicand");
  }
  void children(const std::unique_ptr<FractionRecord>& f, int depth) {
    item(f->num, depth, "num");
    item(f->denom, depth, "denom");
  }
  void children(const std::unique_ptr<SkewedFractionRecord>& f, int depth) {
    item(f->num, depth, "num");
    item(f->slash, depth, "slash");
    item(f->denom, depth, "denom");
  }
  // The labels follow the field order of the record, t, b, tl, bl, tr, br, and absent positions
  // are skipped. This shows where resolve_attach finally put each attachment.
  void children(const std::unique_ptr<ScriptsRecord>& s, int depth) {
    item(s->base, depth, "base");
    optional_item(s->t, depth, "t");
    optional_item(s->b, depth, "b");
    optional_item(s->tl, depth, "tl");
    optional_item(s->bl, depth, "bl");
    optional_item(s->tr, depth, "tr");
    optional_item(s->br, depth, "br");
  }
  void children(const std::unique_ptr<AccentRecord>& a, int depth) {
    item(a->base, depth, "base");
    item(a->accent, depth, "accent");
  }
  void children(const std::unique_ptr<CancelRecord>& c, int depth) { item(c->body, depth, "body"); }
  void children(const std::unique_ptr<LineRecord>& l, int depth) { item(l->body, depth, "body"); }
  void children(const std::unique_ptr<HtmlElementRecord>& h, int depth) {
    optional_item(h->body, depth, "body");
  }
};

}  // namespace

std::optional<std::size_t> last_significant(const std::vector<MathItem>& items) {
  // The decrement sits in the test, so the body sees indices from size minus one down to zero and
  // the unsigned counter never wraps inside it. An empty list skips the loop at once.
  for (std::size_t i = items.size(); i-- > 0;) {
    // The index, not the item, is returned: for a letter followed by a tag the result is 0. A list
    // made up of tags and ignorant components gives nothing.
    if (!items[i].is_ignorable()) return i;
  }
  return std::nullopt;
}

std::string dump(const MathItem& item) {
  Dumper dumper;
  dumper.item(item, 0);
  // The string is a member, not a local of its own, so without the explicit move it would be
  // copied on return.
  return std::move(dumper.out);
}

}  // namespace selvo::library::math::ir
