#pragma once
// A markup argument value: its markup text and the formula records inside
// it, whose offsets point into that text.

#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/math/formulas.hpp"

namespace pilvar::emit::svo {

class SvoBuf;
struct DictEntry;

struct Val {
  std::string markup;
  std::vector<math::Formula> formulas;

  // The string literal of a text.
  static Val str(std::string_view text);
  // Markup the program writes itself: a number with its unit, true, a bare
  // name. Never user text.
  static Val raw(std::string markup);
  // "(key: value, ...)"; "(:)" when empty.
  static Val dict(std::vector<DictEntry> entries);
  // "(item, item, )": every item followed by ", "; "()" when empty.
  static Val array(std::vector<Val> items);
  // "[" + the buffer's text without trailing line feeds + "]".
  static Val content(SvoBuf buf);

  // Moves the value onto the end of `text`, its records onto `formulas`,
  // shifted to where the text lands.
  static void take(Val value, std::string& text, std::vector<math::Formula>& formulas);

  friend bool operator==(const Val&, const Val&) = default;
};

struct DictEntry {
  std::string_view key;  // a bare identifier of the program, never user text
  Val value;
};

}  // namespace pilvar::emit::svo
