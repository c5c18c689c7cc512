#include "selvo/library/foundations/types.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/content_natives.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/kind_natives.hpp"
#include "selvo/library/foundations/natives.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/foundations/value_natives.hpp"
#include "selvo/library/introspection/natives.hpp"
#include "selvo/library/layout/angle_natives.hpp"
#include "selvo/library/layout/length_natives.hpp"
#include "selvo/library/layout/alignment_natives.hpp"
#include "selvo/library/visualize/color_natives.hpp"
#include "selvo/library/visualize/gradient_natives.hpp"
#include "selvo/library/visualize/stroke_natives.hpp"
#include "selvo/library/visualize/tiling_natives.hpp"

namespace selvo::library {
namespace {

// The types with a native part: a type gets its documentation, constructor
// and methods only once its record is listed here.
const NativeTypeData* const kNativeTypes[] = {
    &kFunctionType,
    &kArgumentsType,
    &kTypeType,
    &kStrType,
    &kRegexType,
    &kArrayType,
    &kDictType,
    &kIntType,
    &kFloatType,
    &kBytesType,
    &kDecimalType,
    &kDatetimeType,
    &kDurationType,
    &kVersionType,
    &kSymbolType,
    &kLabelType,
    &kPathType,
    &kLengthType,
    &kAngleType,
    &kDirectionType,
    &kAlignmentType,
    &kColorType,
    &kSpotColorantType,
    &kGradientType,
    &kTilingType,
    &kStrokeType,
    &kLocationType,
    &kCounterType,
    &kStateType,
    &kContentType,
    &kSelectorType,
};

}  // namespace

// Method and constructor calls look their type up on every call. The type
// of a kind's values is found by the kind, in a table of one entry a kind;
// the types of dynamic values in a small open-addressing table keyed by
// record address: a multiplication and a probe or two, no division.
class NativeTypeIndex final {
 public:
  NativeTypeIndex() {
    static_assert(std::size(kNativeTypes) * 4 <= kSlots, "the table stays at most a quarter full");
    for (const NativeTypeData* data : kNativeTypes) {
      const Type type = data->type();
      if (const std::optional<Kind> kind = type.kind()) {
        by_kind_[static_cast<std::size_t>(*kind)] = data;
        continue;
      }
      const TypeRecord* record = &type.record();
      std::size_t at = slot(record);
      while (records_[at] != nullptr) at = (at + 1) % kSlots;
      records_[at] = record;
      types_[at] = data;
    }
  }

  const NativeTypeData* find(Type type) const {
    if (const std::optional<Kind> kind = type.kind()) {
      return by_kind_[static_cast<std::size_t>(*kind)];
    }
    const TypeRecord* record = &type.record();
    for (std::size_t at = slot(record);; at = (at + 1) % kSlots) {
      if (records_[at] == record) return types_[at];
      if (records_[at] == nullptr) return nullptr;
    }
  }

 private:
  static constexpr unsigned kSlotBits = 7;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;

  static std::size_t slot(const TypeRecord* record) {
    // Fibonacci hashing: the high bits of the product mix every bit of the
    // address.
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(record) *
                                     0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits));
  }

  std::array<const NativeTypeData*, kKindCount - 1> by_kind_{};
  std::array<const TypeRecord*, kSlots> records_{};
  std::array<const NativeTypeData*, kSlots> types_{};
};

// Built out of line, so that the look-up's own code stays a few
// instructions long.
[[gnu::noinline]] const NativeTypeIndex& build_native_type_index() {
  static const NativeTypeIndex kIndex;
  return kIndex;
}

const NativeTypeData* native_type(Type type) {
  static const NativeTypeIndex& kIndex = build_native_type_index();
  return kIndex.find(type);
}

const NativeFuncData* constructor_of(Type type) {
  const NativeTypeData* data = native_type(type);
  return data != nullptr && data->constructor != nullptr ? data->constructor() : nullptr;
}

MessageResult<Func> type_constructor(Type type) {
  const NativeFuncData* constructor = constructor_of(type);
  if (constructor == nullptr) {
    return utils::unexpected(SharedString("type " + std::string(type.long_name()) +
                                          " does not have a constructor"));
  }
  return Func(*constructor);
}

const Scope& type_scope(Type type) {
  const NativeTypeData* data = native_type(type);
  if (data == nullptr || data->define_scope == nullptr) {
    static const Scope kEmpty;
    return kEmpty;
  }
  return data->scope_cell.get([data] {
    Scope scope = Scope::library();
    data->define_scope(scope);
    return scope;
  });
}

Type type_of(const Value& value) { return value.ty(); }

std::ostream& operator<<(std::ostream& out, Type type) { return out << type.long_name(); }

}  // namespace selvo::library
