#pragma once
// The context of a call: where it happens and the styles in force, for the
// few functions that depend on them. Calls pass it on unchanged.

#include <memory>

namespace selvo::library {

class Location;
class Styles;

struct Context {
  // Absent outside of layout (and for `eval`, which runs without context).
  std::shared_ptr<const Location> location;
  std::shared_ptr<const Styles> styles;
};

}  // namespace selvo::library
