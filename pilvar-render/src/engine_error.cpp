/*
 * Names failures for the interface: codes, kinds and the translation keys built from them. The
 * tables are indexed by enum number without a range check, so their rows must keep the order of
 * the enums. A convert error becomes a standards problem when it carries a recognised standards
 * failure, and a plain render error otherwise.
 */
#include "pilvar/render/engine_error.hpp"

#include <array>
#include <initializer_list>
#include <utility>

#include "pilvar/core/utf8.hpp"

namespace pilvar::render {
namespace {

struct VariantRow {
  std::string_view code;  // empty when the carried problem or format error gives it
  std::string_view kind;
  std::string_view hint_key;  // empty when none is fixed
};

std::string shown_path(const std::filesystem::path& path) { return core::utf8::to_valid(path.native()); }

std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts) out += part;
  return out;
}

}  // namespace

#include "engine_error_variants.inc"

// of_convert casts one enum to the other by number, so both have to list the kinds in the same
// order.
static_assert(static_cast<int>(StandardProblem::Kind::Failed) == static_cast<int>(StandardFailure::Kind::Other),
              "the problems follow the kinds of recognised standards failures");

std::string_view StandardProblem::code() const { return kProblemCodes[static_cast<std::size_t>(kind)]; }

// A code "x" gives the key "error.x_hint".
std::string StandardProblem::hint_key() const { return join({"error.", code(), "_hint"}); }

std::string_view EngineError::kind() const { return kVariants[static_cast<std::size_t>(variant_)].kind; }

std::string EngineError::message_key() const { return join({"error.", code()}); }

EngineError EngineError::of_convert(ConvertError convert) {
  if (!convert.standard) {
    // Copied rather than moved, because the render error passed along keeps its own message.
    std::string detail = convert.render.message;
    return of_render(std::move(detail), std::move(convert.render));
  }
  const StandardFailure& failure = *convert.standard;
  StandardProblem problem{static_cast<StandardProblem::Kind>(failure.kind), failure.chars};
  return of_standard(std::move(convert.render.message), std::nullopt, std::move(problem), failure.pdf_a,
                     failure.pdf_ua);
}

}  // namespace pilvar::render
