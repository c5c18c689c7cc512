#include "selvo/library/foundations/value.hpp"

#include <cstring>
#include <string_view>

#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/types.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace {

[[noreturn]] void no_payload(Kind kind) {
  utils::fault("value of kind " + std::to_string(static_cast<int>(kind)) +
               " cannot exist before its type does");
}

}  // namespace

Value::Value(const Value& other) : kind_(Kind::None) { copy_from(other); }

Value::Value(Value&& other) noexcept : kind_(Kind::None) { move_from(std::move(other)); }

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    Value copy(other);
    swap(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    destroy();
    move_from(std::move(other));
  }
  return *this;
}

void Value::swap(Value& other) noexcept {
  Value tmp(std::move(other));
  other.move_from(std::move(*this));
  move_from(std::move(tmp));
}

void Value::destroy() noexcept {
  switch (kind_) {
    case Kind::Symbol: p_.symbol.~Symbol(); break;
    case Kind::Version: p_.version.~Version(); break;
    case Kind::Str: p_.str.~Str(); break;
    case Kind::Bytes: p_.bytes.~Bytes(); break;
    case Kind::Array: p_.array.~Array(); break;
    case Kind::Dict: p_.dict.~Dict(); break;
    case Kind::Func: p_.func.~Func(); break;
    case Kind::Args: p_.args.~shared_ptr(); break;
    case Kind::Module: p_.module.~Module(); break;
    case Kind::Dyn: p_.dynamic.~shared_ptr(); break;
    default: break;  // trivially destructible payloads
  }
  kind_ = Kind::None;
}

void Value::copy_from(const Value& other) {
  switch (other.kind_) {
    case Kind::None:
    case Kind::Auto: break;
    case Kind::Bool: p_.boolean = other.p_.boolean; break;
    case Kind::Int: p_.integer = other.p_.integer; break;
    case Kind::Float: p_.floating = other.p_.floating; break;
    case Kind::Length: new (&p_.length) Length(other.p_.length); break;
    case Kind::Angle: new (&p_.angle) Angle(other.p_.angle); break;
    case Kind::Ratio: new (&p_.ratio) Ratio(other.p_.ratio); break;
    case Kind::Relative: new (&p_.rel) Rel(other.p_.rel); break;
    case Kind::Fraction: new (&p_.fr) Fr(other.p_.fr); break;
    case Kind::Symbol: new (&p_.symbol) Symbol(other.p_.symbol); break;
    case Kind::Version: new (&p_.version) Version(other.p_.version); break;
    case Kind::Str: new (&p_.str) Str(other.p_.str); break;
    case Kind::Label: new (&p_.label) Label(other.p_.label); break;
    case Kind::Bytes: new (&p_.bytes) Bytes(other.p_.bytes); break;
    case Kind::Datetime: new (&p_.datetime) Datetime(other.p_.datetime); break;
    case Kind::Decimal: new (&p_.decimal) Decimal(other.p_.decimal); break;
    case Kind::Duration: new (&p_.duration) Duration(other.p_.duration); break;
    case Kind::Array: new (&p_.array) Array(other.p_.array); break;
    case Kind::Dict: new (&p_.dict) Dict(other.p_.dict); break;
    case Kind::Type: new (&p_.type) Type(other.p_.type); break;
    case Kind::Func: new (&p_.func) Func(other.p_.func); break;
    case Kind::Args: new (&p_.args) std::shared_ptr<const Args>(other.p_.args); break;
    case Kind::Module: new (&p_.module) Module(other.p_.module); break;
    case Kind::Dyn: new (&p_.dynamic) std::shared_ptr<const Bounds>(other.p_.dynamic); break;
    default: no_payload(other.kind_);
  }
  kind_ = other.kind_;
}

void Value::move_from(Value&& other) noexcept {
  switch (other.kind_) {
    case Kind::Symbol: new (&p_.symbol) Symbol(std::move(other.p_.symbol)); break;
    case Kind::Version: new (&p_.version) Version(std::move(other.p_.version)); break;
    case Kind::Str: new (&p_.str) Str(std::move(other.p_.str)); break;
    case Kind::Bytes: new (&p_.bytes) Bytes(std::move(other.p_.bytes)); break;
    case Kind::Array: new (&p_.array) Array(std::move(other.p_.array)); break;
    case Kind::Dict: new (&p_.dict) Dict(std::move(other.p_.dict)); break;
    case Kind::Func: new (&p_.func) Func(std::move(other.p_.func)); break;
    case Kind::Args: new (&p_.args) std::shared_ptr<const Args>(std::move(other.p_.args)); break;
    case Kind::Module: new (&p_.module) Module(std::move(other.p_.module)); break;
    case Kind::Dyn:
      new (&p_.dynamic) std::shared_ptr<const Bounds>(std::move(other.p_.dynamic));
      break;
    default:
      // Every other payload is trivially copyable.
      std::memcpy(static_cast<void*>(&p_), &other.p_, sizeof p_);
      break;
  }
  kind_ = other.kind_;
  other.destroy();
}

void Value::wrong_kind(Kind wanted) const {
  utils::fault("value of type " + std::string(ty().long_name()) + " read as " +
               std::string(Type::of(wanted).long_name()));
}

Value Value::from_bool(bool value) {
  Value v(Kind::Bool);
  v.p_.boolean = value;
  return v;
}

Value Value::from_int(std::int64_t value) {
  Value v(Kind::Int);
  v.p_.integer = value;
  return v;
}

Value Value::from_float(double value) {
  Value v(Kind::Float);
  v.p_.floating = value;
  return v;
}

Value Value::from_length(Length value) {
  Value v(Kind::Length);
  new (&v.p_.length) Length(value);
  return v;
}

Value Value::from_angle(Angle value) {
  Value v(Kind::Angle);
  new (&v.p_.angle) Angle(value);
  return v;
}

Value Value::from_ratio(Ratio value) {
  Value v(Kind::Ratio);
  new (&v.p_.ratio) Ratio(value);
  return v;
}

Value Value::from_rel(Rel value) {
  Value v(Kind::Relative);
  new (&v.p_.rel) Rel(value);
  return v;
}

Value Value::from_fr(Fr value) {
  Value v(Kind::Fraction);
  new (&v.p_.fr) Fr(value);
  return v;
}

Value Value::from_symbol(Symbol value) {
  Value v(Kind::Symbol);
  new (&v.p_.symbol) Symbol(std::move(value));
  return v;
}

Value Value::from_version(Version value) {
  Value v(Kind::Version);
  new (&v.p_.version) Version(std::move(value));
  return v;
}

Value Value::from_label(Label value) {
  Value v(Kind::Label);
  new (&v.p_.label) Label(value);
  return v;
}

Value Value::from_str(Str value) {
  Value v(Kind::Str);
  new (&v.p_.str) Str(std::move(value));
  return v;
}

Value Value::from_bytes(Bytes value) {
  Value v(Kind::Bytes);
  new (&v.p_.bytes) Bytes(std::move(value));
  return v;
}

Value Value::from_datetime(Datetime value) {
  Value v(Kind::Datetime);
  new (&v.p_.datetime) Datetime(value);
  return v;
}

Value Value::from_decimal(Decimal value) {
  Value v(Kind::Decimal);
  new (&v.p_.decimal) Decimal(value);
  return v;
}

Value Value::from_duration(Duration value) {
  Value v(Kind::Duration);
  new (&v.p_.duration) Duration(value);
  return v;
}

Value Value::from_array(Array value) {
  Value v(Kind::Array);
  new (&v.p_.array) Array(std::move(value));
  return v;
}

Value Value::from_dict(Dict value) {
  Value v(Kind::Dict);
  new (&v.p_.dict) Dict(std::move(value));
  return v;
}

Value Value::from_type(Type value) {
  Value v(Kind::Type);
  new (&v.p_.type) Type(value);
  return v;
}

Value Value::from_func(Func value) {
  Value v(Kind::Func);
  new (&v.p_.func) Func(std::move(value));
  return v;
}

Value Value::from_args(Args value) {
  Value v(Kind::Args);
  new (&v.p_.args) std::shared_ptr<const Args>(std::make_shared<const Args>(std::move(value)));
  return v;
}

Value Value::from_module(Module value) {
  Value v(Kind::Module);
  new (&v.p_.module) Module(std::move(value));
  return v;
}

Value Value::from_dynamic(std::shared_ptr<const Bounds> value) {
  if (!value) utils::fault("a dynamic value needs an object");
  Value v(Kind::Dyn);
  new (&v.p_.dynamic) std::shared_ptr<const Bounds>(std::move(value));
  return v;
}

Type Value::ty() const {
  if (kind_ == Kind::Dyn) return Type(p_.dynamic->type());
  return Type::of(kind_);
}

const Scope* Value::scope() const {
  switch (kind_) {
    case Kind::Type: return &type_scope(p_.type);
    case Kind::Module: return &p_.module.scope();
    case Kind::Func: return p_.func.scope();
    default: return nullptr;
  }
}

void Value::hash_value(utils::StableHasher& hasher, const Value& value) {
  hasher.write_usize(static_cast<std::uint64_t>(value.kind_));
  const Payload& p = value.p_;
  switch (value.kind_) {
    case Kind::None:
    case Kind::Auto: break;
    case Kind::Bool: utils::hash_into(hasher, p.boolean); break;
    case Kind::Int: utils::hash_into(hasher, p.integer); break;
    case Kind::Float: utils::hash_into(hasher, p.floating); break;
    // The 64 bits of each number: a length's absolute part, then its em
    // part; a relative length's ratio first.
    case Kind::Length: hash_into(hasher, p.length); break;
    case Kind::Angle: hash_into(hasher, p.angle); break;
    case Kind::Ratio: hash_into(hasher, p.ratio); break;
    case Kind::Relative: hash_into(hasher, p.rel); break;
    case Kind::Fraction: hash_into(hasher, p.fr); break;
    case Kind::Symbol: hash_into(hasher, p.symbol); break;
    case Kind::Version: {
      std::span<const std::uint32_t> components = p.version.components();
      hasher.write_usize(components.size());
      for (std::uint32_t c : components) utils::hash_into(hasher, c);
      break;
    }
    case Kind::Str: hash_into(hasher, p.str); break;
    case Kind::Label: utils::hash_into(hasher, p.label.name().raw()); break;
    case Kind::Bytes: hash_into(hasher, p.bytes); break;
    case Kind::Datetime: hash_into(hasher, p.datetime); break;
    case Kind::Decimal: {
      // The length 16 as a machine word, then the serialisation; fed as one
      // block (any split of the bytes hashes alike).
      unsigned char block[24] = {16};
      auto bytes = p.decimal.serialize();
      std::memcpy(block + 8, bytes.data(), bytes.size());
      hasher.write(block, sizeof block);
      break;
    }
    case Kind::Duration:
      utils::hash_fields(hasher, p.duration.whole_seconds(),
                         static_cast<std::int64_t>(p.duration.subsec_nanoseconds()));
      break;
    case Kind::Array:
      hasher.write_usize(p.array.size());
      for (const Value& item : p.array) hash_value(hasher, item);
      break;
    case Kind::Dict:
      hasher.write_usize(p.dict.size());
      for (const auto& [key, item] : p.dict) {
        hash_into(hasher, key);
        hash_value(hasher, item);
      }
      break;
    case Kind::Type: hash_into(hasher, p.type); break;
    case Kind::Func: hash_into(hasher, p.func); break;
    case Kind::Args: hash_into(hasher, *p.args); break;
    case Kind::Module: hash_into(hasher, p.module); break;
    case Kind::Dyn: p.dynamic->hash(hasher); break;
    default: no_payload(value.kind_);
  }
}

namespace {

void debug_into(std::string& out, const Value& value);

void debug_into(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Kind::None: out += "None"; break;
    case Kind::Auto: out += "Auto"; break;
    case Kind::Bool: out += value.as_bool() ? "true" : "false"; break;
    case Kind::Int: out += std::to_string(value.as_int()); break;
    case Kind::Float: out += debug_float(value.as_float()); break;
    case Kind::Length: out += debug(value.as_length()); break;
    case Kind::Angle: out += debug(value.as_angle()); break;
    case Kind::Ratio: out += debug(value.as_ratio()); break;
    case Kind::Relative: out += debug(value.as_rel()); break;
    case Kind::Fraction: out += debug(value.as_fr()); break;
    case Kind::Symbol: out += "Symbol(" + string_literal(value.as_symbol().get()) + ")"; break;
    case Kind::Version: out += "Version(" + display(value.as_version()) + ")"; break;
    case Kind::Str: out += string_literal(value.as_str()); break;
    case Kind::Label:
      out += "Label(" + string_literal(value.as_label().resolve().view()) + ")";
      break;
    case Kind::Bytes: out += "Bytes(" + std::to_string(value.as_bytes().size()) + ")"; break;
    case Kind::Datetime: {
      const Datetime& dt = value.as_datetime();
      switch (dt.kind()) {
        case DatetimeKind::Date: out += "Date("; break;
        case DatetimeKind::Time: out += "Time("; break;
        case DatetimeKind::Datetime: out += "Datetime("; break;
      }
      out += repr(dt);
      out += ")";
      break;
    }
    case Kind::Decimal: out += "Decimal(" + value.as_decimal().to_text() + ")"; break;
    case Kind::Duration:
      out += "SignedDuration { seconds: " +
             std::to_string(value.as_duration().whole_seconds()) +
             ", nanoseconds: " + std::to_string(value.as_duration().subsec_nanoseconds()) + " }";
      break;
    case Kind::Array: {
      out += "[";
      bool first = true;
      for (const Value& item : value.as_array()) {
        if (!first) out += ", ";
        first = false;
        debug_into(out, item);
      }
      out += "]";
      break;
    }
    case Kind::Dict: {
      out += "{";
      bool first = true;
      for (const auto& [key, item] : value.as_dict()) {
        if (!first) out += ", ";
        first = false;
        out += string_literal(key);
        out += ": ";
        debug_into(out, item);
      }
      out += "}";
      break;
    }
    case Kind::Type:
      out += "Type(" + std::string(value.as_type().long_name()) + ")";
      break;
    case Kind::Func: out += value.as_func().debug(); break;
    case Kind::Args: out += value.as_args().repr(); break;
    case Kind::Module: out += value.as_module().repr(); break;
    case Kind::Dyn: out += value.as_dynamic().debug(); break;
    default: no_payload(value.kind());
  }
}

}  // namespace

std::string debug(const Value& value) {
  std::string out;
  debug_into(out, value);
  return out;
}

static_assert(sizeof(Value) == 32, "a value is a tag and a payload of up to 24 bytes");

}  // namespace selvo::library
