#pragma once
// The rendering half of the works generation: citation assignment, the
// requests to the citation processor and its output as content, in the
// tables that the lookups read.

#include <memory>
#include <unordered_map>

#include "cite_assignment.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/model/works.hpp"

namespace selvo::library {

struct Works::Tables {
  std::unordered_map<Location, DiagResult<RenderedBibliography>, LocationBucket> bibliographies;
  std::unordered_map<Location, DiagResult<Content>, LocationBucket> citations;
};

// Renders every citation and bibliography among the elements (the
// document's bibliographies and cite groups in document order). Problems
// become the outcomes of the elements concerned.
std::shared_ptr<const Works> render_works(Engine& engine, const ContentList& elements);

}  // namespace selvo::library
