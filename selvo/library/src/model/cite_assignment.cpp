// Citation assignment: citations to bibliographies, cite groups into
// subgroups.

#include "cite_assignment.hpp"

#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "selvo/library/elements/model/bibliography_elem.hpp"
#include "selvo/library/elements/model/cite_elem.hpp"
#include "selvo/library/elements/model/cite_group.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/introspection/introspection.hpp"
#include "selvo/library/introspection/natives.hpp"
#include "selvo/library/model/bibliography.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace {

using model::BibliographyElem;
using model::CiteElem;
using model::CiteGroup;

// The bibliography's target: its own value, else the field's default, auto
// (the element as the introspector keeps it; no style chain applies). None
// for auto, else the selector.
std::optional<Selector> assigned_target_of(const Content& bibliography) {
  // The packed pointer is used without a null check, so the caller must already know that this is
  // a bibliography element, as collect_bibliographies does.
  const auto& target = (*bibliography.to_packed<BibliographyElem>())->target;
  if (!target.is_set() || target.get().is_auto()) return std::nullopt;
  return target.get().custom()->selector;
}

}  // namespace

// Needs a bibliography element, since the packed pointer is used unchecked. An unset style falls
// back to the shared default.
CslStyleField bibliography_style(const Content& bibliography) {
  const auto& style = (*bibliography.to_packed<BibliographyElem>())->style;
  return style.is_set() ? style.get() : default_bibliography_style();
}

// The pointer reaches into the element's own fields and is valid only while they live;
// PreparedBibliography holds the element next to it.
const Bibliography* loaded_bibliography(const Content& bibliography) {
  const auto* packed = bibliography.to_packed<BibliographyElem>();
  return packed != nullptr ? &(*packed)->sources.derived : nullptr;
}

namespace {

// A bibliography with null entries holds no key, so the auto search passes over it and no hint
// names it.
bool assignment_holds_key(const PreparedBibliography& bibliography, Label key) {
  return bibliography.entries != nullptr && bibliography.entries->contains(key);
}

// The style a subgroup is rendered with: its first citation's own style,
// else the bibliography's.
CslStyleField assignment_subgroup_style(const Content& first_citation, const PreparedBibliography& bibliography) {
  const auto& own = (*first_citation.to_packed<CiteElem>())->style;
  // An own style of auto counts as no style, so only an explicit one overrides the bibliography's.
  // Later citations of the run have no say.
  if (own.is_set() && !own.get().is_auto()) return *own.get().custom();
  return bibliography_style(bibliography.elem);
}

SourceDiagnostic assignment_failure(const Content& citation, Label key,
                                     const std::vector<PreparedBibliography>& bibliographies) {
  const std::string text(key.resolve().view());
  if (bibliographies.empty()) {
    return SourceDiagnostic::error(citation.span(), "the document does not contain a bibliography");
  }
  // A bibliography with an auto target that holds the key would have been taken by the search
  // before this point, so a holder found here has a selector that did not select the citation.
  // Only the first such bibliography is hinted at.
  for (const PreparedBibliography& bibliography : bibliographies) {
    if (!assignment_holds_key(bibliography, key)) continue;
    SourceDiagnostic error = SourceDiagnostic::error(citation.span(), "citation is not covered by any bibliography");
    error.hint_at(bibliography.elem.span(),
                  fmt::format("a bibliography containing the key `{}` exists, but its `target` excludes this citation",
                              text));
    return error;
  }
  return SourceDiagnostic::error(
      citation.span(), fmt::format("citation key `{}` is not present in {} bibliography", text,
                                   bibliographies.size() == 1 ? "the" : "any"));
}

// The bibliography a citation goes to, or why none takes it.
utils::Expected<std::size_t, SourceDiagnostic> assignment_bibliography_for(const Content& citation, std::size_t passed,
                                                                 const std::vector<PreparedBibliography>& bibliographies,
                                                                 const CiteTargetTable& targets) {
  const Label key = (*citation.to_packed<CiteElem>())->key;
  // A selector's choice is final: when the chosen bibliography lacks the key, the citation fails
  // even if an auto bibliography holds it. A citation that has no location or was not selected
  // goes on to the auto search.
  if (!targets.empty()) {
    if (std::optional<Location> location = citation.location()) {
      if (auto found = targets.find(*location); found != targets.end()) {
        const PreparedBibliography& chosen = bibliographies[found->second];
        if (assignment_holds_key(chosen, key)) return found->second;
        SourceDiagnostic error = SourceDiagnostic::error(
            citation.span(), fmt::format("key `{}` does not exist in the bibliography", key.resolve().view()));
        error.hint_at(chosen.elem.span(), "the citation was assigned to this bibliography");
        return utils::unexpected(std::move(error));
      }
    }
  }
  const auto takes = [&](std::size_t index) {
    return bibliographies[index].auto_target && assignment_holds_key(bibliographies[index], key);
  };
  // `passed` counts the bibliographies before the citation's group, which makes it the index of
  // the first one after it. With four bibliographies and `passed` = 2, this loop tries 2 and 3,
  // and the next loop tries 1 and 0.
  for (std::size_t index = passed; index < bibliographies.size(); ++index) {
    if (takes(index)) return index;
  }
  // The index stays one above the candidate so that the unsigned counter ends at 0 instead of
  // wrapping around.
  for (std::size_t index = passed; index > 0; --index) {
    if (takes(index - 1)) return index - 1;
  }
  return utils::unexpected(assignment_failure(citation, key, bibliographies));
}

// Assigns the citations of one cite group.
DiagResult<PreparedCiteGroup> assignment_of_group(const Content& group, std::size_t passed,
                                           std::vector<PreparedBibliography>& bibliographies,
                                           const CiteTargetTable& targets) {
  const std::vector<Content>& children = (*group.to_packed<CiteGroup>())->children;
  DiagList errors;
  PreparedCiteGroup items;
  struct Open {
    std::size_t bibliography;
    std::vector<Content> citations;
  };
  // The run being collected, at most one at a time. It is opened with a citation in it, so `close`
  // can rely on a front element.
  std::optional<Open> open;
  // One past the latest citation seen, assigned or not; the children from here to the next
  // citation are what stands between the two.
  std::size_t segment = 0;
  const auto close = [&] {
    PreparedBibliography& bibliography = bibliographies[open->bibliography];
    // The style has to be picked before the next line moves the citations out of the run.
    CslStyleField style = assignment_subgroup_style(open->citations.front(), bibliography);
    bibliography.subgroups.push_back(CiteSubgroup{group, std::move(style), std::move(open->citations)});
    // The item refers to the subgroup by position, because a later push_back may move the
    // subgroups in memory.
    items.emplace_back(SubgroupRef{open->bibliography, bibliography.subgroups.size() - 1});
    open.reset();
  };
  for (std::size_t i = 0; i < children.size(); ++i) {
    const Content& child = children[i];
    if (!child.is<CiteElem>()) continue;
    auto assigned = assignment_bibliography_for(child, passed, bibliographies, targets);
    if (!assigned) {
      // The loop goes on after a failure, so that one pass reports every citation of the group
      // that found no bibliography.
      errors.push_back(std::move(assigned).error());
    } else if (!open) {
      open = Open{*assigned, {child}};
    } else if (open->bibliography == *assigned) {
      open->citations.push_back(child);
    } else {
      close();
      // For children [A, space, B] with A going to bibliography 0 and B to 1, `segment` is 1 when
      // B is reached at i = 2: the run of A is closed first, then the space is kept, then B opens
      // a run. Had both gone to 0, the space would be dropped.
      for (std::size_t kept = segment; kept < i; ++kept) items.emplace_back(children[kept]);
      open = Open{*assigned, {child}};
    }
    segment = i + 1;
  }
  if (open) close();
  if (!errors.empty()) return utils::unexpected(std::move(errors));
  return items;
}

}  // namespace

CollectedBibliographies collect_bibliographies(Engine& engine, std::span<const Content> elements) {
  CollectedBibliographies out;
  for (const Content& element : elements) {
    if (!element.is<BibliographyElem>()) continue;
    if (!element.location()) utils::fault("a bibliography without a location");
    // Taken before the push, so it is the position the new entry is about to get.
    const std::size_t index = out.bibliographies.size();
    std::optional<Selector> target = assigned_target_of(element);
    out.bibliographies.push_back(
        PreparedBibliography{element, loaded_bibliography(element), !target.has_value(), {}});
    if (!target) continue;
    const ContentList found = introspect(engine, QueryIntrospection{std::move(*target), element.span()});
    for (const Content& selected : found) {
      // try_emplace leaves an existing entry alone, which is what gives an element selected twice
      // to the earlier bibliography.
      if (std::optional<Location> location = selected.location()) out.targets.try_emplace(*location, index);
    }
  }
  return out;
}

// `elements` must list the same bibliographies in the same order as the call that collected them,
// because the count of those passed serves as an index into `bibliographies`.
CiteGroupOutcomes assign_citations(std::span<const Content> elements,
                                   std::vector<PreparedBibliography>& bibliographies,
                                   const CiteTargetTable& targets) {
  CiteGroupOutcomes outcomes;
  std::size_t passed = 0;
  for (const Content& element : elements) {
    if (element.is<BibliographyElem>()) {
      ++passed;
      continue;
    }
    if (!element.is<CiteGroup>()) continue;
    std::optional<Location> location = element.location();
    if (!location) utils::fault("a cite group without a location");
    outcomes.insert_or_assign(*location, assignment_of_group(element, passed, bibliographies, targets));
  }
  return outcomes;
}

}  // namespace selvo::library
