/*
 * Describes which values a cast accepts, converts Values to C++ types, and words the error when a
 * value does not fit. A CastInfo is one of four forms: anything, a single value, a type, or a
 * union that operator+ builds up from the others. Each FromValue specialization pairs info(), the
 * description, with cast(), which tests the kind of the Value before it reads the payload. On an
 * unsuitable kind, cast() passes the value to CastInfo::error, which walks the description down to
 * its leaves, joins their names and may add a hint.
 */
#include "selvo/library/foundations/cast.hpp"

#include <algorithm>

#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/syntax/chars.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library {
namespace {

// A text that `<name>` would accept as a label.
bool is_label_name(std::string_view text) {
  if (text.empty()) return false;
  for (char32_t c : utils::utf8::chars(text)) {
    if (!(syntax::is_id_continue(c) || c == '-' || c == '.' || c == ':')) return false;
  }
  return true;
}

}  // namespace

CastInfo CastInfo::any() { return CastInfo(Form::Any); }

CastInfo CastInfo::value(Value value, std::string_view docs) {
  CastInfo info(Form::Value);
  info.value_ = std::move(value);
  info.docs_ = std::string(docs);
  return info;
}

CastInfo CastInfo::type(Type type) {
  CastInfo info(Form::Type);
  info.type_ = type;
  return info;
}

CastInfo CastInfo::empty_union() { return CastInfo(Form::Union); }

// Forms are compared first, so the switch reads just the members that belong to the shared form.
// Unions compare their alternatives in order: the same members in another order are not equal.
bool operator==(const CastInfo& a, const CastInfo& b) {
  if (a.form_ != b.form_) return false;
  switch (a.form_) {
    case CastInfo::Form::Any: return true;
    // Docs take part, so two entries for the same value with different docs stay separate in a
    // union.
    case CastInfo::Form::Value: return a.docs_ == b.docs_ && ops::equal(a.value_, b.value_);
    case CastInfo::Form::Type: return a.type_ == b.type_;
    case CastInfo::Form::Union: return a.alternatives_ == b.alternatives_;
  }
  return false;
}

bool CastInfo::has_member(const CastInfo& info) const {
  return std::find(alternatives_.begin(), alternatives_.end(), info) != alternatives_.end();
}

// Unions are merged rather than nested, and members keep their left-to-right order. With A, B and
// C as types, (A + B) + (B + C) gives A, B, C.
CastInfo operator+(CastInfo a, CastInfo b) {
  using Form = CastInfo::Form;
  if (a.form_ == Form::Union && b.form_ == Form::Union) {
    // Each right member is checked against the growing left list, so a
    // member repeated on the right is dropped too.
    for (CastInfo& member : b.alternatives_) {
      if (!a.has_member(member)) a.alternatives_.push_back(std::move(member));
    }
    return a;
  }
  if (a.form_ == Form::Union) {
    if (!a.has_member(b)) a.alternatives_.push_back(std::move(b));
    return a;
  }
  if (b.form_ == Form::Union) {
    // The left operand goes in front of the union to its right, so the order in error messages
    // follows the order in the expression.
    if (!b.has_member(a)) b.alternatives_.insert(b.alternatives_.begin(), std::move(a));
    return b;
  }
  CastInfo out(Form::Union);
  out.alternatives_.reserve(2);
  out.alternatives_.push_back(std::move(a));
  out.alternatives_.push_back(std::move(b));
  return out;
}

// Collects pointers to the leaves, depth first. They point into this object, so out must not be
// used after it is changed or destroyed. An empty union adds nothing.
void CastInfo::walk(std::vector<const CastInfo*>& out) const {
  if (form_ == Form::Union) {
    for (const CastInfo& alt : alternatives_) alt.walk(out);
  } else {
    out.push_back(this);
  }
}

// Two items get no comma, three or more get one before the conjunction as well: "a or b", but "a,
// b, or c". One item is returned as it is, and an empty list gives an empty string.
std::string join_list(const std::vector<std::string>& items, std::string_view conjunction) {
  std::string out;
  const std::size_t n = items.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) {
      if (n == 2) {
        out += " ";
      } else {
        out += ", ";
      }
      if (i == n - 1) {
        out += conjunction;
        out += " ";
      }
    }
    out += items[i];
  }
  return out;
}

// Works on the leaves in order, so the message lists alternatives as they were added. The hints
// look for type names among the finished parts and therefore depend on the exact text of
// long_name().
HintedString CastInfo::error(const Value& found) const {
  std::vector<const CastInfo*> leaves;
  walk(leaves);
  std::vector<std::string> parts;
  bool matching_type = false;
  for (const CastInfo* leaf : leaves) {
    switch (leaf->form_) {
      case Form::Any: parts.emplace_back("anything"); break;
      case Form::Value:
        parts.push_back(repr(leaf->value_));
        // When the value already has the type of an expected one, naming its type would not
        // explain the mismatch; the message then ends after the list, with no hints.
        if (leaf->value_.ty() == found.ty()) matching_type = true;
        break;
      case Form::Type: parts.emplace_back(leaf->type_.long_name()); break;
      // walk never puts a union into leaves; the case only completes the switch.
      case Form::Union: break;
    }
  }
  HintedString out;
  // An empty union names nothing: "expected , found integer".
  out.message = "expected ";
  out.message += join_list(parts, "or");
  if (matching_type) return out;
  out.message += ", found ";
  out.message += found.ty().long_name();
  auto has_part = [&](std::string_view name) {
    for (const std::string& part : parts) {
      if (part == name) return true;
    }
    return false;
  };
  if (found.is(Kind::Int) && has_part("length")) {
    out.hints.push_back("a length needs a unit - did you mean " +
                        std::to_string(found.as_int()) + "pt?");
  } else if (found.is(Kind::Str) && has_part("label")) {
    std::string_view text = found.as_str();
    // The angle-bracket form is offered only if the text can be written that way; label() with a
    // quoted string is offered in both cases.
    if (is_label_name(text)) {
      out.hints.push_back("use `<" + std::string(text) + ">` or `label(" + string_literal(text) +
                          ")` to create a label");
    } else {
      out.hints.push_back("use `label(" + string_literal(text) + ")` to create a label");
    }
  } else if (found.is(Kind::Decimal) && has_part("float")) {
    out.hints.push_back(
        "if loss of precision is acceptable, explicitly cast the decimal to a float with "
        "`float(value)`");
  }
  return out;
}

}  // namespace selvo::library

namespace selvo::library {

// Defines info() and cast() for a type that accepts exactly one kind. EXPR uses the parameter name
// v and is evaluated only after the kind test has passed.
#define SELVO_SIMPLE_CAST(T, KIND, EXPR)                                    \
  CastInfo FromValue<T>::info() { return CastInfo::of(KIND); }              \
  utils::Expected<T, HintedString> FromValue<T>::cast(const Value& v) {     \
    if (v.is(KIND)) return EXPR;                                            \
    return utils::unexpected(info().error(v));                              \
  }

SELVO_SIMPLE_CAST(bool, Kind::Bool, v.as_bool())
SELVO_SIMPLE_CAST(Type, Kind::Type, v.as_type())
SELVO_SIMPLE_CAST(Label, Kind::Label, v.as_label())
SELVO_SIMPLE_CAST(Bytes, Kind::Bytes, v.as_bytes())
SELVO_SIMPLE_CAST(Datetime, Kind::Datetime, v.as_datetime())
SELVO_SIMPLE_CAST(Decimal, Kind::Decimal, v.as_decimal())
SELVO_SIMPLE_CAST(Duration, Kind::Duration, v.as_duration())
SELVO_SIMPLE_CAST(std::int64_t, Kind::Int, v.as_int())
SELVO_SIMPLE_CAST(Length, Kind::Length, v.as_length())
SELVO_SIMPLE_CAST(Angle, Kind::Angle, v.as_angle())
SELVO_SIMPLE_CAST(Ratio, Kind::Ratio, v.as_ratio())
SELVO_SIMPLE_CAST(Fr, Kind::Fraction, v.as_fr())

#undef SELVO_SIMPLE_CAST

CastInfo FromValue<Str>::info() { return CastInfo::of(Kind::Str); }
// A symbol is accepted and becomes its text, although info() names only the string type.
utils::Expected<Str, HintedString> FromValue<Str>::cast(const Value& v) {
  if (v.is(Kind::Str)) return v.as_str();
  if (v.is(Kind::Symbol)) return Str(v.as_symbol().get());
  return utils::unexpected(info().error(v));
}

CastInfo FromValue<double>::info() { return CastInfo::of(Kind::Float); }
utils::Expected<double, HintedString> FromValue<double>::cast(const Value& v) {
  // Integers widen to double without an error; beyond 2 to the 53 the nearest double may differ
  // from the integer.
  if (v.is(Kind::Int)) return static_cast<double>(v.as_int());
  if (v.is(Kind::Float)) return v.as_float();
  return utils::unexpected(info().error(v));
}

CastInfo FromValue<Rel>::info() { return CastInfo::of(Kind::Relative); }
// A length or a ratio alone is widened to a Rel, while info() names just the relative type.
utils::Expected<Rel, HintedString> FromValue<Rel>::cast(const Value& v) {
  switch (v.kind()) {
    case Kind::Length: return Rel::from_length(v.as_length());
    case Kind::Ratio: return Rel::from_ratio(v.as_ratio());
    case Kind::Relative: return v.as_rel();
    default: return utils::unexpected(info().error(v));
  }
}

CastInfo FromValue<ToBytes>::info() {
  return CastInfo::of(Kind::Str) + CastInfo::of(Kind::Array) + CastInfo::of(Kind::Bytes);
}

utils::Expected<ToBytes, HintedString> FromValue<ToBytes>::cast(const Value& v) {
  switch (v.kind()) {
    case Kind::Str: return ToBytes{Bytes(v.as_str())};
    case Kind::Symbol: return ToBytes{Bytes(Str(v.as_symbol().get()))};
    case Kind::Bytes: return ToBytes{v.as_bytes()};
    case Kind::Array: {
      std::vector<std::uint8_t> out;
      out.reserve(v.as_array().size());
      for (const Value& item : v.as_array()) {
        // The error describes the offending item against the integer type, not the whole array
        // against info(). The kind test must come before as_int() is called on the item.
        if (!item.is(Kind::Int)) return utils::unexpected(CastInfo::of(Kind::Int).error(item));
        // The range is checked before the cast to std::uint8_t, which would otherwise turn 256
        // into 0.
        if (item.as_int() < 0 || item.as_int() > 255) {
          return utils::unexpected(HintedString{"number must be between 0 and 255", {}});
        }
        out.push_back(static_cast<std::uint8_t>(item.as_int()));
      }
      return ToBytes{Bytes(std::move(out))};
    }
    default: return utils::unexpected(info().error(v));
  }
}

CastInfo FromValue<ToDecimal>::info() {
  return CastInfo::of(Kind::Decimal) + CastInfo::of(Kind::Int) + CastInfo::of(Kind::Bool) +
         CastInfo::of(Kind::Float) + CastInfo::of(Kind::Str);
}

// Integers and booleans always convert, true becoming 1 and false 0. Floats and text can fail, and
// these failures carry their own message rather than the list of accepted types.
utils::Expected<ToDecimal, HintedString> FromValue<ToDecimal>::cast(const Value& v) {
  switch (v.kind()) {
    case Kind::Decimal: return ToDecimal{v.as_decimal()};
    case Kind::Int: return ToDecimal{Decimal::from_i64(v.as_int())};
    case Kind::Bool: return ToDecimal{Decimal::from_i64(v.as_bool() ? 1 : 0)};
    case Kind::Float: {
      std::optional<Decimal> d = Decimal::from_f64(v.as_float());
      if (!d) {
        return utils::unexpected(
            HintedString{"float is not a valid decimal: " + repr(v), {}});
      }
      return ToDecimal{*d};
    }
    case Kind::Str:
    case Kind::Symbol: {
      const std::string_view given = v.is(Kind::Str) ? v.as_str().view() : v.as_symbol().get();
      std::string text;
      text.reserve(given.size());
      for (std::size_t i = 0; i < given.size();) {
        // This three-byte sequence is replaced by an ASCII hyphen before parsing. The index moves
        // on by 3 to skip it whole, and other bytes are copied one at a time.
        if (given.substr(i).starts_with("\xE2\x88\x92")) {
          text.push_back('-');
          i += 3;
        } else {
          text.push_back(given[i++]);
        }
      }
      std::optional<Decimal> d = Decimal::parse(text);
      // The message quotes the text as given, not the copy with replaced characters.
      if (!d) return utils::unexpected(HintedString{"invalid decimal: " + std::string(given), {}});
      return ToDecimal{*d};
    }
    default: return utils::unexpected(info().error(v));
  }
}

}  // namespace selvo::library
