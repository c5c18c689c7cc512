#pragma once
// The package of an EPUB book: finding its package document through
// "META-INF/container.xml", reading the document's metadata, manifest and
// spine, and the reading order derived from them. Books are untrusted, so
// reading is lenient: only a container without a usable package path, a
// package document that is not well-formed and a package without spine
// entries are errors (all ebook.damaged); anything else missing or
// malformed is skipped or left empty. Element and attribute names are
// matched by local name only, so namespace prefixes never matter.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/format_error.hpp"
#include "pilvar/emit/formats/xml/parse.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::emit::formats::epub::package {

// One manifest entry.
struct Item {
  std::string id;  // trimmed; may be empty
  // A normalized path inside the book, resolved against the package's
  // path; never holds a fragment.
  std::string href;
  std::string media_type;  // trimmed, letter case as written; empty when absent
  std::vector<std::string> properties;
  friend bool operator==(const Item&, const Item&) = default;
};

struct SpineRef {
  std::string idref;  // trimmed
  // False only for a "linear" attribute that reads exactly "no" once
  // trimmed.
  bool linear = true;
  friend bool operator==(const SpineRef&, const SpineRef&) = default;
};

// One step of the reading order: a manifest item (pointing into the
// package it came from, which must outlive it) and whether it is linear.
struct ReadingStep {
  const Item* item = nullptr;
  bool linear = true;
};

struct Package {
  // The package document's own path inside the book: the base of its
  // hrefs and the start of its error details.
  std::string path;
  // In document order, except that the first author (role "aut") stands
  // first.
  std::vector<std::string> creators;
  std::vector<Item> items;     // manifest order; repeated ids stay
  std::vector<SpineRef> spine;  // never empty in a returned package
  std::optional<std::string> title;
  std::optional<std::string> language;
  std::optional<std::string> toc_id;    // the manifest id of the NCX named by the spine
  std::optional<std::string> cover_id;  // from the last cover meta element
  bool fixed_layout = false;            // a pre-paginated layout is declared
  bool rtl = false;                     // the pages progress right to left

  // The spine entries that name a manifest item (the first item of a
  // repeated id): the linear ones in spine order, then the non-linear ones
  // in spine order. Entries naming no item are left out.
  std::vector<ReadingStep> reading_order() const;

  friend bool operator==(const Package&, const Package&) = default;
};

// The node after `id` in document order among the descendants of `top`
// (`id` being `top` or one of them), or kNoNode past the last one. Walks
// the links without a stack.
xml::parse::NodeId next_below(const xml::parse::Document& doc, xml::parse::NodeId top, xml::parse::NodeId id);

// The text of every text node below `element` (CDATA included), in
// document order, without separators.
std::string text_within(const xml::parse::Document& doc, xml::parse::NodeId element);

// `text` split at runs of white space (the White_Space property), empty
// pieces dropped, joined with single spaces.
std::string collapsed(std::string_view text);

// The package document's path named by the container document's text.
selvo::utils::Expected<std::string, FormatError> rootfile(std::string_view container);

// Reads the package document `text` found at `path`.
selvo::utils::Expected<Package, FormatError> parse_opf(std::string_view text, std::string path);

}  // namespace pilvar::emit::formats::epub::package
