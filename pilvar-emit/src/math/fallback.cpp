/*
 * Replaces failed formulas in finished output by their fallback text. `formulas_at` turns error
 * ranges into formula indices; `fall_back` splices the fallbacks into the markup, drops the
 * records and moves the ranges behind them. The number of fallbacks is reported through a
 * MathFallback warning.
 */
#include "pilvar/emit/math/fallback.hpp"

#include <algorithm>
#include <limits>
#include <variant>

#include "selvo/utils/fault.hpp"

namespace pilvar::emit {

namespace {

// Saturates instead of wrapping: offset 10 with shrink 4 gives 6, offset 3 with shrink 4 gives 0.
std::uint64_t shifted(std::uint64_t offset, std::uint64_t grow, std::uint64_t shrink) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  if (grow > 0) return offset > kMax - grow ? kMax : offset + grow;
  return offset < shrink ? 0 : offset - shrink;
}

}  // namespace

// The error must lie wholly inside the formula, ends included: a formula at 10 to 20 matches an
// error at 10 to 20 but not one at 15 to 21.
std::vector<std::size_t> formulas_at(const EmitOutput& output, std::span<const ErrorRange> errors) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < output.formulas.size(); ++i) {
    const math::Formula& formula = output.formulas[i];
    for (const ErrorRange& error : errors) {
      if (formula.start <= error.start && error.end <= formula.end) {
        found.push_back(i);
        break;
      }
    }
  }
  return found;
}

void fall_back(EmitOutput& output, std::span<const std::size_t> indices) {
  std::vector<std::size_t> chosen;
  for (std::size_t index : indices)
    if (index < output.formulas.size()) chosen.push_back(index);
  // A repeated index would erase the formula that moved into the freed place.
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());

  // From the highest index down, so that the ranges still to be rewritten
  // lie before every change made so far.
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
    const std::size_t index = *it;
    math::Formula formula = std::move(output.formulas[index]);
    output.formulas.erase(output.formulas.begin() + static_cast<std::ptrdiff_t>(index));
    if (formula.start > formula.end || formula.end > output.markup.size())
      selvo::utils::fault("formula record outside the markup");
    const std::uint64_t old_len = formula.end - formula.start;
    const std::uint64_t new_len = formula.fallback.size();
    output.markup.replace(formula.start, old_len, formula.fallback);
    const std::uint64_t grow = new_len > old_len ? new_len - old_len : 0;
    const std::uint64_t shrink = old_len > new_len ? old_len - new_len : 0;
    // After the erase, `index` is the first formula behind the change. If 10 to 20 becomes 4
    // bytes, a formula at 30 to 35 moves to 24 to 29.
    for (std::size_t j = index; j < output.formulas.size(); ++j) {
      output.formulas[j].start = shifted(output.formulas[j].start, grow, shrink);
      output.formulas[j].end = shifted(output.formulas[j].end, grow, shrink);
    }
  }

  // Earlier fallbacks stay counted: 3 reported before and 2 chosen now give 5.
  std::uint64_t previous = 0;
  for (const core::Warning& warning : output.warnings) {
    if (const auto* fallback = std::get_if<core::Warning::MathFallback>(&warning.kind())) {
      previous = fallback->count;
      break;
    }
  }
  math::formulas::set_fallback_count(output.warnings, chosen.size() + previous);
}

}  // namespace pilvar::emit

namespace pilvar::emit::math::formulas {

void set_fallback_count(std::vector<core::Warning>& warnings, std::uint64_t count) {
  const auto it = std::find_if(warnings.begin(), warnings.end(), [](const core::Warning& warning) {
    return std::holds_alternative<core::Warning::MathFallback>(warning.kind());
  });
  if (it != warnings.end()) {
    if (count == 0) {
      warnings.erase(it);
    } else {
      *it = core::Warning(core::Warning::MathFallback{count});
    }
  } else if (count != 0) {
    warnings.emplace_back(core::Warning::MathFallback{count});
  }
}

}  // namespace pilvar::emit::math::formulas
