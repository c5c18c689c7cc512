#pragma once
// Package specifications ("@namespace/name:1.2.3"), package versions, the
// engine-version bound a package may declare, and the check that a package's
// manifest agrees with the specification it was imported under. Parsing only:
// nothing here reads files or the network.

#include <compare>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/shared_string.hpp"

namespace selvo::syntax {

struct VersionBound;

struct PackageVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;

  // Parses "major.minor.patch"; the error is the message for the user.
  static utils::MessageResult<PackageVersion> from_str(std::string_view text);

  // Whether this version is at least the bound, comparing only the components
  // the bound has.
  bool satisfies(const VersionBound& bound) const;

  // "1.2.3"
  std::string to_string() const;

  friend bool operator==(const PackageVersion&, const PackageVersion&) = default;
  friend auto operator<=>(const PackageVersion&, const PackageVersion&) = default;
  friend void hash_into(utils::StableHasher& hasher, const PackageVersion& version) {
    utils::hash_fields(hasher, version.major, version.minor, version.patch);
  }
};

struct VersionBound {
  std::uint32_t major = 0;
  std::optional<std::uint32_t> minor;
  std::optional<std::uint32_t> patch;  // only together with a minor

  static utils::MessageResult<VersionBound> from_str(std::string_view text);

  // "1", "1.2" or "1.2.3"
  std::string to_string() const;

  friend bool operator==(const VersionBound&, const VersionBound&) = default;
};

struct PackageSpec {
  utils::SharedString namespace_;
  utils::SharedString name;
  PackageVersion version;

  static utils::MessageResult<PackageSpec> from_str(std::string_view text);

  // "@namespace/name:1.2.3"
  std::string to_string() const;

  friend bool operator==(const PackageSpec&, const PackageSpec&) = default;
  friend void hash_into(utils::StableHasher& hasher, const PackageSpec& spec) {
    utils::hash_fields(hasher, spec.namespace_, spec.name, spec.version);
  }
};

// The package section of a manifest: the fields that importing checks.
struct PackageInfo {
  utils::SharedString name;
  PackageVersion version;
  std::optional<VersionBound> compiler;  // the oldest engine version supported
};

struct PackageManifest {
  PackageInfo package;

  // Checks, in order, the name, the version and the engine-version bound
  // against the specification the package was imported under.
  utils::MessageResult<void> validate(const PackageSpec& spec) const;
};

std::ostream& operator<<(std::ostream& out, const PackageVersion& version);
std::ostream& operator<<(std::ostream& out, const VersionBound& bound);
std::ostream& operator<<(std::ostream& out, const PackageSpec& spec);

}  // namespace selvo::syntax

template <>
struct std::hash<selvo::syntax::PackageSpec> {
  std::size_t operator()(const selvo::syntax::PackageSpec& spec) const noexcept;
};
