/*
 * Turns package versions, version bounds and package specifications from text into values and
 * back, and checks a manifest against the specification it was found under. Parsing works from the
 * outside in: a specification is cut at its first slash, then at the first colon after it, and the
 * remainder goes to the version parser, which splits at dots and reads each piece as a number. The
 * first problem met ends the parse and comes back as a message, so the order of the checks decides
 * which one is reported.
 */
#include "selvo/syntax/package.hpp"

#include <fmt/format.h>

#include <array>
#include <ostream>
#include <vector>

#include "selvo/syntax/chars.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/version.hpp"

namespace selvo::syntax {
namespace {

// Indexed by the position of a component, so the order must match that of `parts` in both parsers
// below.
constexpr std::array<std::string_view, 3> kComponentNames = {"major", "minor", "patch"};

// Decimal digits with an optional leading "+", as an unsigned 32-bit number.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  // One sign goes at most: "+7" gives 7, "++7" fails on its second plus, and a lone "+" leaves
  // nothing and is rejected.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so the 64-bit value stays below about ten times the 32-bit limit
    // and cannot wrap, however long the text is. "4294967295" passes and "4294967296" does not.
    if (value > 0xFFFF'FFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Gives at least one piece, and keeps empty ones: "" yields one empty piece and "1." yields "1"
// and "". The pieces are views into `text`.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (;;) {
    auto dot = text.find('.');
    pieces.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return pieces;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

utils::MessageResult<PackageVersion> PackageVersion::from_str(std::string_view text) {
  auto pieces = split_dots(text);
  std::array<std::uint32_t, 3> parts{};
  for (std::size_t i = 0; i < 3; ++i) {
    // An absent piece and an empty one count alike, so "1.2" and "1.2." both report a missing
    // patch version.
    if (i >= pieces.size() || pieces[i].empty()) {
      return utils::unexpected(fmt::format("version number is missing {} version", kComponentNames[i]));
    }
    auto number = parse_u32(pieces[i]);
    if (!number) {
      return utils::unexpected(
          fmt::format("`{}` is not a valid {} version", pieces[i], kComponentNames[i]));
    }
    parts[i] = *number;
  }
  // Comes after the first three are read, so "1.x.3.4" complains about the minor version and not
  // about the fourth component.
  if (pieces.size() > 3) {
    return utils::unexpected(
        fmt::format("version number has unexpected fourth component: `{}`", pieces[3]));
  }
  return PackageVersion{parts[0], parts[1], parts[2]};
}

bool PackageVersion::satisfies(const VersionBound& bound) const {
  // Compares only as many components as the bound names. A bound of 1.2 accepts 1.2.0, 1.3.0 and
  // 2.0.0 but not 1.1.9.
  if (!bound.minor) return major >= bound.major;
  if (!bound.patch) return std::pair(major, minor) >= std::pair(bound.major, *bound.minor);
  return *this >= PackageVersion{bound.major, *bound.minor, *bound.patch};
}

std::string PackageVersion::to_string() const { return fmt::format("{}.{}.{}", major, minor, patch); }

utils::MessageResult<VersionBound> VersionBound::from_str(std::string_view text) {
  auto pieces = split_dots(text);
  std::array<std::optional<std::uint32_t>, 3> parts;
  // Missing pieces stay unset, but an empty piece is an error: "1" bounds the major version alone,
  // while "1." fails on its minor version.
  for (std::size_t i = 0; i < 3 && i < pieces.size(); ++i) {
    parts[i] = parse_u32(pieces[i]);
    if (!parts[i]) {
      return utils::unexpected(
          fmt::format("`{}` is not a valid {} version bound", pieces[i], kComponentNames[i]));
    }
  }
  if (pieces.size() > 3) {
    return utils::unexpected(
        fmt::format("version bound has unexpected fourth component: `{}`", pieces[3]));
  }
  // `split_dots` gives at least one piece and a failed parse has returned, so the major version is
  // set here.
  return VersionBound{*parts[0], parts[1], parts[2]};
}

std::string VersionBound::to_string() const {
  std::string out = std::to_string(major);
  if (minor) out += fmt::format(".{}", *minor);
  if (patch) out += fmt::format(".{}", *patch);
  return out;
}

utils::MessageResult<PackageSpec> PackageSpec::from_str(std::string_view text) {
  if (text.empty() || text.front() != '@') {
    return utils::unexpected(std::string("package specification must start with '@'"));
  }
  text.remove_prefix(1);

  auto slash = text.find('/');
  std::string_view namespace_ = text.substr(0, slash);
  if (namespace_.empty()) return utils::unexpected(std::string("package specification is missing namespace"));
  if (!is_valid_ident(namespace_)) {
    return utils::unexpected(fmt::format("`{}` is not a valid package namespace", namespace_));
  }

  // Without a slash the rest is empty, so "@local" is reported as missing its name. The colon
  // below works the same way for the version.
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : text.substr(slash + 1);
  auto colon = rest.find(':');
  std::string_view name = rest.substr(0, colon);
  if (name.empty()) return utils::unexpected(std::string("package specification is missing name"));
  if (!is_valid_ident(name)) {
    return utils::unexpected(fmt::format("`{}` is not a valid package name", name));
  }

  std::string_view version_text = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  if (version_text.empty()) return utils::unexpected(std::string("package specification is missing version"));
  SELVO_TRY(auto version, PackageVersion::from_str(version_text));
  return PackageSpec{utils::SharedString(namespace_), utils::SharedString(name), version};
}

std::string PackageSpec::to_string() const {
  return fmt::format("@{}/{}:{}", namespace_.view(), name.view(), version.to_string());
}

utils::MessageResult<void> PackageManifest::validate(const PackageSpec& spec) const {
  if (package.name != spec.name) {
    return utils::unexpected(
        fmt::format("package manifest contains mismatched name `{}`", package.name.view()));
  }
  if (package.version != spec.version) {
    return utils::unexpected(
        fmt::format("package manifest contains mismatched version {}", package.version.to_string()));
  }
  // A manifest that names no compiler bound accepts every engine version.
  if (package.compiler) {
    utils::EngineVersion engine = utils::version();
    PackageVersion current{engine.major, engine.minor, engine.patch};
    if (!current.satisfies(*package.compiler)) {
      return utils::unexpected(fmt::format("package requires Selvo {} or newer (current version is {})",
                                           package.compiler->to_string(), current.to_string()));
    }
  }
  return {};
}

std::ostream& operator<<(std::ostream& out, const PackageVersion& version) {
  return out << version.to_string();
}
std::ostream& operator<<(std::ostream& out, const VersionBound& bound) { return out << bound.to_string(); }
std::ostream& operator<<(std::ostream& out, const PackageSpec& spec) { return out << spec.to_string(); }

}  // namespace selvo::syntax

std::size_t std::hash<selvo::syntax::PackageSpec>::operator()(
    const selvo::syntax::PackageSpec& spec) const noexcept {
  return static_cast<std::size_t>(selvo::utils::hash128(spec));
}
