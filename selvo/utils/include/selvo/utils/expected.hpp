#pragma once
// A value or an error, for functions that fail for reasons callers handle.
// The interface follows std::expected (C++23) so that code can move to it.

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

template <class T, class E>
class [[nodiscard]] Expected final {
 public:
  using value_type = T;
  using error_type = E;

  Expected() requires std::is_default_constructible_v<T> : data_(std::in_place_index<0>) {}
  template <class U = T>
    requires std::is_constructible_v<T, U&&> &&
             (!std::is_same_v<std::remove_cvref_t<U>, Expected>) &&
             (!std::is_same_v<std::remove_cvref_t<U>, Unexpected<E>>) &&
             // Every result converts to bool through its explicit test, so a
             // failed result returned as an Expected<bool> would quietly
             // become the value false.
             (!std::is_same_v<std::remove_cv_t<T>, bool> || !kIsExpected<std::remove_cvref_t<U>>)
  Expected(U&& value) : data_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class G>
    requires std::is_constructible_v<E, const G&>
  Expected(const Unexpected<G>& error) : data_(std::in_place_index<1>, error.error()) {}
  template <class G>
    requires std::is_constructible_v<E, G&&>
  Expected(Unexpected<G>&& error)
      : data_(std::in_place_index<1>, std::move(error).error()) {}

  bool has_value() const { return data_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { return std::get<1>(data_); }
  const E& error() const& { return std::get<1>(data_); }
  E&& error() && { return std::get<1>(std::move(data_)); }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, E> data_;
};

template <class E>
class [[nodiscard]] Expected<void, E> final {
 public:
  using value_type = void;
  using error_type = E;

  Expected() = default;
  template <class G>
    requires std::is_constructible_v<E, const G&>
  Expected(const Unexpected<G>& error) : error_(error.error()), failed_(true) {}
  template <class G>
    requires std::is_constructible_v<E, G&&>
  Expected(Unexpected<G>&& error) : error_(std::move(error).error()), failed_(true) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  void value() const {}
  void operator*() const {}

  E& error() & { return error_; }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_{};
  bool failed_ = false;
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
