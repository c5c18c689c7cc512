#pragma once
// What the passes around the item renderer share: a style's view of the
// cited entries, sorting, disambiguation and the joining of cites.

#include <cstddef>
#include <string>
#include <vector>

#include "csl/render.hpp"

namespace selvo::library::csl {

// One style's view of the cited entries: its locale and what
// disambiguation decided for each entry.
struct StyleRun {
  const Style* style = nullptr;
  Locale locale;
  std::vector<ItemState> states;  // per cited entry
  NameLevels name_levels;
  // The locale code asked for, for collating sort keys.
  std::string language;
};

// One cite of a citation, rendered whole and without its author.
struct RenderedCite {
  ItemState state;
  Elems full;
  Elems without_author;
  std::string author_text;
};

// Stable order of entries by sort keys; empty values go last whatever the
// direction.
std::vector<std::size_t> sorted_order(const StyleRun& run, const std::vector<SortKey>& keys,
                                      std::vector<std::size_t> order);

// Decides names added, given-name levels, year suffixes (in bibliography
// order) and the `disambiguate` condition for every entry of the run.
void disambiguate(StyleRun& run, const std::vector<std::size_t>& bibliography_order);

// The bibliography section of a run's entries in the given order.
BibliographySection render_bibliography(const StyleRun& run, const std::vector<std::size_t>& order);

// The output in a group with the entry mark of the item.
Elems marked(Elems content, std::size_t item);

// The cites of one citation, collapsed as the style asks and joined with
// its delimiters.
Elems join_cites(const StyleRun& run, std::vector<RenderedCite>& cites);

}  // namespace selvo::library::csl
