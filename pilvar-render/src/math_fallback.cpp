/*
 * Compiles a prepared document and, when formulas break it, swaps them for their fallback and
 * tries again, three passes at most. The error's markup ranges are mapped back to formulas. After
 * the first failure those formulas fall back, after the second every formula does. The caller's
 * document stays untouched: changes go into a copy, which is returned with the result and is empty
 * when the first pass succeeded.
 */
#include "pilvar/render/math_fallback.hpp"

#include <variant>

#include "pilvar/emit/math/convert.hpp"
#include "pilvar/emit/math/fallback.hpp"
#include "selvo/utils/fault.hpp"

namespace pilvar::render::math_fallback {

using selvo::utils::unexpected;

namespace {

// The count of the output's own math-fallback warning, 0 without one.
std::uint64_t fallback_count(const emit::EmitOutput& output) {
  for (const core::Warning& warning : output.warnings) {
    if (const auto* math = std::get_if<core::Warning::MathFallback>(&warning.kind())) return math->count;
  }
  return 0;
}

}  // namespace

selvo::utils::Expected<Settled, RenderError> settle(const PreparedDoc& prepared, const RenderSettings& settings,
                                                    CompileTimings* timings) {
  std::optional<PreparedDoc> copy;
  for (int pass = 1;; ++pass) {
    const PreparedDoc& current = copy ? *copy : prepared;
    SELVO_TRY(auto files, convert::virtual_files(current));
    CompileResult compiled = compile::compile(current.output.markup, std::move(files), settings, timings);
    if (compiled) return Settled{std::move(*compiled), std::move(copy)};

    RenderError error = std::move(compiled).error();
    std::vector<emit::ErrorRange> ranges;
    for (const MarkupRange& range : error.ranges) ranges.push_back({range.start, range.end});
    const std::vector<std::size_t> failing = emit::formulas_at(current.output, ranges);
    // An error that touches no formula cannot be cured by a fallback, so it is returned at once.
    if (pass == 3 || failing.empty()) return unexpected(std::move(error));

    // A full copy, because `current` may refer to `copy`, which is replaced at the end of the
    // pass.
    PreparedDoc next = current;
    for (std::size_t index : failing) {
      if (index >= next.output.formulas.size()) selvo::utils::fault("a failing formula outside the formula list");
      emit::math::mark_failed(next.output.formulas[index].source);
    }
    std::vector<std::size_t> chosen = failing;
    if (pass == 2) {
      chosen.clear();
      for (std::size_t i = 0; i < next.output.formulas.size(); ++i) chosen.push_back(i);
    }
    emit::fall_back(next.output, chosen);
    // fall_back is given the output alone, so the document's own warnings are brought in line with
    // the count found there.
    emit::math::formulas::set_fallback_count(next.warnings, fallback_count(next.output));
    copy = std::move(next);
  }
}

}  // namespace pilvar::render::math_fallback
