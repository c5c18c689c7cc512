#pragma once
// Equations as MathML: the math items of an equation become MathML elements
// (HTML elements with MathML tags). The conversion tracks what a browser
// infers by itself at every position (script level, display style, compact
// math shift, operator forms and dictionary properties) and writes an
// attribute only where the typeset intent differs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "selvo/html/operators.hpp"
#include "selvo/library/diag.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/math/ir/item.hpp"

namespace selvo::html::mathml {

namespace ir = library::math::ir;

// Where an item stands: an explicit operator form (0 to 2, the values of
// `Form`), first, middle or last of a list of two or more, or alone.
enum class RowPosition : std::uint8_t { Infix = 0, Prefix = 1, Postfix = 2, First = 3, Middle = 4, Last = 5, Alone = 255 };

// What a browser infers at the current position.
struct ImpliedStyle {
  std::uint32_t level = 0;
  // Display style off.
  bool inline_style = true;
  // Math shift compact.
  bool cramped = false;
};

// The spacing of an embellished operator, waiting for its core operator.
struct PendingSpacing {
  std::optional<double> lspace;
  std::optional<double> rspace;
  bool has_limits = false;
  RowPosition position = RowPosition::Alone;
};

// The state of one equation's conversion.
struct MathmlConverter {
  MathmlConverter(library::Engine& engine, bool inline_equation, std::size_t depth)
      : engine(engine), implied{.level = 0, .inline_style = inline_equation, .cramped = false}, depth(depth) {}

  library::Engine& engine;
  // What the current list of items produced.
  std::vector<library::Content> out;
  std::optional<PendingSpacing> pending;
  ImpliedStyle implied;
  // The links of the style chain the enclosing item already has.
  std::size_t depth;

  void push_content(library::Content content) { out.push_back(std::move(content)); }
  // A text element holding `text` with the item's span, wrapped in the
  // item's styles beyond `depth`.
  library::Content text_content(std::string_view text, const ir::Component& item) const;
};

// The children of an equation whose top item is `top` (a group or a single
// item).
library::DiagResult<std::vector<library::Content>> convert_items(const ir::MathItem& top,
                                                                  MathmlConverter& converter);
// One item as one content.
library::DiagResult<library::Content> convert_one(const ir::MathItem& item, RowPosition position,
                                                  MathmlConverter& converter);
// A script or accent symbol: converted in postfix position, and without the
// form and spacing attributes an operator has only inside a row.
library::DiagResult<library::Content> convert_script(const ir::MathItem& item, MathmlConverter& converter);

// One content for a list: the single member itself, else a row element
// holding the sequence of the list (also for an empty list).
library::Content into_content(std::vector<library::Content> list);

// ---- Operators ----

// Whether an item is an operator with scripts, accents or a fraction
// around it, or a row of one with spaces.
bool is_embellished_operator(const ir::MathItem& item);
bool is_embellished_operator(const ir::Component& item);
bool is_space_like(const ir::MathItem& item);
// Whether limits sit above or below the item (or its first part).
bool has_limits(const ir::MathItem& item);
bool has_limits(const ir::Component& item);

// A glyph as an operator or an identifier element, a large text or a
// primes item as an operator.
library::Content convert_glyph(const ir::Component& item, RowPosition position, MathmlConverter& converter);
library::Content convert_large_text(const ir::Component& item, RowPosition position,
                                    MathmlConverter& converter);
library::Content convert_primes(const ir::Component& item, RowPosition position, MathmlConverter& converter);

// The attributes of an operator element that only make sense inside a row.
void strip_row_attributes(library::Content& op);

}  // namespace selvo::html::mathml
