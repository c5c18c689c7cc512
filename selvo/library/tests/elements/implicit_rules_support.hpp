/*
 * Builds packed elements and style lists for the tests and turns a style list into strings that
 * can be compared. The element makers fill in a short body and take the fields under test as
 * Settable arguments; one left at its default stays unset, so that the surrounding styles can
 * decide it. Styles are made by passing a setter function to with(), and described() turns the
 * styles that come back into one string per entry.
 */
#pragma once
// What the tests of implicit set rules and of synthesis share: elements and
// styles made in one call, and styles described property by property.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/bibliography_elem.hpp"
#include "selvo/library/elements/model/divider_elem.hpp"
#include "selvo/library/elements/model/document_elem.hpp"
#include "selvo/library/elements/model/figure_caption.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/footnote_entry.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/outline_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/quote_elem.hpp"
#include "selvo/library/elements/model/title_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/model/heading.hpp"

namespace selvo::library {
namespace implicit_rules_test {

using math::EquationElem;
using model::BibliographyElem;
using model::DividerElem;
using model::DocumentElem;
using model::FigureCaption;
using model::FigureElem;
using model::FootnoteEntry;
using model::HeadingElem;
using model::OutlineElem;
using model::QuoteElem;
using model::TitleElem;
using text::TextElem;

inline Content text(std::string_view body) { return Content::pack(TextElem{Str(body)}); }

// depth and offset are the parts a level is worked out from, while level states it outright. They
// are separate arguments so that a test can set one and leave the others to the styles.
inline Content heading(Settable<NonZeroU64> depth = {}, Settable<std::uint64_t> offset = {},
                Settable<Smart<NonZeroU64>> level = {}) {
  HeadingElem elem{};
  elem.body = text("Intro");
  elem.depth = depth;
  elem.offset = offset;
  elem.level = level;
  return Content::pack(std::move(elem));
}

inline Content quote(Settable<bool> block) {
  QuoteElem elem{};
  elem.block = block;
  elem.body = text("q");
  return Content::pack(std::move(elem));
}

inline Content equation(Settable<bool> block) {
  EquationElem elem{};
  elem.block = block;
  elem.body = text("x");
  return Content::pack(std::move(elem));
}

inline Content caption(Settable<Smart<Content>> separator = {}) {
  FigureCaption elem{};
  elem.separator = std::move(separator);
  elem.body = text("A cat");
  return Content::pack(std::move(elem));
}

// Takes a plain function pointer, so a lambda passed here can't capture anything.
inline Styles with(void (*fill)(Styles&)) {
  Styles styles;
  fill(styles);
  return styles;
}

inline void german(Styles& s) { TextElem::set_lang(s, *Lang::from_code("de")); }

// Each property's debug form, in list order.
inline std::vector<std::string> described(const Styles& styles) {
  std::vector<std::string> out;
  for (const StyleEntry& entry : styles.entries()) {
    const Property* property = entry.property();
    // An entry that is no property still takes its place in the list, so it shows up as a mismatch
    // instead of vanishing from the comparison.
    out.push_back(property != nullptr ? property->debug() : "not a property");
  }
  return out;
}

}  // namespace implicit_rules_test
}  // namespace selvo::library
