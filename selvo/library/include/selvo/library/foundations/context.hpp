#pragma once
// The context of a call: where it happens and the styles in force, for the
// few functions that depend on them. Calls pass it on unchanged.

#include <memory>

#include "selvo/library/foundations/hinted.hpp"
#include "selvo/utils/expected.hpp"

namespace selvo::library {

class Location;
class Styles;

// The failure of a function that needs to know where it runs when the call
// does not know it. The caller attaches it to the call's span.
HintedString context_error();

struct Context {
  // Absent outside of layout (and for `eval`, which runs without context).
  std::shared_ptr<const Location> location;
  std::shared_ptr<const Styles> styles;

  // The styles in force (never null), or the context error.
  utils::Expected<const Styles*, HintedString> styles_or_error() const;
};

}  // namespace selvo::library
