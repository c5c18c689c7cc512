#include "selvo/library/foundations/label.hpp"

#include "selvo/library/foundations/repr.hpp"
#include "selvo/syntax/chars.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library {

utils::MessageResult<Label> Label::construct(std::string_view name) {
  if (name.empty()) return utils::unexpected(std::string("label name must not be empty"));
  return Label(utils::PicoStr::intern(name));
}

std::string repr(Label label) {
  const utils::ResolvedPicoStr resolved = label.resolve();
  const std::string_view name = resolved.view();
  bool literal = !name.empty();
  for (std::size_t i = 0; literal && i < name.size();) {
    const auto decoded = utils::utf8::decode(name, i);
    literal = syntax::is_valid_in_label_literal(decoded.c);
    i += decoded.len;
  }
  if (literal) {
    std::string out(1, '<');
    out.append(name).push_back('>');
    return out;
  }
  return "label(" + string_literal(name) + ")";
}

}  // namespace selvo::library
