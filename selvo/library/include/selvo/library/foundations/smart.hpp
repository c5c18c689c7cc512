#pragma once
// `auto` or a value of T (`Smart<T>`): the one type of the library for a
// field or argument that may leave its choice to the styles or to the
// function, with its cast.

#include <optional>
#include <utility>

#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/nesting.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// `auto` or a value of T.
template <class T>
class Smart final {
 public:
  Smart() = default;
  Smart(T value) : custom_(std::move(value)) {}  // NOLINT: implicit like the language's cast

  static Smart automatic() { return Smart(); }
  bool is_auto() const { return !custom_.has_value(); }
  const std::optional<T>& custom() const { return custom_; }

  friend bool operator==(const Smart&, const Smart&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Smart& smart) {
    hash_into(hasher, smart.custom_);
  }
  friend std::uint32_t nesting_depth(const Smart& smart) { return nesting_depth(smart.custom_); }

 private:
  std::optional<T> custom_;
};

// Auto or T. Auto is decided before T is asked, so a T that would also take
// auto never sees it.
template <class T>
struct FromValue<Smart<T>> {
  static CastInfo info() { return FromValue<T>::info() + CastInfo::of(Kind::Auto); }
  static bool castable(const Value& value) { return value.is_auto() || detail::castable<T>(value); }
  static utils::Expected<Smart<T>, HintedString> cast(const Value& value) {
    if (value.is_auto()) return Smart<T>::automatic();
    if (!detail::castable<T>(value)) return utils::unexpected(info().error(value));
    SELVO_TRY(auto inner, FromValue<T>::cast(value));
    return Smart<T>(std::move(inner));
  }
};

}  // namespace selvo::library
