/*
 * Builds versions from numbers and lists, and indexes, compares, hashes and prints them. Indexing,
 * ordering and hashing treat a version as if endless zeros followed it, so 1.2 and 1.2.0 are equal
 * and hash alike. Lookup by name and both text forms use just the stored components, so the same
 * two versions still print differently.
 */
#include "selvo/library/foundations/version.hpp"

#include <algorithm>

#include "selvo/library/foundations/repr.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library {

using utils::unexpected;

// Arguments are flattened in order: 1, then the list (2, 3), then 4 gives 1.2.3.4. No arguments
// give a version without components.
Version Version::construct(std::span<const VersionComponents> arguments) {
  std::vector<std::uint32_t> all;
  for (const VersionComponents& argument : arguments) {
    if (const auto* single = std::get_if<std::uint32_t>(&argument.components)) {
      all.push_back(*single);
    } else {
      const auto& list = std::get<std::vector<std::uint32_t>>(argument.components);
      all.insert(all.end(), list.begin(), list.end());
    }
  }
  return Version(std::move(all));
}

// Negative indices count from the end. For 1.2.3, index -1 becomes 2 and gives 3, index -4 becomes
// -1 and fails, and index 5 lies past the end and gives 0.
utils::MessageResult<std::int64_t> Version::at(std::int64_t index) const {
  const auto count = static_cast<std::int64_t>(size());
  std::int64_t position = index;
  // count is far below 2^63, so the sum of a negative index cannot overflow.
  if (position < 0) position += count;
  if (position < 0)
    return unexpected("component index out of bounds (index: " + std::to_string(index) +
                      ", len: " + std::to_string(count) + ")");
  if (position < count) return static_cast<std::int64_t>(components_[position]);
  return std::int64_t{0};
}

utils::MessageResult<std::int64_t> Version::component(std::string_view name) const {
  std::size_t position = 0;
  if (name == "major") position = 0;
  else if (name == "minor") position = 1;
  else if (name == "patch") position = 2;
  else return unexpected(std::string("unknown version component"));
  // Unlike at(), a name does not read past the end: "patch" of 1.2 is an error, while at(2) gives
  // 0.
  if (position >= size()) return unexpected(std::string("unknown version component"));
  return static_cast<std::int64_t>(components_[position]);
}

// Compares numerically, position by position, with the shorter version padded by zeros. So 1.2 is
// less than 1.10, since 2 < 10.
std::strong_ordering operator<=>(const Version& a, const Version& b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t x = i < a.size() ? a.components_[i] : 0;
    const std::uint32_t y = i < b.size() ? b.components_[i] : 0;
    if (x != y) return x <=> y;
  }
  return std::strong_ordering::equal;
}

void hash_into(utils::StableHasher& hasher, const Version& version) {
  // Trailing zeros must be dropped because the ordering ignores them, and equal versions need
  // equal hashes. Only the view shrinks; the version keeps its components.
  std::span<const std::uint32_t> components = version.components();
  while (!components.empty() && components.back() == 0) components = components.first(components.size() - 1);
  utils::hash_into(hasher, components);
}

std::string display(const Version& version) {
  std::string out;
  for (std::size_t i = 0; i < version.size(); ++i) {
    if (i > 0) out.push_back('.');
    out += std::to_string(version.components()[i]);
  }
  return out;
}

std::string repr(const Version& version) {
  std::vector<std::string> parts;
  for (std::uint32_t component : version.components()) parts.push_back(std::to_string(component));
  return "version" + format_array_like(parts, false);
}

}  // namespace selvo::library
