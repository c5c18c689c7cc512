#include "grid/grid_fixture.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "selvo/layout/rules.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/text/font.hpp"
#include "selvo/library/text/font_book.hpp"
#include "selvo/library/text/settings.hpp"
#include "selvo/utils/fault.hpp"
#include "support/flow_fixture.hpp"

namespace selvo::layout::testing::grid_tests {
namespace {

DiagResult<std::vector<Pair>> realize_paged(RealizeMode mode, Engine& engine, SplitLocator& locator,
                                            Arenas& arenas, const Content& content, StyleChain styles) {
  // Built on the first call and shared by every later one, whichever Paged makes it.
  static const NativeRuleMap kRules = rules::library_rules();
  return realize::realize(mode, engine, locator, arenas, content, styles, kRules);
}

}  // namespace

struct Paged::State {
  library::testing::TestEngine t;
  Styles shared;
};

Paged::Paged() : state_(std::make_unique<State>()) {
  state_->t.routines.realize = &realize_paged;
  state_->t.routines.layout_frame = &layout_frame;
  set_inline_layouter(&kFixedLines);
}

// Defined here because destroying the unique_ptr needs the complete State.
Paged::~Paged() { set_inline_layouter(nullptr); }

library::Styles& Paged::shared() { return state_->shared; }

void Paged::set_right_to_left() {
  library::text::TextElem::set_dir(state_->shared, library::TextDir{library::Dir::RTL});
}

void Paged::use_inline_layout(const std::vector<std::uint8_t>& face) {
  std::optional<library::Font> font = library::Font::make(library::Bytes(face), 0);
  if (!font) utils::fault("a test face that does not load");
  library::FontBook book;
  book.push(font->info());
  state_->t.world.set_font_book(std::make_shared<const utils::LazyHash<library::FontBook>>(std::move(book)));
  state_->t.world.add_font(*font);
  set_inline_layouter(nullptr);
}

DiagResult<Fragment> Paged::layout(const Content& content, double width, const std::vector<double>& heights) {
  RegionList regions(width, heights);
  const StyleChain chain(state_->shared);
  // A new locator with a fixed seed for each call, so the locations do not depend on what was laid
  // out before.
  Locator locator(7);
  return layout_fragment(state_->t.engine, content, locator, chain, regions.regions);
}

// ---- Blocks and cells ---------------------------------------------------------------------------

Content blk(const std::string& spec) { return Flow::block(spec); }
Content blk(const std::string& spec, library::Rel width) { return Flow::block(BlockSpec(spec).with_width(width)); }
Content split(const std::string& spec) { return Flow::split(spec); }

std::vector<Content> cells(const std::vector<std::string>& specs) {
  std::vector<Content> out;
  for (const std::string& spec : specs) out.push_back(cell(blk(spec)));
  return out;
}

std::vector<Content> joined(std::vector<Content> a, std::vector<Content> b) {
  for (Content& item : b) a.push_back(std::move(item));
  return a;
}

// A case that fails to lay out writes its errors under its heading, and the remaining cases still
// run.
std::string run(Paged& paged, const std::vector<Case>& cases) {
  std::string out;
  for (const Case& c : cases) {
    out += "## " + c.name + "\n" + describe_grid(paged.layout(c.content, c.width, c.heights), c.tags);
  }
  return out;
}

}  // namespace selvo::layout::testing::grid_tests
