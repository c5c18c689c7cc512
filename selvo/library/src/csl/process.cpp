// The passes around the item renderer: the entries of the bibliography,
// sorting, citation numbers, positions, disambiguation, collapsing, the
// citations and the bibliography section.

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <set>

#include <fmt/format.h>

#include "csl/render.hpp"
#include "csl/text_case.hpp"

namespace selvo::library::csl {
namespace {

// The distinct entries of one `process` call, by key, in the order first
// cited.
struct Cited {
  std::vector<const Entry*> entries;
  std::map<std::string, std::size_t, std::less<>> index;

  std::size_t add(const Entry* entry) {
    const auto [found, inserted] = index.emplace(entry->key(), entries.size());
    if (inserted) entries.push_back(entry);
    return found->second;
  }
};

// One style's view of the cited entries: its locale and what
// disambiguation decided for each entry.
struct StyleRun {
  const Style* style = nullptr;
  Locale locale;
  std::vector<ItemState> states;  // per cited entry
  NameLevels name_levels;
};

struct SortValue {
  std::vector<std::string> keys;
};

// Stable order of entries by sort keys; empty values go last whatever the
// direction.
std::vector<std::size_t> sorted_order(const StyleRun& run, const std::vector<SortKey>& keys,
                                      std::vector<std::size_t> order) {
  if (keys.empty()) return order;
  std::vector<SortValue> values(run.states.size());
  for (std::size_t i : order) {
    for (const SortKey& key : keys) {
      values[i].keys.push_back(sort_value(*run.style, run.locale, key, run.states[i], &run.states));
    }
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const std::string& x = values[a].keys[k];
      const std::string& y = values[b].keys[k];
      if (x == y) continue;
      if (x.empty()) return false;
      if (y.empty()) return true;
      return keys[k].descending ? y < x : x < y;
    }
    return false;
  });
  return order;
}

std::string cite_text(const StyleRun& run, const ItemState& state) {
  RenderOptions options;
  options.name_levels = &run.name_levels;
  const RenderResult result = render_item(*run.style, run.locale, run.style->citation.children, state, options);
  std::string out;
  for (const Elems& field : result.fields) out += plain_text(field);
  return out;
}

// Groups of entries whose cites read the same.
std::vector<std::vector<std::size_t>> ambiguous_groups(const StyleRun& run) {
  std::map<std::string, std::vector<std::size_t>> by_text;
  for (std::size_t i = 0; i < run.states.size(); ++i) by_text[cite_text(run, run.states[i])].push_back(i);
  std::vector<std::vector<std::size_t>> out;
  for (auto& [text, group] : by_text) {
    // Cites that render nothing are not told apart by anything added.
    if (group.size() > 1 && !text.empty()) out.push_back(std::move(group));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string initial_of(const std::string& given) { return given.empty() ? given : first_character_upper(given); }

// Names that share a family name but not their given names are shown with
// initials, or with full given names where initials are the same too.
void global_name_levels(StyleRun& run) {
  const std::string& rule = run.style->givenname_rule;
  if (rule == "by-cite") return;
  const bool primary = rule.rfind("primary-name", 0) == 0;
  const bool initials_only = rule.find("with-initials") != std::string::npos;
  std::vector<const Name*> names;
  for (const ItemState& state : run.states) {
    for (const auto& [variable, list] : state.entry->name_lists()) {
      for (std::size_t i = 0; i < list.size() && (!primary || i == 0); ++i) names.push_back(&list[i]);
      if (primary) break;
    }
  }
  for (const Name* a : names) {
    for (const Name* b : names) {
      if (a->family != b->family || a->given == b->given || a->literal || b->literal) continue;
      int level = initial_of(a->given) != initial_of(b->given) || initials_only ? 1 : 2;
      int& slot = run.name_levels[{a->family, a->given}];
      slot = std::max(slot, level);
    }
  }
}

void disambiguate(StyleRun& run, const std::vector<std::size_t>& bibliography_order) {
  const Style& style = *run.style;
  if (style.disambiguate_add_givenname) global_name_levels(run);
  auto groups = ambiguous_groups(run);
  if (groups.empty()) return;
  if (style.disambiguate_add_names) {
    for (const auto& group : groups) {
      std::size_t most = 0;
      for (std::size_t i : group) {
        for (const auto& [variable, list] : run.states[i].entry->name_lists()) most = std::max(most, list.size());
      }
      for (std::size_t step = 1; step <= most; ++step) {
        for (std::size_t i : group) run.states[i].add_names = static_cast<int>(step);
        std::set<std::string> texts;
        for (std::size_t i : group) texts.insert(cite_text(run, run.states[i]));
        if (texts.size() == group.size()) break;
        // Names that do not help are not added.
        if (step == most) {
          for (std::size_t i : group) run.states[i].add_names = 0;
        }
      }
    }
    groups = ambiguous_groups(run);
  }
  if (style.disambiguate_add_givenname && !groups.empty()) {
    for (const auto& group : groups) {
      for (int level = 1; level <= 2; ++level) {
        for (std::size_t i : group) run.states[i].givenname_level = level;
        std::set<std::string> texts;
        for (std::size_t i : group) texts.insert(cite_text(run, run.states[i]));
        if (texts.size() == group.size()) break;
        if (level == 2) {
          for (std::size_t i : group) run.states[i].givenname_level = 0;
        }
      }
    }
    groups = ambiguous_groups(run);
  }
  if (style.disambiguate_add_year_suffix && !groups.empty()) {
    for (const auto& group : groups) {
      std::vector<std::size_t> ordered;
      for (std::size_t i : bibliography_order) {
        if (std::find(group.begin(), group.end(), i) != group.end()) ordered.push_back(i);
      }
      for (std::size_t n = 0; n < ordered.size(); ++n) {
        std::string suffix;
        // a..z, then aa, ab, ...
        std::size_t value = n;
        do {
          suffix.insert(suffix.begin(), static_cast<char>('a' + value % 26));
          value = value / 26;
        } while (value-- > 0);
        run.states[ordered[n]].year_suffix = suffix;
      }
    }
    groups = ambiguous_groups(run);
  }
  for (const auto& group : groups) {
    for (std::size_t i : group) run.states[i].disambiguate = true;
  }
}

struct Prepared {
  Cited cited;
  std::map<const Style*, std::unique_ptr<StyleRun>> runs;
  std::vector<std::size_t> bibliography_order;
  // Positions by request and item.
  std::vector<std::vector<ItemState>> positions;
};

StyleRun& run_for(Prepared& prepared, const Style* style, const std::string& locale) {
  auto& slot = prepared.runs[style];
  if (!slot) {
    slot = std::make_unique<StyleRun>();
    slot->style = style;
    slot->locale = resolve_locale(*style, locale);
  }
  return *slot;
}

void compute_positions(std::span<const CitationRequest> citations, Prepared& prepared) {
  std::map<std::size_t, std::size_t> last_note;
  std::map<std::size_t, std::size_t> first_note;
  const std::vector<std::size_t>* previous_keys = nullptr;
  std::vector<std::vector<std::size_t>> keys(citations.size());
  std::vector<std::vector<bool>> locators(citations.size());
  prepared.positions.resize(citations.size());
  for (std::size_t r = 0; r < citations.size(); ++r) {
    const CitationRequest& request = citations[r];
    const std::size_t note = r + 1;
    const int distance = request.style != nullptr ? request.style->near_note_distance : 5;
    std::vector<bool> previous_locators = r > 0 ? locators[r - 1] : std::vector<bool>();
    for (std::size_t i = 0; i < request.items.size(); ++i) {
      const CitationItem& item = request.items[i];
      ItemState state;
      state.entry = item.entry;
      state.position = i;
      state.locator = item.locator;
      const std::size_t index = prepared.cited.index.at(item.entry->key());
      if (!item.hidden) {
        const auto seen = last_note.find(index);
        state.first = seen == last_note.end();
        if (!state.first) {
          state.near_note = static_cast<int>(note - seen->second) <= distance;
          std::optional<bool> previous_locator;
          if (!keys[r].empty()) {
            if (keys[r].back() == index) previous_locator = locators[r].back();
          } else if (previous_keys != nullptr && previous_keys->size() == 1 && previous_keys->front() == index) {
            previous_locator = previous_locators.front();
          }
          if (previous_locator) {
            if (!item.locator && !*previous_locator) state.ibid = true;
            if (item.locator) state.ibid_with_locator = true;
          }
        }
        keys[r].push_back(index);
        locators[r].push_back(item.locator);
        last_note[index] = note;
        first_note.emplace(index, note);
        state.first_note = first_note.at(index);
      }
      prepared.positions[r].push_back(std::move(state));
    }
    previous_keys = &keys[r];
  }
}

// The item state of a request item in a style run.
ItemState state_for(const StyleRun& run, const Prepared& prepared, std::size_t request, std::size_t item) {
  const ItemState& position = prepared.positions[request][item];
  ItemState state = run.states[prepared.cited.index.at(position.entry->key())];
  state.position = position.position;
  state.locator = position.locator;
  state.first = position.first;
  state.ibid = position.ibid;
  state.ibid_with_locator = position.ibid_with_locator;
  state.near_note = position.near_note;
  state.first_note = position.first_note;
  return state;
}

Elems marked(Elems content, std::size_t item) {
  if (content.empty()) return content;
  Group group;
  group.children = std::move(content);
  group.mark = Mark{Mark::Kind::entry, item};
  Elems out;
  out.push_back(OutputElem{std::move(group)});
  return out;
}

Elems concat(std::vector<Elems> fields) {
  Elems out;
  for (Elems& field : fields) {
    for (OutputElem& elem : field) out.push_back(std::move(elem));
  }
  return out;
}

struct RenderedCite {
  ItemState state;
  Elems full;
  Elems without_author;
  std::string author_text;
};

// The author's short form, for citations whose layout names no author.
const std::vector<Node>& fallback_author() {
  static const std::vector<Node> nodes = [] {
    Node names;
    names.kind = Node::Kind::names;
    names.variables = {"author"};
    names.has_name = true;
    names.name_options.form = "short";
    names.name_options.and_ = "text";
    names.name_options.et_al_min = 3;
    names.name_options.et_al_use_first = 1;
    names.has_substitute = true;
    Node editors = names;
    editors.variables = {"editor"};
    editors.has_name = false;
    editors.has_substitute = false;
    Node title;
    title.kind = Node::Kind::text;
    title.variable = "title";
    title.form = TermForm::short_;
    names.substitute = {editors, title};
    return std::vector<Node>{names};
  }();
  return nodes;
}

Elems render_cite(const StyleRun& run, const ItemState& state, bool suppress_author, Elems* author = nullptr) {
  RenderOptions options;
  options.name_levels = &run.name_levels;
  options.suppress_author = suppress_author;
  options.base = run.style->citation.decor.format.apply(Formatting{});
  RenderResult result = render_item(*run.style, run.locale, run.style->citation.children, state, options);
  if (author != nullptr) {
    *author = std::move(result.author);
    if (author->empty()) {
      RenderOptions plain;
      plain.name_levels = &run.name_levels;
      *author = concat(render_item(*run.style, run.locale, fallback_author(), state, plain).fields);
    }
  }
  return concat(std::move(result.fields));
}

// The layout's formatting covers its affixes and the delimiters between
// cites as well as the cites.
Elems layout_affixes(const Layout& layout, Elems content) {
  Decor decor = layout.decor;
  decor.display = Display::none;
  return with_affixes(std::move(content), decor, layout.decor.format.apply(Formatting{}));
}

Elems render_bibliography_entry(const StyleRun& run, const ItemState& state,
                                const std::optional<AuthorSubstitution>& substitution, RenderResult* out_result) {
  RenderOptions options;
  options.mode = RenderMode::bibliography;
  options.name_levels = &run.name_levels;
  options.substitution = substitution;
  options.base = run.style->bibliography.decor.format.apply(Formatting{});
  RenderResult result = render_item(*run.style, run.locale, run.style->bibliography.children, state, options);
  Elems content = concat(result.fields);
  if (out_result != nullptr) *out_result = std::move(result);
  return content;
}

// Drops white space at the end of an entry (left by affixes of its last
// group); returns whether text was met.
bool trim_trailing_space(Elems& elems) {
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

// Whether the output shows a citation number (only such cites collapse
// into number ranges).
bool shows_number(const Elems& elems) {
  for (const OutputElem& elem : elems) {
    if (const auto* group = std::get_if<Group>(&elem.value)) {
      if (group->mark && group->mark->kind == Mark::Kind::citation_number) return true;
      if (shows_number(group->children)) return true;
    }
  }
  return false;
}

// Whether a cite shows only its year suffix after the one before it: the
// same year, both with suffixes, neither with a locator.
bool suffix_follows(const RenderedCite& previous, const RenderedCite& cite) {
  const Date* year = cite.state.entry->date("issued");
  const Date* previous_year = previous.state.entry->date("issued");
  return year != nullptr && previous_year != nullptr && year->start.year == previous_year->start.year &&
         !cite.state.year_suffix.empty() && !previous.state.year_suffix.empty() && !cite.state.locator &&
         !previous.state.locator;
}

// The collapsed and joined cites of one citation.
Elems join_cites(const StyleRun& run, std::vector<RenderedCite>& cites) {
  const Style& style = *run.style;
  const Formatting none = style.citation.decor.format.apply(Formatting{});
  const std::string& delimiter = style.citation.delimiter;
  const std::string after_collapse = style.after_collapse_delimiter.value_or(delimiter);
  Elems out;
  auto add = [&](Elems content, const std::string& before) {
    if (content.empty()) return;
    if (!out.empty() && !before.empty()) out.push_back(OutputElem{TextPiece{before, none}});
    for (OutputElem& elem : content) out.push_back(std::move(elem));
  };
  if (style.collapse == "citation-number") {
    std::size_t i = 0;
    std::string next_delimiter = delimiter;
    while (i < cites.size()) {
      std::size_t j = i;
      while (j + 1 < cites.size() && shows_number(cites[j].full) && shows_number(cites[j + 1].full) &&
             cites[j].state.citation_number && cites[j + 1].state.citation_number &&
             !cites[j].state.locator && !cites[j + 1].state.locator &&
             *cites[j + 1].state.citation_number == *cites[j].state.citation_number + 1) {
        ++j;
      }
      if (j >= i + 2) {
        add(marked(std::move(cites[i].full), cites[i].state.position), next_delimiter);
        add(marked(std::move(cites[j].full), cites[j].state.position), "\u2013");
        next_delimiter = after_collapse;
        i = j + 1;
      } else {
        add(marked(std::move(cites[i].full), cites[i].state.position), next_delimiter);
        next_delimiter = delimiter;
        ++i;
      }
    }
    return out;
  }
  const bool year_collapse = style.collapse.rfind("year", 0) == 0;
  if (!year_collapse && !style.cite_group_delimiter) {
    for (RenderedCite& cite : cites) add(marked(std::move(cite.full), cite.state.position), delimiter);
    return out;
  }
  // Cites of the same author move next to the first one.
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < cites.size(); ++i) {
    auto found = std::find_if(groups.begin(), groups.end(), [&](const std::vector<std::size_t>& g) {
      return !cites[i].author_text.empty() && cites[g.front()].author_text == cites[i].author_text;
    });
    if (found == groups.end()) {
      groups.push_back({i});
    } else {
      found->push_back(i);
    }
  }
  const std::string group_delimiter = style.cite_group_delimiter.value_or(", ");
  const std::string suffix_delimiter = style.year_suffix_delimiter.value_or(delimiter);
  std::string next = delimiter;
  for (const auto& group : groups) {
    std::size_t k = 0;
    while (k < group.size()) {
      RenderedCite& cite = cites[group[k]];
      if (k == 0 || !year_collapse) {
        add(marked(std::move(cite.full), cite.state.position), k == 0 ? next : group_delimiter);
        ++k;
        continue;
      }
      if (style.collapse != "year" && suffix_follows(cites[group[k - 1]], cite)) {
        // Runs of three or more suffixes become a range when asked.
        std::size_t end = k;
        if (style.collapse == "year-suffix-ranged") {
          while (end + 1 < group.size() && suffix_follows(cites[group[end]], cites[group[end + 1]]) &&
                 cites[group[end]].state.year_suffix.size() == 1 &&
                 cites[group[end + 1]].state.year_suffix.size() == 1 &&
                 cites[group[end + 1]].state.year_suffix[0] == cites[group[end]].state.year_suffix[0] + 1) {
            ++end;
          }
        }
        if (end > k) {
          const RenderedCite& last = cites[group[end]];
          add(marked({OutputElem{TextPiece{last.state.year_suffix, none}}}, last.state.position), "\u2013");
          k = end + 1;
          continue;
        }
        add(marked({OutputElem{TextPiece{cite.state.year_suffix, none}}}, cite.state.position), suffix_delimiter);
        ++k;
        continue;
      }
      add(marked(std::move(cite.without_author), cite.state.position), group_delimiter);
      ++k;
    }
    next = group.size() > 1 ? after_collapse : delimiter;
  }
  return out;
}

Elems render_citation(const StyleRun& run, const Prepared& prepared, std::span<const CitationRequest> citations,
                      std::size_t r) {
  const CitationRequest& request = citations[r];
  const Style& style = *run.style;
  std::vector<ItemState> states;
  for (std::size_t i = 0; i < request.items.size(); ++i) {
    if (!request.items[i].hidden) states.push_back(state_for(run, prepared, r, i));
  }
  if (states.empty()) return {};
  const bool purposes = std::any_of(request.items.begin(), request.items.end(), [](const CitationItem& item) {
    return !item.hidden && item.purpose.has_value();
  });
  const bool punctuation_in_quote = run.locale.punctuation_in_quote.value_or(false);
  if (purposes) {
    std::vector<Elems> parts;
    for (const ItemState& state : states) {
      const std::optional<Purpose> purpose = request.items[state.position].purpose;
      Elems part;
      if (!purpose) {
        part = layout_affixes(style.citation, marked(render_cite(run, state, false), state.position));
      } else if (*purpose == Purpose::author_only) {
        Elems author;
        render_cite(run, state, false, &author);
        part = marked(std::move(author), state.position);
      } else if (*purpose == Purpose::year_only) {
        part = marked(render_year(run.locale, state), state.position);
      } else if (*purpose == Purpose::full) {
        const Layout& layout = style.has_bibliography ? style.bibliography : style.citation;
        RenderOptions options;
        options.mode = style.has_bibliography ? RenderMode::bibliography : RenderMode::citation;
        options.name_levels = &run.name_levels;
        part = layout_affixes(
            layout, marked(concat(render_item(style, run.locale, layout.children, state, options).fields),
                           state.position));
      } else {
        Elems author;
        Elems rest = render_cite(run, state, true, &author);
        Elems whole = render_cite(run, state, false);
        part = marked(std::move(author), state.position);
        if (!part.empty()) part.push_back(OutputElem{TextPiece{" ", Formatting{}}});
        for (OutputElem& elem : layout_affixes(style.citation, marked(std::move(rest), state.position))) {
          part.push_back(std::move(elem));
        }
        (void)whole;
      }
      parts.push_back(std::move(part));
    }
    Elems out = join(std::move(parts), style.citation.delimiter.empty() ? "; " : style.citation.delimiter,
                     Formatting{});
    tidy_punctuation(out, punctuation_in_quote);
    return out;
  }
  if (!style.citation_sort.empty()) {
    std::vector<std::size_t> order(states.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    StyleRun local{run.style, run.locale, states, run.name_levels};
    order = sorted_order(local, style.citation_sort, order);
    std::vector<ItemState> sorted;
    for (std::size_t i : order) sorted.push_back(states[i]);
    states = std::move(sorted);
  }
  std::vector<RenderedCite> cites;
  const bool grouping = style.collapse.rfind("year", 0) == 0 || style.cite_group_delimiter.has_value();
  for (const ItemState& state : states) {
    RenderedCite cite;
    cite.state = state;
    Elems author;
    cite.full = render_cite(run, state, false, &author);
    if (grouping) {
      cite.author_text = plain_text(author);
      cite.without_author = render_cite(run, state, true);
    }
    cites.push_back(std::move(cite));
  }
  Elems out = layout_affixes(style.citation, join_cites(run, cites));
  tidy_punctuation(out, punctuation_in_quote);
  return out;
}

std::optional<AuthorSubstitution> substitution_for(const Style& style, const std::vector<Name>& previous,
                                                   const std::vector<Name>& current) {
  if (!style.subsequent_author_substitute || previous.empty() || current.empty()) return std::nullopt;
  const std::string& rule = style.subsequent_author_substitute_rule;
  AuthorSubstitution out;
  out.text = *style.subsequent_author_substitute;
  if (rule == "complete-all" || rule == "complete-each") {
    if (previous != current) return std::nullopt;
    out.whole = rule == "complete-all";
    out.names = current.size();
    return out;
  }
  std::size_t same = 0;
  while (same < previous.size() && same < current.size() && previous[same] == current[same]) ++same;
  if (same == 0) return std::nullopt;
  out.whole = false;
  out.names = rule == "partial-first" ? 1 : same;
  return out;
}

Output process_all(std::span<const CitationRequest> citations, const BibliographyRequest& bibliography) {
  Prepared prepared;
  for (const CitationRequest& request : citations) {
    for (const CitationItem& item : request.items) {
      if (item.entry == nullptr) throw RenderError{"a citation item has no entry"};
      prepared.cited.add(item.entry);
    }
    if (request.style == nullptr) throw RenderError{"a citation request has no style"};
  }
  const std::size_t count = prepared.cited.entries.size();
  compute_positions(citations, prepared);

  // Citation numbers follow the bibliography's order, or the order first
  // cited when the bibliography is sorted by them (or not sorted at all).
  const Style* main_style = bibliography.style;
  std::vector<std::size_t> first_cited(count);
  for (std::size_t i = 0; i < count; ++i) first_cited[i] = i;
  auto base_states = [&](StyleRun& run) {
    run.states.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      run.states[i].entry = prepared.cited.entries[i];
      run.states[i].citation_number = i + 1 + bibliography.number_offset;
    }
  };
  std::vector<std::size_t> numbered = first_cited;
  if (main_style != nullptr) {
    StyleRun& run = run_for(prepared, main_style, bibliography.locale);
    base_states(run);
    if (main_style->has_bibliography) {
      prepared.bibliography_order = sorted_order(run, main_style->bibliography_sort, first_cited);
      const auto& keys = main_style->bibliography_sort;
      const bool by_number = !keys.empty() && keys.front().variable == "citation-number";
      if (!by_number) numbered = prepared.bibliography_order;
    } else {
      prepared.bibliography_order = first_cited;
    }
  } else {
    prepared.bibliography_order = first_cited;
  }
  std::vector<std::size_t> numbers(count);
  for (std::size_t n = 0; n < count; ++n) numbers[numbered[n]] = n + 1 + bibliography.number_offset;
  for (const CitationRequest& request : citations) run_for(prepared, request.style, request.locale);
  for (auto& [style, run] : prepared.runs) {
    base_states(*run);
    for (std::size_t i = 0; i < count; ++i) run->states[i].citation_number = numbers[i];
    disambiguate(*run, prepared.bibliography_order);
  }

  Output output;
  for (std::size_t r = 0; r < citations.size(); ++r) {
    StyleRun& run = *prepared.runs.at(citations[r].style);
    output.citations.push_back(render_citation(run, prepared, citations, r));
  }
  if (main_style == nullptr || !main_style->has_bibliography) return output;
  StyleRun& run = *prepared.runs.at(main_style);
  // The order again with the final numbers, for styles sorting on macros
  // that render them.
  const std::vector<std::size_t> order = prepared.bibliography_order;
  BibliographySection section;
  section.hanging_indent = main_style->hanging_indent;
  const bool punctuation_in_quote = run.locale.punctuation_in_quote.value_or(false);
  std::vector<Name> previous_names;
  for (std::size_t position = 0; position < order.size(); ++position) {
    ItemState state = run.states[order[position]];
    state.position = position;
    RenderResult result;
    render_bibliography_entry(run, state, std::nullopt, &result);
    std::vector<Name> names = result.author_names;
    if (auto substitution = substitution_for(*main_style, previous_names, names)) {
      render_bibliography_entry(run, state, substitution, &result);
    }
    previous_names = std::move(names);
    BibliographyItem item;
    item.key = state.entry->key();
    std::vector<Elems> fields = std::move(result.fields);
    const Layout& layout = main_style->bibliography;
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
    if (!main_style->second_field_align.empty() && field_ends.size() > 1) {
      Group first;
      first.children.assign(std::make_move_iterator(all.begin()),
                            std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(field_ends[0])));
      item.first_field = OutputElem{std::move(first)};
      Elems rest(std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(field_ends[0])),
                 std::make_move_iterator(all.end()));
      trim_leading_space(rest);
      item.content = marked(std::move(rest), position);
    } else {
      item.content = marked(std::move(all), position);
    }
    section.items.push_back(std::move(item));
  }
  output.bibliography = std::move(section);
  return output;
}

}  // namespace

utils::MessageResult<Output> process(std::span<const CitationRequest> citations,
                                     const BibliographyRequest& bibliography) {
  try {
    return process_all(citations, bibliography);
  } catch (const RenderError& error) {
    return utils::unexpected(utils::SharedString(error.message));
  } catch (const std::exception& error) {
    return utils::unexpected(utils::SharedString(fmt::format("citation processing failed: {}", error.what())));
  }
}

}  // namespace selvo::library::csl
