// MathML operators: which items become operator elements, and the
// attributes that make a browser reproduce the typeset spacing, stretching
// and limits, each written only where it differs from the browser's own
// inference from the operator dictionary and the operator's place in its row.

#include <charconv>
#include <string>
#include <utility>

#include "mathml_names.hpp"
#include "selvo/html/css.hpp"
#include "selvo/html/mathml.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/math/ir/resolve.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::html::mathml {

namespace {

namespace lib = library;
using lib::Content;
using utils::MathClass;

// What the operator table of a glyph, text or primes item asks for.
struct OperatorRequest {
  // A view, not a copy: the characters must stay alive until build_operator has returned, as
  // convert_primes ensures with a local string.
  std::string_view text;
  // Must be set before the request reaches build_operator, which dereferences it unchecked.
  const ir::Component* item = nullptr;
  RowPosition position = RowPosition::Alone;
  // Empty leaves the form to the item's place in its row.
  std::optional<Form> form;
  bool fence = false;
  bool separator = false;
  bool largeop = false;
  // Null for text and primes, which therefore count as not stretching.
  const ir::GlyphRecord* stretch = nullptr;
};

// Every enumerator gives a form, so build_operator may dereference the result unchecked. An item
// alone in its row counts as infix.
std::optional<Form> form_from_position(RowPosition position) {
  switch (position) {
    case RowPosition::Infix: return Form::Infix;
    case RowPosition::Prefix: return Form::Prefix;
    case RowPosition::Postfix: return Form::Postfix;
    case RowPosition::First: return Form::Prefix;
    case RowPosition::Middle: return Form::Infix;
    case RowPosition::Last: return Form::Postfix;
    case RowPosition::Alone: return Form::Infix;
  }
  return Form::Infix;
}

bool is_dictionary_separator(std::string_view text) { return text == "," || text == ";" || text == "\u2063"; }

// The words are spelled out because leaving one of these attributes out means the dictionary's
// value, not false.
lib::Str truth(bool value) { return lib::Str(value ? "true" : "false"); }

// Settles spacing and form first, looks up the dictionary record for that form, then writes an
// attribute where the request and the record differ. The form must be known before the lookup,
// since the record depends on it.
Content build_operator(const OperatorRequest& request, MathmlConverter& converter) {
  const MathNames& names = math_names();
  const ir::Component& item = *request.item;
  // The spacing comes from an embellished operator around this one, if any.
  std::optional<double> lspace = item.props.leading;
  std::optional<double> rspace = item.props.trailing;
  bool limits = false;
  RowPosition position = request.position;
  // Pending values replace the item's own spacing and position. They are reset at once so that
  // just the first operator built takes them; left in place, a later operator would get the same
  // spacing again.
  if (converter.pending) {
    lspace = converter.pending->lspace;
    rspace = converter.pending->rspace;
    limits = converter.pending->has_limits;
    position = converter.pending->position;
    converter.pending.reset();
  }
  std::optional<Form> explicit_form = request.form;
  // An operator opening an aligned segment keeps its trailing space for
  // both sides and is spaced as infix, though it stands first.
  if (item.props.no_leading) {
    lspace = rspace;
    explicit_form = Form::Infix;
  }
  // The form and the dictionary's record.
  const Form positional = *form_from_position(position);
  const Form form = explicit_form.value_or(positional);
  // Exact means the class asks for another form than the place gives. A binary glyph standing
  // first wants infix where its place gives prefix, so form="infix" is written and the lookup
  // takes the infix record without trying the other forms.
  const bool exact = explicit_form.has_value() && *explicit_form != positional;
  const OperatorInfo& info = OperatorInfo::of(request.text, form, exact);

  MathBuilder op(names.op);
  if (exact) op.attr(names.form, lib::Str(form_name(form)));
  if (request.fence != is_fence(request.text)) op.attr(names.fence, truth(request.fence));
  const bool listed_separator = is_dictionary_separator(request.text);
  if (request.separator != listed_separator) op.attr(names.separator, truth(request.separator));
  const bool solidus = request.text == "/" && form == Form::Infix;
  // Unset spacing counts as zero, not as the browser's default. An infix comma has the record 0
  // and 3/18, so with nothing set no lspace is written, but rspace="0em" is.
  const double leading = lspace.value_or(0.0);
  const double trailing = rspace.value_or(0.0);
  // The comparison is exact, so a value that differs from the record's in its last bit is written
  // out. An infix solidus gets both attributes even when they match.
  if (leading != info.lspace || solidus) op.attr(names.lspace, lib::Str(em_text(leading)));
  if (trailing != info.rspace || solidus) op.attr(names.rspace, lib::Str(em_text(trailing)));

  // Stretching along the operator's own axis.
  bool horizontal = false;
  {
    std::size_t pos = 0;
    // The decode must end at the text's end, so a text of several characters is never horizontal.
    // Empty text, as a primes count of zero gives, is not decoded.
    if (!request.text.empty()) {
      const char32_t c = utils::utf8::next(request.text, pos);
      horizontal = pos == request.text.size() && stretches_horizontally(c);
    }
  }
  bool stretch = false;
  // Points at the request for the operator's own axis and stays null when there is no glyph
  // record, which the minsize step tests for.
  const std::optional<ir::StretchRequest>* half = nullptr;
  if (request.stretch != nullptr) {
    if (horizontal) {
      stretch = request.stretch->horizontal.has_value() && request.stretch->horizontal_flag;
      half = &request.stretch->horizontal;
    } else {
      stretch = request.stretch->vertical.has_value() && request.stretch->vertical_flag;
      half = &request.stretch->vertical;
    }
  }
  if (stretch != info.properties.has(OperatorProperties::kStretchy)) op.attr(names.stretchy, truth(stretch));
  if (stretch && !horizontal && !info.properties.has(OperatorProperties::kSymmetric)) {
    op.attr(names.symmetric, truth(true));
  }
  // A size of exactly 100% asks for nothing: nested stretches may compose
  // to one.
  if (stretch && half != nullptr && half->has_value() && (*half)->size.has_value() &&
      !lib::math::ir::is_exactly_full(*(*half)->size)) {
    op.attr(names.minsize, lib::Str(css::to_css(*(*half)->size)));
  }
  if (request.largeop != info.properties.has(OperatorProperties::kLargeop)) {
    op.attr(names.largeop, truth(request.largeop));
  }
  // In inline style a browser moves the limits of such an operator to the script position; the
  // false value keeps them under and over it. Without pending values limits stays false and this
  // is skipped.
  if (limits && converter.implied.inline_style && info.properties.has(OperatorProperties::kMovablelimits)) {
    op.attr(names.movablelimits, truth(false));
  }
  return op.body(converter.text_content(request.text, item)).pack(item.props.span);
}

bool class_is(const ir::Component& item, std::initializer_list<MathClass> classes) {
  if (!item.props.math_class) return false;
  for (const MathClass c : classes) {
    if (*item.props.math_class == c) return true;
  }
  return false;
}

// Tags and ignorant components are left out when a row is judged.
bool skipped_in_rows(const ir::MathItem& item) {
  if (item.tag() != nullptr) return true;
  const ir::Component* component = item.component();
  return component != nullptr && component->props.ignorant;
}

}  // namespace

// Plain to_chars ignores the locale, so the decimal sign stays a point: 5/18 becomes
// "0.2777777777777778em". The buffer has room for any double in this form.
std::string em_text(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr) + "em";
}

// Text counts as space-like unless its class is Large, because convert_large_text makes that an
// operator. A group passes when no child that counts fails, so an empty group passes too.
bool is_space_like(const ir::MathItem& item) {
  if (item.spacing() != nullptr || item.is_space()) return true;
  const ir::Component* component = item.component();
  if (component == nullptr) return false;
  if (component->kind() == ir::MathKind::Text) return !class_is(*component, {MathClass::Large});
  if (const ir::GroupPayload* group = component->group()) {
    for (const ir::MathItem& child : group->items) {
      if (!skipped_in_rows(child) && !is_space_like(child)) return false;
    }
    return true;
  }
  return false;
}

bool is_embellished_operator(const ir::MathItem& item) {
  const ir::Component* component = item.component();
  return component != nullptr && is_embellished_operator(*component);
}

// Follows the part that the rest hangs on, down to a glyph or a large text: a fraction's
// numerator, the base of scripts or of an accent, a group's single core.
bool is_embellished_operator(const ir::Component& item) {
  const ir::Component* component = &item;
  switch (component->kind()) {
    case ir::MathKind::Glyph:
      return class_is(*component, {MathClass::Binary, MathClass::Closing, MathClass::Diacritic, MathClass::Fence,
                                   MathClass::Large, MathClass::Opening, MathClass::Punctuation,
                                   MathClass::Relation, MathClass::Unary, MathClass::Vary});
    case ir::MathKind::Text: return class_is(*component, {MathClass::Large});
    case ir::MathKind::Fraction:
      return is_embellished_operator(std::get<std::unique_ptr<ir::FractionRecord>>(component->payload)->num);
    case ir::MathKind::Scripts:
      return is_embellished_operator(std::get<std::unique_ptr<ir::ScriptsRecord>>(component->payload)->base);
    case ir::MathKind::Accent:
      return is_embellished_operator(std::get<std::unique_ptr<ir::AccentRecord>>(component->payload)->base);
    case ir::MathKind::Group: {
      // Exactly one child may be left once tags, ignorant components and space-like items are
      // passed over, and it must be embellished itself. A relation sign between two spaces passes;
      // the sign followed by a letter fails, and so does a group with nothing left.
      bool found = false;
      for (const ir::MathItem& child : component->group()->items) {
        if (skipped_in_rows(child) || is_space_like(child)) continue;
        if (found || !is_embellished_operator(child)) return false;
        found = true;
      }
      return found;
    }
    default: return false;
  }
}

bool has_limits(const ir::MathItem& item) {
  const ir::Component* component = item.component();
  return component != nullptr && has_limits(*component);
}

// Takes the same path as is_embellished_operator, except that a group answers yes when any child
// has limits, not just a single core.
bool has_limits(const ir::Component& item) {
  const ir::Component* component = &item;
  switch (component->kind()) {
    case ir::MathKind::Scripts: {
      const auto& scripts = *std::get<std::unique_ptr<ir::ScriptsRecord>>(component->payload);
      return scripts.t.has_value() || scripts.b.has_value() || has_limits(scripts.base);
    }
    case ir::MathKind::Fraction:
      return has_limits(std::get<std::unique_ptr<ir::FractionRecord>>(component->payload)->num);
    case ir::MathKind::Accent:
      return has_limits(std::get<std::unique_ptr<ir::AccentRecord>>(component->payload)->base);
    case ir::MathKind::Group:
      for (const ir::MathItem& child : component->group()->items) {
        if (has_limits(child)) return true;
      }
      return false;
    default: return false;
  }
}

// Translates the item's class into the form, fence, separator and largeop that build_operator
// compares with the dictionary. Classes without a case of their own become identifiers, apart from
// primes and "!".
Content convert_glyph(const ir::Component& item, RowPosition position, MathmlConverter& converter) {
  const ir::GlyphRecord& glyph = *std::get<std::unique_ptr<ir::GlyphRecord>>(item.payload);
  OperatorRequest request{.text = glyph.text, .item = &item, .position = position, .stretch = &glyph};
  const MathClass math_class = item.props.math_class.value_or(MathClass::Normal);
  switch (math_class) {
    case MathClass::Binary:
    case MathClass::Relation: request.form = Form::Infix; break;
    case MathClass::Closing: request.form = Form::Postfix; request.fence = true; break;
    case MathClass::Diacritic: request.form = Form::Postfix; break;
    // No form is set, because the same glyph may open or close: a bar that is first in its row is
    // prefix, one that is last is postfix.
    case MathClass::Fence: request.fence = true; break;
    case MathClass::Large:
      request.form = Form::Prefix;
      // The item's class can differ from the glyph's own; a glyph that is Large through the item
      // alone gets the prefix form without largeop.
      request.largeop = glyph.math_class == MathClass::Large;
      break;
    case MathClass::Opening: request.form = Form::Prefix; request.fence = true; break;
    case MathClass::Punctuation: request.separator = true; break;
    case MathClass::Unary:
    case MathClass::Vary: request.form = Form::Prefix; break;
    default: {
      const std::string_view text = glyph.text;
      if (math_class == MathClass::Normal &&
          (text == "\u2032" || text == "\u2033" || text == "\u2034" || text == "\u2057" || text == "!")) {
        request.form = Form::Postfix;
        break;
      }
      // No operator: an identifier, kept upright where a browser would
      // turn a lone letter italic.
      MathBuilder identifier(math_names().identifier);
      if (will_auto_transform(text)) identifier.attr(math_names().mathvariant, lib::Str("normal"));
      return identifier.body(converter.text_content(text, item)).pack(item.props.span);
    }
  }
  return build_operator(request, converter);
}

// Neither stretching nor largeop is asked for, so build_operator writes "false" for either
// property that the dictionary record has.
Content convert_large_text(const ir::Component& item, RowPosition position, MathmlConverter& converter) {
  const auto& text = std::get<ir::TextPayload>(item.payload);
  return build_operator({.text = text.text, .item = &item, .position = position, .form = Form::Prefix}, converter);
}

// Writes one U+2032 per prime: a count of 3 gives three characters in a single operator, not the
// triple prime character.
Content convert_primes(const ir::Component& item, RowPosition position, MathmlConverter& converter) {
  const std::uint64_t count = std::get<std::unique_ptr<ir::PrimesRecord>>(item.payload)->count;
  std::string text;
  for (std::uint64_t i = 0; i < count; ++i) text += "\u2032";
  return build_operator({.text = text, .item = &item, .position = position, .form = Form::Postfix}, converter);
}

// Drops form, lspace and rspace, which depend on the operator's place in a row, and keeps the rest
// in order. Content that is not an operator element, or has no attributes, is left as it is.
void strip_row_attributes(Content& op) {
  Content* target = &op;
  // Style wrappers may be nested, so they are peeled until the innermost child is reached, and the
  // change is made in place beneath them.
  while (target->is<lib::foundations::StyledElem>()) {
    target = &target->to_packed_mut<lib::foundations::StyledElem>()->fields_mut().child;
  }
  const auto* elem = target->to_packed<lib::html::HtmlElem>();
  if (elem == nullptr || (*elem)->tag != math_names().op || !(*elem)->attrs.is_set()) return;
  const MathNames& names = math_names();
  // The kept list is completed before the mutable access below, because the loop reads from the
  // same element that is then changed.
  lib::html::HtmlAttrs kept;
  for (const auto& [attr, value] : (*elem)->attrs.get()) {
    if (attr == names.form || attr == names.lspace || attr == names.rspace) continue;
    kept.push(attr, value);
  }
  target->to_packed_mut<lib::html::HtmlElem>()->fields_mut().attrs = std::move(kept);
}

}  // namespace selvo::html::mathml
