#pragma once
// The loaded values of the raw element's "syntaxes" and "theme" fields: the
// data sources as given, each with the definitions or the theme loaded from
// it when the element or set rule was built.

#include <memory>
#include <vector>

#include "selvo/library/foundations/data_source.hpp"
#include "selvo/library/foundations/derived.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library::highlight {
class SyntaxSet;
struct Theme;
}  // namespace selvo::library::highlight

namespace selvo::library::raw {

// A loaded syntax definition: a set holding exactly that definition, and
// the hash of its source bytes, which stands for it in hashes and equality.
struct RawSyntax {
  utils::Hash128 hash = 0;
  std::shared_ptr<const highlight::SyntaxSet> set;
  friend bool operator==(const RawSyntax& a, const RawSyntax& b) {
    return a.set == b.set || a.hash == b.hash;
  }
  friend void hash_into(utils::StableHasher& hasher, const RawSyntax& syntax) {
    hash_into(hasher, syntax.hash);
  }
};

// A loaded theme, hashed and compared like RawSyntax.
struct RawTheme {
  utils::Hash128 hash = 0;
  std::shared_ptr<const highlight::Theme> theme;
  friend bool operator==(const RawTheme& a, const RawTheme& b) {
    return a.theme == b.theme || a.hash == b.hash;
  }
  friend void hash_into(utils::StableHasher& hasher, const RawTheme& theme) {
    hash_into(hasher, theme.hash);
  }
};

// The sources (a list of one when one was given) and one definition each.
using DerivedSyntaxes = Derived<OneOrMultiple<DataSource>, std::vector<RawSyntax>>;
using DerivedTheme = Derived<DataSource, RawTheme>;

// The outer rule's sources and definitions first, then the inner ones.
DerivedSyntaxes fold(DerivedSyntaxes inner, const DerivedSyntaxes& outer);

// Each source read (through the world for a path) and parsed in order; the
// first failure is the result, as diagnostics in the data or at the span.
DiagResult<DerivedSyntaxes> load_syntax_sources(const utils::Tracked<World>& world,
                                                const Spanned<OneOrMultiple<DataSource>>& sources);
DiagResult<DerivedTheme> load_theme_source(const utils::Tracked<World>& world,
                                           const Spanned<DataSource>& source);

}  // namespace selvo::library::raw

namespace selvo::library {

template <>
struct Load<raw::DerivedSyntaxes> {
  using Source = OneOrMultiple<DataSource>;
  static DiagResult<raw::DerivedSyntaxes> load(Engine& engine, Spanned<Source> given);
};

template <>
struct Load<raw::DerivedTheme> {
  using Source = DataSource;
  static DiagResult<raw::DerivedTheme> load(Engine& engine, Spanned<Source> given);
};

}  // namespace selvo::library
