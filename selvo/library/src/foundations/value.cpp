#include "selvo/library/foundations/value.hpp"

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/types.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/retained.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

Value& Value::assign_copy(const Value& other) {
  if (this != &other) {
    Value copy(other);
    swap(copy);
  }
  return *this;
}

void Value::swap(Value& other) noexcept {
  Value tmp(std::move(other));
  other.move_from(std::move(*this));
  move_from(std::move(tmp));
}

void Value::destroy() noexcept {
  if (!plain_bytes(kind_)) {
    visit_payload(*this, []<class T>(T& payload) { std::destroy_at(&payload); });
  }
  kind_ = Kind::None;
  depth_ = 0;
}

void Value::copy_from(const Value& other) {
  if (plain_bytes(other.kind_)) {
    std::memcpy(static_cast<void*>(&p_), &other.p_, sizeof p_);
  } else {
    other.visit([this]<class T>(const T& payload) {
      std::construct_at(&p_.of(std::type_identity<T>{}), payload);
    });
  }
  kind_ = other.kind_;
  depth_ = other.depth_;
}

void Value::move_from(Value&& other) noexcept {
  if (moved_as_bytes(other.kind_)) {
    take_bytes(other);
    return;
  }
  visit_payload(other, [this]<class T>(T& payload) {
    std::construct_at(&p_.of(std::type_identity<T>{}), std::move(payload));
  });
  kind_ = other.kind_;
  depth_ = other.depth_;
  other.destroy();
}

void Value::wrong_kind(Kind wanted) const {
  utils::fault("value of type " + std::string(ty().long_name()) + " read as " +
               std::string(Type::of(wanted).long_name()));
}

void Value::no_payload(Kind kind) {
  utils::fault("value of kind " + std::to_string(static_cast<int>(kind)) +
               " cannot exist before its type does");
}

namespace {

// The payloads that hold values count them; every other payload is a leaf.
// (`nesting_depth` of a leaf type may go through its value form, which is
// the value being made.)
template <class T>
std::uint32_t payload_depth(const T&) {
  return 0;
}
std::uint32_t payload_depth(const Content& content) { return nesting_depth(content); }
std::uint32_t payload_depth(const Styles& styles) { return nesting_depth(styles); }
std::uint32_t payload_depth(const Array& array) { return nesting_depth(array); }
std::uint32_t payload_depth(const Dict& dict) { return nesting_depth(dict); }
std::uint32_t payload_depth(const Func& func) { return nesting_depth(func); }
std::uint32_t payload_depth(const std::shared_ptr<const Args>& args) { return nesting_depth(*args); }
std::uint32_t payload_depth(const std::shared_ptr<const Bounds>& object) {
  return object->nesting_depth();
}

}  // namespace

std::uint32_t nesting_depth(const Value& value) { return value.depth(); }

std::uint32_t nesting_depth(const Array& array) {
  std::uint32_t deepest = 0;
  for (const Value& item : array) deepest = std::max(deepest, item.depth());
  return deepest + 1;
}

std::uint32_t nesting_depth(const Dict& dict) {
  std::uint32_t deepest = 0;
  for (const auto& [key, item] : dict) deepest = std::max(deepest, item.depth());
  return deepest + 1;
}

#include "value_factories.inc"

Type Value::dynamic_type() const { return Type(p_.dynamic_->type()); }

const Scope* Value::scope() const {
  switch (kind_) {
    case Kind::Type: return &type_scope(p_.type_);
    case Kind::Module: return &p_.module_.scope();
    case Kind::Func: return p_.func_.scope();
    default: return nullptr;
  }
}

namespace {

using utils::StableHasher;

// How each payload is hashed, after the kind index.
void hash_payload(StableHasher&, NonePayload) {}
void hash_payload(StableHasher&, AutoPayload) {}
void hash_payload(StableHasher& hasher, bool value) { utils::hash_into(hasher, value); }
void hash_payload(StableHasher& hasher, std::int64_t value) { utils::hash_into(hasher, value); }
void hash_payload(StableHasher& hasher, double value) { utils::hash_into(hasher, value); }
void hash_payload(StableHasher& hasher, const Version& version) {
  std::span<const std::uint32_t> components = version.components();
  hasher.write_usize(components.size());
  for (std::uint32_t c : components) utils::hash_into(hasher, c);
}
void hash_payload(StableHasher& hasher, Label label) {
  utils::hash_into(hasher, label.name().raw());
}
void hash_payload(StableHasher& hasher, const Decimal& decimal) {
  // The length 16 as a machine word, then the serialisation; fed as one
  // block (any split of the bytes hashes alike).
  unsigned char block[24] = {16};
  auto bytes = decimal.serialize();
  std::memcpy(block + 8, bytes.data(), bytes.size());
  hasher.write(block, sizeof block);
}
void hash_payload(StableHasher& hasher, const Duration& duration) {
  utils::hash_fields(hasher, duration.whole_seconds(),
                     static_cast<std::int64_t>(duration.subsec_nanoseconds()));
}

// The bytes hash_into feeds for arrays and strings, gathered in a buffer
// and fed in blocks: a large file's rows are arrays of short strings, and
// feeding each string's kind, bytes and terminator as writes of their own
// cost more than the hashing. The bytes and their order are the same, and
// any split of a byte sequence hashes alike. Any other item flushes what
// is gathered and is hashed as hash_into hashes it.
class GatheredBytes final {
 public:
  explicit GatheredBytes(StableHasher& hasher) : hasher_(hasher) {}
  GatheredBytes(const GatheredBytes&) = delete;
  GatheredBytes& operator=(const GatheredBytes&) = delete;
  ~GatheredBytes() { flush(); }

  void array(const Array& array) {
    word(array.size());
    for (const Value& item : array) {
      switch (item.kind()) {
        case Kind::Str: str(item.as_str()); break;
        case Kind::Array:
          word(static_cast<std::uint64_t>(Kind::Array));
          this->array(item.as_array());
          break;
        default:
          flush();
          hash_into(hasher_, item);
      }
    }
  }

 private:
  // Well within the stack a walk may take per level of nesting
  // (kWalkStackPerLevel): nested arrays share one buffer, and only an item
  // of another kind that holds arrays starts one of its own.
  static constexpr std::size_t kCapacity = 512;
  static constexpr unsigned char kTerminator = 0xff;
  static constexpr std::size_t kInlineRoom = 16;

  void word(std::uint64_t value) {
    if (used_ + 8 > kCapacity) flush();
    std::memcpy(bytes_ + used_, &value, 8);
    used_ += 8;
  }

  void str(const Str& text) {
    const std::size_t size = text.size();
    if (used_ + 9 + size > kCapacity) {
      flush();
      if (9 + size > kCapacity) {
        hasher_.write_usize(static_cast<std::uint64_t>(Kind::Str));
        utils::hash_into(hasher_, text.view());
        return;
      }
    }
    const std::uint64_t kind = static_cast<std::uint64_t>(Kind::Str);
    std::memcpy(bytes_ + used_, &kind, 8);
    if (text.is_inline()) {
      // An inline string's bytes lie within its own 16 bytes: all of them
      // are copied at once, and the terminator covers what follows the text.
      static_assert(sizeof(Str) == kInlineRoom && Str::kInlineCapacity < kInlineRoom);
      std::memcpy(bytes_ + used_ + 8, text.data(), kInlineRoom);
    } else {
      std::memcpy(bytes_ + used_ + 8, text.data(), size);
    }
    bytes_[used_ + 8 + size] = kTerminator;
    used_ += 9 + size;
  }

  void flush() {
    if (used_ == 0) return;
    hasher_.write(bytes_, used_);
    used_ = 0;
  }

  StableHasher& hasher_;
  std::size_t used_ = 0;
  // Room past the capacity for the whole of an inline string.
  unsigned char bytes_[kCapacity + kInlineRoom];
};

// Gathering pays for texts and the arrays that hold them: a short array,
// or one that opens with an item of another kind, is fed item by item.
void hash_payload(StableHasher& hasher, const Array& array) {
  if (array.size() < 2 || !(array.front().is_str() || array.front().is_array())) {
    hasher.write_usize(array.size());
    for (const Value& item : array) hash_into(hasher, item);
    return;
  }
  GatheredBytes(hasher).array(array);
}
void hash_payload(StableHasher& hasher, const Dict& dict) {
  hasher.write_usize(dict.size());
  for (const auto& [key, item] : dict) {
    hash_into(hasher, key);
    hash_into(hasher, item);
  }
}
void hash_payload(StableHasher& hasher, const std::shared_ptr<const Args>& args) {
  hash_into(hasher, *args);
}
void hash_payload(StableHasher& hasher, const std::shared_ptr<const Color>& color) {
  hash_into(hasher, *color);
}
void hash_payload(StableHasher& hasher, const std::shared_ptr<const Bounds>& object) {
  object->hash(hasher);
}
// The rest hash as their types do: a length's absolute part, then its em
// part; a relative length's ratio first; each number as its 64 bits.
template <class T>
void hash_payload(StableHasher& hasher, const T& payload) {
  hash_into(hasher, payload);
}

}  // namespace

void Value::hash_value(utils::StableHasher& hasher, const Value& value) {
  hasher.write_usize(static_cast<std::uint64_t>(value.kind_));
  value.visit([&hasher](const auto& payload) { hash_payload(hasher, payload); });
}

namespace {

void debug_into(std::string& out, const Value& value);

void debug_payload(std::string& out, NonePayload) { out += "None"; }
void debug_payload(std::string& out, AutoPayload) { out += "Auto"; }
void debug_payload(std::string& out, bool value) { out += value ? "true" : "false"; }
void debug_payload(std::string& out, std::int64_t value) { out += std::to_string(value); }
void debug_payload(std::string& out, double value) { out += debug_float(value); }
void debug_payload(std::string& out, const Symbol& symbol) {
  out += "Symbol(" + string_literal(symbol.get()) + ")";
}
void debug_payload(std::string& out, const Version& version) {
  out += "Version(" + display(version) + ")";
}
void debug_payload(std::string& out, const Str& str) { out += string_literal(str); }
void debug_payload(std::string& out, Label label) {
  out += "Label(" + string_literal(label.resolve().view()) + ")";
}
void debug_payload(std::string& out, const Bytes& bytes) {
  out += "Bytes(" + std::to_string(bytes.size()) + ")";
}
void debug_payload(std::string& out, const Datetime& dt) {
  switch (dt.kind()) {
    case DatetimeKind::Date: out += "Date("; break;
    case DatetimeKind::Time: out += "Time("; break;
    case DatetimeKind::Datetime: out += "Datetime("; break;
  }
  out += repr(dt);
  out += ")";
}
void debug_payload(std::string& out, const Decimal& decimal) {
  out += "Decimal(" + decimal.to_text() + ")";
}
void debug_payload(std::string& out, const Duration& duration) {
  out += "SignedDuration { seconds: " + std::to_string(duration.whole_seconds()) +
         ", nanoseconds: " + std::to_string(duration.subsec_nanoseconds()) + " }";
}
void debug_payload(std::string& out, const Array& array) {
  out += "[";
  bool first = true;
  for (const Value& item : array) {
    if (!first) out += ", ";
    first = false;
    debug_into(out, item);
  }
  out += "]";
}
void debug_payload(std::string& out, const Dict& dict) {
  out += "{";
  bool first = true;
  for (const auto& [key, item] : dict) {
    if (!first) out += ", ";
    first = false;
    out += string_literal(key);
    out += ": ";
    debug_into(out, item);
  }
  out += "}";
}
void debug_payload(std::string& out, Type type) {
  out += "Type(" + std::string(type.long_name()) + ")";
}
void debug_payload(std::string& out, const Func& func) { out += func.debug(); }
void debug_payload(std::string& out, const std::shared_ptr<const Args>& args) {
  out += args->repr();
}
void debug_payload(std::string& out, const Module& module) { out += module.repr(); }
void debug_payload(std::string& out, const std::shared_ptr<const Color>& color) {
  out += debug(*color);
}
void debug_payload(std::string& out, const Content& content) { out += content.debug(); }
void debug_payload(std::string& out, const std::shared_ptr<const Bounds>& object) {
  out += object->debug();
}
// The units of layout write their own debug forms.
template <class T>
void debug_payload(std::string& out, const T& payload) {
  out += debug(payload);
}

void debug_into(std::string& out, const Value& value) {
  value.visit([&out](const auto& payload) { debug_payload(out, payload); });
}

}  // namespace

std::string debug(const Value& value) {
  std::string out;
  debug_into(out, value);
  return out;
}

static_assert(sizeof(Value) == 32, "a value is a tag and a payload of up to 24 bytes");

}  // namespace selvo::library

// ---- Retained bytes ------------------------------------------------------------

namespace selvo::library {

std::size_t retained_bytes(const Value& value) {
  constexpr std::size_t kInline = 15;
  const auto str_bytes = [](const Str& text) { return text.size() > kInline ? text.size() : 0; };
  std::size_t bytes = 0;
  std::size_t visited = 0;
  std::vector<const Value*> pending{&value};
  // Items beyond the walk's reach are not queued: the walk stays bounded
  // however large the collections.
  const auto queue = [&](const Value& item) {
    if (visited + pending.size() >= kRetainedWalk) return false;
    pending.push_back(&item);
    return true;
  };
  while (!pending.empty()) {
    const Value& next = *pending.back();
    pending.pop_back();
    ++visited;
    switch (next.kind()) {
      case Kind::Str: bytes += str_bytes(next.as_str()); break;
      case Kind::Bytes: bytes += next.as_bytes().size(); break;
      case Kind::Array:
        bytes += next.as_array().size() * sizeof(Value);
        for (const Value& item : next.as_array()) {
          if (!queue(item)) break;
        }
        break;
      case Kind::Dict:
        bytes += next.as_dict().size() * (sizeof(Str) + sizeof(Value));
        for (const auto& [key, item] : next.as_dict()) {
          if (!queue(item)) break;
          bytes += str_bytes(key);
        }
        break;
      case Kind::Args:
        bytes += next.as_args().items.size() * sizeof(Arg);
        for (const Arg& arg : next.as_args().items) {
          if (!queue(arg.value.v)) break;
        }
        break;
      default: break;
    }
  }
  return bytes;
}

std::size_t retained_bytes(const DiagResult<Value>& result) {
  return result ? retained_bytes(*result) : 0;
}

}  // namespace selvo::library
