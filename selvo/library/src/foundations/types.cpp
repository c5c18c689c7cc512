#include "selvo/library/foundations/types.hpp"

#include <unordered_map>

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

const NativeTypeData* native_type(Type type) {
  // Method calls look their type up every time, so the table is indexed
  // once by record address.
  static const auto kIndex = [] {
    std::unordered_map<const TypeRecord*, const NativeTypeData*> index;
    for (const NativeTypeData* data : kNativeTypes) index.emplace(&data->type().record(), data);
    return index;
  }();
  auto found = kIndex.find(&type.record());
  return found == kIndex.end() ? nullptr : found->second;
}

MessageResult<Func> type_constructor(Type type) {
  const NativeTypeData* data = native_type(type);
  const NativeFuncData* constructor =
      data != nullptr && data->constructor != nullptr ? data->constructor() : nullptr;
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
