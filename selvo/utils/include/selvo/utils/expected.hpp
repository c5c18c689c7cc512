#pragma once
// A value or an error, for functions that fail for reasons callers handle.
// The interface follows std::expected (C++23) so that code can move to it.
//
// The value and the error share a union beside a flag, with the special
// members written out once here: a std::variant would instantiate its
// visitation tables for copying, moving, assigning and destroying for every
// result type, and every file would compile and optimize them again, while
// nearly every function of the engine returns a result.

#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

namespace selvo::utils {

template <class E>
class Unexpected final {
 public:
  explicit Unexpected(E error) : error_(std::move(error)) {}
  E& error() & { return error_; }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_;
};

template <class E>
Unexpected(E) -> Unexpected<E>;

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
  return Unexpected<std::decay_t<E>>(std::forward<E>(error));
}

template <class T, class E>
class Expected;

template <class U>
inline constexpr bool kIsExpected = false;
template <class T, class E>
inline constexpr bool kIsExpected<Expected<T, E>> = true;

namespace expected_detail {

// Reading the side that a result does not hold breaks the caller's
// invariant: it throws std::bad_variant_access, what std::get throws for the
// alternative a variant does not hold. Out of line, so that each access
// stays one test and one call.
[[noreturn]] void wrong_side();

template <class T>
inline constexpr bool kTrivial =
    std::is_trivially_copy_constructible_v<T> && std::is_trivially_move_constructible_v<T> &&
    std::is_trivially_copy_assignable_v<T> && std::is_trivially_move_assignable_v<T> &&
    std::is_trivially_destructible_v<T>;

struct ValueTag {};
struct ErrorTag {};

// Results of trivial types stay trivial (passed in registers, copied as bytes).
template <class T, class E, bool = kTrivial<T> && kTrivial<E>>
struct Storage {
  template <class... A>
  constexpr explicit Storage(ValueTag, A&&... args)
      : value(std::forward<A>(args)...), has_value(true) {}
  template <class... A>
  constexpr explicit Storage(ErrorTag, A&&... args)
      : error(std::forward<A>(args)...), has_value(false) {}

  union {
    T value;
    E error;
  };
  bool has_value;
};

template <class T, class E>
struct Storage<T, E, false> {
  static constexpr bool kNothrowMove =
      std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_constructible_v<E>;

  template <class... A>
  constexpr explicit Storage(ValueTag, A&&... args)
      : value(std::forward<A>(args)...), has_value(true) {}
  template <class... A>
  constexpr explicit Storage(ErrorTag, A&&... args)
      : error(std::forward<A>(args)...), has_value(false) {}

  constexpr Storage(const Storage& other) : has_value(other.has_value) {
    if (has_value) {
      std::construct_at(std::addressof(value), other.value);
    } else {
      std::construct_at(std::addressof(error), other.error);
    }
  }
  constexpr Storage(Storage&& other) noexcept(kNothrowMove) : has_value(other.has_value) {
    if (has_value) {
      std::construct_at(std::addressof(value), std::move(other.value));
    } else {
      std::construct_at(std::addressof(error), std::move(other.error));
    }
  }
  constexpr Storage& operator=(const Storage& other) {
    if (has_value && other.has_value) {
      value = other.value;
    } else if (!has_value && !other.has_value) {
      error = other.error;
    } else {
      // The copy is made before this side is dropped, so a copy that throws
      // leaves this result as it was.
      Storage copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  constexpr Storage& operator=(Storage&& other) noexcept(
      kNothrowMove && std::is_nothrow_move_assignable_v<T> &&
      std::is_nothrow_move_assignable_v<E>) {
    if (has_value && other.has_value) {
      value = std::move(other.value);
    } else if (!has_value && !other.has_value) {
      error = std::move(other.error);
    } else {
      // Between dropping one side and making the other there is no side to
      // fall back on.
      static_assert(kNothrowMove, "a result that changes sides moves without throwing");
      if (other.has_value) {
        std::destroy_at(std::addressof(error));
        std::construct_at(std::addressof(value), std::move(other.value));
      } else {
        std::destroy_at(std::addressof(value));
        std::construct_at(std::addressof(error), std::move(other.error));
      }
      has_value = other.has_value;
    }
    return *this;
  }
  constexpr ~Storage() {
    if (has_value) {
      std::destroy_at(std::addressof(value));
    } else {
      std::destroy_at(std::addressof(error));
    }
  }

  union {
    T value;
    E error;
  };
  bool has_value;
};

// Bases that delete the copies and moves that one of the two sides lacks, so
// that the result's own defaulted members are deleted with them.
template <bool kCopyable>
struct CopyConstruct {};
template <>
struct CopyConstruct<false> {
  CopyConstruct() = default;
  CopyConstruct(const CopyConstruct&) = delete;
  CopyConstruct(CopyConstruct&&) = default;
  CopyConstruct& operator=(const CopyConstruct&) = default;
  CopyConstruct& operator=(CopyConstruct&&) = default;
};
template <bool kMovable>
struct MoveConstruct {};
template <>
struct MoveConstruct<false> {
  MoveConstruct() = default;
  MoveConstruct(const MoveConstruct&) = default;
  MoveConstruct(MoveConstruct&&) = delete;
  MoveConstruct& operator=(const MoveConstruct&) = default;
  MoveConstruct& operator=(MoveConstruct&&) = default;
};
template <bool kCopyable>
struct CopyAssign {};
template <>
struct CopyAssign<false> {
  CopyAssign() = default;
  CopyAssign(const CopyAssign&) = default;
  CopyAssign(CopyAssign&&) = default;
  CopyAssign& operator=(const CopyAssign&) = delete;
  CopyAssign& operator=(CopyAssign&&) = default;
};
template <bool kMovable>
struct MoveAssign {};
template <>
struct MoveAssign<false> {
  MoveAssign() = default;
  MoveAssign(const MoveAssign&) = default;
  MoveAssign(MoveAssign&&) = default;
  MoveAssign& operator=(const MoveAssign&) = default;
  MoveAssign& operator=(MoveAssign&&) = delete;
};

template <class T, class E>
inline constexpr bool kCopyConstructible =
    std::is_copy_constructible_v<T> && std::is_copy_constructible_v<E>;
template <class T, class E>
inline constexpr bool kMoveConstructible =
    std::is_move_constructible_v<T> && std::is_move_constructible_v<E>;

}  // namespace expected_detail

template <class T, class E>
class [[nodiscard]] Expected final
    : expected_detail::CopyConstruct<expected_detail::kCopyConstructible<T, E>>,
      expected_detail::MoveConstruct<expected_detail::kMoveConstructible<T, E>>,
      expected_detail::CopyAssign<expected_detail::kCopyConstructible<T, E> &&
                                  std::is_copy_assignable_v<T> && std::is_copy_assignable_v<E>>,
      expected_detail::MoveAssign<expected_detail::kMoveConstructible<T, E> &&
                                  std::is_move_assignable_v<T> && std::is_move_assignable_v<E>> {
 public:
  using value_type = T;
  using error_type = E;

  Expected() requires std::is_default_constructible_v<T> : data_(expected_detail::ValueTag{}) {}
  template <class U = T>
    requires std::is_constructible_v<T, U&&> &&
             (!std::is_same_v<std::remove_cvref_t<U>, Expected>) &&
             (!std::is_same_v<std::remove_cvref_t<U>, Unexpected<E>>) &&
             // Every result converts to bool through its explicit test, so a
             // failed result returned as an Expected<bool> would quietly
             // become the value false.
             (!std::is_same_v<std::remove_cv_t<T>, bool> || !kIsExpected<std::remove_cvref_t<U>>)
  Expected(U&& value) : data_(expected_detail::ValueTag{}, std::forward<U>(value)) {}
  template <class G>
    requires std::is_constructible_v<E, const G&>
  Expected(const Unexpected<G>& error) : data_(expected_detail::ErrorTag{}, error.error()) {}
  template <class G>
    requires std::is_constructible_v<E, G&&>
  Expected(Unexpected<G>&& error)
      : data_(expected_detail::ErrorTag{}, std::move(error).error()) {}

  bool has_value() const { return data_.has_value; }
  explicit operator bool() const { return has_value(); }

  T& value() & {
    if (!data_.has_value) expected_detail::wrong_side();
    return data_.value;
  }
  const T& value() const& {
    if (!data_.has_value) expected_detail::wrong_side();
    return data_.value;
  }
  T&& value() && { return std::move(value()); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & {
    if (data_.has_value) expected_detail::wrong_side();
    return data_.error;
  }
  const E& error() const& {
    if (data_.has_value) expected_detail::wrong_side();
    return data_.error;
  }
  E&& error() && { return std::move(error()); }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  expected_detail::Storage<T, E> data_;
};

namespace expected_detail {
// What a successful Expected<void, E> holds.
struct Done {};
}  // namespace expected_detail

// A result without a value: the error is made only on failure, so that a
// success (almost every result) costs a flag to make, move and drop.
template <class E>
class [[nodiscard]] Expected<void, E> final {
 public:
  using value_type = void;
  using error_type = E;

  Expected() = default;
  template <class G>
    requires std::is_constructible_v<E, const G&>
  Expected(const Unexpected<G>& error) : result_(error) {}
  template <class G>
    requires std::is_constructible_v<E, G&&>
  Expected(Unexpected<G>&& error) : result_(std::move(error)) {}

  bool has_value() const { return result_.has_value(); }
  explicit operator bool() const { return has_value(); }
  void value() const {}
  void operator*() const {}

  E& error() & { return result_.error(); }
  const E& error() const& { return result_.error(); }
  E&& error() && { return std::move(result_).error(); }

 private:
  Expected<expected_detail::Done, E> result_;
};

}  // namespace selvo::utils

// Every library forwards failures with these two, so that a forward reads the
// same everywhere and does nothing but forward; a place that adds context or
// converts the error writes its test out.
//
// SELVO_TRY(decl, expr) evaluates expr (an Expected), returns its error from
// the enclosing function if it failed, and otherwise binds its value:
//   SELVO_TRY(auto x, args.expect<bool>("x"));
// The expression is the rest of the arguments, so commas of template
// arguments in it need no parentheses.
#define SELVO_TRY_CAT2(a, b) a##b
#define SELVO_TRY_CAT(a, b) SELVO_TRY_CAT2(a, b)
#define SELVO_TRY(decl, ...) SELVO_TRY_IMPL(decl, SELVO_TRY_CAT(selvo_try_, __LINE__), __VA_ARGS__)
#define SELVO_TRY_IMPL(decl, tmp, ...)                                               \
  auto tmp = (__VA_ARGS__);                                                          \
  if (!tmp.has_value()) return ::selvo::utils::unexpected(std::move(tmp).error()); \
  decl = std::move(tmp).value()

// SELVO_CHECK(expr) returns the error of a failed Expected and ignores the
// value of a successful one.
#define SELVO_CHECK(...) SELVO_TRY_CHECK_IMPL(SELVO_TRY_CAT(selvo_check_, __LINE__), __VA_ARGS__)
#define SELVO_TRY_CHECK_IMPL(tmp, ...) \
  auto tmp = (__VA_ARGS__);            \
  if (!tmp.has_value()) return ::selvo::utils::unexpected(std::move(tmp).error())
