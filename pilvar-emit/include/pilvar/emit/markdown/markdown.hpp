#pragma once
// Markdown documents: one Markdown text becomes the body of a markup
// document, with its plain text, pictures and warnings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/context.hpp"
#include "pilvar/emit/document.hpp"
#include "pilvar/emit/math/formulas.hpp"

namespace pilvar::emit::markdown {

// Quotes, alerts and list items opened inside one another past this depth
// are written at it, without a level of their own: the typesetter counts a
// few levels of its limit of nested show rules and layouts for each.
inline constexpr std::uint64_t kMaxShownNesting = 20;

// The body of a Markdown document; `name` is the title of last resort.
EmitBody emit_body(std::string_view text, std::string_view name, const core::ConvertOptions& options,
                   const EmitContext& context);

// The words of the first heading, of any level, that holds a word, joined
// by single spaces; front matter is skipped.
std::optional<std::string> first_heading(std::string_view text);

// The lower-cased scheme of a URL, or nothing (a drive letter is none).
std::optional<std::string> url_scheme(std::string_view url);

// Removes the formula markers from `plain` and gives each formula record
// whose first plain-text number names a marked formula that formula's
// range in the cleaned text.
void resolve_formula_marks(std::string& plain, std::vector<math::Formula>& formulas);

namespace session {

// The same as `first_heading` with front matter read as Markdown and only
// level-1 headings counted.
std::optional<std::string> first_h1(std::string_view text);

}  // namespace session

}  // namespace pilvar::emit::markdown
