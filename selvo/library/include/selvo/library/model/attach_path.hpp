#pragma once
// Where an attached file comes from: the path or string written, kept with
// the in-project path it resolved to (without its leading slash), which
// the PDF export names the attachment by.

#include <string>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/path.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct AttachPath {
  PathOrStr given;
  Str resolved;

  friend bool operator==(const AttachPath&, const AttachPath&) = default;
  // The form written (a string, or a path with its root), then the
  // resolved text.
  friend void hash_into(utils::StableHasher& hasher, const AttachPath& path);
};

// The path or string as written.
Value field_value(const AttachPath& path);

// What the argument takes: a path or a string (the constructor resolves it
// against the current file, so there is no cast from a value alone).
template <>
struct FromValue<AttachPath> {
  static CastInfo info();
};

}  // namespace selvo::library
