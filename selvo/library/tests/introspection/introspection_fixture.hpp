#pragma once
// Small documents for introspection tests: located metadata elements placed
// as tags on pages, and an engine that asks a given introspector.

#include <memory>
#include <optional>
#include <vector>

#include "fake_world.hpp"
#include "selvo/library/elements/introspection/metadata_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/introspection/locator.hpp"
#include "selvo/library/introspection/tag_introspector.hpp"
#include "selvo/library/routines.hpp"

namespace selvo::library::testing {

inline Span test_span(std::uint64_t number) {
  return Span::from_number(FileId::from_raw(1).value(), number).value();
}

// An engine asking `introspector`, with its own sink, world and route.
struct IntrospectionEngine {
  explicit IntrospectionEngine(const Introspector& introspector,
                               utils::Constraint<Introspector>* constraint = nullptr)
      : engine{&routines,
               Tracked<World>(world),
               Tracked<Introspector>(introspector, constraint),
               Tracked<TracedSpan>(traced),
               TrackedMut<Sink>(sink),
               Route()} {}

  RoutineTable routines{};
  FakeWorld world{FileId::from_raw(1).value()};
  TracedSpan traced;
  Sink sink;
  Engine engine;
};

inline Content metadata(Value value) {
  return Content::pack(introspection::MetadataElem{std::move(value)});
}

// Places elements one after another as tags: each is located through one
// split locator (keyed by its field hash), put on the given page at
// (0pt, 10pt * index) and closed at once unless `nest` keeps it open
// around the rest.
class TagPlacer final {
 public:
  Content place(Content element, std::uint64_t page = 1, bool nest = false) {
    utils::Hash128 key = element.field_hash();
    Locator child = split_.next_inner(key);
    Location location(std::get<LocatorResolution::Hash>(child.resolve().value).hash);
    Content located = std::move(element).located(location);
    PagedPosition position{page, Point{Abs::zero(), Abs::pt(10.0 * static_cast<double>(count_++))}};
    tags_.push_back({ElementTag::start(located, {true, false}), position});
    if (nest) {
      open_.push_back({location, key});
    } else {
      tags_.push_back({ElementTag::end(location, key, {true, false}), position});
    }
    pages_ = std::max(pages_, page);
    return located;
  }

  // Closes the innermost element left open.
  void close() {
    auto [location, key] = open_.back();
    open_.pop_back();
    tags_.push_back({ElementTag::end(location, key, {true, false}), {}});
  }

  std::shared_ptr<const TagIntrospector> build(std::vector<PageInfo> pages = {}) const {
    if (pages.empty()) pages.resize(pages_);
    return std::make_shared<const TagIntrospector>(tags_, std::move(pages));
  }

 private:
  SplitLocator split_ = Locator(1).split();
  std::vector<PlacedTag> tags_;
  std::vector<std::pair<Location, utils::Hash128>> open_;
  std::uint64_t count_ = 0;
  std::uint64_t pages_ = 1;
};

}  // namespace selvo::library::testing
