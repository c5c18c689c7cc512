#pragma once
// Types as the value model sees them: every value has a type, named by a
// static record. The records of kinds 0 to 28 are built in; a dynamic value
// reports the record of its own native type.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "selvo/library/foundations/kind.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {


// The static record of a type. One record exists per type for the life of
// the program, so a type is identified by its record's address. The record
// is extended with the constructor and the scope where functions and scopes
// are built.
struct TypeRecord {
  // Used in code and by the representation of a type value ("int").
  std::string_view name;
  // Used in messages, and what displaying a type prints ("integer").
  std::string_view long_name;
  // Used in documentation ("Integer").
  std::string_view title;
};

namespace detail {
// The records of kinds 0 to 28, in the order of the kinds.
extern const TypeRecord kKindTypes[kKindCount - 1];
}  // namespace detail

class Type final {
 public:
  explicit constexpr Type(const TypeRecord& record) : record_(&record) {}

  // The type of the values of a kind; `Kind::Dyn` has no single type and is
  // an internal fault.
  static Type of(Kind kind) {
    const auto index = static_cast<std::size_t>(kind);
    if (index >= kKindCount - 1) utils::fault("dynamic values report their own type");
    return Type(detail::kKindTypes[index]);
  }

  // The kind whose values have this type; none for the types of dynamic
  // values. Told by where the record lies, without comparing names.
  std::optional<Kind> kind() const {
    const std::less<const TypeRecord*> before;
    if (before(record_, detail::kKindTypes) ||
        !before(record_, detail::kKindTypes + (kKindCount - 1))) {
      return std::nullopt;
    }
    return static_cast<Kind>(record_ - detail::kKindTypes);
  }

  const TypeRecord& record() const { return *record_; }
  std::string_view short_name() const { return record_->name; }
  std::string_view long_name() const { return record_->long_name; }
  std::string_view title() const { return record_->title; }

  friend bool operator==(Type a, Type b) { return a.record_ == b.record_; }

  // Fed as its names rather than its record's address, so that the hash is
  // the same in every run; equal types always have equal names.
  friend void hash_into(utils::StableHasher& hasher, Type type) {
    hash_into(hasher, type.record_->name);
    hash_into(hasher, type.record_->long_name);
  }

 private:
  const TypeRecord* record_;
};

// The short name, except "type(auto)" and "type(none)", which a bare `auto`
// or `none` would not read back as.
std::string repr(Type type);

}  // namespace selvo::library
