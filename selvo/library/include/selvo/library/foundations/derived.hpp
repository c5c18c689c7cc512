#pragma once
// Field values loaded when an element or a set rule is built: what the user
// passed (a style name, a data source, a list of them) together with what
// was loaded from it, so that later steps never read files. The pair reads
// back as its source, and its hash and equality see both halves; loaded
// records hash through the 128-bit hash stored when they were loaded.

#include <memory>
#include <optional>
#include <utility>

#include "selvo/library/diag.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct Engine;
class Value;
template <class T>
class Smart;

// A loaded record, shared by count and never changed, with the 128-bit hash
// of the bytes it was loaded from; that hash stands for it in hashes and
// equality, so hashing never walks the record.
template <class T>
struct ManuallyHash {
  utils::Hash128 hash = 0;
  std::shared_ptr<const T> value;

  friend bool operator==(const ManuallyHash& a, const ManuallyHash& b) {
    return a.value == b.value || a.hash == b.hash;
  }
  friend void hash_into(utils::StableHasher& hasher, const ManuallyHash& record) {
    hash_into(hasher, record.hash);
  }
};

template <class S, class D>
struct Derived {
  S source;
  D derived;

  friend bool operator==(const Derived&, const Derived&) = default;
  // The source first, then the derived part.
  friend void hash_into(utils::StableHasher& hasher, const Derived& pair) {
    hash_into(hasher, pair.source);
    hash_into(hasher, pair.derived);
  }
};

template <class S, class D>
Value into_value(const Derived<S, D>& pair) {
  return field_value(pair.source);
}

// How a field's argument becomes its value: `Load<T>::Source` is what the
// argument is cast to, `Load<T>::load` loads it at once. Each loaded field
// type specialises it; auto and none pass through unloaded.
template <class T>
struct Load;

template <class T>
struct Load<Smart<T>> {
  using Source = Smart<typename Load<T>::Source>;
  static DiagResult<Smart<T>> load(Engine& engine, Spanned<Source> given) {
    if (given.v.is_auto()) return Smart<T>::automatic();
    SELVO_TRY(auto loaded, Load<T>::load(engine, {*given.v.custom(), given.span}));
    return Smart<T>(std::move(loaded));
  }
};

template <class T>
struct Load<std::optional<T>> {
  using Source = std::optional<typename Load<T>::Source>;
  static DiagResult<std::optional<T>> load(Engine& engine, Spanned<Source> given) {
    if (!given.v) return std::optional<T>();
    SELVO_TRY(auto loaded, Load<T>::load(engine, {std::move(*given.v), given.span}));
    return std::optional<T>(std::move(loaded));
  }
};

// The argument as an instance took it (found by name, with its span) loaded
// into a T; none when it was not given, and the instance's error as it is.
template <class T>
DiagResult<std::optional<T>> load_given(Engine& engine,
                                        DiagResult<std::optional<Spanned<typename Load<T>::Source>>> given) {
  if (!given) return utils::unexpected(std::move(given).error());
  if (!*given) return std::optional<T>();
  SELVO_TRY(auto loaded, Load<T>::load(engine, std::move(**given)));
  return std::optional<T>(std::move(loaded));
}

// The same for a required argument: it is there, or the instance failed.
template <class T>
DiagResult<T> load_given(Engine& engine, DiagResult<Spanned<typename Load<T>::Source>> given) {
  if (!given) return utils::unexpected(std::move(given).error());
  return Load<T>::load(engine, std::move(*given));
}

}  // namespace selvo::library
