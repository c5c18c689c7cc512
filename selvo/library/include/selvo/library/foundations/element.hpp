#pragma once
// The static record of an element kind (`ElementVtable`), its field table
// (`ElementField`), the capabilities an element kind may implement, and the
// selector that the method `where` makes from an element function. The
// records and tables of all element kinds are generated from
// tools/elements/ (see the README there).

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/value.hpp"

namespace selvo::library {

class Args;
class CastInfo;
class Scope;
class Styles;
class StyleChain;
class Lang;
class Region;
struct Engine;

// ---- Capabilities ----------------------------------------------------------

// The identity of a capability interface; unique within a run.
using CapabilityId = utils::Hash128;

// FNV-1a over a name, widened to 128 bits: distinct names give distinct
// identities (with distinct upper halves), which is all a run needs.
constexpr utils::Hash128 name_identity(std::string_view name) {
  std::uint64_t low = 0xcbf29ce484222325u;
  std::uint64_t high = 0x84222325cbf29ce4u;
  for (char c : name) {
    low = (low ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    high = (high ^ static_cast<unsigned char>(c)) * 0x100000001b3u + 1;
  }
  return (utils::Hash128{high} << 64) | low;
}

constexpr CapabilityId capability_id(std::string_view name) { return name_identity(name); }

// Each capability is a table of operations over content of the kinds that
// implement it; a marker has no operations. An interface's operations are
// added to its table with the issue that builds them (their argument types
// arrive there), and the generator fills them from the declarations.
#define SELVO_CAPABILITY(Name)                                         \
  struct Name {                                                        \
    static constexpr CapabilityId kId = capability_id(#Name);          \
    static constexpr std::string_view kName = #Name;                   \
  }
SELVO_CAPABILITY(Locatable);
SELVO_CAPABILITY(Tagged);
SELVO_CAPABILITY(MathMarker);
SELVO_CAPABILITY(Count);
SELVO_CAPABILITY(QueryHidden);
SELVO_CAPABILITY(LabelSkipped);
SELVO_CAPABILITY(AutoFigureKind);
#undef SELVO_CAPABILITY
// `Refable` and `Outlinable`, whose operations name the document model's
// counters and numberings, are declared with them (model/refable.hpp).

// Elements that contribute their own text to the plain text of content.
struct PlainText {
  static constexpr CapabilityId kId = capability_id("PlainText");
  static constexpr std::string_view kName = "PlainText";
  // Appends the element's text to `out`.
  void (*plain_text)(const Content& content, std::string& out);
};

// Elements that apply implicit set rules to their own body.
struct ShowSet {
  static constexpr CapabilityId kId = capability_id("ShowSet");
  static constexpr std::string_view kName = "ShowSet";
  // The styles the element applies to itself under `styles`; the user's
  // show-set rules come after them and win.
  Styles (*show_set)(const Content& content, const StyleChain& styles);
};

// Elements whose synthesized fields are filled before show rules run.
struct Synthesize {
  static constexpr CapabilityId kId = capability_id("Synthesize");
  static constexpr std::string_view kName = "Synthesize";
  // Fills the fields of `content` (made unique first) from `styles`. Null
  // while the operation waits for the types it needs: such an element
  // keeps its fields as given.
  DiagResult<void> (*synthesize)(Content& content, Engine& engine, const StyleChain& styles);
};

// ---- Field table -------------------------------------------------------------

// Where a field's value lives.
enum class FieldStore : std::uint8_t {
  Stored,         // in every instance (unset settable fields in an unset state)
  StyleOnly,      // settable, but only in the styles
  ParameterOnly,  // a constructor parameter that no instance stores
};

struct ElementField;
struct ElementVtable;

// The operations on a field's member that depend only on its C++ type (the
// stored type, `Settable<T>` for settable and synthesized fields): one table
// per type, shared by every field of that type. Members are reached through
// the row's offset; the style operations read the row for the element, the
// id, the default and whether values fold.
struct FieldOps {
  bool (*has)(const void* member);
  std::optional<Value> (*get)(const void* member);
  bool (*eq)(const void* a, const void* b);
  // The value under the styles; with `own` (the instance's member, set),
  // the own value, folded over the styles' value when the field folds.
  std::optional<Value> (*from_styles)(const void* own, const StyleChain& chain,
                                      const ElementField& field);
  void (*materialize)(void* member, const StyleChain& chain, const ElementField& field);
  Value (*default_value)(const ElementField& field);
  // How deep the member nests (`nesting_depth`), for a box whose field
  // changed in place.
  std::uint32_t (*depth)(const void* member);
};

// One entry of a kind's field table: plain constant data.
struct ElementField {
  std::string_view name;
  std::string_view docs;
  std::string_view source_file;
  std::string_view qualified_name;
  bool positional : 1 = false;
  bool variadic : 1 = false;
  bool required : 1 = false;
  bool settable : 1 = false;
  bool synthesized : 1 = false;
  // Whether the styles' values of a settable field fold along the chain.
  bool folds : 1 = false;
  FieldStore store = FieldStore::Stored;
  // The field's position in the table: its id in style properties.
  std::uint8_t id = 0;
  // Where a stored field's member lies in the element's box.
  std::uint16_t offset = 0;
  // The declared value type, as the declarations spell it.
  std::string_view type;
  // The first type of `type` that is not built yet; empty once all are.
  std::string_view waits_for;
  // The kind whose table holds the entry.
  const ElementVtable* elem = nullptr;
  // The operations of the member's type; null while the type waits.
  const FieldOps* ops = nullptr;
  // The kinds of values the field accepts, in the order an error names them
  // (null while its type waits, and for types no argument is cast to).
  CastInfo (*input)() = nullptr;
  // The field's default, built once, as a pointer to the value type: what a
  // settable field reads as when nothing gives it a value, and what a
  // parameter reports as its default. Null for required and synthesized
  // fields, and while the default is not declared.
  const void* (*default_ref)() = nullptr;

  // Whether the accessors exist yet.
  bool is_built() const { return ops != nullptr; }
  // Whether the accessors that read the styles exist: built, and for a
  // settable field its default declared.
  bool reads_styles() const { return is_built() && (!settable || default_ref != nullptr); }
  bool has_default() const { return is_built() && default_ref != nullptr; }

  // The accessors; calling one that does not exist yet is an internal
  // fault, as is passing content of another kind. `has`: whether the
  // instance holds the field; `get`: its value, absent when unset; `eq`:
  // whether two instances of the kind hold equal values.
  bool has(const Content& content) const;
  std::optional<Value> get(const Content& content) const;
  bool eq(const Content& a, const Content& b) const;
  // `get_with_styles`: the instance's value, else the styles', else the
  // default; `get_from_styles`: the styles' value, else the default (absent
  // for fields that are not settable); `materialize`: stores that value in
  // an instance that lacks it.
  std::optional<Value> get_with_styles(const Content& content, const StyleChain& styles) const;
  std::optional<Value> get_from_styles(const StyleChain& styles) const;
  void materialize(Content& content, const StyleChain& styles) const;
  // After the stored member changed in place (by a handle that holds the
  // box alone): raises the box's depth to cover what the member now holds.
  void raise_box_depth(Content& content) const;
  // The default as a value (`has_default`).
  Value default_value() const;
};

// ---- Records -----------------------------------------------------------------

// Maps a term key ("figure", "table") in a language and an optional region
// to the localized word. The language tables provide it; element records
// only name their key.
using TermLookup = std::string_view (*)(std::string_view key, const Lang& lang,
                                        const Region* region);

// What an element kind builds once, on first demand, for the life of the
// program.
struct ElementStore {
  std::once_flag scope_once;
  const Scope* scope = nullptr;
};

struct ElementVtable {
  std::string_view name;
  std::string_view title;
  std::string_view docs;
  std::string_view source_file;
  std::string_view type_name;
  std::span<const std::string_view> keywords;
  std::span<const ElementField> fields;

  // The thirteen operations, in slot order. `local_name` is null for the
  // kinds without a localized name; `eq` and `repr` are null for kinds that
  // use the generic forms.
  std::optional<std::uint8_t> (*field_id)(std::string_view name);
  DiagResult<Content> (*construct)(Engine& engine, Args& args);
  DiagResult<Styles> (*set)(Engine& engine, Args& args);
  std::string_view (*local_name)(TermLookup terms, const Lang& lang, const Region* region);
  Scope (*scope)();
  const void* (*capability)(CapabilityId id);
  void (*drop)(ElementHeader* box);
  Content (*clone)(const Content& content);
  utils::Hash128 (*hash)(const Content& content);
  std::string (*debug)(const Content& content);
  bool (*eq)(const Content& a, const Content& b);
  std::string (*repr)(const Content& content);
  ElementStore& (*store)();
};

template <class C>
const C* Element::capability() const {
  return static_cast<const C*>(vtable_->capability(C::kId));
}

// The records of every element kind, in declaration order.
std::span<const ElementVtable* const> all_elements();

// The visible fields of content as a dictionary: name to value in
// field-table order (fields whose `get` yields a value), then "label" when a
// label is set.
Dict content_fields(const Content& content);

// ---- Selectors -----------------------------------------------------------------

// A filter of a selector: the field (or kLabelField) and the wanted value.
struct FieldFilter {
  // The field id that selects by label, past every real field.
  static constexpr std::uint8_t kLabelField = 255;

  std::uint8_t field = 0;
  Value value;
};

// Selects the elements of one kind whose fields have the given values; held
// by a dynamic value of type selector.
class ElementSelector final : public Bounds {
 public:
  ElementSelector(Element element, std::vector<FieldFilter> filters)
      : element_(element), filters_(std::move(filters)) {}

  static const TypeRecord& type_record();

  Element element() const { return element_; }
  const std::vector<FieldFilter>& filters() const { return filters_; }

  // The variant number of element selectors among all selectors, which
  // their hash starts with.
  static constexpr std::uint64_t kElementVariant = 0;

  const TypeRecord& type() const override { return type_record(); }
  // "heading.where(level: 1)": fields by their names.
  std::string repr() const override;
  std::string debug() const override;
  void hash(utils::StableHasher& hasher) const override;
  bool equals(const Bounds& other) const override;
  std::uint32_t nesting_depth() const override;

 private:
  Element element_;
  std::vector<FieldFilter> filters_;
};

// Whether a filter rejects the content (of the selector's element kind):
// the field must be present and equal to the filter's value. With styles,
// a field the content leaves unset is read from them; without, it is absent.
// Filters are tested in order; the first failure ends the test.
bool field_filter_fails(const Content& content, const StyleChain* styles,
                        std::span<const FieldFilter> filters);

}  // namespace selvo::library
