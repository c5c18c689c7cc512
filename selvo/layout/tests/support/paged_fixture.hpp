#pragma once
// Small documents laid out through the flow with the paged rules in force
// and the stand-in lines and blocks of the flow tests, and the golden table
// they are compared in.

#include <string>
#include <utility>
#include <vector>

#include "selvo/layout/rules.hpp"
#include "support/flow_fixture.hpp"

namespace selvo::layout::testing {

inline DiagResult<std::vector<Pair>> realize_paged(RealizeMode mode, Engine& engine, SplitLocator& locator,
                                            Arenas& arenas, const Content& content,
                                            StyleChain styles) {
  static const NativeRuleMap kRules = rules::library_rules();
  return realize::realize(mode, engine, locator, arenas, content, styles, kRules);
}

// An engine whose realization applies the paged rules, with the stand-in
// lines and blocks of the flow tests.
class Paged {
 public:
  Paged() {
    t_.routines.realize = &realize_paged;
    t_.routines.layout_frame = &layout_frame;
    set_inline_layouter(&kFixedLines);
    library::model::ParElem::set_leading(shared_, Length::from_abs(Abs::pt(5)));
    library::model::ParElem::set_spacing(shared_, Length::from_abs(Abs::pt(8)));
  }
  ~Paged() { set_inline_layouter(nullptr); }
  Paged(const Paged&) = delete;
  Paged& operator=(const Paged&) = delete;

  Engine& engine() { return t_.engine; }
  Styles& shared() { return shared_; }

  DiagResult<Fragment> layout(const Content& content, Regions regions) {
    const StyleChain chain(shared_);
    Locator locator(7);
    return layout_fragment(t_.engine, content, locator, chain, regions);
  }

  DiagResult<Content> apply(const Content& content) {
    const StyleChain chain(shared_);
    static const NativeRuleMap kRules = rules::library_rules();
    return kRules.get(Target::Paged, content)->apply(content, t_.engine, chain);
  }

 private:
  library::testing::TestEngine t_;
  Styles shared_;
};

inline Content blk(const std::string& spec) { return Flow::block(spec); }
inline Content par(const std::string& spec) { return Flow::par(spec); }
inline Length pt(double value) { return Length::from_abs(Abs::pt(value)); }
inline Rel rel_pt(double value) { return Rel::from_length(pt(value)); }

inline Content seq(std::vector<Content> children) { return Content::sequence(std::move(children)); }

struct Case {
  std::string name;
  Content content;
  double width = 595.28;
  std::vector<double> heights = {841.89};
};

inline std::string run(Paged& paged, const std::vector<Case>& cases) {
  std::string out;
  for (const Case& c : cases) {
    RegionList regions(c.width, c.heights);
    out += "## " + c.name + "\n" + describe(paged.layout(c.content, regions.regions));
  }
  return numbered_locations(out);
}

}  // namespace selvo::layout::testing
