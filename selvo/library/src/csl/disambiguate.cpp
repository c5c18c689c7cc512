// Sorting entries by a style's keys, and disambiguation: names added,
// given names, year suffixes and the `disambiguate` condition.

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include <unicode/ucol.h>

#include "csl/passes.hpp"
#include "csl/text_case.hpp"

namespace selvo::library::csl {
namespace {

// Names are added one at a time to tell cites apart, at most this many:
// each step renders every cite of the ambiguous group again.
constexpr std::size_t kMaxAddedNames = 32;

struct SortValue {
  std::vector<std::string> keys;
};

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
  // By family name, the distinct given names and how many of them share
  // each initial: a name whose initial is shared needs its full given name.
  std::map<std::string, std::map<std::string, std::string>> givens;  // family -> given -> initial
  for (const Name* name : names) {
    if (!name->literal) givens[name->family].emplace(name->given, initial_of(name->given));
  }
  for (const auto& [family, by_given] : givens) {
    if (by_given.size() < 2) continue;
    std::map<std::string, std::size_t> initials;
    for (const auto& [given, initial] : by_given) ++initials[initial];
    for (const auto& [given, initial] : by_given) {
      const int level = initials_only || initials[initial] == 1 ? 1 : 2;
      int& slot = run.name_levels[{family, given}];
      slot = std::max(slot, level);
    }
  }
}

}  // namespace

std::vector<std::size_t> sorted_order(const StyleRun& run, const std::vector<SortKey>& keys,
                                      std::vector<std::size_t> order) {
  if (keys.empty()) return order;
  std::vector<SortValue> values(run.states.size());
  for (std::size_t i : order) {
    for (const SortKey& key : keys) {
      values[i].keys.push_back(sort_value(*run.style, run.locale, key, run.states[i]));
    }
  }
  // Text compares by the collation of the locale; numbers and dates are
  // padded digits, which collate in numeric order.
  std::string language = run.language;
  std::replace(language.begin(), language.end(), '-', '_');
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UCollator, decltype(&ucol_close)> collator(ucol_open(language.c_str(), &status),
                                                                    &ucol_close);
  auto less = [&](const std::string& x, const std::string& y) {
    if (collator && U_SUCCESS(status)) {
      UErrorCode error = U_ZERO_ERROR;
      const UCollationResult order = ucol_strcollUTF8(collator.get(), x.data(), static_cast<int32_t>(x.size()),
                                                        y.data(), static_cast<int32_t>(y.size()), &error);
      if (U_SUCCESS(error) && order != UCOL_EQUAL) return order == UCOL_LESS;
    }
    return x < y;
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const std::string& x = values[a].keys[k];
      const std::string& y = values[b].keys[k];
      if (x == y) continue;
      if (x.empty()) return false;
      if (y.empty()) return true;
      return keys[k].descending ? less(y, x) : less(x, y);
    }
    return false;
  });
  return order;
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
      most = std::min(most, kMaxAddedNames);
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

}  // namespace selvo::library::csl
