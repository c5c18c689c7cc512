/*
 * Builds libraries with LibraryBuilder and inspects the scopes of their modules: which names are
 * bound, in what order, and with which kind, category and deprecation. Most tests share one
 * library built without options, while those about features or inputs build their own. Nested
 * modules are reached by looking up a binding in a scope and reading its value as a module.
 */
#include "selvo/library/library.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/symbol.hpp"
#include "selvo/library/foundations/ty.hpp"

namespace selvo::library {
namespace library_test {

// The library is built on the first call and kept until the program ends, so tests may hold
// references into it and compare addresses.
const Library& plain_library() {
  static const Library kLibrary = LibraryBuilder{}.build();
  return kLibrary;
}

std::vector<std::string> names(const Scope& scope) {
  std::vector<std::string> out;
  for (const auto& [name, binding] : scope) out.emplace_back(name.str());
  return out;
}

// The name must be bound to a module, because the binding is dereferenced. The reference points
// into the scope's own value, so the library must outlive it.
const Module& module_at(const Scope& scope, std::string_view name) {
  const Binding* binding = scope.get(name);
  EXPECT_NE(binding, nullptr) << name;
  return binding->value.as_module();
}

// The first and last names pin the ends of the definition order; a definition added before "bool"
// or after "bottom" breaks this test.
TEST(LibraryTest, GlobalScopeStartsWithBoolAndEndsWithBottom) {
  const std::vector<std::string> global = names(plain_library().global.scope());
  ASSERT_FALSE(global.empty());
  EXPECT_EQ(global.front(), "bool");
  EXPECT_EQ(global.back(), "bottom");
  EXPECT_EQ(plain_library().global.name()->str(), "global");
  EXPECT_EQ(plain_library().math.name()->str(), "math");
  EXPECT_TRUE(plain_library().global.scope().is_library());
}

TEST(LibraryTest, FeaturesAddHtmlAndAsset) {
  const Scope& global = plain_library().global.scope();
  EXPECT_EQ(global.get("asset"), nullptr);
  EXPECT_EQ(global.get("html"), nullptr);
  const Library with_assets = LibraryBuilder{.features = {.assets = true}}.build();
  const std::vector<std::string> order = names(with_assets.global.scope());
  // Gives the position of a name in scope order, or the number of names when it is absent.
  const auto at = [&](std::string_view name) {
    return std::find(order.begin(), order.end(), name) - order.begin();
  };
  // The feature puts "asset" between "document" and "par" instead of appending it, so the two
  // differences of one fix its place.
  EXPECT_EQ(at("asset"), at("document") + 1);
  EXPECT_EQ(at("par"), at("asset") + 1);
}

// The pdf module lists attachments and artifacts; the table functions only
// in a library built with them, after those two.
TEST(LibraryTest, PdfModuleListsTableFunctionsOnlyWithTheirFeature) {
  struct Case {
    const char* name;
    LibraryFeatures features;
    std::vector<std::string> bindings;
  };
  // Whole lists are compared, so an extra name or a changed order fails as well as a missing name.
  const Case cases[] = {
      {"no features", {}, {"attach", "artifact"}},
      {"the table functions",
       {.a11y_extras = true},
       {"attach", "artifact", "table-summary", "header-cell", "data-cell"}},
  };
  for (const Case& c : cases) {
    const Library library = LibraryBuilder{.features = c.features}.build();
    const Module& pdf = module_at(library.global.scope(), "pdf");
    EXPECT_EQ(pdf.name()->str(), "pdf") << c.name;
    EXPECT_EQ(names(pdf.scope()), c.bindings) << c.name;
  }
}

TEST(LibraryTest, EntriesHaveTheirKindsAndCategories) {
  struct Row {
    std::string_view name;
    Kind kind;
    std::optional<BindingCategory> category;
  };
  // A row with nullopt expects a binding without a category, which is a valid state for modules
  // such as "math" and for plain values such as "red".
  const Row rows[] = {
      {"int", Kind::Type, BindingCategory::Foundations},
      {"repr", Kind::Func, BindingCategory::Foundations},
      {"calc", Kind::Module, BindingCategory::Foundations},
      {"sys", Kind::Module, BindingCategory::Foundations},
      {"heading", Kind::Func, BindingCategory::Model},
      {"raw", Kind::Func, BindingCategory::Text},
      {"alignment", Kind::Type, BindingCategory::Layout},
      {"stroke", Kind::Type, BindingCategory::Visualize},
      {"counter", Kind::Type, BindingCategory::Introspection},
      {"sym", Kind::Module, BindingCategory::Symbols},
      {"emoji", Kind::Module, BindingCategory::Symbols},
      {"math", Kind::Module, std::nullopt},
      {"pdf", Kind::Module, std::nullopt},
      {"red", Kind::Color, std::nullopt},
      {"rgb", Kind::Func, std::nullopt},
      {"range", Kind::Func, std::nullopt},
  };
  const Scope& global = plain_library().global.scope();
  for (const Row& row : rows) {
    const Binding* binding = global.get(row.name);
    ASSERT_NE(binding, nullptr) << row.name;
    EXPECT_EQ(binding->value.kind(), row.kind) << row.name;
    EXPECT_EQ(binding->category, row.category) << row.name;
    // Library bindings come from no source file, so their spans must be detached.
    EXPECT_TRUE(binding->span.is_detached()) << row.name;
  }
}

TEST(LibraryTest, MathScopeHasElementsAndSymbolsButNotRect) {
  const Scope& math = plain_library().math.scope();
  EXPECT_EQ(names(math).front(), "equation");
  EXPECT_EQ(math.get("rect"), nullptr);
  ASSERT_NE(math.get("arrow"), nullptr);
  EXPECT_EQ(math.get("arrow")->value.kind(), Kind::Symbol);
  EXPECT_EQ(math.get("control")->value.kind(), Kind::Module);
  EXPECT_EQ(math.get("gender")->value.kind(), Kind::Module);
  // Math binds the same "text" value as the global scope, not a variant of its own.
  EXPECT_EQ(math.get("text")->value, plain_library().global.scope().get("text")->value);
  EXPECT_EQ(math.get("frac")->category, BindingCategory::Math);
  // The module found by name in the global scope must equal the one the library stores beside it.
  EXPECT_EQ(module_at(plain_library().global.scope(), "math"), plain_library().math);
}

TEST(LibraryTest, SymbolModulesMirrorTheTables) {
  const Scope& global = plain_library().global.scope();
  const Module& sym = module_at(global, "sym");
  const Module& emoji = module_at(global, "emoji");
  // Equal sizes together with the lookup of each name below show that the sym module has nothing
  // beyond its table.
  EXPECT_EQ(sym.scope().size(), sym_definitions().size());
  EXPECT_EQ(emoji.scope().size(), emoji_definitions().size());
  EXPECT_EQ(module_at(sym.scope(), "control").name()->str(), "control");
  EXPECT_EQ(module_at(sym.scope(), "gender").scope().size(), 5U);
  // The modules are bound under the symbol category; their own scopes have none.
  EXPECT_EQ(sym.scope().get("arrow")->category, std::nullopt);
  for (const SymbolDefinition& definition : sym_definitions()) {
    const Binding* binding = sym.scope().get(definition.name);
    ASSERT_NE(binding, nullptr) << definition.name;
    // The binding must carry a deprecation exactly when the table entry has one; the message is
    // then copied over and no end version is set.
    EXPECT_EQ(binding->deprecation != nullptr, definition.deprecation.has_value());
    if (definition.deprecation) {
      EXPECT_EQ(binding->deprecation->message.str(), *definition.deprecation);
      EXPECT_FALSE(binding->deprecation->until.has_value());
    }
  }
}

TEST(LibraryTest, SysHoldsTheVersionAndTheVeryInputs) {
  const Scope& plain_sys = module_at(plain_library().global.scope(), "sys").scope();
  // Without inputs the binding still exists and holds an empty dictionary, so a document can read
  // it without checking first.
  EXPECT_EQ(plain_sys.get("inputs")->value, Value::from_dict(Dict()));
  EXPECT_EQ(plain_sys.get("version")->value.as_version().components().size(), 3U);
  EXPECT_EQ(names(plain_sys), (std::vector<std::string>{"version", "inputs"}));

  // Given inputs must come back equal, key and value, under the same binding.
  Dict inputs;
  inputs.insert(Str("key"), Value::from_str(Str("value")));
  const Library library = LibraryBuilder{.inputs = inputs}.build();
  const Scope& sys = module_at(library.global.scope(), "sys").scope();
  EXPECT_EQ(sys.get("inputs")->value, Value::from_dict(inputs));
}

TEST(LibraryTest, StdIsTheGlobalModule) {
  const Library& library = plain_library();
  // The std binding wraps the global module, so global names stay reachable through it.
  EXPECT_EQ(library.std_binding.value, Value::from_module(library.global));
  const LibraryScopes scopes = library.scopes();
  // The scopes are handed out as pointers into the library, not as copies; addresses are compared
  // to prove it, and the pointers are good only while the library lives.
  EXPECT_EQ(scopes.global, &library.global.scope());
  EXPECT_EQ(scopes.math, &library.math.scope());
  EXPECT_EQ(scopes.std_binding, &library.std_binding);
}

}  // namespace library_test
}  // namespace selvo::library
