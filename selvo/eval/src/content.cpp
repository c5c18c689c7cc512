// The content the evaluator makes itself: the shared elements, displayed
// values, sequences and joins.

#include <utility>

#include "rules.hpp"
#include "selvo/library/elements/foundations.hpp"
#include "selvo/library/elements/model.hpp"
#include "selvo/library/elements/text.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/repr.hpp"

namespace selvo::eval {

using library::Str;

const Content& shared_space() {
  static const Content space = Content::pack(library::text::SpaceElem{});
  return space;
}

const Content& shared_linebreak() {
  static const Content linebreak = Content::pack(library::text::LinebreakElem{});
  return linebreak;
}

const Content& shared_parbreak() {
  static const Content parbreak = Content::pack(library::model::ParbreakElem{});
  return parbreak;
}

Content display(const Value& value) {
  if (value.is_content()) return value.as_content();
  library::DisplayForm form = library::display_form(value);
  switch (form.element) {
    case library::DisplayForm::Element::Empty: return Content::empty();
    case library::DisplayForm::Element::Text:
      return Content::pack(library::text::TextElem{Str(form.text)});
    case library::DisplayForm::Element::Symbol:
      return Content::pack(library::foundations::SymbolElem{Str(form.text)});
    case library::DisplayForm::Element::Raw: {
      // The raw text itself waits for the raw element's text field.
      library::text::RawElem raw;
      raw.block = false;
      raw.lang = std::optional<Str>(Str("svoc"));
      return Content::pack(std::move(raw));
    }
  }
  return Content::empty();
}

Content sequence(std::vector<Content> pieces) {
  if (pieces.empty()) return Content::empty();
  if (pieces.size() == 1) return std::move(pieces.front());
  return Content::pack(library::foundations::SequenceElem{std::move(pieces)});
}

utils::Expected<Value, std::string> join(Value lhs, Value rhs) {
  const auto displays = [](const Value& value) {
    return value.is_content() || value.is_str() || value.is_symbol();
  };
  if ((lhs.is_content() || rhs.is_content()) && displays(lhs) && displays(rhs)) {
    std::vector<Content> pieces;
    for (const Value* side : {&lhs, &rhs}) {
      Content piece = display(*side);
      // A sequence on either side is spliced, so that joins stay flat.
      if (const auto* seq = piece.to_packed<library::foundations::SequenceElem>()) {
        pieces.insert(pieces.end(), (*seq)->children.begin(), (*seq)->children.end());
      } else {
        pieces.push_back(std::move(piece));
      }
    }
    return Value::from_content(sequence(std::move(pieces)));
  }
  return library::ops::join(std::move(lhs), std::move(rhs));
}

}  // namespace selvo::eval
