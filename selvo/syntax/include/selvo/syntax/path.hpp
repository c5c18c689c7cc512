#pragma once
// Virtual paths and rooted paths. Selvo never names a file by a path of the
// machine: every file is a normalised virtual path inside a root, the project
// or one package, and a rooted path is interned into a 16-bit FileId.
//
// A virtual path always begins with "/"; the root is "/"; otherwise segments
// are separated by single "/" and none is empty, ".", "..", or holds "\".

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "selvo/syntax/file_id.hpp"
#include "selvo/syntax/package.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/shared_string.hpp"

namespace selvo::syntax {

// Why a virtual path could not be built from text.
enum class PathError : std::uint8_t {
  Escapes,    // a ".." would go above the root
  Backslash,  // a segment contains "\"
};

std::ostream& operator<<(std::ostream& out, PathError error);

// One validated component: not empty, not "." or "..", without "/" or "\".
class Segment final {
 public:
  // Fails with the offending part of the text: the whole text when it is
  // empty, "." or "..", otherwise the first "/" or "\".
  static utils::Expected<Segment, std::string_view> create(std::string_view text);

  std::string_view text() const { return text_; }

 private:
  friend class Segments;
  explicit Segment(std::string_view text) : text_(text) {}
  std::string_view text_;
};

// A component fed to the path builder.
struct Component {
  enum class Kind : std::uint8_t { Root, CurDir, ParentDir, Normal };
  Kind kind;
  std::string_view segment;  // only for Normal, already validated

  static Component root() { return {Kind::Root, {}}; }
  static Component cur_dir() { return {Kind::CurDir, {}}; }
  static Component parent_dir() { return {Kind::ParentDir, {}}; }
  static Component normal(Segment segment) { return {Kind::Normal, segment.text()}; }
};

class VirtualPath;

// Builds a virtual path component by component, starting at "/".
class Segments final {
 public:
  // Fails only with Escapes, for a ".." at the root.
  utils::Expected<void, PathError> push_component(Component component);
  VirtualPath finish() &&;

 private:
  friend class VirtualPath;
  void push_segment(std::string_view segment);
  std::string path_ = "/";
};

class VirtualPath final {
 public:
  // The root, "/".
  VirtualPath() : text_("/") {}

  // Builds a path from text; a leading "/" makes no difference.
  static utils::Expected<VirtualPath, PathError> create(std::string_view text);

  // Resolves `text` against this path, taken as a directory; a text starting
  // with "/" is resolved against the root.
  utils::Expected<VirtualPath, PathError> join(std::string_view text) const;

  // None for the root.
  std::optional<VirtualPath> parent() const;
  // Parts of the last segment, as views of this path's text.
  std::optional<std::string_view> extension() const;
  std::optional<std::string_view> file_stem() const;
  // The same path with the extension of its last segment replaced or added.
  // The extension must form a valid segment (an internal fault otherwise).
  VirtualPath with_extension(std::string_view ext) const;
  // The relative path that leads from `base`, taken as a directory, to this path.
  std::string relative_from(const VirtualPath& base) const;

  // The text with its leading "/".
  std::string_view text() const { return text_.view(); }
  // The text without its leading "/".
  std::string_view text_without_slash() const { return text_.view().substr(1); }

  friend bool operator==(const VirtualPath&, const VirtualPath&) = default;
  friend void hash_into(utils::StableHasher& hasher, const VirtualPath& path) {
    hash_into(hasher, path.text_);
  }

 private:
  friend class Segments;
  explicit VirtualPath(utils::SharedString text) : text_(std::move(text)) {}
  std::optional<std::string_view> last_segment() const;
  utils::SharedString text_;
};

// Where a virtual path lives: the project, or a package.
class VirtualRoot final {
 public:
  static VirtualRoot project() { return VirtualRoot(); }
  static VirtualRoot package(PackageSpec spec) { return VirtualRoot(std::move(spec)); }

  bool is_project() const { return !package_; }
  // The package, none for the project.
  const PackageSpec* package() const { return package_ ? &*package_ : nullptr; }

  friend bool operator==(const VirtualRoot&, const VirtualRoot&) = default;
  friend void hash_into(utils::StableHasher& hasher, const VirtualRoot& root) {
    hash_into(hasher, root.package_);
  }

 private:
  VirtualRoot() = default;
  explicit VirtualRoot(PackageSpec spec) : package_(std::move(spec)) {}
  std::optional<PackageSpec> package_;
};

class RootedPath final {
 public:
  RootedPath(VirtualRoot root, VirtualPath vpath) : root_(std::move(root)), vpath_(std::move(vpath)) {}

  const VirtualRoot& root() const { return root_; }
  const VirtualPath& vpath() const { return vpath_; }

  friend bool operator==(const RootedPath&, const RootedPath&) = default;
  friend void hash_into(utils::StableHasher& hasher, const RootedPath& path) {
    utils::hash_fields(hasher, path.root_, path.vpath_);
  }

 private:
  VirtualRoot root_;
  VirtualPath vpath_;
};

// The quoted path; debug form.
std::ostream& operator<<(std::ostream& out, const VirtualPath& path);
// The quoted path, after the package specification for a package path.
std::ostream& operator<<(std::ostream& out, const RootedPath& path);

}  // namespace selvo::syntax

template <>
struct std::hash<selvo::syntax::VirtualPath> {
  std::size_t operator()(const selvo::syntax::VirtualPath& path) const noexcept {
    return std::hash<std::string_view>{}(path.text());
  }
};

template <>
struct std::hash<selvo::syntax::RootedPath> {
  std::size_t operator()(const selvo::syntax::RootedPath& path) const noexcept;
};
