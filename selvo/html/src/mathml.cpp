// The walk over an equation's math items: the MathML element of every kind
// of item, the style attributes where an item's style differs from what a
// browser infers at its position, and the spacing the math layout decided.

#include <string>
#include <utility>
#include <vector>

#include "mathml_names.hpp"
#include "selvo/html/css.hpp"
#include "selvo/html/mathml.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::html::mathml {

namespace {

namespace lib = library;
using lib::Content;
using lib::DiagResult;
using utils::MathClass;

// The style attributes an item writes where it differs from its position.
struct StyleChange {
  // An unset field means the browser already infers the right value and nothing is written. The
  // level is absolute, not a step from the surrounding one.
  std::optional<std::uint32_t> level;
  std::optional<bool> display;
  std::optional<bool> compact;
};

// Sets `implied` and `depth` for the parts of an item and restores them.
class ScopedStyle final {
 public:
  // The old values are saved in the initializer list, before the body overwrites them. Restoring
  // in the destructor also covers the early returns of SELVO_TRY. The depth is the number of style
  // links already applied by enclosing items.
  ScopedStyle(MathmlConverter& converter, ImpliedStyle implied, std::size_t depth)
      : converter_(converter), saved_(converter.implied), saved_depth_(converter.depth) {
    converter.implied = implied;
    converter.depth = depth;
  }
  ~ScopedStyle() {
    converter_.implied = saved_;
    converter_.depth = saved_depth_;
  }
  ScopedStyle(const ScopedStyle&) = delete;
  ScopedStyle& operator=(const ScopedStyle&) = delete;

 private:
  MathmlConverter& converter_;
  ImpliedStyle saved_;
  std::size_t saved_depth_;
};

// The implied style of one part of an item, for as long as it lives.
class PartStyle final {
 public:
  // Keeps the depth, since a part still lies within the styles of the same item; only the implied
  // style changes.
  PartStyle(MathmlConverter& converter, ImpliedStyle implied)
      : scope_(converter, implied, converter.depth) {}

 private:
  ScopedStyle scope_;
};

// The level is not capped here and may pass 2; convert_component caps it when it compares.
ImpliedStyle raised(const ImpliedStyle& style, std::uint32_t by, bool cramped) {
  return {.level = style.level + by, .inline_style = true, .cramped = cramped};
}

// The level below a fraction line or in a table cell: one more only where
// display style is already off.
ImpliedStyle below_line(const ImpliedStyle& style, bool cramped) {
  // In a display fraction the numerator stays at level 0 with display style off; a fraction inside
  // that numerator then puts its own parts at level 1.
  return {.level = style.level + (style.inline_style ? 1U : 0U), .inline_style = true, .cramped = cramped};
}

// Text and Display share level 0 and are told apart by the inline_style flag instead.
std::uint32_t level_of(lib::MathSize size) {
  switch (size) {
    case lib::MathSize::ScriptScript: return 2;
    case lib::MathSize::Script: return 1;
    case lib::MathSize::Text:
    case lib::MathSize::Display: return 0;
  }
  return 0;
}

// Declared ahead because the conversion is recursive: convert_item leads through convert_component
// and convert_kind back to convert_list.
DiagResult<Content> convert_item(const ir::MathItem& item, RowPosition position, MathmlConverter& converter);

// Converts `items` into a fresh `out` and gives it; a single item takes
// `single`.
DiagResult<std::vector<Content>> convert_list(std::span<const ir::MathItem> items, RowPosition single,
                                               MathmlConverter& converter) {
  // Items write their output to converter.out, so the caller's list is set aside while this one is
  // collected. This lets lists nest to any depth.
  std::vector<Content> saved = std::exchange(converter.out, {});
  for (std::size_t i = 0; i < items.size(); ++i) {
    RowPosition position = single;
    if (items.size() > 1) {
      // With two or more items the index alone decides and `single` is ignored: three items become
      // First, Middle and Last, two become First and Last.
      position = i == 0 ? RowPosition::First : i + 1 == items.size() ? RowPosition::Last : RowPosition::Middle;
    }
    // Only the error matters here. The content returned on success is an empty placeholder, as one
    // item may push several pieces, such as a space, its element and another space.
    DiagResult<Content> done = convert_item(items[i], position, converter);
    if (!done) {
      // Drops what this list had collected and gives the caller its own list back before the error
      // travels on.
      converter.out = std::move(saved);
      return utils::unexpected(std::move(done.error()));
    }
  }
  return std::exchange(converter.out, std::move(saved));
}

// A group's children, or the item itself.
std::span<const ir::MathItem> members(const ir::MathItem& item) {
  // Opens one level of grouping, so a group's children are converted directly and the group itself
  // does not pass through convert_component. For any other item the span points at `item` itself,
  // which must outlive it.
  if (const ir::Component* component = item.component()) {
    if (const ir::GroupPayload* group = component->group()) return group->items;
  }
  return std::span<const ir::MathItem>(&item, 1);
}

// Only explicit forms pass from a group to its single child.
RowPosition passed_on(RowPosition position) {
  // Relies on the explicit forms holding the enumerator values 0 to 2; reordering RowPosition
  // would change which positions pass through. First, Middle and Last describe the outer row and
  // become Alone for the child.
  return static_cast<std::uint8_t>(position) <= 2 ? position : RowPosition::Alone;
}

DiagResult<std::vector<Content>> convert_members(const ir::MathItem& item, RowPosition position,
                                                 MathmlConverter& converter) {
  return convert_list(members(item), passed_on(position), converter);
}

// Gives exactly one content however many children there are. Elements with a fixed number of
// children, such as fractions and scripts, need this, or their later children would move into the
// wrong slot.
DiagResult<Content> one(const ir::MathItem& item, RowPosition position, MathmlConverter& converter) {
  SELVO_TRY(std::vector<Content> list, convert_members(item, position, converter));
  return into_content(std::move(list));
}

// With no children this is an empty row, which serves as a placeholder where an element expects a
// child.
Content row(std::vector<Content> children, lib::Span span = lib::Span::detached()) {
  return MathBuilder(math_names().row).body(Content::sequence(std::move(children))).pack(span);
}

Content space_of(std::string width) {
  return MathBuilder(math_names().space).attr(math_names().width, lib::Str(std::move(width))).pack();
}

// A space of `em` before or after an item, at the item's script level.
Content em_space(double em, const StyleChange& change) {
  // The space stands beside the item's element, not inside it, so it does not inherit the item's
  // level. Its em width would be measured at the wrong font size if a changed level were not
  // repeated here.
  MathBuilder space(math_names().space);
  space.attr(math_names().width, lib::Str(em_text(em)));
  if (change.level) space.attr(math_names().scriptlevel, lib::Str(std::to_string(*change.level)));
  return space.pack();
}

// Only reports the construct; the conversion goes on, and the callers still write the item's
// contents.
void warn_ignored(MathmlConverter& converter, const ir::Component& item, std::string_view construct) {
  converter.engine.sink.warn(lib::SourceDiagnostic::warning(
      item.props.span, std::string(construct) + " was ignored during MathML export"));
}

template <class R>
const R& record(const ir::Component& item) {
  // The caller must have matched item.kind() to R first: std::get throws for another alternative,
  // and the pointer is not checked for null.
  return *std::get<std::unique_ptr<R>>(item.payload);
}

// Builds from the inside out: the corner scripts go around the base, then the limits above and
// below go around that result. Without any attachment the base is returned as it is.
DiagResult<Content> convert_scripts(const ir::Component& item, MathmlConverter& converter) {
  const MathNames& names = math_names();
  const auto& scripts = record<ir::ScriptsRecord>(item);
  SELVO_TRY(Content base, one(scripts.base, RowPosition::Alone, converter));
  // Gives an empty optional for an absent slot, so that the choice of element below can test which
  // scripts exist. Upper attachments are cramped only when the surroundings are, lower ones
  // always.
  const auto attachment = [&](const std::optional<ir::MathItem>& slot, bool cramped) -> DiagResult<std::optional<Content>> {
    if (!slot) return std::optional<Content>();
    // Lives until the lambda returns, so each attachment is raised from the item's own style and
    // not from that of the attachment before it.
    PartStyle part(converter, raised(converter.implied, 1, cramped || converter.implied.cramped));
    SELVO_TRY(Content done, convert_script(*slot, converter));
    return std::optional<Content>(std::move(done));
  };
  SELVO_TRY(std::optional<Content> t, attachment(scripts.t, false));
  SELVO_TRY(std::optional<Content> b, attachment(scripts.b, true));
  SELVO_TRY(std::optional<Content> tl, attachment(scripts.tl, false));
  SELVO_TRY(std::optional<Content> bl, attachment(scripts.bl, true));
  SELVO_TRY(std::optional<Content> tr, attachment(scripts.tr, false));
  SELVO_TRY(std::optional<Content> br, attachment(scripts.br, true));
  // Fills a missing slot with an empty row, since the multiscripts element finds its scripts by
  // position.
  const auto or_row = [](std::optional<Content>& slot) { return slot ? std::move(*slot) : row({}); };
  Content result = std::move(base);
  if (tl || bl) {
    // The order is fixed by MathML: base, lower and upper script after it, the separator, then
    // lower and upper script before it. With only tl and br set, the children are base, br, empty
    // row, separator, empty row, tl.
    std::vector<Content> parts;
    parts.push_back(std::move(result));
    parts.push_back(or_row(br));
    parts.push_back(or_row(tr));
    parts.push_back(MathBuilder(names.prescripts).pack());
    parts.push_back(or_row(bl));
    parts.push_back(or_row(tl));
    result = MathBuilder(names.multiscripts).body(Content::sequence(std::move(parts))).pack(item.props.span);
  } else if (br && tr) {
    // The lower script comes before the upper one, as the element tells them apart by order alone.
    result = MathBuilder(names.subsup).body(Content::sequence({std::move(result), std::move(*br), std::move(*tr)})).pack(item.props.span);
  } else if (tr) {
    result = MathBuilder(names.sup).body(Content::sequence({std::move(result), std::move(*tr)})).pack(item.props.span);
  } else if (br) {
    result = MathBuilder(names.sub).body(Content::sequence({std::move(result), std::move(*br)})).pack(item.props.span);
  }
  // By now `result` may already hold a script element, which becomes the base of the limits, so
  // the limits span the corner scripts too.
  if (t && b) {
    result = MathBuilder(names.underover).body(Content::sequence({std::move(result), std::move(*b), std::move(*t)})).pack(item.props.span);
  } else if (t) {
    result = MathBuilder(names.over).body(Content::sequence({std::move(result), std::move(*t)})).pack(item.props.span);
  } else if (b) {
    result = MathBuilder(names.under).body(Content::sequence({std::move(result), std::move(*b)})).pack(item.props.span);
  }
  return result;
}

DiagResult<Content> convert_accent(const ir::Component& item, MathmlConverter& converter) {
  const MathNames& names = math_names();
  const auto& accent = record<ir::AccentRecord>(item);
  // Held outside the branches so that the cramped style of a top accent's base ends before the
  // mark is converted.
  std::optional<Content> base;
  if (!accent.bottom) {
    // Only an accent above cramps its base; one below leaves the implied style as it was.
    PartStyle part(converter, {.level = converter.implied.level, .inline_style = converter.implied.inline_style, .cramped = true});
    SELVO_TRY(Content done, one(accent.base, RowPosition::Alone, converter));
    base = std::move(done);
  } else {
    SELVO_TRY(Content done, one(accent.base, RowPosition::Alone, converter));
    base = std::move(done);
  }
  // The mark is converted at the item's own implied level, not one level up as the attachments in
  // convert_scripts are.
  SELVO_TRY(Content mark, convert_script(accent.accent, converter));
  MathBuilder element(accent.bottom ? names.under : names.over);
  if (accent.bottom) {
    element.attr(names.accentunder, lib::Str("true"));
  } else {
    element.attr(names.accent, lib::Str("true"));
    if (!accent.dotless && !accent.under_over) element.attr(names.category, lib::Str("dotted"));
  }
  return element.body(Content::sequence({std::move(*base), std::move(mark)})).pack(item.props.span);
}

DiagResult<Content> convert_table(const ir::Component& item, MathmlConverter& converter) {
  const MathNames& names = math_names();
  const auto& table = record<ir::TableRecord>(item);
  // Judged by the first row alone and applied to the cells of every row.
  const bool first_row_wide = !table.cells.empty() && table.cells.front().size() >= 2;
  // Holds for all cells. Each cell's items are compared with this style and write attributes only
  // where they differ from it.
  PartStyle part(converter, below_line(converter.implied, true));
  std::vector<Content> rows;
  for (const std::vector<ir::AlignedRow>& cells : table.cells) {
    std::vector<Content> row_cells;
    for (const ir::AlignedRow& segments : cells) {
      // Every aligned segment gets a table cell of its own, so a cell with three segments takes up
      // three columns of the output.
      for (std::size_t s = 0; s < segments.size(); ++s) {
        SELVO_TRY(std::vector<Content> converted, convert_members(segments[s], RowPosition::Alone, converter));
        MathBuilder cell(names.table_cell);
        if (segments.size() >= 2 && first_row_wide && table.alternation == 2) {
          // Even segments align right and odd ones left, while the flush class depends on the
          // place in the cell. Three segments give "right-align right-flush", "left-align flushed"
          // and "right-align left-flush".
          std::string category = s % 2 == 0 ? "right-align " : "left-align ";
          category += s == 0 ? "right-flush" : s + 1 == segments.size() ? "left-flush" : "flushed";
          cell.attr(names.category, lib::Str(category));
        }
        row_cells.push_back(cell.body(Content::sequence(std::move(converted))).pack());
      }
    }
    rows.push_back(MathBuilder(names.table_row).body(Content::sequence(std::move(row_cells))).pack());
  }
  MathBuilder element(names.table);
  const bool single_column = !table.cells.empty() && table.cells.front().size() == 1;
  // The nested front() calls are reached only when single_column has shown that the first row
  // holds a cell.
  const bool segmented = single_column && table.cells.front().front().size() >= 2;
  // The first match wins, so a single column with alternation 0 is "cases" whatever its align
  // value. Tables matching no branch, such as a wide one with align 1, get no class.
  if (table.alternation == 2 && single_column && segmented) {
    element.attr(names.category, lib::Str("aligned"));
  } else if (table.alternation == 0 && single_column) {
    element.attr(names.category, lib::Str("cases"));
  } else if (table.align == 0) {
    element.attr(names.category, lib::Str("left-align"));
  } else if (table.align == 2) {
    element.attr(names.category, lib::Str("right-align"));
  }
  return element.body(Content::sequence(std::move(rows))).pack(item.props.span);
}

// Unlike convert_table this leaves the implied style alone, so the cells are compared with the
// style around the whole equation.
DiagResult<Content> convert_multiline(const ir::Component& item, MathmlConverter& converter) {
  const MathNames& names = math_names();
  const auto& lines = std::get<ir::MultilinePayload>(item.payload);
  std::vector<Content> rows;
  for (const ir::AlignedRow& cells : lines.rows) {
    std::vector<Content> row_cells;
    for (const ir::MathItem& cell : cells) {
      SELVO_TRY(std::vector<Content> converted, convert_members(cell, RowPosition::Alone, converter));
      row_cells.push_back(MathBuilder(names.table_cell).body(Content::sequence(std::move(converted))).pack());
    }
    rows.push_back(MathBuilder(names.table_row).body(Content::sequence(std::move(row_cells))).pack());
  }
  // The first row alone decides whether the equation counts as aligned.
  const bool aligned = !lines.rows.empty() && lines.rows.front().size() >= 2;
  return MathBuilder(names.table)
      .attr(names.category, lib::Str(aligned ? "multiline-equation aligned" : "multiline-equation"))
      .body(Content::sequence(std::move(rows)))
      .pack(item.props.span);
}

DiagResult<Content> convert_fenced(const ir::Component& item, MathmlConverter& converter) {
  const auto& fenced = *item.fenced();
  std::vector<Content> parts;
  if (fenced.open) {
    // Prefix is one of the explicit forms, so passed_on keeps it even when the delimiter is a
    // group with a single child.
    SELVO_TRY(Content open, one(*fenced.open, RowPosition::Prefix, converter));
    parts.push_back(std::move(open));
  }
  // The body is either held directly or is a piece of a list shared with other fences, found by
  // its index.
  const ir::MathItem* body = std::get_if<ir::MathItem>(&fenced.body);
  if (body == nullptr) {
    const ir::SharedPiece& piece = std::get<ir::SharedPiece>(fenced.body);
    // Checked before the lookup below, which would otherwise read through a null pointer or past
    // the end of the segments.
    if (piece.shared == nullptr || piece.index >= piece.shared->segments.size()) {
      utils::fault("a shared fenced body lies outside its list");
    }
    body = &piece.shared->segments[piece.index];
  }
  SELVO_TRY(Content inner, one(*body, RowPosition::Alone, converter));
  parts.push_back(std::move(inner));
  if (fenced.close) {
    SELVO_TRY(Content close, one(*fenced.close, RowPosition::Postfix, converter));
    parts.push_back(std::move(close));
  }
  // The body has been reduced to one content, so this row holds at most three children, and fewer
  // when a delimiter is absent.
  return row(std::move(parts), item.props.span);
}

DiagResult<Content> convert_html_element(const ir::Component& item, MathmlConverter& converter) {
  const auto& html = record<ir::HtmlElementRecord>(item);
  if (html.elem == nullptr || !html.elem->is<lib::html::HtmlElem>()) {
    utils::fault("an HTML element item holds no HTML element");
  }
  std::optional<Content> body;
  if (html.body) {
    SELVO_TRY(std::vector<Content> converted, convert_members(*html.body, RowPosition::Alone, converter));
    body = Content::sequence(std::move(converted));
  }
  Content elem = *html.elem;
  // Assigned in either case: without an html.body the element's body is set to an empty optional,
  // not left as it was.
  elem.to_packed_mut<lib::html::HtmlElem>()->fields_mut().body = std::move(body);
  return elem;
}

// The kind's own element, under the item's implied style.
DiagResult<Content> convert_kind(const ir::Component& item, RowPosition position, MathmlConverter& converter) {
  const MathNames& names = math_names();
  // Runs while the item's own style is the implied one, so each PartStyle below derives from the
  // item and not from its surroundings.
  switch (item.kind()) {
    case ir::MathKind::Group: {
      SELVO_TRY(std::vector<Content> children, convert_list(item.group()->items, passed_on(position), converter));
      return into_content(std::move(children));
    }
    case ir::MathKind::Multiline: return convert_multiline(item, converter);
    case ir::MathKind::Radical: {
      const auto& radical = record<ir::RadicalRecord>(item);
      PartStyle part(converter, {.level = converter.implied.level, .inline_style = converter.implied.inline_style, .cramped = true});
      if (!radical.index) {
        SELVO_TRY(std::vector<Content> body, convert_members(radical.radicand, RowPosition::Alone, converter));
        // This element takes any number of children as an implied row, so the list goes in
        // unwrapped. The root element below takes exactly two, hence `one` for each.
        return MathBuilder(names.sqrt).body(Content::sequence(std::move(body))).pack(item.props.span);
      }
      SELVO_TRY(Content body, one(radical.radicand, RowPosition::Alone, converter));
      // Stacked on `part` and undone before it. The index sits two levels above the radicand:
      // level 0 becomes 2, and level 1 becomes 3, which counts as 2 on comparison.
      PartStyle index_part(converter, raised(converter.implied, 2, true));
      SELVO_TRY(Content index, one(*radical.index, RowPosition::Alone, converter));
      return MathBuilder(names.root).body(Content::sequence({std::move(body), std::move(index)})).pack(item.props.span);
    }
    case ir::MathKind::Fenced: return convert_fenced(item, converter);
    case ir::MathKind::Fraction: {
      const auto& fraction = record<ir::FractionRecord>(item);
      // The parts outlive their scopes so that the numerator's style is undone before the
      // denominator's is derived. With both in one scope, the denominator of a display fraction
      // would be taken as level 1 instead of 0.
      std::optional<Content> num;
      std::optional<Content> denom;
      {
        // The numerator is cramped only if the fraction is, the denominator always.
        PartStyle part(converter, below_line(converter.implied, converter.implied.cramped));
        SELVO_TRY(Content done, one(fraction.num, RowPosition::Alone, converter));
        num = std::move(done);
      }
      {
        PartStyle part(converter, below_line(converter.implied, true));
        SELVO_TRY(Content done, one(fraction.denom, RowPosition::Alone, converter));
        denom = std::move(done);
      }
      MathBuilder element(names.fraction);
      if (!fraction.line) element.attr(names.linethickness, lib::Str("0"));
      return element.body(Content::sequence({std::move(*num), std::move(*denom)})).pack(item.props.span);
    }
    case ir::MathKind::SkewedFraction: {
      // In its place the numerator, the slash and the denominator in a row.
      warn_ignored(converter, item, "skewed fraction");
      const auto& skewed = record<ir::SkewedFractionRecord>(item);
      SELVO_TRY(Content num, one(skewed.num, RowPosition::Alone, converter));
      // The slash is told its form outright, since its place in a row is not worked out by
      // convert_list here.
      SELVO_TRY(Content slash, one(skewed.slash, RowPosition::Infix, converter));
      SELVO_TRY(Content denom, one(skewed.denom, RowPosition::Alone, converter));
      return row({std::move(num), std::move(slash), std::move(denom)}, item.props.span);
    }
    case ir::MathKind::Table: return convert_table(item, converter);
    case ir::MathKind::Scripts: return convert_scripts(item, converter);
    case ir::MathKind::Accent: return convert_accent(item, converter);
    case ir::MathKind::Cancel:
      warn_ignored(converter, item, "cancel");
      // The body is kept and takes the place of the whole item; only the strokes are lost.
      return one(record<ir::CancelRecord>(item).body, RowPosition::Alone, converter);
    case ir::MathKind::Line: {
      const auto& line = record<ir::LineRecord>(item);
      warn_ignored(converter, item, line.position == 1 ? "underline" : "overline");
      return one(line.body, RowPosition::Alone, converter);
    }
    case ir::MathKind::Primes: return convert_primes(item, position, converter);
    case ir::MathKind::Text: {
      // Text of the Large class is handled apart from ordinary text and also needs the position in
      // the row.
      if (item.props.math_class == MathClass::Large) return convert_large_text(item, position, converter);
      const auto& text = std::get<ir::TextPayload>(item.payload);
      return MathBuilder(names.text).body(converter.text_content(text.text, item)).pack(item.props.span);
    }
    case ir::MathKind::Number: {
      const auto& number = std::get<ir::NumberPayload>(item.payload);
      return MathBuilder(names.number).body(converter.text_content(number.text, item)).pack(item.props.span);
    }
    case ir::MathKind::Glyph: return convert_glyph(item, position, converter);
    case ir::MathKind::Box: {
      const auto& box = std::get<ir::BoxPayload>(item.payload);
      // A null element gives empty content, and External items below do the same.
      return box.elem != nullptr ? *box.elem : Content::empty();
    }
    case ir::MathKind::HtmlElement: return convert_html_element(item, converter);
    case ir::MathKind::External: {
      const auto& external = std::get<ir::ExternalPayload>(item.payload);
      return external.content != nullptr ? *external.content : Content::empty();
    }
  }
  // Each case above returns, so only a kind without a case gets here.
  return Content::empty();
}

// The style attributes and the math shift go on the element, which
// is wrapped in the item's own styles.
Content finish(Content content, const StyleChange& change, const lib::Styles& own) {
  Content* target = &content;
  // Style wrappers may be nested, so this walks down to the first content that is not one.
  // Attributes put on a wrapper would not reach the element.
  while (target->is<lib::foundations::StyledElem>()) {
    target = &target->to_packed_mut<lib::foundations::StyledElem>()->fields_mut().child;
  }
  // Content that is no HTML element, such as the empty content of a box, takes no attributes and
  // is only styled.
  if (auto* elem = target->to_packed_mut<lib::html::HtmlElem>()) {
    lib::html::HtmlElem& fields = elem->fields_mut();
    const MathNames& names = math_names();
    if (change.level || change.display) {
      // Starts from the attributes the element already has, so the style ones are added behind
      // them.
      lib::html::HtmlAttrs attrs = fields.attrs.is_set() ? fields.attrs.get() : lib::html::HtmlAttrs();
      if (change.level) attrs.push(names.scriptlevel, lib::Str(std::to_string(*change.level)));
      if (change.display) attrs.push(names.displaystyle, lib::Str(*change.display ? "true" : "false"));
      fields.attrs = std::move(attrs);
    }
    lib::html::Properties css;
    // Cramping has no MathML attribute, so it is expressed through the CSS property math-shift.
    if (change.compact) css.push("math-shift", lib::Str(*change.compact ? "compact" : "normal"));
    fields.css = std::move(css);
  }
  // Wraps the outermost layer, so styles already around the element stay inside the item's own.
  return std::move(content).styled_with_map(own);
}

DiagResult<Content> convert_component(const ir::Component& item, RowPosition position, MathmlConverter& converter) {
  // The item's style against the one a browser infers here.
  const ImpliedStyle own{.level = level_of(item.props.size),
                         .inline_style = item.props.size != lib::MathSize::Display,
                         .cramped = item.props.cramped};
  StyleChange change;
  // Implied levels can grow past 2 while an item's size stops there. In an index inside a script
  // the implied level is 1 + 2 = 3; capped to 2 it matches ScriptScript and no attribute is
  // written.
  if (own.level != std::min<std::uint32_t>(converter.implied.level, 2)) change.level = own.level;
  // The attribute states display style, the opposite of inline_style, hence the negation.
  if (own.inline_style != converter.implied.inline_style) change.display = !own.inline_style;
  if (own.cramped != converter.implied.cramped) change.compact = own.cramped;

  // Spacing, forwarded to the core of an embellished operator or
  // written around the item.
  const bool is_operator = is_embellished_operator(item);
  const bool core = item.kind() == ir::MathKind::Glyph || item.kind() == ir::MathKind::Text;
  if (is_operator) {
    // The outermost embellished item sets the spacing. Items nested inside find `pending` already
    // filled and leave it, so the outer spacing, limits and position are the ones handed on.
    if (!core && !converter.pending && !item.props.no_leading) {
      converter.pending = PendingSpacing{.lspace = item.props.leading,
                                         .rspace = item.props.trailing,
                                         .has_limits = has_limits(item),
                                         .position = position};
    }
  } else if (item.props.leading && !item.props.no_leading && *item.props.leading != 0.0) {
    // Pushed before the kind is converted, because the order in converter.out is the order of the
    // output.
    converter.push_content(em_space(*item.props.leading, change));
  }
  // The kind under the item's own style.
  const lib::Styles own_styles = item.styles.suffix(converter.depth);
  std::optional<Content> converted;
  {
    // own_styles had to be taken before this line, against the depth of the surroundings. From
    // here the depth covers the item's own links, so nested items add only what goes beyond them.
    ScopedStyle scope(converter, own, item.styles.links());
    SELVO_TRY(Content done, convert_kind(item, position, converter));
    converted = std::move(done);
  }
  // The element, then the space after it.
  converter.push_content(finish(std::move(*converted), change, own_styles));
  // Operators are left out, as a space here would come on top of the spacing their core carries.
  if (!is_operator && item.props.trailing && *item.props.trailing != 0.0) {
    converter.push_content(em_space(*item.props.trailing, change));
  }
  // Everything was pushed to converter.out, and convert_list ignores this value.
  return Content::empty();
}

DiagResult<Content> convert_item(const ir::MathItem& item, RowPosition position, MathmlConverter& converter) {
  if (const ir::SpacingItem* spacing = item.spacing()) {
    converter.push_content(space_of(css::to_css(lib::Length{spacing->abs, spacing->em})));
  } else if (item.is_space()) {
    converter.push_content(space_of("0.2222em"));
  } else if (const ir::TagItem* tag = item.tag()) {
    // Tags become entries of the output list too, so a tag beside a single element makes
    // `into_content` wrap the two in a row.
    converter.push_content(Content::pack(lib::introspection::TagElem{tag->tag}));
  } else if (const ir::Component* component = item.component()) {
    return convert_component(*component, position, converter);
  } else {
    // Row markers must have been resolved into rows before the conversion starts.
    utils::fault("a row marker reached the MathML conversion");
  }
  return Content::empty();
}

}  // namespace

// Adds only the styles beyond the current depth. Called from convert_kind, the depth already
// covers the item's own links, and those styles are put around the element by finish.
Content MathmlConverter::text_content(std::string_view text, const ir::Component& item) const {
  return Content::pack(lib::text::TextElem{lib::Str(text)})
      .spanned(item.props.span)
      .styled_with_map(item.styles.suffix(depth));
}

// A single content passes through without a wrapper. An empty list still gives an empty row, so
// the caller always has one child to place.
Content into_content(std::vector<Content> list) {
  if (list.size() == 1) return std::move(list.front());
  return row(std::move(list));
}

// Gives the pieces as a list without a row around them, for callers that supply the enclosing
// element themselves.
DiagResult<std::vector<Content>> convert_items(const ir::MathItem& top, MathmlConverter& converter) {
  return convert_members(top, RowPosition::Alone, converter);
}

DiagResult<Content> convert_one(const ir::MathItem& item, RowPosition position, MathmlConverter& converter) {
  return one(item, position, converter);
}

// Does not raise the level itself: a caller that wants script style must set the implied style
// first, as convert_scripts does. Postfix reaches the item only when it stands alone; several
// children get their positions by index.
DiagResult<Content> convert_script(const ir::MathItem& item, MathmlConverter& converter) {
  SELVO_TRY(Content done, one(item, RowPosition::Postfix, converter));
  strip_row_attributes(done);
  return done;
}

}  // namespace selvo::html::mathml
