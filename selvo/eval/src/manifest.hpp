#pragma once
// Reading a package manifest (`selvo.toml`): the checked record and the
// entrypoint. Kept apart so that only one file sees the TOML reader.

#include <string>
#include <string_view>

#include "selvo/syntax/package.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::eval {

struct ReadManifest {
  syntax::PackageManifest manifest;
  // The file evaluated when the package is imported, relative to its root.
  std::string entrypoint;
};

// The manifest, or the reader's message for a malformed one.
utils::MessageResult<ReadManifest> read_manifest(std::string_view text);

}  // namespace selvo::eval
