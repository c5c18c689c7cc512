#pragma once
// Citation assignment: which bibliography each citation of each cite group
// belongs to, the runs of consecutive citations of one group that went to
// the same bibliography (subgroups, rendered as one citation), the children
// kept between two such runs, and an error for every citation that no
// bibliography takes.
//
// A citation goes to the first bibliography (in document order) whose
// `target` selects it; else to the closest following bibliography with
// `target: auto` that holds its key; else to the closest preceding one.

#include <cstddef>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/introspection/location.hpp"
#include "selvo/library/model/csl.hpp"
#include "selvo/utils/memo.hpp"

namespace selvo::library {

struct Engine;
class Bibliography;

struct LocationBucket {
  std::size_t operator()(Location location) const noexcept {
    return utils::Hash128Bucket{}(location.bits());
  }
};

// A run of consecutive citations of one cite group that went to the same
// bibliography.
struct CiteSubgroup {
  // The cite group the citations come from.
  Content group;
  // Chosen from the run's first citation when the run is closed.
  CslStyleField style;
  // Packed citations, in document order.
  std::vector<Content> citations;
};

struct PreparedBibliography {
  // The packed bibliography element.
  Content elem;
  // Its loaded entries; owned by the element.
  const Bibliography* entries = nullptr;
  // Whether its target is auto (a bibliography with a selector takes only
  // the citations it selects).
  bool auto_target = true;
  // In the order they were closed.
  std::vector<CiteSubgroup> subgroups;
};

// A subgroup by its bibliography's position among the document's
// bibliographies and its own position in that bibliography's list.
struct SubgroupRef {
  std::size_t bibliography = 0;
  std::size_t index = 0;
};

// A kept child (the space between two subgroups) or a subgroup.
using PreparedCiteItem = std::variant<Content, SubgroupRef>;
using PreparedCiteGroup = std::vector<PreparedCiteItem>;

// The bibliography each selected element was first selected by.
using CiteTargetTable = std::unordered_map<Location, std::size_t, LocationBucket>;
using CiteGroupOutcomes = std::unordered_map<Location, DiagResult<PreparedCiteGroup>, LocationBucket>;

struct CollectedBibliographies {
  std::vector<PreparedBibliography> bibliographies;
  CiteTargetTable targets;
};

// A bibliography element's style: its own, else the default one.
CslStyleField bibliography_style(const Content& bibliography);

// The entries a bibliography element loaded; null for other content.
const Bibliography* loaded_bibliography(const Content& bibliography);

// The bibliographies of the elements in order, and for those whose target
// is a selector the elements it selects (a recorded query at the
// bibliography's span).
CollectedBibliographies collect_bibliographies(Engine& engine, std::span<const Content> elements);

// Assigns every citation of every cite group, appending subgroups to the
// bibliographies; the outcome of each group by its location.
CiteGroupOutcomes assign_citations(std::span<const Content> elements,
                                   std::vector<PreparedBibliography>& bibliographies,
                                   const CiteTargetTable& targets);

}  // namespace selvo::library
