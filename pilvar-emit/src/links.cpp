// One counted warning per document for the links shown as text.

#include "pilvar/emit/links.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace pilvar::emit::links {
namespace {

using Refused = core::Warning::LinksShownAsText;

// Keeps one such warning in the list: a count of 2 joined by a count of 3 becomes 5, and the link
// shown stays the first one.
void add_refused(std::vector<core::Warning>& warnings, Refused refused) {
  const auto it = std::find_if(warnings.begin(), warnings.end(), [](const core::Warning& warning) {
    return std::holds_alternative<Refused>(warning.kind());
  });
  if (it == warnings.end()) {
    warnings.emplace_back(std::move(refused));
    return;
  }
  // `first` refers into the warning about to be replaced; the new value is built in full before
  // the assignment.
  const Refused& first = std::get<Refused>(it->kind());
  *it = core::Warning(Refused{first.count + refused.count, first.link});
}

}  // namespace

// An empty target is still reported as refused to the caller but adds no warning.
LinkTargetKind classify(std::string_view target, std::vector<core::Warning>& warnings) {
  const LinkTargetKind kind = selvo::utils::classify_link_target(target);
  if (kind == LinkTargetKind::Refused && !target.empty()) {
    add_refused(warnings, Refused{1, selvo::utils::shown_link_target(target)});
  }
  return kind;
}

// `from` is taken by value so its other warnings can be moved over, in their order.
void add_warnings(std::vector<core::Warning>& into, std::vector<core::Warning> from) {
  for (core::Warning& warning : from) {
    if (const Refused* refused = std::get_if<Refused>(&warning.kind())) {
      add_refused(into, *refused);
    } else {
      into.push_back(std::move(warning));
    }
  }
}

}  // namespace pilvar::emit::links
