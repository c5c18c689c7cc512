// Joining the cites of a citation: collapsing citation numbers into
// ranges, grouping cites of one author and collapsing their years and
// year suffixes.

#include <algorithm>

#include "csl/passes.hpp"

namespace selvo::library::csl {
namespace {

// Whether the output shows a citation number (only such cites collapse
// into number ranges).
bool shows_number(const Elems& elems) {
  for (const OutputElem& elem : elems) {
    if (const auto* group = std::get_if<Group>(&elem.value)) {
      // The mark decides, not the text, so digits from a year or a title do not count as a
      // citation number.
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

}  // namespace

Elems marked(Elems content, std::size_t item) {
  // Empty content stays unwrapped, so that `join_cites` can recognise it and leave out its
  // delimiter too.
  if (content.empty()) return content;
  Group group;
  group.children = std::move(content);
  group.mark = Mark{Mark::Kind::entry, item};
  Elems out;
  out.push_back(OutputElem{std::move(group)});
  return out;
}

// Takes one of three routes: number ranges, a plain join, or grouping by author. Rendered content
// is moved out of `cites`, so the list cannot be joined a second time; the states and author texts
// stay intact and are still compared after the move.
Elems join_cites(const StyleRun& run, std::vector<RenderedCite>& cites) {
  const Style& style = *run.style;
  const Formatting none = style.citation.decor.format.apply(Formatting{});
  const std::string& delimiter = style.citation.delimiter;
  const std::string after_collapse = style.after_collapse_delimiter.value_or(delimiter);
  Elems out;
  // The delimiter goes in front of new content, and only once something has been written, so an
  // empty cite leaves no stray delimiter.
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
      // The run grows while neighbours have numbers rising by exactly one and no locator. The
      // cites are not reordered here: 3, 1, 2 forms no run at 3.
      while (j + 1 < cites.size() && shows_number(cites[j].full) && shows_number(cites[j + 1].full) &&
             cites[j].state.citation_number && cites[j + 1].state.citation_number &&
             !cites[j].state.locator && !cites[j + 1].state.locator &&
             *cites[j + 1].state.citation_number == *cites[j].state.citation_number + 1) {
        ++j;
      }
      // A range needs three cites. For 1, 2, 3, 5 the run ends at j = 2, giving 1–3, and 5 follows
      // after the after-collapse delimiter. For 1, 2 both are written singly.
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
  // Groups hold indices in order of first appearance: authors A, B, A give {0, 2} and {1}. A cite
  // with an empty author text gets a group of its own, so such cites are not merged.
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
      // The first cite of a group is written in full, as it supplies the author for the collapsed
      // ones after it. When cites are only grouped, every cite stays full.
      if (k == 0 || !year_collapse) {
        add(marked(std::move(cite.full), cite.state.position), k == 0 ? next : group_delimiter);
        ++k;
        continue;
      }
      // Plain "year" skips this branch, so its later cites show all but the author.
      if (style.collapse != "year" && suffix_follows(cites[group[k - 1]], cite)) {
        // Runs of three or more suffixes become a range when asked.
        std::size_t end = k;
        if (style.collapse == "year-suffix-ranged") {
          // Only suffixes of one character can extend a range, since the test compares character
          // codes.
          while (end + 1 < group.size() && suffix_follows(cites[group[end]], cites[group[end + 1]]) &&
                 cites[group[end]].state.year_suffix.size() == 1 &&
                 cites[group[end + 1]].state.year_suffix.size() == 1 &&
                 cites[group[end + 1]].state.year_suffix[0] == cites[group[end]].state.year_suffix[0] + 1) {
            ++end;
          }
        }
        // The cite before `k` is already written, so the dash continues from it: with a, b, c, the
        // a is out, `k` is at b, `end` reaches c, and "–c" completes a–c. With only a, b, `end`
        // stays at `k` and b follows the suffix delimiter.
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
    // Chosen by the size of the group just written and used before the next one.
    next = group.size() > 1 ? after_collapse : delimiter;
  }
  return out;
}

}  // namespace selvo::library::csl
