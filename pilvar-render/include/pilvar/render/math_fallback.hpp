#pragma once
// The formula fallback: a compile that fails inside typeset formulas is
// retried with those formulas shown as their source, then with every
// formula as source; at most three compiles.

#include <optional>

#include "pilvar/render/compile.hpp"
#include "pilvar/render/convert.hpp"
#include "pilvar/render/error.hpp"
#include "pilvar/render/settings.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::render::math_fallback {

struct Settled {
  Compiled document;
  // The rewritten document when a formula fell back.
  std::optional<PreparedDoc> prepared;
};

selvo::utils::Expected<Settled, RenderError> settle(const PreparedDoc& prepared, const RenderSettings& settings,
                                                    CompileTimings* timings = nullptr);

}  // namespace pilvar::render::math_fallback
