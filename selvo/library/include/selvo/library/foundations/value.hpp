#pragma once
// The dynamic value of Selvo's language. See VALUES.md for the layout and
// for how a kind is added: the members that follow from the kind table
// (tools/value_kinds.tsv) are generated into value_public.inc and
// value_private.inc.
//
// A value is a one-byte kind tag and a payload of up to 24 bytes (32 bytes
// in all): scalars, the units of layout (a relative length, the largest, is
// 24 bytes) and symbols are held inline; strings keep up to 15 bytes inline;
// every larger payload sits behind one atomically counted reference, so
// copying a value never copies shared data, and arrays, dictionaries and
// strings copy their storage only when a holder changes it while it is
// shared.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/datetime.hpp"
#include "selvo/library/foundations/decimal.hpp"
#include "selvo/library/foundations/duration.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/kind.hpp"
#include "selvo/library/foundations/label.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/style_list.hpp"
#include "selvo/library/foundations/symbol.hpp"
#include "selvo/library/foundations/ty.hpp"
#include "selvo/library/foundations/version.hpp"
#include "selvo/library/layout/angle.hpp"
#include "selvo/library/layout/fr.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/ratio.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/library/visualize/color.hpp"
#include "selvo/library/visualize/gradient.hpp"
#include "selvo/library/visualize/tiling.hpp"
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
  // See Value::depth: objects that hold values count them.
  virtual std::uint32_t nesting_depth() const { return 0; }
  // For `in` with a string on the right: whether the object occurs in the
  // text, or nullopt when it is no pattern (regular expressions answer).
  virtual std::optional<bool> find_in(std::string_view text) const {
    (void)text;
    return std::nullopt;
  }
};

// The payloads of none and auto: nothing but their kind.
struct NonePayload {
  friend bool operator==(NonePayload, NonePayload) = default;
};
struct AutoPayload {
  friend bool operator==(AutoPayload, AutoPayload) = default;
};

class Value final {
 public:
  // none.
  Value() noexcept : kind_(Kind::None) {}
  // Copies, moves and drops of values whose payload is plain bytes (none,
  // numbers, lengths, ...) happen on every step of an evaluation: they are
  // inline and touch no table; other payloads go through the out-of-line
  // path.
  Value(const Value& other) {
    if (plain_bytes(other.kind_)) {
      std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Value));
    } else {
      kind_ = Kind::None;
      copy_from(other);
    }
  }
  Value(Value&& other) noexcept {
    if (moved_as_bytes(other.kind_)) {
      take_bytes(other);
    } else {
      kind_ = Kind::None;
      move_from(std::move(other));
    }
  }
  Value& operator=(const Value& other) {
    if (this != &other && plain_bytes(kind_) && plain_bytes(other.kind_)) {
      std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Value));
      return *this;
    }
    return assign_copy(other);
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      if (!plain_bytes(kind_)) destroy();
      if (moved_as_bytes(other.kind_)) {
        take_bytes(other);
      } else {
        move_from(std::move(other));
      }
    }
    return *this;
  }
  ~Value() {
    if (!plain_bytes(kind_)) destroy();
  }

  Kind kind() const { return kind_; }
  bool is(Kind kind) const { return kind_ == kind; }

  // How many counted nodes nest in the value on its deepest path: 0 for
  // scalars and strings, 1 for an array of integers, one more per level of
  // arrays, dictionaries, arguments, content, styles and functions that
  // capture or bind values. Measured when the value is made from its
  // payload; code that changes an array or dictionary in place reports what
  // it put in through `raise_depth`. The evaluator refuses values deeper
  // than kMaxValueDepth (limits.hpp), so walks over a value may recurse.
  std::uint32_t depth() const { return depth_; }
  // After an item of the given depth was put into this array or dictionary.
  void raise_depth(std::uint32_t item_depth) {
    if (item_depth + 1 > depth_) depth_ = item_depth + 1;
  }

#include "selvo/library/foundations/value_public.inc"

  // The type of the value: its kind's type, or for a dynamic value the type
  // its object reports.
  Type ty() const { return kind_ == Kind::Dyn ? dynamic_type() : Type::of(kind_); }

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
  // The type a dynamic value's object reports.
  Type dynamic_type() const;
  // A kind that is declared but has no payload yet.
  [[noreturn]] static void no_payload(Kind kind);
  void destroy() noexcept;
  void copy_from(const Value& other);
  Value& assign_copy(const Value& other);
  void move_from(Value&& other) noexcept;
  // Whether a kind's payload is trivially copyable, as a table indexed by
  // the tag. A bit test lets the compiler read the tag together with the
  // padding after it, and such a wide read waits for the one-byte store
  // that last wrote the tag (values are dropped right after a move wrote
  // it); an index needs the byte alone.
  static constexpr std::array<bool, 256> plain_table() {
    std::array<bool, 256> table{};
    for (std::size_t kind = 0; kind < 64; ++kind) table[kind] = ((kTrivialKinds >> kind) & 1) != 0;
    return table;
  }
  static bool plain_bytes(Kind kind) {
    static constexpr std::array<bool, 256> kPlain = plain_table();
    return kPlain[static_cast<std::uint8_t>(kind)];
  }
  // Whether a move may copy the payload's bytes and forget the source's
  // without destroying it: plain payloads, and the handles of strings,
  // arrays, dictionaries and functions, which hold no pointer into
  // themselves (an inline string's bytes are its own) and whose moved-from
  // state would be dropped for nothing. They move on every step of a join,
  // a call's result and an argument.
  static constexpr std::array<bool, 256> moved_as_bytes_table() {
    std::array<bool, 256> table = plain_table();
    table[static_cast<std::uint8_t>(Kind::Str)] = true;
    table[static_cast<std::uint8_t>(Kind::Array)] = true;
    table[static_cast<std::uint8_t>(Kind::Dict)] = true;
    table[static_cast<std::uint8_t>(Kind::Func)] = true;
    return table;
  }
  static bool moved_as_bytes(Kind kind) {
    static constexpr std::array<bool, 256> kMovedAsBytes = moved_as_bytes_table();
    return kMovedAsBytes[static_cast<std::uint8_t>(kind)];
  }
  // Takes a payload that moves as bytes; `other` becomes none without its
  // payload being destroyed (the payload now belongs to this value).
  void take_bytes(Value& other) noexcept {
    // Tag, depth and payload in one copy of the whole value.
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Value));
    other.kind_ = Kind::None;
    other.depth_ = 0;
  }
  static void hash_value(utils::StableHasher& hasher, const Value& value);

#include "selvo/library/foundations/value_private.inc"

  Kind kind_;
  // In the padding between the tag and the payload.
  std::uint32_t depth_ = 0;
  Payload p_;
};

// The debug text of a value, for developers; never shown in a document.
std::string debug(const Value& value);

}  // namespace selvo::library
