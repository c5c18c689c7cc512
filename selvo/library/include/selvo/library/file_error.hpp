/*
 * Holds each failure as one alternative of a closed variant, with the data its text needs, and
 * derives both the user text and the stable hash from it. A package failure travels inside a file
 * failure, so code that reads files handles one error type. FileError is the error side of
 * FileResult, whose hash decides whether a memoised file read still answers alike.
 */
#pragma once
// Why a file or a package cannot be provided, and the texts users see.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "selvo/syntax/package.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/shared_string.hpp"

namespace selvo::library {

class PackageError final {
 public:
  struct NotFound {
    syntax::PackageSpec spec;
  };
  struct VersionNotFound {
    syntax::PackageSpec spec;
    syntax::PackageVersion latest;
  };
  struct DownloadFailed {
    std::optional<utils::SharedString> message;
  };
  struct MalformedArchive {
    std::optional<utils::SharedString> message;
  };
  struct Other {
    std::optional<utils::SharedString> message;
  };
  using Variant = std::variant<NotFound, VersionNotFound, DownloadFailed, MalformedArchive, Other>;

  // Lets a bare alternative convert straight to the error. The constraint also keeps this template
  // from capturing a non-const PackageError, which must go to the copy constructor.
  template <class V>
    requires std::is_constructible_v<Variant, V&&>
  PackageError(V&& variant) : variant_(std::forward<V>(variant)) {}  // NOLINT: implicit by design

  const Variant& variant() const { return variant_; }
  std::string to_string() const;

  friend void hash_into(utils::StableHasher& hasher, const PackageError& error) {
    // The index keeps alternatives with equal texts apart: VersionNotFound writes 1, Other writes
    // 4. Reordering the variant therefore changes the hashes.
    hasher.write_usize(error.variant_.index());
    hash_into(hasher, error.to_string());
  }

 private:
  Variant variant_;
};

class FileError final {
 public:
  struct NotFound {
    std::string path;  // the operating-system path that was searched, as text
  };
  struct AccessDenied {};
  struct IsDirectory {};
  struct NotSource {};
  struct InvalidUtf8 {};
  struct InvalidPath {
    std::string component;
  };
  struct Package {
    PackageError error;
  };
  struct Other {
    std::optional<utils::SharedString> message;
  };
  using Variant = std::variant<NotFound, AccessDenied, IsDirectory, NotSource, InvalidUtf8,
                               InvalidPath, Package, Other>;

  template <class V>
    requires std::is_constructible_v<Variant, V&&>
  FileError(V&& variant) : variant_(std::forward<V>(variant)) {}  // NOLINT: implicit by design

  const Variant& variant() const { return variant_; }
  std::string to_string() const;

  friend void hash_into(utils::StableHasher& hasher, const FileError& error) {
    hasher.write_usize(error.variant_.index());
    // For Package, 6 is written before this text; the inner error's own index is not, so it counts
    // only through the text.
    hash_into(hasher, error.to_string());
  }

 private:
  Variant variant_;
};

}  // namespace selvo::library
