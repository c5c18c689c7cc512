// The works of a document rendered: requests to the citation processor per
// bibliography, citation numbers shared by group, and the output as content
// with links between citations and entries.

#include "works_render.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "selvo/library/csl/processor.hpp"
#include "selvo/library/elements/model/bibliography_elem.hpp"
#include "selvo/library/elements/model/cite_elem.hpp"
#include "selvo/library/elements/model/cite_group.hpp"
#include "selvo/library/elements/model/direct_link_elem.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/model/bibliography.hpp"
#include "selvo/library/model/csl_display.hpp"
#include "selvo/library/text/lang.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

using model::BibliographyElem;
using model::CiteElem;

namespace {

// The locale that synthesis recorded in a bibliography or citation; one
// realised without it reads as English without a region.
template <class E>
std::string works_locale_code(const E& fields) {
  Locale locale;
  if (fields.lang) locale.lang = *fields.lang;
  if (fields.region) locale.region = *fields.region;
  return locale.to_code();
}

const csl::Style& works_csl_style(const CslStyleField& style) { return style.derived.style(); }

// The form a citation was given; unset reads as normal.
std::optional<CitationForm> works_citation_form(const CiteElem& citation) {
  // Three states must stay apart: unset becomes Normal, a set form is itself, and a form set to
  // none is the empty optional, which works_citation_item turns into a hidden item.
  return citation.form.is_set() ? citation.form.get() : std::optional<CitationForm>(CitationForm::Normal);
}

std::optional<Content> works_citation_supplement(const CiteElem& citation) {
  return citation.supplement.is_set() ? citation.supplement.get() : std::nullopt;
}

// The item says only whether there is a supplement. The supplement's content never goes to the
// processor; the renderer fetches it by item index in works_display_subgroup.
csl::CitationItem works_citation_item(const csl::Entry* entry, const CiteElem& citation) {
  csl::CitationItem item;
  item.entry = entry;
  item.locator = works_citation_supplement(citation).has_value();
  const std::optional<CitationForm> form = works_citation_form(citation);
  if (!form) {
    // A hidden citation is still part of the request, so the processor sees its entry; its purpose
    // no longer matters.
    item.hidden = true;
    return item;
  }
  switch (*form) {
    case CitationForm::Normal:
      break;
    case CitationForm::Prose:
      item.purpose = csl::Purpose::prose;
      break;
    case CitationForm::Full:
      item.purpose = csl::Purpose::full;
      break;
    case CitationForm::Author:
      item.purpose = csl::Purpose::author_only;
      break;
    case CitationForm::Year:
      item.purpose = csl::Purpose::year_only;
      break;
  }
  return item;
}

// Searches depth first. Only groups can carry the mark or have children, so other elements are
// passed over.
bool works_marks_number(std::span<const csl::OutputElem> elems) {
  for (const csl::OutputElem& elem : elems) {
    const auto* group = std::get_if<csl::Group>(&elem.value);
    if (group == nullptr) continue;
    if (group->mark && group->mark->kind == csl::Mark::Kind::citation_number) return true;
    if (works_marks_number(group->children)) return true;
  }
  return false;
}

// Needs an output with a bibliography section, which the caller checks first. Citations are
// searched too, since a style may show numbers there and not in the list.
bool works_output_marks_number(const csl::Output& output) {
  for (const csl::BibliographyItem& item : output.bibliography->items) {
    // Views the single first field as a span of one element, so the same search serves both.
    if (item.first_field && works_marks_number(std::span(&*item.first_field, 1))) return true;
    if (works_marks_number(item.content)) return true;
  }
  for (const auto& citation : output.citations) {
    if (works_marks_number(citation)) return true;
  }
  return false;
}

// What the processor made of one bibliography, or its fault.
using WorksOutput = utils::MessageResult<csl::Output>;

// The same key can occur in several bibliographies, so an entry is identified together with the
// index of its bibliography.
struct WorksEntryKey {
  std::size_t bibliography;
  std::string key;
  friend bool operator==(const WorksEntryKey&, const WorksEntryKey&) = default;
};
struct WorksEntryKeyHash {
  std::size_t operator()(const WorksEntryKey& key) const noexcept {
    return std::hash<std::string>{}(key.key) ^ (key.bibliography * 0x9e3779b97f4a7c15ULL);
  }
};
using WorksEntryLocations = std::unordered_map<WorksEntryKey, Location, WorksEntryKeyHash>;

// Renders the citations and the bibliography section of one bibliography.
WorksOutput works_render_bibliography(const PreparedBibliography& prepared,
                             std::map<std::optional<std::string>, std::size_t>& group_counts) {
  const BibliographyElem& bibliography = **prepared.elem.to_packed<BibliographyElem>();
  const CslStyleField style = bibliography_style(prepared.elem);
  const std::string locale = works_locale_code(bibliography);
  std::vector<csl::CitationRequest> requests;
  // One request per subgroup, in order: output.citations[i] therefore belongs to subgroups[i],
  // which works_display_subgroup relies on through `position`.
  for (const CiteSubgroup& subgroup : prepared.subgroups) {
    csl::CitationRequest request;
    for (const Content& citation : subgroup.citations) {
      const CiteElem& fields = **citation.to_packed<CiteElem>();
      request.items.push_back(works_citation_item(prepared.entries->find(fields.key), fields));
    }
    request.style = &works_csl_style(subgroup.style);
    // The first citation decides the locale for the whole request, so a subgroup must not be
    // empty.
    request.locale = works_locale_code(**subgroup.citations.front().to_packed<CiteElem>());
    requests.push_back(std::move(request));
  }
  // A full bibliography lists uncited entries as well: each entry is requested once more as a
  // hidden citation without locator. These requests come after those of the subgroups, so the
  // positions of the subgroups do not shift.
  if (bibliography.full.is_set() && bibliography.full.get()) {
    for (const csl::Entry& entry : prepared.entries->entries()) {
      csl::CitationRequest request;
      request.items.push_back(csl::CitationItem{&entry, false, true, std::nullopt});
      request.style = &works_csl_style(style);
      request.locale = locale;
      requests.push_back(std::move(request));
    }
  }
  // none: numbered on its own; auto (no text) or a name: shared.
  std::optional<std::optional<std::string>> group_key = std::optional<std::string>();
  // An unset or auto group keeps the initial value, an outer optional that holds an empty name. A
  // group set to none empties the outer optional, and no count is shared.
  if (bibliography.group.is_set() && !bibliography.group.get().is_auto()) {
    const std::optional<Str>& named = *bibliography.group.get().custom();
    group_key = named ? std::optional<std::optional<std::string>>(std::string(named->view())) : std::nullopt;
  }
  // The first bibliography of a group creates its count at zero. The pointer stays valid because a
  // std::map does not move its elements.
  std::size_t* count = group_key ? &group_counts[*group_key] : nullptr;
  const csl::BibliographyRequest request{&works_csl_style(style), locale, count != nullptr ? *count : 0};
  WorksOutput rendered = csl::process(requests, request);
  // The next bibliography of the group numbers on from here: after one with 3 entries the count is
  // 3, and that is the offset the next one is given. Output that shows no citation numbers leaves
  // the count as it was.
  if (rendered && count != nullptr && rendered->bibliography && works_output_marks_number(*rendered)) {
    *count += rendered->bibliography->items.size();
  }
  return rendered;
}

// Besides the displayed section this fills `entry_locations`, from which citations later take
// their link targets. When it fails before that point, citations of this bibliography find no
// target and are shown without links.
DiagResult<RenderedBibliography> works_display_bibliography(Engine& engine, const PreparedBibliography& prepared,
                                                      std::size_t index, const WorksOutput& rendered,
                                                      WorksEntryLocations& entry_locations) {
  const Content& elem = prepared.elem;
  if (!rendered) return utils::unexpected(error_at_span(elem.span(), rendered.error()));
  const Location location = *elem.location();
  if (!rendered->bibliography) {
    const CslStyleField style = bibliography_style(elem);
    if (const CslSource::Named* named = style.source.as_named()) {
      return utils::unexpected(error_at_span(
          elem.span(), SharedString(fmt::format("CSL style \"{}\" is not suitable for bibliographies",
                                                named->style.display_name()))));
    }
    return utils::unexpected(error_at_span(elem.span(), SharedString("CSL style is not suitable for bibliographies")));
  }
  const std::vector<csl::BibliographyItem>& items = rendered->bibliography->items;
  // Entry k gets variant k + 1 of the bibliography's location, so the first entry has variant 1.
  // The RenderedEntry below must use the same variant, or links from citations would miss their
  // entry.
  for (std::size_t k = 0; k < items.size(); ++k) {
    entry_locations.try_emplace(WorksEntryKey{index, items[k].key}, location.variant(k + 1));
  }
  std::unordered_map<std::string, Location> first_citations;
  for (const CiteSubgroup& subgroup : prepared.subgroups) {
    for (const Content& citation : subgroup.citations) {
      // try_emplace keeps the first citation of each key, so the entry links back to the earliest
      // subgroup that cites it. The target is the location of the cite group, not of the single
      // citation.
      first_citations.try_emplace(std::string((*citation.to_packed<CiteElem>())->key.resolve().view()),
                                  *subgroup.group.location());
    }
  }
  SpanWarningSink warnings(engine.sink, elem.span());
  // The two empty callbacks mean no supplements and no links to entries, which belong to citations
  // only.
  CslRenderer renderer{engine.routines, engine.world, engine.route.track(), elem.span(), {}, {}, &warnings};
  RenderedBibliography out;
  out.hanging_indent = rendered->bibliography->hanging_indent;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const csl::BibliographyItem& item = items[k];
    std::optional<Content> prefix;
    if (item.first_field) {
      auto shown = display_csl_elem(renderer, *item.first_field, nullptr, false);
      if (!shown) return utils::unexpected(error_at_span(elem.span(), shown.error()));
      prefix = std::move(shown).value();
    }
    // The prefix is handed over by pointer and may change in this call, so it is examined and
    // linked only afterwards.
    auto reference = display_csl_children(renderer, item.content, &prefix, false);
    if (!reference) return utils::unexpected(error_at_span(elem.span(), reference.error()));
    if (prefix) {
      // Only a cited entry has something to link back to; one listed just because the bibliography
      // is full keeps a plain prefix.
      if (auto first = first_citations.find(item.key); first != first_citations.end()) {
        const Span span = prefix->span().is_detached() ? elem.span() : prefix->span();
        // Read before the prefix is moved into the link's body.
        std::string alt = prefix->plain_text();
        prefix = Content::pack(model::DirectLinkElem{.loc = first->second, .body = std::move(*prefix), .alt = Str(alt)})
                     .spanned(span);
      }
    }
    out.entries.push_back(RenderedEntry{location.variant(k + 1), std::move(prefix), std::move(reference).value()});
  }
  return out;
}

// A subgroup is shown inline when one of its citations asks for text of
// its own; otherwise a note style makes it a footnote.
bool works_asks_inline(const CiteSubgroup& subgroup) {
  // A hidden citation has no form and does not count as asking. One Prose citation among Normal
  // ones is enough to keep the whole subgroup inline.
  for (const Content& citation : subgroup.citations) {
    const std::optional<CitationForm> form = works_citation_form(**citation.to_packed<CiteElem>());
    if (form && *form != CitationForm::Normal) return true;
  }
  return false;
}

// Where a subgroup's rendering and its errors stand: its first citation
// with a span.
Span works_subgroup_span(const CiteSubgroup& subgroup) {
  for (const Content& citation : subgroup.citations) {
    if (!citation.span().is_detached()) return citation.span();
  }
  return Span::detached();
}

// `index` is the bibliography's place in the document's list and selects the entry locations;
// `position` is the subgroup's place among the requests and selects the output.
DiagResult<Content> works_display_subgroup(Engine& engine, std::size_t index,
                                     const CiteSubgroup& subgroup, const csl::Output& output, std::size_t position,
                                     const WorksEntryLocations& entry_locations) {
  const auto hidden = [](const Content& citation) { return !works_citation_form(**citation.to_packed<CiteElem>()); };
  // Returns before the footnote step below, so that a subgroup of hidden citations does not leave
  // an empty note.
  if (std::all_of(subgroup.citations.begin(), subgroup.citations.end(), hidden)) return Content::empty();
  const Span span = works_subgroup_span(subgroup);
  const std::vector<Content>& citations = subgroup.citations;
  SpanWarningSink warnings(engine.sink, span);
  CslRenderer renderer{
      engine.routines,
      engine.world,
      engine.route.track(),
      span,
      [&citations](std::size_t i) -> std::optional<Content> {
        // The index counts the items of the request, which were added one per citation in this
        // order.
        if (i >= citations.size()) return std::nullopt;
        return works_citation_supplement(**citations[i].to_packed<CiteElem>());
      },
      [&citations, &entry_locations, index](std::size_t i) -> std::optional<Location> {
        if (i >= citations.size()) return std::nullopt;
        const std::string key((*citations[i].to_packed<CiteElem>())->key.resolve().view());
        auto found = entry_locations.find(WorksEntryKey{index, key});
        // No location means no link; the citation's text is still shown.
        if (found == entry_locations.end()) return std::nullopt;
        return found->second;
      },
      &warnings};
  // The output must hold one citation per request, so a shorter one is an internal fault and not
  // an error of the document.
  if (position >= output.citations.size()) utils::fault("the citation processor left out a citation");
  auto shown = display_csl_children(renderer, output.citations[position], nullptr, true);
  if (!shown) return utils::unexpected(error_at_span(span, shown.error()));
  Content content = std::move(shown).value();
  if (csl::is_note_style(works_csl_style(subgroup.style)) && !works_asks_inline(subgroup)) {
    content = Content::pack(model::FootnoteElem{.numbering = {}, .body = FootnoteBody(std::move(content))});
  }
  return content;
}

}  // namespace

// Works in phases that depend on each other: collect and assign, run the processor for each
// bibliography, display the bibliographies, and last the citations, which need the entry
// locations.
std::shared_ptr<const Works> render_works(Engine& engine, const ContentList& elements) {
  const std::span<const Content> list(elements.data(), elements.size());
  CollectedBibliographies collected = collect_bibliographies(engine, list);
  std::vector<PreparedBibliography>& bibliographies = collected.bibliographies;
  // The outcomes refer to bibliographies and subgroups by index, so neither list may be reordered
  // from here on.
  CiteGroupOutcomes groups = assign_citations(list, bibliographies, collected.targets);

  // Shared across the loop, which must run in document order for numbering to continue from one
  // bibliography to the next in its group.
  std::map<std::optional<std::string>, std::size_t> group_counts;
  std::vector<WorksOutput> rendered;
  rendered.reserve(bibliographies.size());
  for (const PreparedBibliography& bibliography : bibliographies) {
    rendered.push_back(works_render_bibliography(bibliography, group_counts));
  }

  auto tables = std::make_shared<Works::Tables>();
  WorksEntryLocations entry_locations;
  // Stores failures as well, so a lookup at this location returns the rendering error and not
  // "could not be located".
  for (std::size_t b = 0; b < bibliographies.size(); ++b) {
    tables->bibliographies.insert_or_assign(
        *bibliographies[b].elem.location(),
        works_display_bibliography(engine, bibliographies[b], b, rendered[b], entry_locations));
  }
  for (auto& [location, outcome] : groups) {
    if (!outcome) {
      tables->citations.insert_or_assign(location, utils::unexpected(outcome.error()));
      continue;
    }
    std::vector<Content> shown;
    std::optional<DiagList> failed;
    // An item is either content to keep as it is or a reference to a subgroup; the pieces are
    // joined in the order of the items. The first failure ends the loop, and the group then shows
    // only its errors.
    for (const PreparedCiteItem& item : *outcome) {
      if (const Content* kept = std::get_if<Content>(&item)) {
        shown.push_back(*kept);
        continue;
      }
      const SubgroupRef& ref = std::get<SubgroupRef>(item);
      const PreparedBibliography& bibliography = bibliographies[ref.bibliography];
      const CiteSubgroup& subgroup = bibliography.subgroups[ref.index];
      const WorksOutput& output = rendered[ref.bibliography];
      // The processor's fault is reported here at the citation too, in addition to the error at
      // the bibliography itself.
      if (!output) {
        failed = error_at_span(works_subgroup_span(subgroup), output.error());
        break;
      }
      auto one = works_display_subgroup(engine, ref.bibliography, subgroup, *output, ref.index,
                                  entry_locations);
      if (!one) {
        failed = std::move(one).error();
        break;
      }
      shown.push_back(std::move(one).value());
    }
    if (failed) {
      tables->citations.insert_or_assign(location, utils::unexpected(std::move(*failed)));
    } else {
      tables->citations.insert_or_assign(location, Content::sequence(std::move(shown)));
    }
  }
  return std::make_shared<const Works>(std::move(tables));
}


}  // namespace selvo::library
