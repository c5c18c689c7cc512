#pragma once
// The loaded values of the raw element's "syntaxes" and "theme" fields: the
// data sources as given, each with the definitions or the theme loaded from
// it when the element or set rule was built.

#include <vector>

#include "selvo/library/foundations/data_source.hpp"
#include "selvo/library/foundations/derived.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library::highlight {
class SyntaxSet;
struct Theme;
}  // namespace selvo::library::highlight

namespace selvo::library::raw {

// A loaded syntax definition: a set holding exactly that definition.
using RawSyntax = ManuallyHash<highlight::SyntaxSet>;
// A loaded theme.
using RawTheme = ManuallyHash<highlight::Theme>;

// The sources (a list of one when one was given) and one definition each.
using DerivedSyntaxes = Derived<OneOrMultiple<DataSource>, std::vector<RawSyntax>>;
using DerivedTheme = Derived<DataSource, RawTheme>;

// Each source read (through the world for a path) and parsed in order; the
// first failure is the result, as diagnostics in the data or at the span.
DiagResult<DerivedSyntaxes> load_syntax_sources(const utils::Tracked<World>& world,
                                                const Spanned<OneOrMultiple<DataSource>>& sources);
DiagResult<DerivedTheme> load_theme_source(const utils::Tracked<World>& world,
                                           const Spanned<DataSource>& source);

}  // namespace selvo::library::raw

namespace selvo::library {

// The outer rule's sources and definitions first, then the inner ones.
raw::DerivedSyntaxes fold(raw::DerivedSyntaxes inner, const raw::DerivedSyntaxes& outer);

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
