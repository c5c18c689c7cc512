// Link items: the rectangle they cover on the page and where they lead, as
// annotations that the page is written with.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "convert/context.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/link_scheme.hpp"
#include "tags/tree.hpp"

namespace selvo::pdf {

namespace {

// PDF/UA-1 wants every link in the structure, which artifacts are not.
DiagList artifact_link_error(const library::Span& span, bool in_tiling) {
  auto diagnostic = library::SourceDiagnostic::error(span, "PDF/UA-1 error: PDF artifacts may not contain links");
  if (in_tiling) diagnostic.hint("a link was used within a tiling");
  diagnostic.hint("references, citations, and footnotes are also considered links in PDF");
  DiagList list;
  list.push_back(std::move(diagnostic));
  return list;
}

// Annotations are kept by link group, the groups in the order first met
// (links outside the structure form one group of their own).
void record(FrameCtx& ctx, PageLink link) {
  auto& links = ctx.link_annotations;
  const auto last =
      std::find_if(links.rbegin(), links.rend(), [&](const PageLink& known) { return known.group == link.group; });
  if (last == links.rend()) {
    links.push_back(std::move(link));
  } else {
    links.insert(last.base(), std::move(link));
  }
}

}  // namespace

std::optional<XyzDestination> position_destination(const std::unordered_map<std::size_t, std::size_t>& page_index_map,
                                                   const library::PagedPosition& position) {
  if (position.page == 0) return std::nullopt;
  const auto found = page_index_map.find(static_cast<std::size_t>(position.page - 1));
  if (found == page_index_map.end()) return std::nullopt;
  float y = static_cast<float>(position.point.y.to_pt() - 10.0);
  if (!(y > 0)) y = 0;  // also NaN
  return XyzDestination{found->second, to_points(position.point.x), y};
}

namespace {

using LinkTarget = std::variant<std::string, NamedDestination, XyzDestination>;

// Where the link leads in the file, or none for a link dropped.
std::optional<LinkTarget> link_target(ExportCtx& export_ctx, const library::Destination& destination) {
  LinkTarget target;
  if (const library::Url* url = destination.as_url()) {
    // Only the schemes a document may link to become actions; a script or
    // a local file never runs from a click in the PDF.
    const std::string_view text = url->text().view();
    const utils::LinkTargetKind kind = utils::classify_link_target(text);
    if (kind == utils::LinkTargetKind::Internal) {
      // "#name" leads to the named destination of that name, when there
      // is one; a reader would not follow it as a URI.
      const auto named = export_ctx.destination_of_name.find(std::string(text.substr(1)));
      if (named == export_ctx.destination_of_name.end()) return std::nullopt;
      target = named->second;
    } else if (kind == utils::LinkTargetKind::Web || kind == utils::LinkTargetKind::Contact) {
      target = std::string(text);
    } else {
      return std::nullopt;
    }
  } else if (const library::PagedPosition* position = destination.as_position()) {
    auto made = position_destination(export_ctx.page_index_map, *position);
    if (!made) return std::nullopt;
    target = *made;
  } else if (const library::Location* location = destination.as_location()) {
    // A location in another document of the bundle becomes a relative URI;
    // anything else the resolver says falls back to this document's place.
    std::optional<std::string> elsewhere;
    if (export_ctx.options.link_resolver) {
      if (std::optional<library::ResolvedLink> resolved = export_ctx.options.link_resolver(*location);
          resolved && std::holds_alternative<library::ResolvedLink::Relative>(resolved->variant())) {
        if (auto uri = resolved->into_relative_uri()) elsewhere = std::move(*uri);
      }
    }
    if (elsewhere) {
      target = std::move(*elsewhere);
    } else if (auto named = export_ctx.destination_of_location.find(*location);
        named != export_ctx.destination_of_location.end()) {
      target = named->second;
    } else {
      const library::PagedPosition position = position_of_location(export_ctx, *location).value_or(library::PagedPosition{});
      auto made = position_destination(export_ctx.page_index_map, position);
      if (!made) return std::nullopt;
      target = *made;
    }
  }

  return target;
}

// The box of the link's area on the page: left, top, right and bottom.
std::array<float, 4> link_bounds(const Transform& transform, Size size) {
  float left = std::numeric_limits<float>::infinity(), top = left;
  float right = -left, bottom = -left;
  for (const library::Point corner : {library::Point{}, library::Point{size.x, Abs::zero()},
                                      library::Point{Abs::zero(), size.y}, library::Point{size.x, size.y}}) {
    const library::Point mapped = corner.transform(transform);
    const float x = to_points(mapped.x), y = to_points(mapped.y);
    // fmin and fmax pass over a coordinate that is not a number.
    left = std::fmin(left, x);
    right = std::fmax(right, x);
    top = std::fmin(top, y);
    bottom = std::fmax(bottom, y);
  }
  return {left, top, right, bottom};
}

PageRect link_rect(const std::array<float, 4>& bounds) {
  const auto [left, top, right, bottom] = bounds;
  if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom)) {
    utils::fault("a link area that is not finite");
  }
  return PageRect{left, top, right - left, bottom - top};
}

}  // namespace

namespace {

// The annotation of a link area, with its structure when tagged.
DiagResult<void> place_link(FrameCtx& ctx, ExportCtx& export_ctx, LinkTarget target, const PageRect& rect) {
  PageLink link;
  link.annotation.target = std::move(target);

  // A tiling's cell is an artifact, repeated where the paint is used; its
  // links are dropped with the cell's walk.
  const bool ua1 = export_ctx.options.standards.ua;
  if (export_ctx.tiling && ua1) {
    return utils::unexpected(artifact_link_error(library::Span::detached(), true));
  }
  if (export_ctx.tags == nullptr || !ctx.page || export_ctx.tiling) {
    link.annotation.rects.push_back(rect);
    record(ctx, std::move(link));
    return {};
  }

  const std::optional<tags::TagWalk::LinkPlace> place = export_ctx.tags->link_place();
  if (!place) {
    return utils::unexpected(library::error_at_span(
        library::Span::detached(), library::internal_error("expected link ancestor in logical tree")));
  }
  link.annotation.alt = place->alt;
  link.group = place->group.index;
  if (place->artifact) {
    if (ua1) {
      return utils::unexpected(artifact_link_error(place->span, false));
    }
    // Inside an artifact the annotation stays out of the structure.
    link.annotation.rects.push_back(rect);
    record(ctx, std::move(link));
    return {};
  }
  // Under PDF/UA-1 one link is one annotation, however many areas it covers.
  if (ua1) {
    for (auto it = ctx.link_annotations.rbegin(); it != ctx.link_annotations.rend(); ++it) {
      if (it->group == link.group) {
        it->annotation.rects.push_back(rect);
        return {};
      }
    }
  }
  link.annotation.rects.push_back(rect);
  link.slot = export_ctx.tags->add_annotation(place->group);
  record(ctx, std::move(link));
  return {};
}

}  // namespace

DiagResult<void> adopt_link(FrameCtx& ctx, ExportCtx& export_ctx, const ApartLink& link) {
  std::optional<LinkTarget> target = link_target(export_ctx, *link.destination);
  if (!target) return {};
  return place_link(ctx, export_ctx, std::move(*target), link_rect(link.bounds));
}

DiagResult<void> collect_link(FrameCtx& ctx, ExportCtx& export_ctx, const library::Destination& destination,
                              Size size) {
  if (ctx.apart) {
    ApartWalk& walk = *ctx.apart;
    walk.events.push_back(ApartEvent{ApartEvent::Kind::Link, static_cast<std::uint32_t>(walk.links.size())});
    walk.links.push_back(ApartLink{&destination, link_bounds(ctx.state().transform, size)});
    return {};
  }
  std::optional<LinkTarget> target = link_target(export_ctx, destination);
  if (!target) return {};
  return place_link(ctx, export_ctx, std::move(*target), link_rect(link_bounds(ctx.state().transform, size)));
}

}  // namespace selvo::pdf
