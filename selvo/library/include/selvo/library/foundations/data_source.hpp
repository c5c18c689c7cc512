#pragma once
// Where loaded data comes from: a path (already resolved, or a text still
// to resolve against the file that names it) or bytes given directly.

#include <string>
#include <variant>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/path.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/load_error.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct Engine;

// Bytes loaded from a data source, with where they came from (for the
// report of a reader's failure).
struct Loaded {
  DataOrigin origin;
  Bytes data;
};

class DataSource final {
 public:
  // In this order (the variant index of hashing).
  using Variant = std::variant<PathOrStr, Bytes>;

  explicit DataSource(PathOrStr path) : value_(std::move(path)) {}
  explicit DataSource(Bytes bytes) : value_(std::move(bytes)) {}

  const Variant& variant() const { return value_; }
  const PathOrStr* as_path() const { return std::get_if<PathOrStr>(&value_); }
  const Bytes* as_bytes() const { return std::get_if<Bytes>(&value_); }

  // Bytes as they are; a path resolved against the file of `span` and read
  // through the world. Failures stand at `span`.
  DiagResult<Loaded> load(Engine& engine, Span span) const;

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

}  // namespace selvo::library
