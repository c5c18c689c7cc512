#pragma once
// Element kinds as function values see them, and the selector that the
// method `where` makes from an element function.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/value.hpp"

namespace selvo::library {

class Args;
class Scope;
struct Engine;

// The static record of an element kind. Its identity is its address.
class Element {
 public:
  // The field id that selects by label, past every real field.
  static constexpr std::uint8_t kLabelField = 255;

  virtual ~Element() = default;
  virtual std::string_view name() const = 0;
  // Takes the fields it knows out of `args` and builds the content; what it
  // leaves is reported by the caller as unexpected.
  virtual DiagResult<Value> construct(Engine& engine, Args& args) const = 0;
  // The id of the field with this name, or none.
  virtual std::optional<std::uint8_t> field_id(std::string_view name) const = 0;
  // The element's associated scope, built on first use.
  virtual const Scope& scope() const = 0;
};

// A filter of a selector: the field (or kLabelField) and the wanted value.
struct FieldFilter {
  std::uint8_t field = 0;
  Value value;
};

// Selects the elements of one kind whose fields have the given values; held
// by a dynamic value of type selector.
class ElementSelector final : public Bounds {
 public:
  ElementSelector(const Element& element, std::vector<FieldFilter> filters)
      : element_(&element), filters_(std::move(filters)) {}

  static const TypeRecord& type_record();

  const Element& element() const { return *element_; }
  const std::vector<FieldFilter>& filters() const { return filters_; }

  const TypeRecord& type() const override { return type_record(); }
  std::string repr() const override;
  std::string debug() const override;
  void hash(utils::StableHasher& hasher) const override;
  bool equals(const Bounds& other) const override;

 private:
  const Element* element_;
  std::vector<FieldFilter> filters_;
};

}  // namespace selvo::library
