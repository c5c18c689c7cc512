#pragma once
// The answers through which references, outlines and bookmarks read the
// elements they point to or list (headings, figures and equations), and the
// bound on a heading's level.

#include <cstdint>
#include <optional>
#include <string>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/model/numbering.hpp"

namespace selvo::library {

// The capabilities through which references, outlines and bookmarks read
// the elements they point to or list. The kinds declare them with their
// fields (tools/elements/) and write the operations as members of their
// records; the operations read the element as its synthesis left it and
// take no style chain.

// Elements that references can point to.
struct Refable {
  static constexpr CapabilityId kId = capability_id("Refable");
  static constexpr std::string_view kName = "Refable";
  // The word before the number in references: the synthesized supplement
  // when it is content, else empty content.
  Content (*supplement)(const Content& element);
  // The counter whose value numbers the element.
  Counter (*counter)(const Content& element);
  // How the element is numbered; none when it is not.
  std::optional<Numbering> (*numbering)(const Content& element);
};

// Elements that outlines and bookmarks list: referable elements (every such
// kind also has `Refable`) with four operations more.
struct Outlinable : Refable {
  static constexpr CapabilityId kId = capability_id("Outlinable");
  static constexpr std::string_view kName = "Outlinable";
  // Whether the element wants to appear in outlines.
  bool (*outlined)(const Content& element);
  // The nesting level in outlines (1 for figures and equations).
  NonZeroU64 (*level)(const Content& element);
  // What an outline shows before the body, given the displayed numbers.
  Content (*prefix)(const Content& element, Content numbers);
  // What an outline shows for the element.
  MessageResult<Content> (*body)(const Content& element);
};

}  // namespace selvo::library

namespace selvo::library::model {

// The deepest heading level: counters keep one number per level and
// outlines one entry per level, so a level beyond any real document would
// make them as large as the number itself.
inline constexpr std::uint64_t kMaxHeadingLevel = 64;

// The element's operations as a referable element, else null.
const Refable* refable(const Content& element);
// The element's operations as an outlinable element, else null.
const Outlinable* outlinable(const Content& element);

// The supplement, a no-break space and the numbers; the numbers alone after
// an empty supplement.
Content supplemented(Content supplement, Content numbers);

}  // namespace selvo::library::model
