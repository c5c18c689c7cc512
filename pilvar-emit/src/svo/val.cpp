/*
 * Builds values as markup together with the formulas inside it, whose ranges count from the
 * value's own first byte. Dictionaries, arrays and content blocks nest smaller values, and each
 * nesting step shifts the ranges by the bytes written ahead of them.
 */
#include "pilvar/emit/svo/val.hpp"

#include "pilvar/emit/svo/buf.hpp"
#include "pilvar/emit/svo/literal.hpp"

namespace pilvar::emit::svo {
namespace {

// With an empty target the whole vector is taken over and shifted in place, which saves moving
// formulas one by one. Both paths must add the same offset.
void shift_into(std::vector<math::Formula>&& from, std::uint64_t offset,
                std::vector<math::Formula>& to) {
  if (to.empty()) {
    to = std::move(from);
    for (math::Formula& f : to) {
      f.start += offset;
      f.end += offset;
    }
    return;
  }
  to.reserve(to.size() + from.size());
  for (math::Formula& f : from) {
    f.start += offset;
    f.end += offset;
    to.push_back(std::move(f));
  }
}

}  // namespace

Val Val::str(std::string_view text) { return Val{str_lit(text), {}}; }

Val Val::raw(std::string markup) { return Val{std::move(markup), {}}; }

void Val::take(Val value, std::string& text, std::vector<math::Formula>& formulas) {
  const std::uint64_t offset = text.size();
  text += value.markup;
  shift_into(std::move(value.formulas), offset, formulas);
}

Val Val::dict(std::vector<DictEntry> entries) {
  // "(:)" is the empty dictionary; "()" would be an empty array.
  if (entries.empty()) return Val{"(:)", {}};
  Val out;
  out.markup += '(';
  bool first = true;
  for (DictEntry& entry : entries) {
    if (!first) out.markup += ", ";
    first = false;
    out.markup += entry.key;
    out.markup += ": ";
    take(std::move(entry.value), out.markup, out.formulas);
  }
  out.markup += ')';
  return out;
}

Val Val::array(std::vector<Val> items) {
  Val out;
  out.markup += '(';
  for (Val& item : items) {
    take(std::move(item), out.markup, out.formulas);
    // The comma also follows the last item, since a single item in parentheses without one would
    // not be an array.
    out.markup += ", ";
  }
  out.markup += ')';
  return out;
}

Val Val::content(SvoBuf buf) {
  // Line feeds at the end are dropped, so "a\n\n" becomes "[a]".
  std::size_t length = buf.markup.size();
  while (length > 0 && buf.markup[length - 1] == '\n') --length;
  Val out;
  out.markup.reserve(length + 2);
  out.markup += '[';
  out.markup.append(buf.markup, 0, length);
  out.markup += ']';
  // The opening bracket is the one byte ahead of the content.
  shift_into(std::move(buf.formulas), 1, out.formulas);
  return out;
}

}  // namespace pilvar::emit::svo
