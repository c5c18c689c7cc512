// Named destinations, the outline of headings and page labels.

#include <cmath>
#include <limits>
#include <unordered_set>

#include "convert/context.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/introspection/selector.hpp"
#include "selvo/library/model/heading.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::pdf {

namespace {

library::PagedPosition position_of(const ExportCtx& ctx, library::Location location) {
  return position_of_location(ctx, location).value_or(library::PagedPosition{});
}

library::ContentList headings(const ExportCtx& ctx) { return document_headings(ctx); }

}  // namespace

std::optional<library::PagedPosition> position_of_location(const ExportCtx& ctx, library::Location location) {
  if (ctx.answers) {
    const auto found = ctx.answers->positions.find(location);
    if (found == ctx.answers->positions.end()) return std::nullopt;
    return found->second;
  }
  if (ctx.document.introspector) return ctx.document.introspector->position(location);
  return std::nullopt;
}

library::ContentList document_headings(const ExportCtx& ctx) {
  if (ctx.answers) return ctx.answers->headings;
  if (!ctx.document.introspector) return {};
  return ctx.document.introspector->query(library::Selector::elem(library::model::HeadingElem::elem()));
}

void make_named_destinations(ExportCtx& ctx, std::span<const std::pair<library::Location, std::string>> extra) {
  std::unordered_set<std::string> used;
  auto add = [&](library::Location location, std::string name) {
    if (!used.insert(name).second) return;
    auto destination = position_destination(ctx.page_index_map, position_of(ctx, location));
    if (!destination) return;
    NamedDestination named{std::move(name), *destination};
    ctx.writer.add_named_destination(named);
    ctx.destination_of_name.emplace(named.name, named);
    ctx.destination_of_location.insert_or_assign(location, std::move(named));
  };
  for (const auto& [location, name] : extra) add(location, name);
  for (const library::Content& heading : headings(ctx)) {
    const auto label = heading.label();
    const auto location = heading.location();
    if (!label || !location) continue;
    add(*location, std::string(label->resolve().view()));
  }
}

namespace {

struct HeadingNode {
  library::Content heading;
  std::uint64_t level = 1;
  std::vector<HeadingNode> children;
};

bool in_ranges(const std::vector<PageRange>& ranges, std::uint64_t page) {
  return std::any_of(ranges.begin(), ranges.end(), [&](const PageRange& range) {
    return (!range.first || *range.first <= page) && (!range.last || page <= *range.last);
  });
}

std::optional<OutlineEntry> outline_entry(const ExportCtx& ctx, const HeadingNode& node) {
  const auto location = node.heading.location();
  if (!location) utils::fault("a heading without a location reached the outline");
  auto destination = position_destination(ctx.page_index_map, position_of(ctx, *location));
  if (!destination) return std::nullopt;
  const auto& fields = library::fields_of<library::model::HeadingElem>(node.heading);
  OutlineEntry entry;
  entry.title = fields.body.plain_text();
  if (fields.numbers) entry.title = std::string(fields.numbers->view()) + " " + entry.title;
  entry.destination = *destination;
  for (const HeadingNode& child : node.children) {
    if (auto made = outline_entry(ctx, child)) entry.children.push_back(std::move(*made));
  }
  return entry;
}

}  // namespace

std::vector<OutlineEntry> build_outline(const ExportCtx& ctx) {
  std::vector<HeadingNode> roots;
  std::optional<std::uint64_t> skipped_level;
  for (const library::Content& heading : headings(ctx)) {
    const auto& fields = library::fields_of<library::model::HeadingElem>(heading);
    const std::uint64_t level = library::model::resolve_heading_level(fields, library::StyleChain()).get;
    bool bookmarked = fields.outlined.is_set() ? fields.outlined.get() : true;
    if (fields.bookmarked.is_set() && fields.bookmarked.get().custom()) bookmarked = *fields.bookmarked.get().custom();
    if (ctx.options.page_ranges) {
      const auto location = heading.location();
      if (!location) utils::fault("a heading without a location reached the outline");
      if (!in_ranges(*ctx.options.page_ranges, position_of(ctx, *location).page)) bookmarked = false;
    }
    if (!bookmarked) {
      if (!skipped_level || *skipped_level > level) skipped_level = level;
      continue;
    }
    const std::uint64_t insertion = skipped_level && *skipped_level < level ? *skipped_level : level;
    std::vector<HeadingNode>* target = &roots;
    while (!target->empty() && target->back().level < insertion) target = &target->back().children;
    target->push_back(HeadingNode{heading, level, {}});
    skipped_level.reset();
  }
  std::vector<OutlineEntry> out;
  for (const HeadingNode& node : roots) {
    if (auto entry = outline_entry(ctx, node)) out.push_back(std::move(*entry));
  }
  return out;
}

std::optional<PageLabel> generate_page_label(const library::Numbering& numbering, std::uint64_t number) {
  const library::NumberingPattern* pattern = numbering.as_pattern();
  if (pattern == nullptr || pattern->pieces().empty()) return std::nullopt;
  const auto& first = pattern->pieces().front();
  if (pattern->suffix().view().empty()) {
    auto kind_is = [&](char32_t shorthand) { return library::numeral_kind_of_shorthand(shorthand) == first.kind; };
    std::optional<PageLabel::Style> style;
    if (kind_is(U'1')) {
      style = PageLabel::Style::Decimal;
    } else if (kind_is(U'i')) {
      style = PageLabel::Style::LowerRoman;
    } else if (kind_is(U'I')) {
      style = PageLabel::Style::UpperRoman;
    } else if (kind_is(U'a') && number <= 26) {
      style = PageLabel::Style::LowerAlpha;
    } else if (kind_is(U'A') && number <= 26) {
      style = PageLabel::Style::UpperAlpha;
    }
    if (style) {
      PageLabel label;
      if (!first.prefix.view().empty()) label.prefix = std::string(first.prefix.view());
      label.style = style;
      if (number >= 1 && number <= std::numeric_limits<std::uint32_t>::max()) {
        label.start = static_cast<std::uint32_t>(number);
      }
      return label;
    }
  }
  PageLabel label;
  const std::uint64_t numbers[] = {number};
  if (auto text = pattern->apply(nullptr, library::Span::detached(), numbers)) label.prefix = std::move(*text);
  return label;
}

}  // namespace selvo::pdf
