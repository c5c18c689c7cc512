// The rows of the getters test: per written getter its reads, and the
// styles that set its field to samples of the field's type. The generated
// getters_<module>[_<n>].cpp make the rows, a few getters each.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/data_source.hpp"
#include "selvo/library/foundations/derived.hpp"
#include "selvo/library/foundations/label.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/wrapper_casts.hpp"
#include "selvo/library/layout/grid_values.hpp"
#include "selvo/library/math/values.hpp"
#include "selvo/library/model/attribution.hpp"
#include "selvo/library/model/csl.hpp"
#include "selvo/library/model/figure_kind.hpp"
#include "selvo/library/model/par_values.hpp"
#include "selvo/library/text/raw_derived.hpp"

namespace selvo::library::getters_test {

inline Content text(std::string_view body) { return Content::pack(text::TextElem{Str(body)}); }

// Two different values of a field type, made from the type's parts: auto
// and none come first, so that an override of a default is visible too.
template <class T>
struct Sample {};
template <class T>
concept Sampled = requires { Sample<T>::make(0); };
template <class T>
T sample(int k) {
  return Sample<T>::make(k);
}
template <>
struct Sample<Content> {
  static Content make(int k) { return text(k == 0 ? "a" : "b"); }
};
template <>
struct Sample<Str> {
  static Str make(int k) { return Str(k == 0 ? "a" : "b"); }
};
template <class T>
  requires Sampled<T>
struct Sample<std::optional<T>> {
  static std::optional<T> make(int k) {
    if (k == 0) return std::nullopt;
    return sample<T>(k - 1);
  }
};
template <class T>
  requires Sampled<T>
struct Sample<Smart<T>> {
  static Smart<T> make(int k) {
    if (k == 0) return Smart<T>::automatic();
    return Smart<T>(sample<T>(k - 1));
  }
};
template <class T>
  requires Sampled<T>
struct Sample<OneOrMultiple<T>> {
  static OneOrMultiple<T> make(int k) { return {std::vector<T>(k + 1, sample<T>(k))}; }
};
template <>
struct Sample<TrackSizings> {
  static TrackSizings make(int k) { return {std::vector<Sizing>(k + 1)}; }
};
// Arrays of k unset values: never the single value that a default is.
template <class T>
struct Sample<PerCell<T>> {
  static PerCell<T> make(int k) { return PerCell<T>::array(std::vector<T>(k)); }
};
// Reached by no sample of two values (auto, then none comes first).
template <>
struct Sample<Func> {
  static Func make(int) { throw std::logic_error("no sample function"); }
};
template <>
struct Sample<CancelAngle> {
  static CancelAngle make(int k) { return Angle::deg(10 + k); }
};
template <>
struct Sample<Augment> {
  static Augment make(int k) { return {{}, AugmentOffsets(k + 1), {}}; }
};
template <>
struct Sample<Attribution> {
  static Attribution make(int k) { return Label(utils::PicoStr::intern(k == 0 ? "a" : "b")); }
};
template <>
struct Sample<FigureKind> {
  static FigureKind make(int k) { return Str(k == 0 ? "a" : "b"); }
};
// Built-in styles by number, named by their canonical names.
template <>
struct Sample<CslStyleField> {
  static CslStyleField make(int k) {
    const BuiltinStyle style = BuiltinStyle::from_number(static_cast<std::size_t>(k));
    return {CslSource(CslSource::Named{style, std::nullopt}), CslStyle::from_archived(style)};
  }
};
// Loaded values: inline bytes as the source, and what stands for the loaded
// half (a stored hash, the bytes).
template <>
struct Sample<DataSource> {
  static DataSource make(int k) { return DataSource(Bytes(Str(k == 0 ? "a" : "b"))); }
};
template <>
struct Sample<Bytes> {
  static Bytes make(int k) { return Bytes(Str(k == 0 ? "a" : "b")); }
};
template <>
struct Sample<raw::RawTheme> {
  static raw::RawTheme make(int k) { return {static_cast<utils::Hash128>(k + 1), nullptr}; }
};
template <class S, class D>
  requires Sampled<S> && Sampled<D>
struct Sample<Derived<S, D>> {
  static Derived<S, D> make(int k) { return {sample<S>(k), sample<D>(k)}; }
};
// Both parts or entries given, so that a sample folds as a whole.
template <>
struct Sample<FirstLineIndent> {
  static FirstLineIndent make(int k) { return {Length::from_abs(Abs::pt(k + 1)), k == 0}; }
};
template <>
struct Sample<JustificationLimits> {
  static JustificationLimits make(int k) {
    const Length pt = Length::from_abs(Abs::pt(k + 1));
    return {JustificationLimits::Limits<Rel>{Rel::from_ratio(Ratio(0.5)), Rel::from_ratio(Ratio(1.0 + k))},
            JustificationLimits::Limits<Length>{-pt, pt}};
  }
};

struct GetterCase {
  std::string_view name;
  Element elem;
  std::uint8_t id;
  Value (*read)(const StyleChain& chain);
  // Styles setting the field to the k-th sample.
  // Null when the field's type has no samples here.
  Styles (*set)(int k);
  Value (*sample)(int k);
};

template <auto Getter>
GetterCase make_case(std::string_view name, Element elem, std::uint8_t id) {
  using T = std::remove_cvref_t<decltype(Getter(std::declval<const StyleChain&>()))>;
  // Read only by the setter of a sampled type.
  [[maybe_unused]] static Element kElem = elem;
  [[maybe_unused]] static std::uint8_t kId = id;
  auto read = [](const StyleChain& chain) { return field_value(Getter(chain)); };
  if constexpr (!Sampled<T>) return {name, elem, id, read, nullptr, nullptr};
  else return {name, elem, id, read,
          [](int k) {
            Styles styles;
            styles.set(Property(kElem, kId, Block::make<T>(sample<T>(k))));
            return styles;
          },
          [](int k) { return field_value(sample<T>(k)); }};
}

}  // namespace selvo::library::getters_test
