#pragma once
// What a browser assumes about a MathML operator by itself: its category in
// the operator dictionary (form, spacing and boolean properties), whether it
// is a fence, along which axis it stretches, and which lone identifiers it
// turns italic. The MathML conversion writes an attribute only where the
// typeset operator differs from these assumptions. Constant data and pure
// functions; nothing allocates.

#include <cstdint>
#include <optional>
#include <string_view>

namespace selvo::html::mathml {

// The numbers are part of the dictionary key.
enum class Form : std::uint8_t { Infix = 0, Prefix = 1, Postfix = 2 };

// "infix", "prefix" or "postfix".
std::string_view form_name(Form form);

struct OperatorProperties {
  static constexpr std::uint8_t kStretchy = 1;
  static constexpr std::uint8_t kSymmetric = 2;
  static constexpr std::uint8_t kLargeop = 4;
  static constexpr std::uint8_t kMovablelimits = 8;

  std::uint8_t bits = 0;

  bool has(std::uint8_t flag) const { return (bits & flag) != 0; }
  friend bool operator==(OperatorProperties, OperatorProperties) = default;
};

// The dictionary's record of one category.
struct OperatorInfo {
  // In em.
  double lspace;
  double rspace;
  OperatorProperties properties;
  // Unset for the two default categories.
  std::optional<Form> form;

  // The record of `text` in `form`. Unless `exact`, a Default answer is
  // followed by lookups in the infix, postfix and prefix forms, and the
  // first other category wins.
  static const OperatorInfo& of(std::string_view text, Form form, bool exact);

  // The category's name ("Default", "ForceDefault", "A" to "M"), for tests
  // and dumps.
  std::string_view category() const;
};

// Whether the text is one of the fence operators.
bool is_fence(std::string_view text);
// Whether the character stretches along the inline (horizontal) axis.
bool stretches_horizontally(char32_t c);
// Whether a browser renders the text in italic by itself when it stands
// alone in an identifier element.
bool will_auto_transform(std::string_view text);

}  // namespace selvo::html::mathml
