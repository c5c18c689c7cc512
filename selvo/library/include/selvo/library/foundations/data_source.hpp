#pragma once
// Where loaded data comes from: a path (already resolved, or a text still
// to resolve against the file that names it) or bytes given directly.

#include <string>
#include <variant>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/path.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/foundations/wrapper_casts.hpp"
#include "selvo/library/load_error.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::utils {
template <class T>
class Tracked;
}

namespace selvo::library {

class World;

class DataSource final {
 public:
  // In this order (the variant index of hashing).
  using Variant = std::variant<PathOrStr, Bytes>;

  explicit DataSource(PathOrStr path) : value_(std::move(path)) {}
  explicit DataSource(Bytes bytes) : value_(std::move(bytes)) {}

  const Variant& variant() const { return value_; }
  const PathOrStr* as_path() const { return std::get_if<PathOrStr>(&value_); }
  const Bytes* as_bytes() const { return std::get_if<Bytes>(&value_); }

  // The source as the user passed it: a path value, a string or bytes
  // (sharing the buffer).
  Value into_value() const;

  // Same kind and same source: a string never equals a path, even one
  // naming the same file; bytes compare byte for byte.
  friend bool operator==(const DataSource&, const DataSource&) = default;
  friend void hash_into(utils::StableHasher& hasher, const DataSource& source);

 private:
  Variant value_;
};

inline Value field_value(const DataSource& source) { return source.into_value(); }

// A path value or a string (a path still to resolve; a symbol is no path),
// or bytes.
template <>
struct FromValue<DataSource> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<DataSource, HintedString> cast(const Value& value);
};

// The bytes of one data source with where they came from: the span of the
// argument that named the source, and the file when one was read.
struct Loaded {
  DataOrigin source;
  Bytes data;

  std::string_view text() const {
    const std::span<const std::uint8_t> bytes = data.as_slice();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
  // The report of a reader's failure over these bytes (text data: inside
  // the file, or at the argument with the position appended).
  DiagList report(const LoadError& error) const { return load_err_in_text(error, source, text()); }
};

// Bytes are taken as they are, without the world; a path is resolved against
// the file of the span and read through the world, so a memoised caller that
// loaded it is redone when the file changes. Errors stand at the span: no
// file ("cannot access file system from here"), the resolution's error, or
// the file error's message (with a hint for web addresses).
DiagResult<Loaded> load(const Spanned<DataSource>& source, const utils::Tracked<World>& world);
// Each source in order with the list's span; the first failure ends it.
DiagResult<std::vector<Loaded>> load(const Spanned<OneOrMultiple<DataSource>>& sources,
                                     const utils::Tracked<World>& world);

}  // namespace selvo::library
