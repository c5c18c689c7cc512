// The assembly of the standard library. What the global and math scopes
// hold, and in which order, is the data of the tables below: a definition
// that a later part of the library adds is one more row.

#include "selvo/library/library.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "selvo/library/elements/introspection.hpp"
#include "selvo/library/elements/layout.hpp"
#include "selvo/library/elements/math.hpp"
#include "selvo/library/elements/model.hpp"
#include "selvo/library/elements/pdf.hpp"
#include "selvo/library/elements/text.hpp"
#include "selvo/library/elements/visualize.hpp"
#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/calc_natives.hpp"
#include "selvo/library/foundations/content_natives.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/kind_casts.hpp"
#include "selvo/library/foundations/native_rules.hpp"
#include "selvo/library/foundations/natives.hpp"
#include "selvo/library/foundations/regex.hpp"
#include "selvo/library/foundations/symbol.hpp"
#include "selvo/library/foundations/ty.hpp"
#include "selvo/library/foundations/value_natives.hpp"
#include "selvo/library/foundations/version.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/introspection/location_value.hpp"
#include "selvo/library/introspection/natives.hpp"
#include "selvo/library/model/natives.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/layout/dir.hpp"
#include "selvo/library/layout/layout_natives.hpp"
#include "selvo/library/loading/loading.hpp"
#include "selvo/library/plugin/plugin.hpp"
#include "selvo/library/math/natives.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/library/text/natives.hpp"
#include "selvo/library/visualize/color_natives.hpp"
#include "selvo/library/visualize/stroke_value.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/version.hpp"

namespace selvo::library {
namespace {

using TypeRecordFn = const TypeRecord& (*)();
// What the rows of modules are made from.
struct Assembly {
  // Both members are references, so an Assembly must not outlive the builder and math module it
  // was made from.
  const LibraryBuilder& builder;
  // Built before the global scope, which binds it.
  const Module& math;
};
using ModuleFn = Module (*)(const Assembly& assembly);
// Binds a group of definitions that lives with its own data.
using BinderFn = void (*)(Scope& scope);
// The category of the rows that follow.
struct Category {
  std::optional<BindingCategory> category;
};
// A row bound only when the builder has a feature.
enum class Feature : std::uint8_t { Always, Html, Assets, A11yExtras };

// One row: a type by kind or by record, a native function, an element, a
// named module, or a group of definitions.
struct Entry {
  // The type of a row's first item selects the alternative. Functions are told apart by signature:
  // one that takes a Scope is a binder, one that takes an Assembly makes a module, and one without
  // parameters yields a type record.
  std::variant<Category, Kind, TypeRecordFn, const NativeFuncData*, const ElementVtable*, ModuleFn,
               BinderFn>
      what;
  // Read for module rows alone; types, functions and elements bring their own names, and binders
  // name what they bind.
  std::string_view name = {};
  Feature feature = Feature::Always;
};

constexpr Category kFoundations{BindingCategory::Foundations};

Module calc_module(const Assembly&) { return calc::module(); }

Module sys_from_builder(const Assembly& assembly) {
  // Without inputs from the builder, `sys.inputs` is an empty dictionary, so the name is bound in
  // either case.
  return sys_module(assembly.builder.inputs.value_or(Dict()));
}

// Returns a copy, so the global scope binds the same finished math module that build stores in the
// library.
Module math_of(const Assembly& assembly) { return assembly.math; }

Module html_module(const Assembly& assembly) {
  const RoutineTable* routines = assembly.builder.routines;
  // Reached when the HTML feature is on, since the table row is skipped otherwise. A builder
  // without HTML may therefore leave the routines null.
  if (routines == nullptr || routines->html_module == nullptr) {
    utils::fault("a library with HTML needs the routine that builds its module");
  }
  return routines->html_module();
}

// Declared ahead because kGlobal refers to it, while its definition needs bind_entries and kPdf
// further down.
Module pdf_module(const Assembly& assembly);

void bind_symbol_modules(Scope& scope) {
  // Wraps the two symbol lists as module definitions, so that bind_symbols builds their nested
  // scopes the same way as for any submodule inside them.
  const SymbolDefinition modules[] = {
      {"emoji", SymbolDefinition::Kind::Module, {}, {}, emoji_definitions()},
      {"sym", SymbolDefinition::Kind::Module, {}, {}, sym_definitions()},
  };
  bind_symbols(scope, modules);
}

// Math gets the symbols as direct names, whereas the global scope reaches them through the `sym`
// module.
void bind_sym_directly(Scope& scope) { bind_symbols(scope, sym_definitions()); }

// Binds `names`, with their categories, from the group that `define` binds:
// for functions whose records stay private to the module that binds them.
void bind_from(Scope& scope, void (*define)(Scope&), std::span<const std::string_view> names) {
  // The whole group is bound into a temporary scope and the wanted bindings are copied out; the
  // rest is dropped with it.
  Scope group;
  define(group);
  for (std::string_view name : names) {
    const Binding* binding = group.get(name);
    // A name that the group no longer binds raises a fault here instead of silently disappearing
    // from the library.
    if (binding == nullptr) utils::fault("the library group lacks `" + std::string(name) + "`");
    scope.bind(Str(name), *binding);
  }
}

void bind_text_functions(Scope& scope) {
  // These names must match what text::define binds, letter for letter.
  constexpr std::string_view kNames[] = {"lower", "upper", "lorem"};
  bind_from(scope, &text::define, kNames);
}

void bind_layout_functions(Scope& scope) {
  constexpr std::string_view kNames[] = {"measure", "layout"};
  bind_from(scope, &layout::define, kNames);
}

void bind_introspection_functions(Scope& scope) {
  constexpr std::string_view kNames[] = {"here", "query", "locate"};
  bind_from(scope, &introspection::define, kNames);
}

void bind_directions_and_alignments(Scope& scope) {
  for (Dir dir : {Dir::LTR, Dir::RTL, Dir::TTB, Dir::BTT}) {
    // The name comes from the value's own repr, so a direction is bound under the text it prints
    // as. The alignments below work the same way.
    scope.define(Str(dir.repr()), dir.into_value());
  }
  for (HAlignment h : {HAlignment::Start, HAlignment::Left, HAlignment::Center, HAlignment::Right,
                       HAlignment::End}) {
    // Each name stands for an alignment on one axis; the other axis is left open.
    scope.define(Str(repr(h)), Alignment(h).into_value());
  }
  for (VAlignment v : {VAlignment::Top, VAlignment::Horizon, VAlignment::Bottom}) {
    scope.define(Str(repr(v)), Alignment(v).into_value());
  }
}

// Rows are bound from top to bottom, and a category row applies until the next one. Moving a row
// across a category row therefore changes its category, and the empty category near the end leaves
// the rows after it without one.
const Entry kGlobal[] = {
    {kFoundations},
    {Kind::Bool}, {Kind::Int}, {Kind::Float}, {Kind::Str}, {Kind::Label}, {Kind::Bytes},
    {Kind::Content}, {Kind::Array}, {Kind::Dict}, {Kind::Func}, {Kind::Args}, {Kind::Type},
    {Kind::Module}, {&Regex::type_record}, {&ElementSelector::type_record}, {Kind::Datetime},
    {Kind::Decimal}, {Kind::Symbol},
    {Kind::Duration}, {Kind::Version}, {&path_type_record},
    {&kRepr}, {&kPanic}, {&kAssert}, {&kEval}, {&kPluginLoad}, {&kNativeTarget},
    {&calc_module, "calc"}, {&sys_from_builder, "sys"},

    {Category{BindingCategory::Model}},
    {&model::DocumentElem::kVtable}, {&model::AssetElem::kVtable, {}, Feature::Assets},
    {&model::ParElem::kVtable}, {&model::ParbreakElem::kVtable}, {&model::StrongElem::kVtable},
    {&model::EmphElem::kVtable}, {&model::ListElem::kVtable}, {&model::EnumElem::kVtable},
    {&model::TermsElem::kVtable}, {&model::LinkElem::kVtable}, {&model::TitleElem::kVtable},
    {&model::HeadingElem::kVtable}, {&model::DividerElem::kVtable}, {&model::FigureElem::kVtable},
    {&model::QuoteElem::kVtable}, {&model::FootnoteElem::kVtable}, {&model::OutlineElem::kVtable},
    {&model::RefElem::kVtable}, {&model::CiteElem::kVtable}, {&model::BibliographyElem::kVtable},
    {&model::TableElem::kVtable}, {&kNumbering},

    {Category{BindingCategory::Text}},
    {&text::TextElem::kVtable}, {&text::LinebreakElem::kVtable}, {&text::SmartQuoteElem::kVtable},
    {&text::SubElem::kVtable}, {&text::SuperElem::kVtable}, {&text::UnderlineElem::kVtable},
    {&text::OverlineElem::kVtable}, {&text::StrikeElem::kVtable}, {&text::HighlightElem::kVtable},
    {&text::SmallcapsElem::kVtable}, {&text::RawElem::kVtable},
    {&bind_text_functions},

    {Category{BindingCategory::Layout}},
    {Kind::Length}, {Kind::Angle}, {Kind::Ratio}, {Kind::Relative}, {Kind::Fraction},
    {&Dir::type_record}, {&Alignment::type_record},
    {&layout::PageElem::kVtable}, {&layout::PagebreakElem::kVtable}, {&layout::VElem::kVtable},
    {&layout::HElem::kVtable}, {&layout::BoxElem::kVtable}, {&layout::BlockElem::kVtable},
    {&layout::StackElem::kVtable}, {&layout::GridElem::kVtable}, {&layout::ColumnsElem::kVtable},
    {&layout::ColbreakElem::kVtable}, {&layout::PlaceElem::kVtable}, {&layout::AlignElem::kVtable},
    {&layout::PadElem::kVtable}, {&layout::RepeatElem::kVtable}, {&layout::MoveElem::kVtable},
    {&layout::ScaleElem::kVtable}, {&layout::RotateElem::kVtable}, {&layout::SkewElem::kVtable},
    {&layout::HideElem::kVtable},
    {&bind_layout_functions},

    {Category{BindingCategory::Visualize}},
    {Kind::Color}, {Kind::Gradient}, {Kind::Tiling}, {&stroke_type_record},
    {&visualize::ImageElem::kVtable}, {&visualize::LineElem::kVtable},
    {&visualize::RectElem::kVtable}, {&visualize::SquareElem::kVtable},
    {&visualize::EllipseElem::kVtable}, {&visualize::CircleElem::kVtable},
    {&visualize::PolygonElem::kVtable}, {&visualize::CurveElem::kVtable},

    {Category{BindingCategory::Introspection}},
    {&location_type}, {&counter_type}, {&state_type},
    {&introspection::MetadataElem::kVtable},
    {&bind_introspection_functions},

    {Category{BindingCategory::DataLoading}},
    {&kLoadingRead}, {&kLoadingCsv}, {&kLoadingJson}, {&kLoadingToml}, {&kLoadingYaml},
    {&kLoadingCbor}, {&kLoadingXml},

    {Category{BindingCategory::Symbols}},
    {&bind_symbol_modules},

    {Category{}},
    {&math_of, "math"}, {&pdf_module, "pdf"}, {&html_module, "html", Feature::Html},
    {&bind_color_globals}, {&kArrayRange},
    {&bind_directions_and_alignments},
};

const Entry kMath[] = {
    {Category{BindingCategory::Math}},
    {&math::EquationElem::kVtable}, {&text::TextElem::kVtable}, {&math::LrElem::kVtable},
    {&math::MidElem::kVtable}, {&math::AttachElem::kVtable}, {&math::StretchElem::kVtable},
    {&math::ScriptsElem::kVtable}, {&math::LimitsElem::kVtable}, {&math::AccentElem::kVtable},
    {&math::UnderlineElem::kVtable}, {&math::OverlineElem::kVtable},
    {&math::UnderbraceElem::kVtable}, {&math::OverbraceElem::kVtable},
    {&math::UnderbracketElem::kVtable}, {&math::OverbracketElem::kVtable},
    {&math::UnderparenElem::kVtable}, {&math::OverparenElem::kVtable},
    {&math::UndershellElem::kVtable}, {&math::OvershellElem::kVtable},
    {&math::CancelElem::kVtable}, {&math::FracElem::kVtable}, {&math::BinomElem::kVtable},
    {&math::VecElem::kVtable}, {&math::MatElem::kVtable}, {&math::CasesElem::kVtable},
    {&math::RootElem::kVtable}, {&math::ClassElem::kVtable}, {&math::OpElem::kVtable},
    {&math::PrimesElem::kVtable},
    {&math::bind_definitions},
    {&bind_sym_directly},
};

// The accessibility rows drop out one by one when their feature is off; the module itself is still
// built and bound.
const Entry kPdf[] = {
    {Category{BindingCategory::Pdf}},
    {&pdf::AttachElem::kVtable}, {&pdf::ArtifactElem::kVtable},
    {&kPdfTableSummary, {}, Feature::A11yExtras}, {&kPdfHeaderCell, {}, Feature::A11yExtras},
    {&kPdfDataCell, {}, Feature::A11yExtras},
};

bool wanted(Feature feature, const LibraryFeatures& features) {
  switch (feature) {
    case Feature::Always: return true;
    case Feature::Html: return features.html;
    case Feature::Assets: return features.assets;
    case Feature::A11yExtras: return features.a11y_extras;
  }
  // Reached just for a value outside the enumerators, in which case the row is left out.
  return false;
}

// Walks a table and binds each wanted row into the scope according to the alternative it holds.
// The scope carries the current category between rows, so the rows can't be handled out of order.
void bind_entries(Scope& scope, std::span<const Entry> entries, const Assembly& assembly) {
  for (const Entry& entry : entries) {
    if (!wanted(entry.feature, assembly.builder.features)) continue;
    std::visit(
        [&]<typename T>(const T& what) {
          // The tests are made at compile time because each alternative is used differently, and a
          // body that doesn't fit its type would not compile.
          if constexpr (std::is_same_v<T, Category>) {
            scope.set_category(what.category);
          } else if constexpr (std::is_same_v<T, Kind>) {
            scope.bind_native_type(Type::of(what));
          } else if constexpr (std::is_same_v<T, TypeRecordFn>) {
            // The table stores the function and not the record, so the record is first asked for
            // here, when a library is built.
            scope.bind_native_type(Type(what()));
          } else if constexpr (std::is_same_v<T, const NativeFuncData*>) {
            scope.bind_native_func(*what);
          } else if constexpr (std::is_same_v<T, const ElementVtable*>) {
            // An element is bound as a function value under the name in its vtable, so renaming
            // the element there renames the binding too.
            scope.define(Str(what->name), Value::from_func(Func::element(Element(*what))));
          } else if constexpr (std::is_same_v<T, ModuleFn>) {
            scope.bind_module(Str(entry.name), what(assembly));
          } else {
            // What remains is BinderFn. A new alternative in Entry needs its own branch above, or
            // it lands here and gets called with the scope.
            what(scope);
          }
        },
        entry.what);
  }
}

// Builds the math and global modules. They start from Scope::library() rather than a plain Scope,
// unlike pdf and sys.
Module module_of(std::string_view name, std::span<const Entry> entries, const Assembly& assembly) {
  Scope scope = Scope::library();
  bind_entries(scope, entries, assembly);
  return Module::named(SharedString(name), std::move(scope));
}

Module pdf_module(const Assembly& assembly) {
  // The pdf module is not a library scope: it only groups definitions.
  Scope scope;
  bind_entries(scope, kPdf, assembly);
  return Module::named(SharedString("pdf"), std::move(scope));
}

}  // namespace

Module sys_module(Dict inputs) {
  const utils::EngineVersion engine = utils::version();
  Scope scope;
  // The version is made of three components, major, minor and patch, in that order.
  scope.define(Str("version"), Value::from_version(Version({engine.major, engine.minor, engine.patch})));
  scope.define(Str("inputs"), Value::from_dict(std::move(inputs)));
  return Module::named(SharedString("sys"), std::move(scope));
}

// Binds symbols, symbols with variants and nested modules, calling itself for the modules. A
// definition for `sym` thus fills a fresh scope with its own list, wraps it as a module and binds
// that under the name `sym`.
void bind_symbols(Scope& scope, std::span<const SymbolDefinition> definitions) {
  for (const SymbolDefinition& definition : definitions) {
    Value value;
    switch (definition.kind) {
      case SymbolDefinition::Kind::Single:
        value = Value::from_symbol(Symbol::plain(definition.text));
        break;
      case SymbolDefinition::Kind::Variants:
        value = Value::from_symbol(Symbol::table(definition.variants));
        break;
      case SymbolDefinition::Kind::Module: {
        // The nested scope starts out empty and takes nothing from the enclosing one, including
        // its category.
        Scope nested;
        bind_symbols(nested, definition.module);
        value = Value::from_module(Module::named(SharedString(definition.name), std::move(nested)));
        break;
      }
    }
    // The binding has to exist before a deprecation can be attached, so the reference that define
    // returns is used at once, before the next define.
    Binding& binding = scope.define(Str(definition.name), std::move(value));
    if (definition.deprecation) {
      binding.deprecation = std::make_shared<const Deprecation>(
          Deprecation{SharedString(*definition.deprecation), std::nullopt});
    }
  }
}

LibraryScopes Library::scopes() const {
  // The pointers lead into this library, std_binding being a direct member, so the result must not
  // be used after the library is moved or destroyed.
  return LibraryScopes{&global.scope(), &math.scope(), &std_binding};
}

// Covers both modules and the feature switches. The std binding is made from the global module and
// adds nothing new; rules, routines and styles are left out, so libraries that differ in those
// alone hash alike.
void hash_into(utils::StableHasher& hasher, const Library& library) {
  hash_into(hasher, library.global);
  hash_into(hasher, library.math);
  // The switches are written as 0 or 1 in a fixed order, which keeps a library with just HTML
  // apart from one with just assets.
  hasher.write_usize(library.features.html);
  hasher.write_usize(library.features.assets);
  hasher.write_usize(library.features.a11y_extras);
}

// Assembles a library in dependency order: math first, then the global module that binds it, then
// the std binding that wraps the global module. The builder is not changed, so it can build again.
Library LibraryBuilder::build() const {
  // The math module has no module rows, so it needs no math module itself.
  const Module no_math = Module::anonymous(Scope());
  Module math = module_of("math", kMath, Assembly{*this, no_math});
  Module global = module_of("global", kGlobal, Assembly{*this, math});
  // Takes a copy of the global module, so this has to come before global is moved into the result.
  Binding std_binding = Binding::detached(Value::from_module(global));
  // Without routines, or without their rule function, the map is empty but the pointer is still
  // set, so users of the library need no null check for the rules.
  std::shared_ptr<const NativeRuleMap> rules =
      routines != nullptr && routines->library_rules != nullptr
          ? std::make_shared<const NativeRuleMap>(routines->library_rules())
          : std::make_shared<const NativeRuleMap>();
  // The modules, binding and rules are moved in, while the routines pointer is copied as it is and
  // may be null. The styles start out empty.
  return Library{std::move(global), std::move(math), std::move(std_binding), std::move(rules),
                 routines,          Styles(),        features};
}

}  // namespace selvo::library
