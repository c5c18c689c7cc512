/*
 * Rewrites old symbol names in Selvo math to their new spellings and drops the space between a bar
 * and a neighbour that starts with a letter or digit. The text is parsed into a syntax tree, a
 * walk over the tree gathers edits as byte ranges of the input, and the edits are then spliced
 * into a copy. Text outside the edits is carried over byte for byte, and input with no edits comes
 * back unchanged.
 */
#include "pilvar/emit/math/renames.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "selvo/syntax/kind.hpp"
#include "selvo/syntax/node.hpp"
#include "selvo/syntax/parser.hpp"
#include "unicode_name.hpp"

namespace pilvar::emit::math::renames {

using selvo::syntax::SyntaxKind;
using selvo::syntax::SyntaxNode;

namespace {

// Old spelling, new spelling; sorted by the old one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kRenames = {{
    {"angle.l", "chevron.l"},
    {"angle.r", "chevron.r"},
    {"arrow.l.dash", "arrow.l.dashed"},
    {"arrow.r.dash", "arrow.r.dashed"},
    {"ast.circle", "ast.op.o"},
    {"bracket.l.double", "bracket.l.stroked"},
    {"bracket.r.double", "bracket.r.stroked"},
    {"circle.nested", "compose.o"},
    {"dash.circle", "dash.o"},
    {"diff", "partial"},
    {"dot.circle", "dot.o"},
    {"dot.circle.big", "dot.o.big"},
    {"minus.circle", "minus.o"},
    {"ohm.inv", "Omega.inv"},
    {"planck.reduce", "planck"},
    {"plus.circle", "plus.o"},
    {"plus.circle.big", "plus.o.big"},
    {"sect", "inter"},
    {"sect.big", "inter.big"},
    {"sect.double", "inter.double"},
    {"sect.sq", "inter.sq"},
    {"times.circle", "times.o"},
    {"times.circle.big", "times.o.big"},
}};

// The lookup is a binary search, so a row added out of order would make names unfindable; this
// stops the build instead.
static_assert(std::is_sorted(kRenames.begin(), kRenames.end()));

// A half-open byte range of the input and what takes its place; an empty replacement deletes the
// range. The view points into the static rename table or is empty, so it outlives the edit list.
struct Edit {
  std::size_t start;
  std::size_t end;
  std::string_view replacement;
};

bool is_bar(const SyntaxNode& node) {
  if (node.kind() != SyntaxKind::MathText && node.kind() != SyntaxKind::MathShorthand) return false;
  const std::string text = node.full_text();
  return text == "|" || text == "||";
}

bool starts_alnum(const SyntaxNode& node) {
  if (is_bar(node)) return false;
  const std::string text = node.full_text();
  std::size_t pos = 0;
  return detail::is_alnum(detail::next_code_point(text, pos));
}

// Walks with a stack of its own, in text order, so that a formula of any
// depth is safe here whatever screened it before.
void collect(const SyntaxNode& root, std::vector<Edit>& edits) {
  std::vector<std::pair<const SyntaxNode*, std::size_t>> pending{{&root, 0}};
  while (!pending.empty()) {
    const auto [node, offset] = pending.back();
    pending.pop_back();
    if (node->kind() == SyntaxKind::MathIdent || node->kind() == SyntaxKind::MathFieldAccess) {
      if (auto name = renamed(node->full_text())) {
        edits.push_back({offset, offset + node->len(), *name});
        // The whole node is replaced, so its children must not add edits inside the same range. A
        // name without a row falls through and its children are searched.
        continue;
      }
    }
    const auto children = node->children();
    std::size_t at = offset;
    const std::size_t first_child = pending.size();
    for (std::size_t i = 0; i < children.size(); ++i) {
      const SyntaxNode& child = children[i];
      if (child.kind() == SyntaxKind::Space && i > 0 && i + 1 < children.size()) {
        const SyntaxNode& before = children[i - 1];
        const SyntaxNode& after = children[i + 1];
        // Both "| x" and "x |" lose their space, while a space between two bars stays.
        if ((is_bar(before) && starts_alnum(after)) || (starts_alnum(before) && is_bar(after)))
          edits.push_back({at, at + child.len(), {}});
      }
      pending.emplace_back(&child, at);
      at += child.len();
    }
    // The stack pops from the back, so the children just pushed are reversed to come out first to
    // last.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first_child), pending.end());
  }
}

}  // namespace

// Matches whole names only: "sect.big" gives "inter.big", but a dotted name without its own row
// gives nothing.
std::optional<std::string_view> renamed(std::string_view name) {
  const auto it = std::lower_bound(kRenames.begin(), kRenames.end(), name,
                                   [](const auto& entry, std::string_view key) { return entry.first < key; });
  if (it == kRenames.end() || it->first != name) return std::nullopt;
  return it->second;
}

std::string apply(std::string_view text) {
  const SyntaxNode root = selvo::syntax::parse_math(text);
  std::vector<Edit> edits;
  collect(root, edits);
  if (edits.empty()) return std::string(text);
  // A parent records its space edits before its children are visited, so in "diff |" the edit at 4
  // is found before the one at 0. The splice below needs ascending starts.
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (const Edit& edit : edits) {
    if (edit.start < copied) continue;  // never overlaps in a tree walk; kept as a guard
    out.append(text.substr(copied, edit.start - copied));
    out.append(edit.replacement);
    copied = edit.end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace pilvar::emit::math::renames
