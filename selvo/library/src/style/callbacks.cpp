#include "selvo/library/style/callbacks.hpp"

#include <utility>

#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/model/cite_elem.hpp"
#include "selvo/library/elements/text/raw_line.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

namespace {

const model::CiteElem& cite_at(std::span<const Content> group, std::size_t index) {
  const Content& cite = group[index];
  if (!cite.is<model::CiteElem>()) utils::fault("a citation group holds something else than citations");
  return fields_of<model::CiteElem>(cite);
}

}  // namespace

std::optional<Content> cite_supplement_at(std::span<const Content> group, std::size_t index) {
  if (index >= group.size()) return std::nullopt;
  const model::CiteElem& cite = cite_at(group, index);
  if (cite.supplement.is_set()) return cite.supplement.get();
  return get_cite_supplement(StyleChain());
}

std::size_t CiteLinkKeyHash::operator()(const CiteLinkKeyView& key) const {
  return std::hash<std::string_view>()(key.key) ^ std::hash<std::uint64_t>()(key.group) * 0x9e3779b97f4a7c15ULL;
}

std::optional<Location> cite_link_location_at(const CiteLinkTable& links,
                                              std::uint64_t group_number,
                                              std::span<const Content> group, std::size_t index) {
  if (index >= group.size()) return std::nullopt;
  const auto key = cite_at(group, index).key.resolve();
  const auto found = links.find(CiteLinkKeyView{group_number, key.view()});
  if (found == links.end()) return std::nullopt;
  return found->second;
}

void push_raw_line(const RawLineSource& source, std::vector<Content>& lines, std::size_t index,
                   std::size_t start, std::size_t end, std::vector<Content> pieces) {
  if (start > end || end > source.text.size()) utils::fault("a raw line outside of the raw text");
  Content body = pieces.size() == 1 ? std::move(pieces.front())
                 : pieces.empty()   ? Content::empty()
                                    : Content::pack(foundations::SequenceElem{std::move(pieces)});
  const Span span = index < source.own_lines.size() ? source.own_lines[index].span : Span::detached();
  lines.push_back(Content::pack(text::RawLine{static_cast<std::int64_t>(index) + 1, source.count,
                                              Str(source.text.substr(start, end - start)),
                                              std::move(body)})
                      .spanned(span));
}

}  // namespace selvo::library
