#pragma once
// The version: a list of unsigned components, compared as if continued by
// zeros, so 1.0 equals 1 and the empty version equals 0.

#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/shared_vec.hpp"

namespace selvo::library {

// One argument of the constructor: a single component or a flattened array.
struct VersionComponents {
  std::variant<std::uint32_t, std::vector<std::uint32_t>> components;
};

class Version final {
 public:
  // The empty version; allocates nothing.
  Version() = default;
  explicit Version(std::vector<std::uint32_t> components) : components_(std::move(components)) {}

  // All components of the arguments, in order.
  static Version construct(std::span<const VersionComponents> arguments);

  // Exactly the components that were given.
  std::span<const std::uint32_t> components() const { return components_.span(); }
  std::size_t size() const { return components_.size(); }

  // A negative index counts from the back of the given components; past the
  // end gives 0.
  utils::MessageResult<std::int64_t> at(std::int64_t index) const;
  // "major", "minor" or "patch", when that many components were given.
  utils::MessageResult<std::int64_t> component(std::string_view name) const;

  friend bool operator==(const Version& a, const Version& b) {
    return a <=> b == std::strong_ordering::equal;
  }
  friend std::strong_ordering operator<=>(const Version& a, const Version& b);

  // Trailing zeros are not fed, so equal versions hash alike.
  friend void hash_into(utils::StableHasher& hasher, const Version& version);

 private:
  utils::SharedVec<std::uint32_t> components_;
};

// "1.2.3"; the empty version displays as the empty text.
std::string display(const Version& version);
// "version(1, 2, 3)"; the empty version is "version()".
std::string repr(const Version& version);

}  // namespace selvo::library
