#pragma once
// What makes translated formulas safe to evaluate: a screen of the LaTeX
// source before translation, and a check of the parsed markup after it
// that accepts only known node kinds and allowed names.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace selvo::syntax {
class SyntaxNode;
}

namespace pilvar::emit::math::guard {

// The longest source the translator is given, in bytes.
inline constexpr std::size_t kMaxSourceBytes = 16384;

// A refusal reason for sources that are too long or define macros.
std::optional<std::string> screen(std::string_view source);

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

// The names translated markup may use: the translator's command names (or
// aliases) after renaming, plus a few of the theme's, minus those that
// reach outside the formula. Built once, then read without locking.
const NameSet& allowed_names();

// A refusal reason for a parsed formula (the root of a math parse), or
// nothing when every node is acceptable.
std::optional<std::string> check(const selvo::syntax::SyntaxNode& node);
// The node's whole text must be an allowed name.
std::optional<std::string> check_name(const selvo::syntax::SyntaxNode& node);
// The code after a "#": only a call of one of the text functions.
std::optional<std::string> check_code(const selvo::syntax::SyntaxNode& node);
// Markup inside a text function's content block.
std::optional<std::string> check_markup(const selvo::syntax::SyntaxNode& node);
// The children of `node` from `first` on, each checked as math.
std::optional<std::string> check_rest(const selvo::syntax::SyntaxNode& node, std::size_t first);
// "{kind} is not allowed: {text}" with the first 40 characters of the text.
std::string refuse(const selvo::syntax::SyntaxNode& node);

}  // namespace pilvar::emit::math::guard
