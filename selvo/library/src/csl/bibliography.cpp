// The bibliography section: entries in bibliography order with
// subsequent-author substitution, the first field split off for
// second-field-align, and white space and punctuation tidied.

#include <iterator>
#include <optional>
#include <vector>

#include "csl/passes.hpp"

namespace selvo::library::csl {
namespace {

// Each entry is rendered once plainly to learn its author names, then a second time when enough of
// them match the entry before. The resulting fields are joined into one flat list with their end
// positions noted, so that punctuation and spaces are tidied across field borders before the first
// field is cut off again. The tidied content ends up in a group marked with the entry's position.
// The names of the previous entry are the only result carried from one round to the next.
RenderResult render_bibliography_entry(const StyleRun& run, const ItemState& state,
                                       const std::optional<AuthorSubstitution>& substitution) {
  RenderOptions options;
  options.mode = RenderMode::bibliography;
  options.name_levels = &run.name_levels;
  options.substitution = substitution;
  options.base = run.style->bibliography.decor.format.apply(Formatting{});
  return render_item(*run.style, run.locale, run.style->bibliography.children, state, options);
}

std::optional<AuthorSubstitution> substitution_for(const Style& style, const std::vector<Name>& previous,
                                                   const std::vector<Name>& current) {
  // The first entry has no previous names, and an entry without names breaks the chain for the one
  // after it.
  if (!style.subsequent_author_substitute || previous.empty() || current.empty()) return std::nullopt;
  const std::string& rule = style.subsequent_author_substitute_rule;
  AuthorSubstitution out;
  out.text = *style.subsequent_author_substitute;
  if (rule == "complete-all" || rule == "complete-each") {
    // The complete rules need equal lists in the same order: A, B after A alone gets no
    // substitution.
    if (previous != current) return std::nullopt;
    out.whole = rule == "complete-all";
    out.names = current.size();
    return out;
  }
  std::size_t same = 0;
  while (same < previous.size() && same < current.size() && previous[same] == current[same]) ++same;
  if (same == 0) return std::nullopt;
  out.whole = false;
  // Other rules count the shared leading names: A, B, D after A, B, C gives 2, which
  // "partial-first" cuts to 1.
  out.names = rule == "partial-first" ? 1 : same;
  return out;
}

// Drops white space at the end of an entry (left by affixes of its last
// group); returns whether text was met.
bool trim_trailing_space(Elems& elems) {
  // A piece of spaces alone is emptied but stays in the list, and the walk goes on to the element
  // before it. Keeping the element count keeps the caller's field positions valid.
  for (auto it = elems.rbegin(); it != elems.rend(); ++it) {
    if (auto* piece = std::get_if<TextPiece>(&it->value)) {
      while (!piece->text.empty() && piece->text.back() == ' ') piece->text.pop_back();
      if (!piece->text.empty()) return true;
    } else if (auto* group = std::get_if<Group>(&it->value)) {
      if (trim_trailing_space(group->children)) return true;
    } else {
      return true;
    }
  }
  return false;
}

// Drops white space at the start of an entry (left by the prefix of an
// element that follows an empty one); returns whether text was met.
bool trim_leading_space(Elems& elems) {
  for (OutputElem& elem : elems) {
    if (auto* piece = std::get_if<TextPiece>(&elem.value)) {
      piece->text.erase(0, piece->text.find_first_not_of(' ') == std::string::npos
                               ? piece->text.size()
                               : piece->text.find_first_not_of(' '));
      if (!piece->text.empty()) return true;
    } else if (auto* group = std::get_if<Group>(&elem.value)) {
      if (trim_leading_space(group->children)) return true;
    } else {
      return true;
    }
  }
  return false;
}

}  // namespace

BibliographySection render_bibliography(const StyleRun& run, const std::vector<std::size_t>& order) {
  const Style* main_style = run.style;
  BibliographySection section;
  section.hanging_indent = main_style->hanging_indent;
  const bool punctuation_in_quote = run.locale.punctuation_in_quote.value_or(false);
  std::vector<Name> previous_names;
  for (std::size_t position = 0; position < order.size(); ++position) {
    ItemState state = run.states[order[position]];
    state.position = position;
    RenderResult result = render_bibliography_entry(run, state, std::nullopt);
    std::vector<Name> names = result.author_names;
    if (auto substitution = substitution_for(*main_style, previous_names, names)) {
      result = render_bibliography_entry(run, state, substitution);
    }
    // These names come from the plain rendering, so a third entry by the same authors is compared
    // with real names, not with the substitute text.
    previous_names = std::move(names);
    BibliographyItem item;
    item.key = state.entry->key();
    std::vector<Elems> fields = std::move(result.fields);
    const Layout& layout = main_style->bibliography;
    // The prefix joins the first field itself, so it stays with that field when the entry is
    // split.
    if (!layout.decor.prefix.empty() && !fields.empty()) {
      fields.front().insert(fields.front().begin(), OutputElem{TextPiece{layout.decor.prefix, layout.decor.format.apply(Formatting{})}});
    }
    if (!layout.decor.suffix.empty() && !fields.empty()) {
      fields.back().push_back(OutputElem{TextPiece{layout.decor.suffix, layout.decor.format.apply(Formatting{})}});
    }
    Elems all;
    std::vector<std::size_t> field_ends;
    for (Elems& field : fields) {
      for (OutputElem& elem : field) all.push_back(std::move(elem));
      field_ends.push_back(all.size());
    }
    tidy_punctuation(all, punctuation_in_quote);
    trim_trailing_space(all);
    trim_leading_space(all);
    // The split uses a position noted before tidying, so the steps between must not add or remove
    // top-level elements. An entry with one field goes whole into the content.
    if (!main_style->second_field_align.empty() && field_ends.size() > 1) {
      Group first;
      first.children.assign(std::make_move_iterator(all.begin()),
                            std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(field_ends[0])));
      item.first_field = OutputElem{std::move(first)};
      Elems rest(std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(field_ends[0])),
                 std::make_move_iterator(all.end()));
      // The start of the second field lay inside the list during the first trim, so its spaces are
      // dropped only here.
      trim_leading_space(rest);
      item.content = marked(std::move(rest), position);
    } else {
      item.content = marked(std::move(all), position);
    }
    section.items.push_back(std::move(item));
  }
  return section;
}

}  // namespace selvo::library::csl
