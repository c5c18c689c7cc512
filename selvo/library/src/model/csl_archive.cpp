// The archive of built-in citation styles: the name table (generated from
// data/csl/styles.tsv) and the packed style files.

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "csl_embedded.hpp"
#include "csl/style.hpp"
#include "csl_reader.hpp"
#include "selvo/library/model/csl.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace {

// A style's names are one run in `kNames`: a row with `first_name` 4 and `name_count` 2 owns
// `kNames[4]` and `kNames[5]`. Both numbers are 8 bits wide, so no run can start past index 255.
struct StyleRow {
  std::uint8_t first_name;
  std::uint8_t name_count;
  std::string_view title;
};

struct DeprecatedRow {
  std::string_view name;
  std::string_view replacement;
};

#include "csl_archive.inc"

// Ties the generated table to the class: a number below `kCount` is then a valid index into
// `kStyles`.
static_assert(std::size(kStyles) == BuiltinStyle::kCount);

// Every name with its style, sorted by name for lookup.
using NameIndex = std::array<std::pair<std::string_view, std::uint8_t>, std::size(kNames)>;

// Built on the first call and shared from then on. The `name_count` values must add up to the size
// of `kNames`, since `at` runs through the whole array without a check of its own.
const NameIndex& name_index() {
  static const NameIndex index = [] {
    NameIndex out{};
    std::size_t at = 0;
    for (std::size_t style = 0; style < std::size(kStyles); ++style) {
      for (std::size_t i = 0; i < kStyles[style].name_count; ++i) {
        out[at++] = {kNames[kStyles[style].first_name + i], static_cast<std::uint8_t>(style)};
      }
    }
    // Pairs compare by name first, the order the binary search in `by_name` relies on.
    std::sort(out.begin(), out.end());
    return out;
  }();
  return index;
}

}  // namespace

std::optional<BuiltinStyle> BuiltinStyle::by_name(std::string_view name) {
  const NameIndex& index = name_index();
  const auto found =
      std::lower_bound(index.begin(), index.end(), name,
                       [](const auto& entry, std::string_view key) { return entry.first < key; });
  // The search stops at the first entry not less than `name`, which may be a different, later
  // name, so equality is still checked.
  if (found == index.end() || found->first != name) return std::nullopt;
  return BuiltinStyle(found->second);
}

BuiltinStyle BuiltinStyle::from_number(std::size_t number) {
  // `number_` indexes the tables unchecked elsewhere, so the range is enforced here.
  if (number >= kCount) utils::fault("no built-in citation style has this number");
  return BuiltinStyle(static_cast<std::uint8_t>(number));
}

std::span<const std::string_view> BuiltinStyle::names() const {
  const StyleRow& row = kStyles[number_];
  return {kNames + row.first_name, row.name_count};
}

std::string_view BuiltinStyle::display_name() const { return kStyles[number_].title; }

// Every call unpacks, parses and compiles again; nothing is cached here, so a caller that needs
// the style repeatedly should hold on to the pointer. A failure is a fault and not a returned
// error.
std::shared_ptr<const csl::Style> BuiltinStyle::get() const {
  const std::string text = inflate_packed(csl_embedded::packed_start(), csl_embedded::kStyleRanges[number_],
                                          "citation style archive");
  auto style = read_csl_style(text);
  if (!style.has_value()) {
    utils::fault("the built-in citation style " + std::string(names()[0]) +
                 " is no independent style: " + style.error().str());
  }
  // The root node is only a handle into the tree that `style` owns, so `style` has to stay alive
  // during this call.
  auto compiled = csl::compile_style((*style)->root());
  if (!compiled.has_value()) {
    utils::fault("the built-in citation style " + std::string(names()[0]) +
                 " does not compile: " + compiled.error().str());
  }
  return std::move(compiled).value();
}

std::optional<std::string_view> BuiltinStyle::deprecated_replacement(std::string_view name) {
  for (const DeprecatedRow& row : kDeprecated) {
    if (row.name == name) return row.replacement;
  }
  return std::nullopt;
}

}  // namespace selvo::library
