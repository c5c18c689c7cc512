#pragma once
// The citation processor for CSL styles: given the citations of one
// bibliography (each a cluster of items rendered together) and the
// bibliography's style, it renders every citation and, when the style has
// one, the bibliography section. Its output is a small tree of formatted
// text that the model turns into content; nothing here knows Selvo's
// elements.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "selvo/library/csl/entry.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library::csl {

// A compiled independent CSL style (src/csl/style.hpp).
class Style;

// Whether the style's class is "note": its citations become footnotes.
bool is_note_style(const Style& style);
// Whether the style defines a bibliography section.
bool has_bibliography(const Style& style);

// What a citation item asks for beyond the normal citation.
enum class Purpose : std::uint8_t {
  prose,        // "Doe (2020)": the author in the running text
  full,         // the full bibliographic entry in place of the citation
  author_only,  // only the author
  year_only,    // only the year (or the date's stand-in)
};

struct CitationItem {
  // Never null; outlives the call.
  const Entry* entry = nullptr;
  // Whether the item carries a locator (a supplement such as a page). The
  // processor never sees the supplement itself: it renders the locator as a
  // `SupplementMarker` of this item's position.
  bool locator = false;
  // Hidden items count for the bibliography and for numbering but are not
  // rendered in the citation.
  bool hidden = false;
  std::optional<Purpose> purpose;
};

// One citation: a cluster of items rendered together ("[1, 3]",
// "(Doe 2020; Roe 2021)").
struct CitationRequest {
  std::vector<CitationItem> items;
  // Never null; outlives the call.
  const Style* style = nullptr;
  // "en", "de-CH", ...; a locale the processor lacks falls back to its
  // language, then to "en-US".
  std::string locale;
};

struct BibliographyRequest {
  const Style* style = nullptr;
  std::string locale;
  // Citation numbers start after this one (bibliographies of one group
  // number their entries consecutively).
  std::size_t number_offset = 0;
};

// The five CSL formatting properties.
enum class FontStyle : std::uint8_t { normal, italic };
enum class FontVariant : std::uint8_t { normal, small_caps };
enum class FontWeight : std::uint8_t { normal, bold, light };
enum class TextDecoration : std::uint8_t { none, underline };
enum class VerticalAlign : std::uint8_t { none, baseline, superscript, subscript };

struct Formatting {
  FontStyle font_style = FontStyle::normal;
  FontVariant font_variant = FontVariant::normal;
  FontWeight font_weight = FontWeight::normal;
  TextDecoration text_decoration = TextDecoration::none;
  VerticalAlign vertical_align = VerticalAlign::none;

  friend bool operator==(const Formatting&, const Formatting&) = default;
};

// A CSL `display` value.
enum class Display : std::uint8_t { none, block, left_margin, right_inline, indent };

// A mark on a group: the entry it renders (by the position of a citation
// item of the request that produced it, counted from 0), or that the group
// is a citation number.
struct Mark {
  enum class Kind : std::uint8_t { entry, citation_number };
  Kind kind = Kind::entry;
  std::size_t item = 0;

  friend bool operator==(const Mark&, const Mark&) = default;
};

struct OutputElem;

struct TextPiece {
  std::string text;
  Formatting formatting;

  friend bool operator==(const TextPiece&, const TextPiece&) = default;
};

struct Group {
  std::vector<OutputElem> children;
  Display display = Display::none;
  std::optional<Mark> mark;

  friend bool operator==(const Group&, const Group&);
};

// Math markup taken from an entry's text (`$...$` in BibLaTeX).
struct Markup {
  std::string text;

  friend bool operator==(const Markup&, const Markup&) = default;
};

struct Link {
  TextPiece text;
  std::string url;

  friend bool operator==(const Link&, const Link&) = default;
};

// Where the locator of the item at this position is rendered.
struct SupplementMarker {
  std::size_t item = 0;
  Formatting formatting;

  friend bool operator==(const SupplementMarker&, const SupplementMarker&) = default;
};

struct OutputElem {
  std::variant<TextPiece, Group, Markup, Link, SupplementMarker> value;

  friend bool operator==(const OutputElem&, const OutputElem&) = default;
};

inline bool operator==(const Group& a, const Group& b) {
  return a.display == b.display && a.mark == b.mark && a.children == b.children;
}

struct BibliographyItem {
  std::string key;
  // The entry's citation number or label when the style puts one first.
  std::optional<OutputElem> first_field;
  std::vector<OutputElem> content;
};

struct BibliographySection {
  bool hanging_indent = false;
  std::vector<BibliographyItem> items;
};

struct Output {
  // One per request, in request order.
  std::vector<std::vector<OutputElem>> citations;
  // Absent when the bibliography request's style defines no bibliography.
  std::optional<BibliographySection> bibliography;
};

// Renders the citations and the bibliography of one bibliography. The
// entries cited, in the order first cited (hidden items included), make up
// the bibliography before the style sorts it. A request may carry another
// style than the bibliography; it is then rendered with its own style. An
// error is a fault of the processor or the style met while rendering, never
// of the entries.
utils::MessageResult<Output> process(std::span<const CitationRequest> citations,
                                     const BibliographyRequest& bibliography);

// The output as plain text with the formatting as tags (<i>, <b>, <l>, <sc>,
// <u>, <sup>, <sub>), groups with a display as <block>, <left-margin>,
// <right-inline> and <indent>, markup as $...$, links as <a href="...">
// and supplement markers as {supplement N}; for tests and debugging.
std::string to_tagged_text(std::span<const OutputElem> elems);

}  // namespace selvo::library::csl
