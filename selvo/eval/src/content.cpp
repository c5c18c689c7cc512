// The content the evaluator makes itself: the shared elements, displayed
// values, sequences and joins.

#include <utility>

#include "rules.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/model/parbreak_elem.hpp"
#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/utils/message_result.hpp"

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

Content display(const Value& value) { return library::display_content(value); }

Content display(Value&& value) {
  if (!value.is_content()) return library::display_content(value);
  // The handle is this value's alone (the value is not const, only its
  // accessor): moving it out spares a count raised and dropped again.
  Content content = std::move(const_cast<Content&>(value.as_content()));
  value = Value();
  return content;
}

Content sequence(std::vector<Content> pieces) {
  if (pieces.empty()) return Content::empty();
  if (pieces.size() == 1) return std::move(pieces.front());
  return Content::pack(library::foundations::SequenceElem{std::move(pieces)});
}

utils::MessageResult<Value> join(Value lhs, Value rhs) {
  // Content joins in place when the output holds its sequence alone, so
  // that a loop producing many items joins in linear time.
  return library::ops::join(std::move(lhs), std::move(rhs));
}

utils::MessageResult<void> join_into(Value& output, Value&& value) {
  // Most joins of a code sequence meet none (statements give it), which
  // leaves the other side as it is: no round through the library's join.
  if (value.is_none()) return {};
  if (output.is_none()) {
    output = std::move(value);
    return {};
  }
  SELVO_TRY(Value joined, join(std::move(output), std::move(value)));
  output = std::move(joined);
  return {};
}

}  // namespace selvo::eval
