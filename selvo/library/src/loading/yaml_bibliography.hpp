#pragma once
// The YAML bibliography format: a file of entries by citation key, read
// into the entry model that BibLaTeX entries are converted into.
//
// The document is a mapping from citation key to entry (an empty document
// has no entries). An entry is a mapping of these fields; names are matched
// without regard to case, and fields not listed here are ignored:
//
//   type           required: article, book, chapter, thesis, web, report,
//                  proceedings, conference, periodical, newspaper, misc,
//                  anthology, anthos, artwork, audio, blog, case, entry,
//                  legislation, manuscript, patent, performance, reference,
//                  repository, video or generic (any case)
//   title          text, or {value, short}
//   author, editor a name or a list of names: "Family, Given" text, "Given
//                  Family" text (lower-case words before the family name,
//                  like "van", are its particle), or a mapping {name,
//                  given-name, prefix, suffix}
//   date           YYYY, YYYY-MM or YYYY-MM-DD (a year may carry a minus)
//   parent         an entry (its `type` may be left out) or a list of them:
//                  the first parent's title is the container title; the
//                  entry takes the parents' volume, issue, publisher, place,
//                  pages, edition, date, editors, serial numbers and series
//                  where it lacks them, and a grandparent's title is the
//                  collection title
//   publisher      text, or {name, location}
//   location, organization, volume, issue, page-range, page-total, edition,
//   note, genre, language, abstract, annote, archive, archive-location,
//   call-number    text or numbers
//   serial-number  text, or a mapping of doi, isbn, issn, pmid, pmcid,
//                  arxiv and serial
//   url            text, or {value, date}: the date is the access date
//
// Errors name the offending node's position.

#include <string_view>
#include <vector>

#include "selvo/library/csl/entry.hpp"
#include "selvo/library/load_error.hpp"
#include "selvo/utils/expected.hpp"

namespace selvo::library::loading {

// Parents nested in one entry.
inline constexpr std::size_t kYamlBibliographyMaxParents = 16;

// The entries in document order.
utils::Expected<std::vector<csl::Entry>, LoadError> read_yaml_bibliography(std::string_view text);

}  // namespace selvo::library::loading
