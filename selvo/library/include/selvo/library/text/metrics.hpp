#pragma once
// The vertical and decoration metrics of a face at one set of variation
// coordinates, in em.

#include <memory>
#include <mutex>
#include <optional>

#include "selvo/library/layout/em.hpp"
#include "selvo/library/text/math_constants.hpp"

struct hb_font_t;

namespace selvo::library {

struct LineMetrics {
  Em position;  // upwards from the baseline
  Em thickness;
  friend bool operator==(const LineMetrics&, const LineMetrics&) = default;
};

struct ScriptMetrics {
  Em width;
  Em height;
  Em horizontal_offset;
  Em vertical_offset;  // upwards, so a subscript's is normally negative
  friend bool operator==(const ScriptMetrics&, const ScriptMetrics&) = default;
};

// The script metrics of a font that carries none of its own.
inline constexpr ScriptMetrics kDefaultSubscriptMetrics{Em(0.6), Em(0.6), Em(0.0), Em(-0.2)};
inline constexpr ScriptMetrics kDefaultSuperscriptMetrics{Em(0.6), Em(0.6), Em(0.0), Em(0.5)};

// A value computed at most once, on first request; threads that ask at the
// same time wait for the one that computes it. Moving the cell moves its
// state, so the owner may be built by value.
template <class T>
class LazyValue final {
 public:
  LazyValue() : state_(std::make_unique<State>()) {}

  template <class F>
  const T& get_or_init(F&& make) const {
    std::call_once(state_->once, [&] { state_->value.emplace(make()); });
    return *state_->value;
  }
  // The value when it has been computed.
  const T* get() const { return state_->value ? &*state_->value : nullptr; }

 private:
  struct State {
    std::once_flag once;
    std::optional<T> value;
  };
  std::unique_ptr<State> state_;
};

struct FontMetrics {
  double units_per_em = 0;
  Em ascender;
  Em cap_height;
  Em x_height;
  Em descender;
  LineMetrics strikethrough;
  LineMetrics underline;
  LineMetrics overline;
  std::optional<ScriptMetrics> subscript;    // present exactly with an `OS/2` table
  std::optional<ScriptMetrics> superscript;  // likewise
  LazyValue<MathConstants> math;               // filled by `FontInstance::math`

  // Reads the metrics of a face whose variation coordinates are set.
  static FontMetrics from_ttf(hb_font_t* font);

  // A value in font units as em; NaN becomes 0.
  Em to_em(double units) const { return Em(units / units_per_em); }
};

}  // namespace selvo::library
