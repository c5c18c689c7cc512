// The path of an attached file as a field: its hash and its value.

#include "selvo/library/model/attach_path.hpp"

#include "selvo/library/foundations/kind_casts.hpp"

namespace selvo::library {

void hash_into(utils::StableHasher& hasher, const AttachPath& path) {
  if (const syntax::RootedPath* rooted = path.given.rooted()) {
    hasher.write_usize(0);
    hash_into(hasher, *rooted);
  } else {
    hasher.write_usize(1);
    hash_into(hasher, std::string_view(*path.given.text()));
  }
  hash_into(hasher, path.resolved);
}

Value field_value(const AttachPath& path) {
  if (const syntax::RootedPath* rooted = path.given.rooted()) return path_value(*rooted);
  return Value::from_str(Str(*path.given.text()));
}

CastInfo FromValue<AttachPath>::info() { return FromValue<PathOrStr>::info(); }

}  // namespace selvo::library
