#pragma once
// The rendered citations and bibliographies of a document. The citation
// processor needs all citations of a bibliography at once, and bibliographies
// of one group share their citation numbers, so they are rendered together,
// once per layout iteration (memoised), and each cite group and bibliography
// looks its own result up by location when it is shown.

#include <memory>
#include <optional>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/label.hpp"
#include "selvo/library/introspection/location.hpp"

namespace selvo::library {

struct Engine;

struct RenderedEntry {
  // The bibliography's location varied by the entry's position from 1.
  Location location;
  // The first field (number or label) with what the entry puts in the left
  // margin; linked to the first citation of the entry's key.
  std::optional<Content> prefix;
  Content reference;
};

struct RenderedBibliography {
  std::vector<RenderedEntry> entries;
  bool hanging_indent = false;
};

class Works final {
 public:
  // Renders every citation and bibliography of the document; the span is
  // that of the element being realised or shown (where the stability
  // warning points). Never fails for one bad citation or bibliography: their
  // errors are stored under their locations.
  static DiagResult<std::shared_ptr<const Works>> generate(Engine& engine, Span span);

  DiagResult<const RenderedBibliography*> bibliography(Location location, Span span) const;
  DiagResult<Content> citation(Location location, Span span) const;

  struct Tables;
  explicit Works(std::shared_ptr<const Tables> tables) : tables_(std::move(tables)) {}

 private:
  std::shared_ptr<const Tables> tables_;
};

// Whether any bibliography of the document holds the key (a recorded
// introspection: references use it to decide whether a label is a
// citation).
DiagResult<bool> bibliography_has(Engine& engine, Label key, Span span);

}  // namespace selvo::library
