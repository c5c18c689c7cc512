#pragma once
// The dynamic value of Selvo's language. See VALUES.md for the layout and
// for how the kinds that are declared but not yet constructible are added.
//
// A value is a one-byte kind tag and a payload of up to 24 bytes (32 bytes
// in all): scalars, the units of layout (a relative length, the largest, is
// 24 bytes) and symbols are held inline; strings keep up to 15 bytes inline;
// every larger payload sits behind one atomically counted reference, so
// copying a value never copies shared data, and arrays, dictionaries and
// strings copy their storage only when a holder changes it while it is
// shared.

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/datetime.hpp"
#include "selvo/library/foundations/decimal.hpp"
#include "selvo/library/foundations/duration.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/kind.hpp"
#include "selvo/library/foundations/label.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/symbol.hpp"
#include "selvo/library/foundations/ty.hpp"
#include "selvo/library/foundations/version.hpp"
#include "selvo/library/layout/angle.hpp"
#include "selvo/library/layout/fr.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/ratio.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/ordered_map.hpp"
#include "selvo/utils/shared_string.hpp"
#include "selvo/utils/shared_vec.hpp"

namespace selvo::library {

class Args;
class Scope;
class Value;

// The language's string, array and dictionary storage.
using Str = utils::SharedString;
using Array = utils::SharedVec<Value>;
using Dict = utils::OrderedMap<Str, Value>;

// The interface of native objects held by dynamic values (alignments,
// strokes, regular expressions, ...). Objects are immutable once shared.
class Bounds {
 public:
  virtual ~Bounds() = default;
  // The record of the object's own type.
  virtual const TypeRecord& type() const = 0;
  virtual std::string repr() const = 0;
  virtual std::string debug() const = 0;
  virtual void hash(utils::StableHasher& hasher) const = 0;
  // False unless `other` is of the same native type and equal.
  virtual bool equals(const Bounds& other) const = 0;
  // For `in` with a string on the right: whether the object occurs in the
  // text, or nullopt when it is no pattern (regular expressions answer).
  virtual std::optional<bool> find_in(std::string_view text) const {
    (void)text;
    return std::nullopt;
  }
};

class Value final {
 public:
  // none.
  Value() noexcept : kind_(Kind::None) {}
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value() { destroy(); }

  static Value none() { return Value(); }
  static Value auto_() { return Value(Kind::Auto); }
  static Value from_bool(bool value);
  static Value from_int(std::int64_t value);
  static Value from_float(double value);
  static Value from_length(Length value);
  static Value from_angle(Angle value);
  static Value from_ratio(Ratio value);
  static Value from_rel(Rel value);
  static Value from_fr(Fr value);
  static Value from_symbol(Symbol value);
  static Value from_version(Version value);
  static Value from_str(Str value);
  static Value from_bytes(Bytes value);
  static Value from_label(Label value);
  static Value from_datetime(Datetime value);
  static Value from_decimal(Decimal value);
  static Value from_duration(Duration value);
  static Value from_array(Array value);
  static Value from_dict(Dict value);
  static Value from_type(Type value);
  static Value from_func(Func value);
  static Value from_args(Args value);
  static Value from_module(Module value);
  static Value from_dynamic(std::shared_ptr<const Bounds> value);

  Kind kind() const { return kind_; }
  bool is(Kind kind) const { return kind_ == kind; }
  bool is_none() const { return kind_ == Kind::None; }
  bool is_auto() const { return kind_ == Kind::Auto; }

  // Payload access; asking for another kind's payload is an internal fault.
  bool as_bool() const { return checked(Kind::Bool).p_.boolean; }
  std::int64_t as_int() const { return checked(Kind::Int).p_.integer; }
  double as_float() const { return checked(Kind::Float).p_.floating; }
  Length as_length() const { return checked(Kind::Length).p_.length; }
  Angle as_angle() const { return checked(Kind::Angle).p_.angle; }
  Ratio as_ratio() const { return checked(Kind::Ratio).p_.ratio; }
  Rel as_rel() const { return checked(Kind::Relative).p_.rel; }
  Fr as_fr() const { return checked(Kind::Fraction).p_.fr; }
  const Symbol& as_symbol() const { return checked(Kind::Symbol).p_.symbol; }
  const Version& as_version() const { return checked(Kind::Version).p_.version; }
  const Str& as_str() const { return checked(Kind::Str).p_.str; }
  const Bytes& as_bytes() const { return checked(Kind::Bytes).p_.bytes; }
  Label as_label() const { return checked(Kind::Label).p_.label; }
  const Datetime& as_datetime() const { return checked(Kind::Datetime).p_.datetime; }
  const Decimal& as_decimal() const { return checked(Kind::Decimal).p_.decimal; }
  const Duration& as_duration() const { return checked(Kind::Duration).p_.duration; }
  const Array& as_array() const { return checked(Kind::Array).p_.array; }
  const Dict& as_dict() const { return checked(Kind::Dict).p_.dict; }
  Array& as_array_mut() { return checked(Kind::Array).p_.array; }
  Dict& as_dict_mut() { return checked(Kind::Dict).p_.dict; }
  Type as_type() const { return checked(Kind::Type).p_.type; }
  const Func& as_func() const { return checked(Kind::Func).p_.func; }
  const Args& as_args() const { return *checked(Kind::Args).p_.args; }
  const Module& as_module() const { return checked(Kind::Module).p_.module; }
  const Bounds& as_dynamic() const { return *checked(Kind::Dyn).p_.dynamic; }
  const std::shared_ptr<const Bounds>& dynamic_handle() const {
    return checked(Kind::Dyn).p_.dynamic;
  }

  // The type of the value: its kind's type, or for a dynamic value the type
  // its object reports.
  Type ty() const;

  // The scope that field access on the value resolves in: a type's methods
  // and constants, a module's definitions, a function's associated scope.
  // None for every other kind, and for closures and plugin functions.
  const Scope* scope() const;

  // Language equality (ops::equal): never fails; NaN is unequal to itself.
  friend bool operator==(const Value& a, const Value& b);

  // Writes the kind index as a variant index, then the payload.
  friend void hash_into(utils::StableHasher& hasher, const Value& value) {
    hash_value(hasher, value);
  }

  void swap(Value& other) noexcept;

 private:
  explicit Value(Kind kind) noexcept : kind_(kind) {}
  const Value& checked(Kind kind) const {
    if (kind_ != kind) wrong_kind(kind);
    return *this;
  }
  Value& checked(Kind kind) {
    if (kind_ != kind) wrong_kind(kind);
    return *this;
  }
  [[noreturn]] void wrong_kind(Kind wanted) const;
  void destroy() noexcept;
  void copy_from(const Value& other);
  void move_from(Value&& other) noexcept;
  static void hash_value(utils::StableHasher& hasher, const Value& value);

  // Only the member named by kind_ is alive.
  union Payload {
    Payload() noexcept {}
    ~Payload() {}
    bool boolean;
    std::int64_t integer;
    double floating;
    Length length;
    Angle angle;
    Ratio ratio;
    Rel rel;
    Fr fr;
    Symbol symbol;
    Version version;
    Str str;
    Bytes bytes;
    Label label;
    Datetime datetime;
    Decimal decimal;
    Duration duration;
    Array array;
    Dict dict;
    Type type;
    Func func;
    // An argument list holds values, so it sits behind a shared pointer;
    // it never changes once it is in a value.
    std::shared_ptr<const Args> args;
    Module module;
    std::shared_ptr<const Bounds> dynamic;
  };

  Kind kind_;
  Payload p_;
};

// The debug text of a value, for developers; never shown in a document.
std::string debug(const Value& value);

}  // namespace selvo::library
