#pragma once
// The four directions in which content can flow (type `direction`) and the
// four sides of a box.

#include <cstdint>
#include <optional>
#include <string_view>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/ty.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// The codes are the variant indices that hashing writes.
enum class Side : std::uint8_t { Left = 0, Top = 1, Right = 2, Bottom = 3 };

class Dir final {
 public:
  enum Code : std::uint8_t { LTR = 0, RTL = 1, TTB = 2, BTT = 3 };

  // Implicit, so that `Dir::RTL` stands wherever a direction is wanted.
  constexpr Dir(Code code) : code_(code) {}  // NOLINT(google-explicit-constructor)

  constexpr Code code() const { return code_; }
  // Left-to-right and right-to-left run along the horizontal axis.
  constexpr bool is_horizontal() const { return code_ == LTR || code_ == RTL; }
  // Towards the right or the bottom.
  constexpr bool is_positive() const { return code_ == LTR || code_ == TTB; }
  constexpr int sign() const { return is_positive() ? 1 : -1; }
  constexpr Dir inv() const {
    switch (code_) {
      case LTR: return RTL;
      case RTL: return LTR;
      case TTB: return BTT;
      case BTT: break;
    }
    return TTB;
  }
  // The side the direction starts at, and the one it ends at.
  constexpr Side start() const {
    switch (code_) {
      case LTR: return Side::Left;
      case RTL: return Side::Right;
      case TTB: return Side::Top;
      case BTT: break;
    }
    return Side::Bottom;
  }
  constexpr Side end() const { return inv().start(); }
  // The direction that starts at `side`, and the one that ends there.
  static constexpr Dir from(Side side) {
    switch (side) {
      case Side::Left: return LTR;
      case Side::Top: return TTB;
      case Side::Right: return RTL;
      case Side::Bottom: break;
    }
    return BTT;
  }
  static constexpr Dir to(Side side) { return from(side).inv(); }

  // "ltr", "rtl", "ttb", "btt".
  std::string_view repr() const;
  // "LTR", "RTL", "TTB", "BTT".
  std::string_view debug() const;

  // The record of the type `direction`.
  static const TypeRecord& type_record();
  static Type type() { return Type(type_record()); }
  // A dynamic value of type direction; the four values are made once and
  // shared.
  Value into_value() const;
  // The direction held by a value; nothing for any other value.
  static std::optional<Dir> from_value(const Value& value);

  friend constexpr bool operator==(Dir a, Dir b) { return a.code_ == b.code_; }
  friend void hash_into(utils::StableHasher& hasher, Dir dir) { hasher.write_usize(dir.code_); }

 private:
  Code code_;
};

// Accepts a direction; anything else fails with the cast error naming
// direction.
SELVO_DECLARE_FROM_VALUE(Dir);

}  // namespace selvo::library
