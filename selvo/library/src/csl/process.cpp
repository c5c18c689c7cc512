// The passes around the item renderer: the entries of the bibliography,
// citation numbers, positions, the citations with their purposes and the
// bibliography section.

#include <algorithm>
#include <exception>
#include <map>
#include <memory>

#include "csl/passes.hpp"

namespace selvo::library::csl {
namespace {

// The distinct entries of one `process` call, by key, in the order first
// cited.
struct Cited {
  // An entry's place in this vector is its index in the whole call: `StyleRun::states`,
  // `bibliography_order` and the citation numbers are all indexed by it, so entries are only ever
  // appended.
  std::vector<const Entry*> entries;
  std::map<std::string, std::size_t, std::less<>> index;

  std::size_t add(const Entry* entry) {
    // The size is read before the entry is appended, so a new key maps to the slot it is about to
    // fill. A key seen before keeps its first index, and the first entry pointer stored under that
    // key stays the one in use.
    const auto [found, inserted] = index.emplace(entry->key(), entries.size());
    if (inserted) entries.push_back(entry);
    return found->second;
  }
};

struct Prepared {
  Cited cited;
  // One run per style, so that the costly locale merge and disambiguation happen once however many
  // citations use the style.
  std::map<const Style*, std::unique_ptr<StyleRun>> runs;
  std::vector<std::size_t> bibliography_order;
  // Positions by request and item.
  std::vector<std::vector<ItemState>> positions;
};

StyleRun& run_for(Prepared& prepared, const Style* style, const std::string& locale) {
  // The map is keyed by the style alone: the locale passed on the first call for a style builds
  // the run, and later calls return that run as it is.
  auto& slot = prepared.runs[style];
  if (!slot) {
    slot = std::make_unique<StyleRun>();
    slot->style = style;
    slot->locale = resolve_locale(*style, locale);
    slot->language = locale.empty() ? style->default_locale : locale;
  }
  return *slot;
}

// Walks the citations in order and records how each item relates to earlier cites. Every citation
// counts as one note, numbered from 1. The results depend only on the order of requests, so they
// are computed once, before any style run exists.
void compute_positions(std::span<const CitationRequest> citations, Prepared& prepared) {
  std::map<std::size_t, std::size_t> last_note;
  std::map<std::size_t, std::size_t> first_note;
  const std::vector<std::size_t>* previous_keys = nullptr;
  // Sized up front and never resized, so `previous_keys` can point into it across iterations.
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
      // A hidden item still gets a state below, which keeps `positions[r]` parallel to
      // `request.items`, but it leaves no trace in the notes or keys, so the next visible cite is
      // judged as if it were not there.
      if (!item.hidden) {
        const auto seen = last_note.find(index);
        state.first = seen == last_note.end();
        if (!state.first) {
          // A repeat within the same citation has distance 0. With a distance of 5, an entry last
          // cited in note 2 is still near in note 7 but not in note 8.
          state.near_note = static_cast<int>(note - seen->second) <= distance;
          std::optional<bool> previous_locator;
          // Inside a citation only the cite directly before counts. For the first visible cite,
          // the previous citation counts only if it had exactly one visible cite, of the same
          // entry; with two or none there is nothing definite to refer back to.
          if (!keys[r].empty()) {
            if (keys[r].back() == index) previous_locator = locators[r].back();
          } else if (previous_keys != nullptr && previous_keys->size() == 1 && previous_keys->front() == index) {
            previous_locator = previous_locators.front();
          }
          if (previous_locator) {
            // Without a locator now, ibid holds only if the cite before had none either; if it had
            // one, neither flag is set. With a locator now, only `ibid_with_locator` is set,
            // whatever the cite before had.
            if (!item.locator && !*previous_locator) state.ibid = true;
            if (item.locator) state.ibid_with_locator = true;
          }
        }
        keys[r].push_back(index);
        locators[r].push_back(item.locator);
        // `last_note` is overwritten on each cite to measure nearness, while `emplace` leaves
        // `first_note` at its first value. Both come after the tests above, which must see only
        // earlier cites.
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
  // Starts from the run's state, which holds the citation number and what disambiguation decided,
  // then overlays the fields that belong to this one cite. The state's entry is not overlaid.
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

Elems concat(std::vector<Elems> fields) {
  Elems out;
  for (Elems& field : fields) {
    for (OutputElem& elem : field) out.push_back(std::move(elem));
  }
  return out;
}

// The author's short form, for citations whose layout names no author.
const std::vector<Node>& fallback_author() {
  // Built on first use and kept for the life of the process, so the returned reference stays
  // valid. It tries the author, then the editors, then the short title; three or more names shrink
  // to the first one.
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

// Renders the citation layout for one cite, without the layout's affixes. When `author` is given
// it also receives the author part, taken from the fallback nodes if the layout produced none.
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
  // The affixes and formatting are kept but the display is dropped, so the result stays inline.
  decor.display = Display::none;
  return with_affixes(std::move(content), decor, layout.decor.format.apply(Formatting{}));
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
  // If any visible item has a purpose, the whole citation takes this path: cites keep the order of
  // the request, with no sorting or collapsing, and each part gets its own affixes where it needs
  // them.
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
        // A full reference uses the bibliography layout and mode, or the citation layout when the
        // style has no bibliography.
        const Layout& layout = style.has_bibliography ? style.bibliography : style.citation;
        RenderOptions options;
        options.mode = style.has_bibliography ? RenderMode::bibliography : RenderMode::citation;
        options.name_levels = &run.name_levels;
        part = layout_affixes(
            layout, marked(concat(render_item(style, run.locale, layout.children, state, options).fields),
                           state.position));
      } else {
        // The author stays outside the layout's affixes and the rest goes inside, so a layout in
        // parentheses gives a form like "Smith (2020)". The space is added only when there is an
        // author to separate.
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
    // `sorted_order` looks up states by index, so it gets a copy of the run whose states are just
    // these cites, with `order` counting 0 to n-1 over them. The run itself keeps its per-entry
    // states.
    StyleRun local = run;
    local.states = states;
    order = sorted_order(local, style.citation_sort, order);
    std::vector<ItemState> sorted;
    for (std::size_t i : order) sorted.push_back(states[i]);
    states = std::move(sorted);
  }
  std::vector<RenderedCite> cites;
  // True for any collapse value that starts with "year". Only then are the author text and the
  // authorless form needed, so other styles skip the second rendering.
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
  // Here the affixes go once around all joined cites, and punctuation is tidied last, when the
  // text on both sides of every join is in place.
  Elems out = layout_affixes(style.citation, join_cites(run, cites));
  tidy_punctuation(out, punctuation_in_quote);
  return out;
}


Output process_all(std::span<const CitationRequest> citations, const BibliographyRequest& bibliography) {
  Prepared prepared;
  for (const CitationRequest& request : citations) {
    for (const CitationItem& item : request.items) {
      // Checked before `add`, which reads the entry's key. Hidden items are added too, so they get
      // a number and a place in the bibliography order.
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
      // Provisional numbers in the order first cited, there for a bibliography sort that uses the
      // citation number as a key; the final ones replace them below.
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
      // Only the first sort key is looked at. Taking numbers from an order that was itself sorted
      // by number would be circular, so the order first cited stands.
      const bool by_number = !keys.empty() && keys.front().variable == "citation-number";
      if (!by_number) numbered = prepared.bibliography_order;
    } else {
      prepared.bibliography_order = first_cited;
    }
  } else {
    prepared.bibliography_order = first_cited;
  }
  std::vector<std::size_t> numbers(count);
  // Turns the order around, from place to entry into entry to number. With `numbered` {2, 0, 1}
  // and offset 0, entry 2 gets 1, entry 0 gets 2 and entry 1 gets 3.
  for (std::size_t n = 0; n < count; ++n) numbers[numbered[n]] = n + 1 + bibliography.number_offset;
  for (const CitationRequest& request : citations) run_for(prepared, request.style, request.locale);
  for (auto& [style, run] : prepared.runs) {
    base_states(*run);
    // The final numbers must be set before `disambiguate`, which renders cites to compare them and
    // would otherwise see the provisional ones. Every style takes its year suffixes in the order
    // of the one bibliography.
    for (std::size_t i = 0; i < count; ++i) run->states[i].citation_number = numbers[i];
    disambiguate(*run, prepared.bibliography_order);
  }

  Output output;
  for (std::size_t r = 0; r < citations.size(); ++r) {
    StyleRun& run = *prepared.runs.at(citations[r].style);
    output.citations.push_back(render_citation(run, prepared, citations, r));
  }
  if (main_style == nullptr || !main_style->has_bibliography) return output;
  output.bibliography = render_bibliography(*prepared.runs.at(main_style), prepared.bibliography_order);
  return output;
}

}  // namespace

utils::MessageResult<Output> process(std::span<const CitationRequest> citations,
                                     const BibliographyRequest& bibliography) {
  try {
    return process_all(citations, bibliography);
  } catch (const RenderError& error) {
    // A `RenderError` message is passed on as it stands, while other standard exceptions get a
    // prefix that says where they arose. Either way no partial output is returned.
    return utils::unexpected(utils::SharedString(error.message));
  } catch (const std::exception& error) {
    return utils::unexpected(utils::SharedString(std::string("citation processing failed: ") + error.what()));
  }
}

}  // namespace selvo::library::csl
