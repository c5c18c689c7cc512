#pragma once
// The casts into the arguments of datetimes, durations, versions, symbols and
// paths, and path values: a rooted path held by a dynamic value of the type
// `path`.

#include <optional>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/datetime.hpp"
#include "selvo/library/foundations/path.hpp"
#include "selvo/library/foundations/symbol.hpp"
#include "selvo/library/foundations/ty.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/foundations/version.hpp"
#include "selvo/syntax/path.hpp"

namespace selvo::library {

// ---- Path values -----------------------------------------------------------------------

// The record of the type `path`.
const TypeRecord& path_type_record();
inline Type path_type() { return Type(path_type_record()); }

// A path value holding `path`; copies share it.
Value path_value(syntax::RootedPath path);
// The rooted path of a path value; null for any other value.
const syntax::RootedPath* value_as_path(const Value& value);

// ---- Arguments ---------------------------------------------------------------------------

// The pattern argument of `display`: a parsed pattern, or none for auto.
struct PatternOrAuto {
  std::optional<DisplayPattern> pattern;
};

// The offset argument of `today`: none for auto, else the span to apply.
struct TodayOffsetArg {
  std::optional<TodayOffset> offset;
};

// A version value.
SELVO_DECLARE_FROM_VALUE(Version);
// An int (one component) or an array of ints, each from 0 to 4294967295.
SELVO_DECLARE_FROM_VALUE(VersionComponents);
// A string or symbol (a variant without modifiers), or an array of exactly
// two of them: the modifiers and the value.
SELVO_DECLARE_FROM_VALUE(SymbolVariant);
// A string or symbol, parsed as a pattern; a bad pattern fails here.
SELVO_DECLARE_FROM_VALUE(DisplayPattern);
// Auto or a pattern.
SELVO_DECLARE_FROM_VALUE(PatternOrAuto);
// Auto, an int (hours) or a duration.
SELVO_DECLARE_FROM_VALUE(TodayOffsetArg);
// A path value (already resolved) or a string or symbol (still to resolve).
SELVO_DECLARE_FROM_VALUE(PathOrStr);
// Only a path value.
SELVO_DECLARE_FROM_VALUE(syntax::RootedPath);
// A string or symbol, built as a path inside an output bundle.
SELVO_DECLARE_FROM_VALUE(BundlePath);
// A bundle path read back as a value: the string of its segments as a
// document writes them ("out/a.pdf", without the leading slash).
Value into_value(const BundlePath& path);

}  // namespace selvo::library
