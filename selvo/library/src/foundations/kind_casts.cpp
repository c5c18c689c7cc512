#include "selvo/library/foundations/kind_casts.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/repr.hpp"

namespace selvo::library {
namespace {

constexpr TypeRecord kPathRecord{"path", "path", "Path"};

// A path value's payload: the rooted path, never changed once made.
struct PathObject final : Bounds {
  explicit PathObject(syntax::RootedPath path) : path(std::move(path)) {}

  const TypeRecord& type() const override { return kPathRecord; }
  std::string repr() const override { return library::repr(path); }
  std::string debug() const override { return "Path(" + library::repr(path) + ")"; }
  // The type's identity, then the root, then the virtual path.
  void hash(utils::StableHasher& hasher) const override {
    hash_into(hasher, Type(kPathRecord));
    hash_into(hasher, path);
  }
  bool equals(const Bounds& other) const override {
    const auto* that = dynamic_cast<const PathObject*>(&other);
    return that != nullptr && that->path == path;
  }

  syntax::RootedPath path;
};

// The text of a string or symbol; nothing for other values.
std::optional<std::string_view> text_of(const Value& v) {
  if (v.is(Kind::Str)) return v.as_str().view();
  if (v.is(Kind::Symbol)) return v.as_symbol().get();
  return std::nullopt;
}

}  // namespace

// ---- Path values -----------------------------------------------------------------------

const TypeRecord& path_type_record() { return kPathRecord; }

Value path_value(syntax::RootedPath path) {
  return Value::from_dynamic(std::make_shared<const PathObject>(std::move(path)));
}

const syntax::RootedPath* value_as_path(const Value& value) {
  if (!value.is(Kind::Dyn)) return nullptr;
  const auto* object = dynamic_cast<const PathObject*>(&value.as_dynamic());
  return object != nullptr ? &object->path : nullptr;
}

// ---- TOML datetimes ----------------------------------------------------------------------

std::optional<Datetime> Datetime::from_toml_dict(
    const utils::OrderedMap<utils::SharedString, Value>& dict) {
  if (dict.size() != 1) return std::nullopt;
  const Value* text = dict.find(kTomlKey);
  if (text == nullptr || !text->is(Kind::Str)) return std::nullopt;
  return from_toml_string(text->as_str().view());
}

// ---- Casts -------------------------------------------------------------------------------

CastInfo FromValue<Version>::info() { return CastInfo::of(Kind::Version); }

utils::Expected<Version, HintedString> FromValue<Version>::cast(const Value& v) {
  if (v.is(Kind::Version)) return v.as_version();
  return utils::unexpected(info().error(v));
}

CastInfo FromValue<VersionComponents>::info() {
  return CastInfo::of(Kind::Int) + CastInfo::of(Kind::Array);
}

utils::Expected<VersionComponents, HintedString> FromValue<VersionComponents>::cast(
    const Value& v) {
  if (v.is(Kind::Int)) {
    SELVO_TRY(auto component, FromValue<std::uint32_t>::cast(v));
    return VersionComponents{component};
  }
  if (v.is(Kind::Array)) {
    // Flattened one level only: an array inside fails the integer cast.
    std::vector<std::uint32_t> components;
    components.reserve(v.as_array().size());
    for (const Value& item : v.as_array()) {
      SELVO_TRY(auto component, FromValue<std::uint32_t>::cast(item));
      components.push_back(component);
    }
    return VersionComponents{std::move(components)};
  }
  return utils::unexpected(info().error(v));
}

CastInfo FromValue<SymbolVariant>::info() {
  return CastInfo::of(Kind::Str) + CastInfo::of(Kind::Array);
}

utils::Expected<SymbolVariant, HintedString> FromValue<SymbolVariant>::cast(const Value& v) {
  if (std::optional<std::string_view> text = text_of(v)) {
    return SymbolVariant{std::string(), std::string(*text)};
  }
  if (!v.is(Kind::Array)) return utils::unexpected(info().error(v));
  const Array& entries = v.as_array();
  if (entries.size() != 2) {
    return utils::unexpected(HintedString{"variant array must contain exactly two entries", {}});
  }
  SELVO_TRY(auto modifiers, FromValue<Str>::cast(entries[0]));
  SELVO_TRY(auto value, FromValue<Str>::cast(entries[1]));
  return SymbolVariant{modifiers.str(), value.str()};
}

CastInfo FromValue<DisplayPattern>::info() { return CastInfo::of(Kind::Str); }

utils::Expected<DisplayPattern, HintedString> FromValue<DisplayPattern>::cast(const Value& v) {
  std::optional<std::string_view> text = text_of(v);
  if (!text) return utils::unexpected(info().error(v));
  auto pattern = DisplayPattern::parse(std::string(*text));
  if (!pattern) return utils::unexpected(HintedString{pattern.error().str(), {}});
  return std::move(*pattern);
}

CastInfo FromValue<PatternOrAuto>::info() {
  return CastInfo::of(Kind::Auto) + FromValue<DisplayPattern>::info();
}

utils::Expected<PatternOrAuto, HintedString> FromValue<PatternOrAuto>::cast(const Value& v) {
  if (v.is_auto()) return PatternOrAuto{};
  if (!text_of(v)) return utils::unexpected(info().error(v));
  SELVO_TRY(auto pattern, FromValue<DisplayPattern>::cast(v));
  return PatternOrAuto{std::move(pattern)};
}

CastInfo FromValue<TodayOffsetArg>::info() {
  return CastInfo::of(Kind::Duration) + CastInfo::of(Kind::Int) + CastInfo::of(Kind::Auto);
}

utils::Expected<TodayOffsetArg, HintedString> FromValue<TodayOffsetArg>::cast(const Value& v) {
  switch (v.kind()) {
    case Kind::Auto: return TodayOffsetArg{};
    case Kind::Duration: return TodayOffsetArg{TodayOffset::from_duration(v.as_duration())};
    case Kind::Int: {
      auto offset = TodayOffset::from_hours(v.as_int());
      if (!offset) return utils::unexpected(HintedString{offset.error().str(), {}});
      return TodayOffsetArg{*offset};
    }
    default: return utils::unexpected(info().error(v));
  }
}

CastInfo FromValue<PathOrStr>::info() {
  return CastInfo::type(path_type()) + CastInfo::of(Kind::Str);
}

utils::Expected<PathOrStr, HintedString> FromValue<PathOrStr>::cast(const Value& v) {
  if (const syntax::RootedPath* path = value_as_path(v)) return PathOrStr(*path);
  if (std::optional<std::string_view> text = text_of(v)) return PathOrStr(std::string(*text));
  return utils::unexpected(info().error(v));
}

CastInfo FromValue<syntax::RootedPath>::info() { return CastInfo::type(path_type()); }

utils::Expected<syntax::RootedPath, HintedString> FromValue<syntax::RootedPath>::cast(
    const Value& v) {
  if (const syntax::RootedPath* path = value_as_path(v)) return *path;
  return utils::unexpected(info().error(v));
}

CastInfo FromValue<BundlePath>::info() { return CastInfo::of(Kind::Str); }

utils::Expected<BundlePath, HintedString> FromValue<BundlePath>::cast(const Value& v) {
  std::optional<std::string_view> text = text_of(v);
  if (!text) return utils::unexpected(info().error(v));
  return BundlePath::from_text(*text);
}

Value into_value(const BundlePath& path) {
  // Never the root, so a segment always follows the leading slash.
  return Value::from_str(Str(path.vpath().text().substr(1)));
}

}  // namespace selvo::library
