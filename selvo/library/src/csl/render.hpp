#pragma once
// Rendering one cited item with a layout of a compiled style into output
// elements, and the text helpers the passes around it share.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "csl/style.hpp"
#include "selvo/library/csl/processor.hpp"

namespace selvo::library::csl {

using Elems = std::vector<OutputElem>;

// A style's macros call each other at most this deep; deeper is an error.
inline constexpr int kMaxMacroDepth = 48;

// A fault met while rendering; `process` turns it into its error message.
struct RenderError {
  std::string message;
};

// What the passes know about one cited entry when it is rendered.
struct ItemState {
  const Entry* entry = nullptr;
  // Its position in the request (for marks and supplement markers).
  std::size_t position = 0;
  bool locator = false;
  bool first = true;
  bool ibid = false;
  bool ibid_with_locator = false;
  bool near_note = false;
  // The note (request, counted from 1) that first cited the entry; 0 when
  // unknown.
  std::size_t first_note = 0;
  std::optional<std::size_t> citation_number;
  std::string year_suffix;
  bool disambiguate = false;
  // Names shown beyond the style's et-al-use-first.
  int add_names = 0;
  // 0: as the style says; 1: with initials; 2: with full given names.
  int givenname_level = 0;
};

enum class RenderMode : std::uint8_t { citation, bibliography, sort };

// How the bibliography replaces the first names of an entry whose authors
// repeat those of the entry before it.
struct AuthorSubstitution {
  std::string text;
  // Every name is replaced as one (complete-all), or this many names from
  // the start each by the text.
  bool whole = true;
  std::size_t names = 0;
};

// Name identity for the givenname levels decided over all cites.
using NameLevels = std::map<std::pair<std::string, std::string>, int>;

struct RenderOptions {
  RenderMode mode = RenderMode::citation;
  // Drop the first rendered names (the author) from the output.
  bool suppress_author = false;
  std::optional<AuthorSubstitution> substitution;
  const NameLevels* name_levels = nullptr;
  // The formatting of the layout.
  Formatting base;
  // Sort-key overrides of the et-al options.
  std::optional<int> names_min;
  std::optional<int> names_use_first;
  std::optional<bool> names_use_last;
};

struct RenderResult {
  // One list per layout child that rendered something.
  std::vector<Elems> fields;
  // The output of the first names element, and the names it showed.
  Elems author;
  std::vector<Name> author_names;
};

// Renders the children of a layout (or a macro, in sort mode) for an item.
RenderResult render_item(const Style& style, const Locale& locale, const std::vector<Node>& children,
                         const ItemState& item, const RenderOptions& options);

// The text of a sort key of a variable or macro.
std::string sort_value(const Style& style, const Locale& locale, const SortKey& key, const ItemState& item);

// The year-only rendering of an item: the year of its issued date with its
// suffix, else the locale's "no date".
Elems render_year(const Locale& locale, const ItemState& item);

// The entry's citation label: its own, or one made of the authors' (else
// editors') family names and the last two digits of the year: the first
// three letters of a single name ("Doe20"), the initials of two to four
// ("DRP20"), the first three initials and "+" for more ("DRP+20"); the
// title's first letters stand in without names.
std::string citation_label(const Entry& entry);

// Concatenated text of the output, depth first.
std::string plain_text(const Elems& elems);

// Joins parts with a delimiter piece between non-empty ones.
Elems join(std::vector<Elems> parts, const std::string& delimiter, const Formatting& formatting);

// Surrounds the output with affixes in the given formatting.
Elems with_affixes(Elems content, const Decor& decor, const Formatting& outer);

// Removes doubled punctuation where pieces meet and moves periods and
// commas inside closing quotes when the locale asks for it.
void tidy_punctuation(Elems& elems, bool punctuation_in_quote);

// The term's text for a form and number, falling back through the forms.
std::optional<std::string> lookup_term(const Locale& locale, std::string_view name, TermForm form,
                                       bool plural);

}  // namespace selvo::library::csl
