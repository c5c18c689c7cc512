// Outlines: the gathering of outlined elements into a list or a tree and the
// title; outline_entry.cpp makes the parts of an entry and outline_indent.cpp
// the indentation that lines entries up.


#include "selvo/library/model/outline.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "outline_detail.hpp"
#include "text_content.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/outline_elem.hpp"
#include "selvo/library/elements/model/outline_entry.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/arg_instances.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/introspection.hpp"
#include "selvo/library/model/refable.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/terms.hpp"

namespace selvo::library::model {

using outline_detail::own_or;
using outline_detail::ops_of;

namespace {

// The position of `depth` among the outline's fields, counted from 0 after title and target. The
// style lookup in outline_gather goes by this number, so it has to follow any change in the order
// of the fields.
constexpr std::uint8_t kOutlineDepthId = 2;

}  // namespace

// ---- The outline ------------------------------------------------------------------

namespace {

// The four named fields, in order; the target must be locatable, since the
// outline finds its entries by a query.
DiagResult<OutlineElem> take_outline_fields(Args& args) {
  // Only arguments that were given are set. The rest stay unset, so that the lookups below can
  // fall back to the styles, and a set rule passes on no more than what it was given.
  OutlineElem out;
  SELVO_TRY(auto title, arg::named_smart_option_content(args, "title"));
  if (title) out.title.set(std::move(*title));
  SELVO_TRY(auto target, args.named<LocatableSelector>("target"));
  if (target) out.target.set(std::move(target->selector));
  SELVO_TRY(auto depth, arg::named_option_nonzero_usize(args, "depth"));
  if (depth) out.depth.set(*depth);
  SELVO_TRY(auto indent, arg::named_smart_outline_indent(args));
  if (indent) out.indent.set(std::move(*indent));
  return out;
}

}  // namespace

DiagResult<Content> OutlineElem::construct(Engine&, Args& args) {
  SELVO_TRY(OutlineElem outline, take_outline_fields(args));
  return Content::pack(std::move(outline));
}

DiagResult<Styles> OutlineElem::set(Engine&, Args& args) {
  SELVO_TRY(OutlineElem given, take_outline_fields(args));
  Styles styles;
  push_given_fields<OutlineElem>(styles, given);
  return styles;
}

// A successful result is never null; an element without outlinable operations gives an error that
// names it.
utils::Expected<const Outlinable*, HintedString> outline_as_outlinable(const Content& element) {
  if (const Outlinable* ops = outlinable(element)) return ops;
  return utils::unexpected(HintedString{"cannot outline " + std::string(element.elem().name()), {}});
}

std::optional<Content> outline_realize_title(const Content& outline, const StyleChain& styles) {
  const Smart<std::optional<Content>> title =
      own_or(fields_of<OutlineElem>(outline).title, &get_outline_title, styles);
  Content body;
  // There are three cases: a title set to none gives no heading at all, given content is used as
  // it is, and the automatic title is the word for an outline in the language and region of the
  // text.
  if (const std::optional<std::optional<Content>> given = title.custom()) {
    if (!*given) return std::nullopt;
    body = **given;
  } else {
    body = text_content(localized_str(get_text_lang(styles), get_text_region(styles), "outline"))
               .spanned(outline.span());
  }
  HeadingElem heading{.body = std::move(body)};
  // The title is a heading of depth 1, set on the element itself.
  heading.depth.set(NonZeroU64{1});
  return Content::pack(std::move(heading)).spanned(outline.span());
}

DiagResult<std::vector<OutlineCandidate>> outline_gather(const Content& outline, Engine& engine,
                                                         const StyleChain& styles) {
  const OutlineElem& fields = fields_of<OutlineElem>(outline);
  const Selector target = own_or(fields.target, &get_outline_target, styles);
  const ContentList found = introspect(engine, QueryIntrospection{target, outline.span()});
  const std::optional<NonZeroU64> depth =
      own_or_styles<OutlineElem>(fields.depth, styles, kOutlineDepthId, std::optional<NonZeroU64>());
  // Without a depth the limit is the largest number, so the comparison below lets every level
  // through.
  const std::uint64_t deepest = depth ? depth->get : std::numeric_limits<std::uint64_t>::max();
  std::vector<OutlineCandidate> out;
  out.reserve(found.size());
  for (const Content& element : found) {
    SELVO_TRY(const Outlinable* ops, ops_of(element, outline.span()));
    const NonZeroU64 level = ops->level(element);
    Content entry = Content::pack(OutlineEntry{.level = level, .element = element, .fill = {}, .parent = {}})
                        .spanned(outline.span());
    // Elements that are not outlined or lie too deep stay in the list, marked as not included:
    // build_outline_tree needs their levels to place the entries after them.
    out.push_back({std::move(entry), level.get, ops->outlined(element) && level.get <= deepest});
  }
  return out;
}

DiagResult<std::vector<Content>> outline_realize_flat(const Content& outline, Engine& engine,
                                                      const StyleChain& styles) {
  SELVO_TRY(std::vector<OutlineCandidate> candidates, outline_gather(outline, engine, styles));
  std::vector<Content> out;
  for (OutlineCandidate& candidate : candidates) {
    // The flat form needs no levels, so candidates that are left out are simply dropped.
    if (candidate.included) out.push_back(std::move(candidate.entry));
  }
  return out;
}

DiagResult<std::vector<OutlineNode>> outline_realize_tree(const Content& outline, Engine& engine,
                                                          const StyleChain& styles) {
  SELVO_TRY(std::vector<OutlineCandidate> candidates, outline_gather(outline, engine, styles));
  return build_outline_tree(candidates);
}

// Nests each listed entry under the nearest preceding entries of smaller level by walking down the
// last child of each node, so the order of the document is kept. Levels may be skipped: a level 3
// right after a level 1 becomes its direct child.
std::vector<OutlineNode> build_outline_tree(std::span<const OutlineCandidate> candidates) {
  std::vector<OutlineNode> roots;
  // The smallest level left out since the last listed entry; 0 for none.
  std::uint64_t pending = 0;
  for (const OutlineCandidate& candidate : candidates) {
    if (!candidate.included) {
      pending = pending == 0 ? candidate.level : std::min(pending, candidate.level);
      continue;
    }
    // An entry left out still separates its neighbours. After listed levels 1 and 2, a left-out 2
    // and a listed 3, the bound is 2, so the 3 goes under the 1, next to the listed 2. By its own
    // level it would fall under that 2, a section it does not belong to.
    const std::uint64_t bound = pending == 0 ? candidate.level : std::min(pending, candidate.level);
    std::vector<OutlineNode>* parent = &roots;
    if (!roots.empty() && roots.back().level < bound) {
      OutlineNode* node = &roots.back();
      while (!node->children.empty() && node->children.back().level < bound) node = &node->children.back();
      parent = &node->children;
    }
    // The node keeps the entry's real level and not the bound, as later entries are compared with
    // it. The left-out levels have done their work by then and are reset.
    parent->push_back(OutlineNode{{}, candidate.entry, candidate.level});
    pending = 0;
  }
  return roots;
}

}  // namespace selvo::library::model
