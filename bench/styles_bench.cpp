// Reading styles through a chain shaped as a document's: a long list of the
// document's own set rules at the root, a few short lists inside it (a table,
// a cell, a run of text), looked up for fields the chain sets, fields only
// the long list sets and fields no list sets (most lookups). Also the cost
// of making a link over the long list, as every styled piece of content does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/styles.hpp"

namespace {

using namespace selvo::library;

Property length_property(Element elem, std::uint8_t id, double points) {
  return Property(elem, id, Block::make(Length::from_abs(Abs::pt(points))));
}

Styles list_of(std::vector<Property> properties) {
  Styles out;
  for (Property& property : properties) out.set(std::move(property));
  return out;
}

// The root list: `range(0)` properties over text, paragraph and pad fields.
Styles root_list(std::int64_t size) {
  std::vector<Property> properties;
  const Element elems[] = {text::TextElem::elem(), model::ParElem::elem(), layout::PadElem::elem()};
  for (std::int64_t i = 0; i < size; ++i) {
    properties.push_back(length_property(elems[i % 3], static_cast<std::uint8_t>(i / 3), 1));
  }
  return list_of(std::move(properties));
}

struct Field {
  Element elem;
  std::uint8_t id;
};

void chain_find(benchmark::State& state) {
  const Styles root = root_list(state.range(0));
  const Styles table = list_of({length_property(model::ParElem::elem(), 200, 1)});
  const Styles cell = list_of({length_property(layout::PadElem::elem(), 201, 1)});
  const Styles run = list_of({length_property(text::TextElem::elem(), 202, 1)});
  const StyleChain base(root);
  const StyleChain with_table = base.chain(table);
  const StyleChain with_cell = with_table.chain(cell);
  const StyleChain chain = with_cell.chain(run);
  // One of every four lookups finds the field in the root list, one in an
  // inner list, and two find nothing anywhere.
  std::vector<Field> fields;
  for (std::uint8_t id = 0; id < 16; ++id) {
    fields.push_back({text::TextElem::elem(), static_cast<std::uint8_t>(id % 4)});
    fields.push_back({text::TextElem::elem(), 202});
    fields.push_back({text::TextElem::elem(), static_cast<std::uint8_t>(100 + id)});
    fields.push_back({model::ParElem::elem(), static_cast<std::uint8_t>(120 + id)});
  }
  for (auto _ : state) {
    for (const Field& field : fields) benchmark::DoNotOptimize(chain.find(field.elem, field.id));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * fields.size()));
}
BENCHMARK(chain_find)->Arg(4)->Arg(16)->Arg(48);

void chain_link_over_long_list(benchmark::State& state) {
  const Styles root = root_list(state.range(0));
  const StyleChain outer;
  for (auto _ : state) benchmark::DoNotOptimize(outer.chain(root));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(chain_link_over_long_list)->Arg(4)->Arg(48);

}  // namespace
