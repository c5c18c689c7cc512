#pragma once
// The 16-bit identifier of a file. Zero is never an identifier, so an absent
// identifier also fits in 16 bits. The interner that hands identifiers out and
// maps them back to their rooted paths is in path.hpp.

#include <cstdint>
#include <functional>
#include <optional>

#include "selvo/utils/hash.hpp"

namespace selvo::syntax {

class RootedPath;

class FileId final {
 public:
  // The identifier of a rooted path, interning it on first sight. Identifiers
  // count up from 1 and are never reused; when all 65,535 are taken this
  // raises an internal fault ("out of file ids") and interns nothing.
  static FileId create(RootedPath path);

  // The identifier with this raw value; none for 0.
  static constexpr std::optional<FileId> from_raw(std::uint16_t raw) {
    if (raw == 0) return std::nullopt;
    return FileId(raw);
  }

  constexpr std::uint16_t raw() const { return raw_; }

  // The interned rooted path, valid for the rest of the process.
  const RootedPath& get() const;

  friend constexpr bool operator==(FileId, FileId) = default;
  friend constexpr auto operator<=>(FileId, FileId) = default;
  // Feeds the raw identifier: two bytes.
  friend void hash_into(utils::StableHasher& hasher, FileId id) { hash_into(hasher, id.raw_); }

 private:
  constexpr explicit FileId(std::uint16_t raw) : raw_(raw) {}
  std::uint16_t raw_;
};

}  // namespace selvo::syntax

template <>
struct std::hash<selvo::syntax::FileId> {
  std::size_t operator()(selvo::syntax::FileId id) const noexcept { return id.raw(); }
};
