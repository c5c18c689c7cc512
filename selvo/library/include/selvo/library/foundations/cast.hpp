#pragma once
// What a cast accepts, and the message when a value does not fit: "expected
// integer or auto, found string". Every cast of a value into a typed
// parameter builds its error here.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/foundations/ty.hpp"
#include "selvo/library/foundations/value.hpp"

namespace selvo::library {

class CastInfo final {
 public:
  // Accepts every value.
  static CastInfo any();
  // Accepts exactly this value (keyword-like strings such as "big").
  static CastInfo value(Value value, std::string_view docs);
  // Accepts every value of this type.
  static CastInfo type(Type type);
  static CastInfo of(Kind kind) { return type(Type::of(kind)); }
  // Accepts nothing: the start of a description that has nothing of its
  // own, and what a function that never returns gives back.
  static CastInfo empty_union();

  // The union of both; always a union, the left operand's members first.
  // A union operand is merged rather than nested, and a member already in
  // the other side's union is dropped; two single descriptions are joined
  // as they are, equal or not.
  friend CastInfo operator+(CastInfo a, CastInfo b);

  // Same variant and payload; values compare by the language's equality and
  // their docs texts byte for byte, unions member by member in order.
  friend bool operator==(const CastInfo& a, const CastInfo& b);

  bool is_union() const { return form_ == Form::Union; }
  // The members of a union in order; empty for the other variants.
  std::span<const CastInfo> members() const { return alternatives_; }

  // The error for a value that the cast did not accept.
  HintedString error(const Value& found) const;

 private:
  enum class Form { Any, Value, Type, Union };
  explicit CastInfo(Form form) : form_(form), type_(Type::of(Kind::None)) {}

  void walk(std::vector<const CastInfo*>& out) const;
  bool has_member(const CastInfo& info) const;

  Form form_;
  Value value_;
  std::string docs_;
  Type type_;
  std::vector<CastInfo> alternatives_;
};

// "a", "a or b", "a, b, or c".
std::string join_list(const std::vector<std::string>& items, std::string_view conjunction);

}  // namespace selvo::library

namespace selvo::library {

// The conversion of a value into a typed parameter: the target, or the
// cast error naming what was expected and the type found. Specialised per
// target type; `info()` describes what the cast accepts.
template <class T>
struct FromValue;

#define SELVO_DECLARE_FROM_VALUE(T)                               \
  template <>                                                     \
  struct FromValue<T> {                                           \
    static CastInfo info();                                       \
    static utils::Expected<T, HintedString> cast(const Value& v); \
  }

// The same with the cast's kind test (`castable`, an expression over the
// value `v`): the values the cast takes up, judging by their kind alone. The
// wrappers (optional, smart, per side, one or many) and `Args::find` ask it;
// a value that passes goes to the cast, whose own message then reports any
// further refusal, and any other value gets the wrapper's description.
#define SELVO_DECLARE_TESTED_FROM_VALUE(T, TEST)                  \
  template <>                                                     \
  struct FromValue<T> {                                           \
    static CastInfo info();                                       \
    static bool castable(const Value& v) { return TEST; }         \
    static utils::Expected<T, HintedString> cast(const Value& v); \
  }

SELVO_DECLARE_TESTED_FROM_VALUE(bool, v.is(Kind::Bool));
SELVO_DECLARE_TESTED_FROM_VALUE(Str, v.is(Kind::Str) || v.is(Kind::Symbol));
SELVO_DECLARE_TESTED_FROM_VALUE(Type, v.is(Kind::Type));
SELVO_DECLARE_TESTED_FROM_VALUE(Label, v.is(Kind::Label));
// Accepts only a bytes value.
SELVO_DECLARE_TESTED_FROM_VALUE(Bytes, v.is(Kind::Bytes));
SELVO_DECLARE_TESTED_FROM_VALUE(Datetime, v.is(Kind::Datetime));
SELVO_DECLARE_TESTED_FROM_VALUE(Decimal, v.is(Kind::Decimal));
SELVO_DECLARE_TESTED_FROM_VALUE(Duration, v.is(Kind::Duration));
// Accepts only an int.
SELVO_DECLARE_TESTED_FROM_VALUE(std::int64_t, v.is(Kind::Int));
// Accepts an int (converted to the nearest float) or a float.
SELVO_DECLARE_TESTED_FROM_VALUE(double, v.is(Kind::Int) || v.is(Kind::Float));
// Each accepts exactly its own kind.
SELVO_DECLARE_TESTED_FROM_VALUE(Length, v.is(Kind::Length));
SELVO_DECLARE_TESTED_FROM_VALUE(Angle, v.is(Kind::Angle));
SELVO_DECLARE_TESTED_FROM_VALUE(Ratio, v.is(Kind::Ratio));
SELVO_DECLARE_TESTED_FROM_VALUE(Fr, v.is(Kind::Fraction));
// Accepts only a styles value.
SELVO_DECLARE_TESTED_FROM_VALUE(Styles, v.is(Kind::Styles));
// Content as itself, none as the empty content, a string as text and a
// symbol as a symbol element.
SELVO_DECLARE_TESTED_FROM_VALUE(Content, v.is_none() || v.is(Kind::Symbol) || v.is(Kind::Str) ||
                                             v.is(Kind::Content));
// Accepts a length (0% plus it), a ratio (it plus 0pt) or a relative
// length; the error names the relative length type.
template <>
struct FromValue<Rel> {
  static CastInfo info();
  static bool castable(const Value& v) {
    return v.is(Kind::Length) || v.is(Kind::Ratio) || v.is(Kind::Relative);
  }
  static utils::Expected<Rel, HintedString> cast(const Value& v);
};

// The argument of the `bytes` constructor: a string or symbol (its UTF-8
// text, shared), bytes (the same buffer), or an array of ints from 0 to 255
// ("number must be between 0 and 255").
struct ToBytes {
  Bytes bytes;
};
SELVO_DECLARE_FROM_VALUE(ToBytes);

// The argument of the `decimal` constructor: a decimal, an int or bool
// (exact), a float (its exact binary value, as much as fits) or a string
// (exact; U+2212 counts as a minus). Fails with "invalid decimal: {}" or
// "float is not a valid decimal: {}". Whether to warn about a float literal
// is the caller's business: it needs the source of the argument.
struct ToDecimal {
  Decimal decimal;
};
SELVO_DECLARE_FROM_VALUE(ToDecimal);

}  // namespace selvo::library
