#pragma once
// Paths as values: what a document writes to name a file, resolved against
// the file it is written in and confined to that file's root (the project or
// its package); and bundle paths, inside an output bundle.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "selvo/library/foundations/hinted.hpp"
#include "selvo/syntax/file_id.hpp"
#include "selvo/syntax/path.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library {

// A file named by an already resolved path value or by a text still to be
// resolved.
class PathOrStr final {
 public:
  explicit PathOrStr(syntax::RootedPath rooted) : inner_(std::move(rooted)) {}
  explicit PathOrStr(std::string text) : inner_(std::move(text)) {}

  const syntax::RootedPath* rooted() const { return std::get_if<syntax::RootedPath>(&inner_); }
  const std::string* text() const { return std::get_if<std::string>(&inner_); }

  // A rooted path as it is; a text joined onto the directory of `current`,
  // under the same root. Refuses backslashes and escapes from the root.
  utils::Expected<syntax::RootedPath, HintedString> resolve(syntax::FileId current) const;
  // Without a current file: "cannot access file system from here".
  utils::Expected<syntax::RootedPath, HintedString> resolve_if_some(
      std::optional<syntax::FileId> current) const;

  // Texts compare by bytes, rooted paths as paths; a text never equals a
  // rooted path.
  friend bool operator==(const PathOrStr&, const PathOrStr&) = default;

 private:
  std::variant<syntax::RootedPath, std::string> inner_;
};

// "path(\"/chapters/img/a.png\")": the virtual path; the root is not shown.
std::string repr(const syntax::RootedPath& path);

// A path inside an output bundle, never the bundle root itself.
class BundlePath final {
 public:
  // Fails with "path must have at least one component" for the root.
  static utils::MessageResult<BundlePath> create(syntax::VirtualPath path);
  // Builds the path from a text as a virtual path is built, refusing
  // backslashes, escapes from the bundle and the root.
  static utils::Expected<BundlePath, HintedString> from_text(std::string_view text);

  const syntax::VirtualPath& vpath() const { return vpath_; }
  friend bool operator==(const BundlePath&, const BundlePath&) = default;
  friend void hash_into(utils::StableHasher& hasher, const BundlePath& path) { hash_into(hasher, path.vpath_); }

 private:
  explicit BundlePath(syntax::VirtualPath vpath) : vpath_(std::move(vpath)) {}
  syntax::VirtualPath vpath_;
};

}  // namespace selvo::library
