#pragma once

// A style chain of one link per value, the first value outermost, for tests
// of the folds and getters that read through several set rules.

#include <cstdint>
#include <vector>

#include "selvo/library/foundations/styles.hpp"

namespace selvo::library {

template <class T>
struct NestedStyles {
  // `set(styles, value)` writes one value into its own style list.
  template <class Set>
  NestedStyles(const std::vector<T>& values, Set set) {
    lists.reserve(values.size());
    for (const T& value : values) {
      Styles styles;
      set(styles, value);
      lists.push_back(std::move(styles));
    }
    // Each link points at the list before it: no reallocation may move them.
    links.reserve(values.size());
    for (const Styles& styles : lists) {
      links.push_back(links.empty() ? StyleChain(styles) : links.back().chain(styles));
    }
  }
  // Each value as the property `id` of `elem`.
  NestedStyles(Element elem, std::uint8_t id, const std::vector<T>& values)
      : NestedStyles(values, [&](Styles& styles, const T& value) {
          styles.set(Property(elem, id, Block::make(value)));
        }) {}

  StyleChain chain() const { return links.empty() ? StyleChain() : links.back(); }

  std::vector<Styles> lists;
  std::vector<StyleChain> links;
};

}  // namespace selvo::library
