// The built-in symbol modules: their counts, that every text is one grapheme
// cluster, and that no two names or variants collide.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "selvo/library/foundations/symbol.hpp"
#include "selvo/syntax/chars.hpp"
#include "selvo/utils/grapheme.hpp"

namespace selvo::library {
namespace symbol_tables_test {

// Tally for one list. A nested module adds one to `modules`, and its contents are not counted.
struct Counts {
  std::size_t singles = 0;
  std::size_t variants = 0;
  std::size_t modules = 0;
};

// Does not descend into `definition.module`, so the three tallies describe only the level passed
// in.
Counts count(std::span<const SymbolDefinition> definitions) {
  Counts counts;
  for (const SymbolDefinition& definition : definitions) {
    switch (definition.kind) {
      case SymbolDefinition::Kind::Single: ++counts.singles; break;
      case SymbolDefinition::Kind::Variants: ++counts.variants; break;
      case SymbolDefinition::Kind::Module: ++counts.modules; break;
    }
  }
  return counts;
}

// Cuts at each dot and keeps empty parts. "a.b" finds the dot at 1, pushes "a", restarts at 2 and
// pushes "b"; "a." gives "a" and "", so a stray dot still reaches the caller's identifier check.
std::vector<std::string> split(std::string_view modifiers) {
  std::vector<std::string> parts;
  // Without this return the loop would push one empty part, and a default variant would be checked
  // as if it had a modifier named "".
  if (modifiers.empty()) return parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = modifiers.find('.', start);
    parts.emplace_back(modifiers.substr(start, dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Checks one module and its nested modules; `path` names it in failures.
void check_module(std::span<const SymbolDefinition> definitions, const std::string& path) {
  // Each recursive call starts its own set, so a nested module may reuse a name from its parent.
  std::set<std::string_view> names;
  for (const SymbolDefinition& definition : definitions) {
    const std::string where = path + "." + std::string(definition.name);
    EXPECT_TRUE(syntax::is_valid_ident(definition.name)) << where;
    EXPECT_TRUE(names.insert(definition.name).second) << "repeated name " << where;
    switch (definition.kind) {
      case SymbolDefinition::Kind::Single:
        EXPECT_TRUE(utils::grapheme::is_single_cluster(definition.text)) << where;
        break;
      case SymbolDefinition::Kind::Module:
        check_module(definition.module, where);
        break;
      case SymbolDefinition::Kind::Variants: {
        ASSERT_FALSE(definition.variants.empty()) << where;
        std::set<std::vector<std::string>> sets;
        const Symbol symbol = Symbol::table(definition.variants);
        EXPECT_TRUE(utils::grapheme::is_single_cluster(symbol.get())) << where;
        for (const VariantEntry& entry : definition.variants) {
          const std::string variant = where + (entry.modifiers.empty() ? "" : ".") +
                                      std::string(entry.modifiers);
          EXPECT_TRUE(utils::grapheme::is_single_cluster(entry.value)) << variant;
          std::vector<std::string> parts = split(entry.modifiers);
          for (const std::string& part : parts)
            EXPECT_TRUE(syntax::is_valid_ident(part)) << variant;
          // Sorting puts equal names side by side for adjacent_find and gives `sets` one key per
          // combination: "b.a" becomes {a, b} and collides with "a.b".
          std::sort(parts.begin(), parts.end());
          EXPECT_EQ(std::adjacent_find(parts.begin(), parts.end()), parts.end()) << variant;
          EXPECT_TRUE(sets.insert(parts).second) << "colliding variant " << variant;
          // Applying a variant's own modifiers reaches exactly that variant.
          Symbol reached = symbol;
          // Splits again because `parts` is sorted by now; this walk follows the order in which
          // the table spells the modifiers. Each step must succeed, so for "a.b" the symbol has to
          // accept "a" alone first.
          for (const std::string& part : split(entry.modifiers)) {
            auto applied = reached.apply_modifier(part);
            ASSERT_TRUE(applied.has_value()) << variant;
            reached = std::move(applied->symbol);
          }
          // Fails if the lookup settles on another entry once this variant's full set has been
          // applied.
          EXPECT_EQ(reached.get(), entry.value) << variant;
        }
        break;
      }
    }
  }
}

// Linear search for an exact name; null if there is none. The pointer refers into the list passed
// in and is valid only as long as that storage. Nested modules are not searched.
const SymbolDefinition* find(std::span<const SymbolDefinition> definitions,
                             std::string_view name) {
  for (const SymbolDefinition& definition : definitions)
    if (definition.name == name) return &definition;
  return nullptr;
}

TEST(SymbolTables, SymCounts) {
  const auto sym = sym_definitions();
  // The tallies below sum to this: 169 + 128 + 2 = 299. Adding or removing a top-level symbol
  // means changing the total and the tally of its kind together.
  EXPECT_EQ(sym.size(), 299u);
  const Counts counts = count(sym);
  EXPECT_EQ(counts.singles, 169u);
  EXPECT_EQ(counts.variants, 128u);
  EXPECT_EQ(counts.modules, 2u);
  const SymbolDefinition* control = find(sym, "control");
  const SymbolDefinition* gender = find(sym, "gender");
  ASSERT_NE(control, nullptr);
  ASSERT_NE(gender, nullptr);
  EXPECT_EQ(control->kind, SymbolDefinition::Kind::Module);
  EXPECT_EQ(control->module.size(), 32u);
  EXPECT_EQ(gender->kind, SymbolDefinition::Kind::Module);
  EXPECT_EQ(gender->module.size(), 5u);
}

TEST(SymbolTables, EmojiCounts) {
  const auto emoji = emoji_definitions();
  EXPECT_EQ(emoji.size(), 772u);
  const Counts counts = count(emoji);
  EXPECT_EQ(counts.singles, 588u);
  EXPECT_EQ(counts.variants, 184u);
  EXPECT_EQ(counts.modules, 0u);
}

TEST(SymbolTables, EntriesAreSingleClustersWithoutCollisions) {
  check_module(sym_definitions(), "sym");
  check_module(emoji_definitions(), "emoji");
}

TEST(SymbolTables, SampleLookups) {
  const SymbolDefinition* arrow = find(sym_definitions(), "arrow");
  ASSERT_NE(arrow, nullptr);
  // Narrows the whole table one modifier at a time; the symbol from this step is the receiver of
  // the next.
  auto right = Symbol::table(arrow->variants).apply_modifier("right");
  ASSERT_TRUE(right.has_value());
  auto long_right = right->symbol.apply_modifier("long");
  ASSERT_TRUE(long_right.has_value());
  EXPECT_EQ(long_right->symbol.get(), "\xE2\x9F\xB6");  // U+27F6
  const SymbolDefinition* space = find(find(sym_definitions(), "control")->module, "space");
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->text, " ");
}

}  // namespace symbol_tables_test
}  // namespace selvo::library
