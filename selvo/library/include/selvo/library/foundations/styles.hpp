#pragma once
// Styles: the entries that set and show rules produce (a property for one
// settable field, a recipe, a revocation), the copy-on-write lists that hold
// them (`Styles`, declared in style_list.hpp), the chains of borrowed lists
// that lookups walk newest first (`StyleChain`), the boxed values that
// properties carry (`Block`), and the typed lookups the style getters and
// the field accessors are made of.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/element_glue.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/style_list.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/introspection/selector.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct Context;
struct Engine;

// ---- Type identities ----------------------------------------------------------------

// The identity of a value type, unique per type: a hash of the type as the
// compiler spells it. Its upper half is what a block's hash writes.
using TypeIdentity = utils::Hash128;

template <class T>
constexpr TypeIdentity type_identity() {
  return name_identity(__PRETTY_FUNCTION__);
}
template <class T>
inline constexpr TypeIdentity kTypeIdentity = type_identity<T>();

// ---- Debug forms of boxed values --------------------------------------------------------

// A boxed value prints as its own type prints: `Smart` as Auto or
// Custom(...), an optional as None or Some(...), everything else as its
// value in the language does.
template <class T>
std::string debug_of(const T& value);
template <class T>
std::string debug_of(const Smart<T>& smart);
template <class T>
std::string debug_of(const std::optional<T>& option);
inline std::string debug_of(bool flag) { return flag ? "true" : "false"; }

template <class T>
std::string debug_of(const Smart<T>& smart) {
  return smart.is_auto() ? "Auto" : "Custom(" + debug_of(*smart.custom()) + ")";
}

template <class T>
std::string debug_of(const std::optional<T>& option) {
  return option ? "Some(" + debug_of(*option) + ")" : "None";
}

template <class T>
std::string debug_of(const T& value) {
  if constexpr (requires { value.debug(); }) {
    return std::string(value.debug());
  } else if constexpr (requires { debug(value); }) {
    return std::string(debug(value));
  } else {
    return debug(field_value(value));
  }
}

// ---- Blocks -------------------------------------------------------------------------------

// The operations of one value type inside a block; one static table per
// type, shared by every field of that type in any element.
struct BlockVtable {
  TypeIdentity (*type_id)();
  std::string (*debug)(const void* value);
  void (*hash)(const void* value, utils::StableHasher& hasher);
  void* (*clone)(const void* value);
  void (*drop)(void* value);
  std::uint32_t (*depth)(const void* value);
};

template <class T>
inline constexpr BlockVtable kBlockVtable = {
    [] { return kTypeIdentity<T>; },
    [](const void* value) { return debug_of(*static_cast<const T*>(value)); },
    [](const void* value, utils::StableHasher& hasher) {
      hash_into(hasher, *static_cast<const T*>(value));
    },
    [](const void* value) -> void* { return new T(*static_cast<const T*>(value)); },
    [](void* value) { delete static_cast<T*>(value); },
    [](const void* value) { return nesting_depth(*static_cast<const T*>(value)); },
};

// The owned, type-erased value of a style property: one heap box of exactly
// the value's type. Nothing changes a block once it is made.
class Block final {
 public:
  template <class T>
  static Block make(T value) {
    using Stored = std::remove_cvref_t<T>;
    return Block(new Stored(std::move(value)), &kBlockVtable<Stored>);
  }

  Block(const Block& other) : value_(other.vtable_->clone(other.value_)), vtable_(other.vtable_) {}
  Block(Block&& other) noexcept
      : value_(std::exchange(other.value_, nullptr)), vtable_(other.vtable_) {}
  Block& operator=(const Block& other) {
    Block(other).swap(*this);
    return *this;
  }
  Block& operator=(Block&& other) noexcept {
    Block(std::move(other)).swap(*this);
    return *this;
  }
  ~Block() {
    if (value_ != nullptr) vtable_->drop(value_);
  }

  TypeIdentity type_id() const { return vtable_->type_id(); }
  template <class T>
  bool holds() const {
    return type_id() == kTypeIdentity<T>;
  }
  // The value as a T, or null when the block holds another type.
  template <class T>
  const T* downcast() const {
    return holds<T>() ? static_cast<const T*>(value_) : nullptr;
  }
  // The value as a T, for a property of `elem`'s field `id`; another type is
  // an internal fault (`block_wrong_type`).
  template <class T>
  const T& read_as(Element elem, std::uint8_t id) const;

  std::string debug() const { return vtable_->debug(value_); }
  std::uint32_t depth() const { return vtable_->depth(value_); }
  // The upper half of the type's identity, then the value.
  friend void hash_into(utils::StableHasher& hasher, const Block& block) {
    hasher.write_usize(static_cast<std::uint64_t>(block.type_id() >> 64));
    block.vtable_->hash(block.value_, hasher);
  }

  void swap(Block& other) noexcept {
    std::swap(value_, other.value_);
    std::swap(vtable_, other.vtable_);
  }

 private:
  Block(void* value, const BlockVtable* vtable) : value_(value), vtable_(vtable) {}

  // Null only in a moved-from block.
  void* value_;
  const BlockVtable* vtable_;
};

// The name of a field in the messages about properties: "label" for the
// label, "internal" for an id past the field table.
std::string_view property_field_name(Element elem, std::uint8_t id);

// A property read as another type than was written: a broken invariant.
[[noreturn]] void block_wrong_type(Element elem, std::uint8_t id, const Block& block);

template <class T>
const T& Block::read_as(Element elem, std::uint8_t id) const {
  if (!holds<T>()) block_wrong_type(elem, id, *this);
  return *static_cast<const T*>(value_);
}

// ---- Style entries ------------------------------------------------------------------------

// A value for one field of one element.
struct Property {
  Property(Element elem, std::uint8_t id, Block value)
      : value(std::move(value)), elem(elem), id(id) {}

  Block value;
  Element elem;
  Span span = Span::detached();
  // The field id; ids past the field table name internal fields.
  std::uint8_t id;
  // Came from a set rule of the markup and may be lifted to the page level.
  bool liftable = false;
  // Applied outside of any show rule.
  bool outside = false;

  bool is(Element of, std::uint8_t field) const { return elem == of && id == field; }
  // "Set(text.size: ...)".
  std::string debug() const;

  friend void hash_into(utils::StableHasher& hasher, const Property& property);
};

// What a show rule does with what it matched: put fixed content in its
// place, call a function with it (the result, displayed, takes its place),
// or wrap it in styles (a show-set rule).
using Transformation = std::variant<Content, Func, Styles>;

// The right-hand side of a show rule: none, a string, a symbol or content
// becomes fixed content; a function or a type (its constructor) is called.
// Anything else fails with the cast error naming content and function.
utils::Expected<Transformation, HintedString> transformation_from_value(const Value& value);

// A show rule: an optional selector and a transformation. Recipes travel in
// style lists and never change once made.
struct Recipe {
  // Errors and content without a span of their own are reported here.
  Span span = Span::detached();
  // Absent for a rule that applies to everything after it.
  std::optional<Selector> selector;
  Transformation transform;
  bool outside = false;

  // The rule applied to `content`: the fixed content, the function's
  // displayed result, or the content wrapped in the styles. A result without
  // a span takes the rule's. A failing function of a rule with a selector
  // gets a show trace point unless its errors lie inside the content's own
  // source range.
  DiagResult<Content> apply(Engine& engine, const Context& context, Content content) const;

  // "Show(selector, transformation)".
  std::string debug() const;

  friend void hash_into(utils::StableHasher& hasher, const Recipe& recipe);
};

// The content with a rule without a selector applied at once, or with the
// recipe attached as a style in front of the content's own styles.
DiagResult<Content> styled_with_recipe(Content content, Engine& engine, const Context& context,
                                       Recipe recipe);

// The index of a recipe in a chain that no longer applies below this point.
using RecipeIndex = std::size_t;

struct Revocation {
  RecipeIndex index = 0;

  friend void hash_into(utils::StableHasher& hasher, const Revocation& revocation) {
    hasher.write_usize(revocation.index);
  }
};

// The variant index is what an entry's hash starts with.
using Style = std::variant<Property, Recipe, Revocation>;

std::string debug(const Style& style);
std::string debug(const Styles& styles);
// The count of entries, then each entry's cached hash.
void hash_into(utils::StableHasher& hasher, const Styles& styles);

// A style with its lazily computed 128-bit hash (0: not computed yet).
// Copies keep the hash; changing the style in place clears it.
class StyleEntry final {
 public:
  explicit StyleEntry(Style style) : style_(std::move(style)) {}

  const Style& style() const { return style_.get(); }
  Style& style_mut() { return style_.get_mut(); }
  const Property* property() const { return std::get_if<Property>(&style()); }
  const Recipe* recipe() const { return std::get_if<Recipe>(&style()); }
  const Revocation* revocation() const { return std::get_if<Revocation>(&style()); }

  // Computed on first use and kept; racing threads store the same value.
  utils::Hash128 hash() const { return style_.hash(); }
  utils::Hash128 cached_hash() const { return style_.cached_hash(); }

 private:
  utils::LazyHash<Style> style_;
};

// ---- Style lists -----------------------------------------------------------------------------

std::size_t Styles::size() const { return entries_.size(); }
bool Styles::empty() const { return entries_.empty(); }
std::span<const StyleEntry> Styles::entries() const { return entries_.span(); }
void Styles::set(Property property) { push(StyleEntry(std::move(property))); }

// Equal lengths and equal entry hashes in order.
bool operator==(const Styles& a, const Styles& b);

// ---- Chains ----------------------------------------------------------------------------------

class StyleChain;
using ContentChain = std::pair<Content, StyleChain>;

// The styles in force: a stack of borrowed lists, innermost first. A chain
// lives no longer than the lists it borrows.
class StyleChain final {
 public:
  // The default chain: one empty link.
  StyleChain() = default;
  // A chain of one link: `styles` alone.
  explicit StyleChain(const Styles& styles) : head_(styles.entries()) {}

  // This chain extended by `styles` (this chain itself when it is empty);
  // the result borrows both `styles` and this chain.
  StyleChain chain(const Styles& styles) const {
    return styles.empty() ? *this : StyleChain(styles.entries(), this);
  }

  std::span<const StyleEntry> head() const { return head_; }
  const StyleChain* tail() const { return tail_; }
  // Every link, empty ones included.
  std::size_t links() const;
  // The tail, or the default chain.
  StyleChain pop() const { return tail_ != nullptr ? *tail_ : StyleChain(); }

  // Calls `visit` on every entry newest first until it returns true.
  template <class F>
  void walk(F&& visit) const {
    for (const StyleChain* link = this; link != nullptr; link = link->tail_) {
      for (std::size_t i = link->head_.size(); i-- > 0;) {
        if (visit(link->head_[i])) return;
      }
    }
  }

  // The value of the newest property for the field; no type check, no fold.
  const Block* find(Element elem, std::uint8_t id) const;
  // The newest property's value as a T (type-checked), or null.
  template <class T>
  const T* find_as(Element elem, std::uint8_t id) const {
    const Block* block = find(elem, id);
    return block != nullptr ? &block->read_as<T>(elem, id) : nullptr;
  }

  // The plain rule: the newest value, else the default.
  template <class T>
  T get(Element elem, std::uint8_t id, const T& fallback) const {
    const T* found = find_as<T>(elem, id);
    return found != nullptr ? *found : fallback;
  }

  // The fold rule: every value of the field folded from the newest (inner)
  // outward, the default last; `fold(inner, outer)` gives the combination.
  template <class T, class Fold>
  T get_folded(Element elem, std::uint8_t id, const T& fallback, Fold&& fold) const {
    std::optional<T> folded;
    walk([&](const StyleEntry& entry) {
      const Property* property = entry.property();
      if (property == nullptr || !property->is(elem, id)) return false;
      const T& value = property->value.read_as<T>(elem, id);
      folded = folded ? fold(std::move(*folded), value) : value;
      return false;
    });
    return folded ? fold(std::move(*folded), fallback) : fallback;
  }

  // All entries, oldest first.
  Styles to_map() const;
  // The entries of every link but the outermost n, oldest first.
  Styles suffix(std::size_t n) const;
  // The longest outer part shared by the chains of all pairs whose content is
  // not a tag; absent when every pair is a tag (or there is none).
  static std::optional<StyleChain> trunk_from_pairs(std::span<const ContentChain> pairs);

  // The same head slice and the same tail.
  friend bool operator==(const StyleChain& a, const StyleChain& b) {
    return a.head_.data() == b.head_.data() && a.head_.size() == b.head_.size() &&
           a.tail_ == b.tail_;
  }

 private:
  StyleChain(std::span<const StyleEntry> head, const StyleChain* tail)
      : head_(head), tail_(tail) {}

  std::span<const StyleEntry> head_;
  const StyleChain* tail_ = nullptr;
};

// The styles that can be applied at the page level for a run of children.
Styles styles_root(std::span<const ContentChain> children, const StyleChain& initial);

// ---- Defaults ---------------------------------------------------------------------------------

// A default that holds shared parts is built by `Make` once per process, on
// first use and under one-time initialisation; callers get clones of it.
// Plain data is built in place on every call.
template <auto Make>
decltype(auto) field_default() {
  using T = std::remove_cvref_t<decltype(Make())>;
  if constexpr (std::is_trivially_copyable_v<T>) {
    return Make();
  } else {
    static const T kBuilt = Make();
    return static_cast<const T&>(kBuilt);
  }
}

// ---- Field accessors -------------------------------------------------------------------

// Combines a value set nearer to the content with one from enclosing
// styles: the type's own `fold`, a static member or a free function.
template <class T>
T fold_style_values(T inner, const T& outer) {
  if constexpr (requires { T::fold(std::move(inner), outer); }) {
    return T::fold(std::move(inner), outer);
  } else {
    return fold(std::move(inner), outer);
  }
}

// Where a settable field lives in the styles: its element, id, default and
// whether its values fold along the chain (by `fold_style_values`).
template <class E, std::uint8_t Id, auto Default, bool Folds>
struct StyleField {
  using Type = std::remove_cvref_t<decltype(Default())>;

  static Type from_styles(const StyleChain& chain) {
    if constexpr (Folds) {
      return chain.get_folded(E::elem(), Id, field_default<Default>(),
                              [](Type inner, const Type& outer) {
                                return fold_style_values(std::move(inner), outer);
                              });
    } else {
      return chain.get(E::elem(), Id, field_default<Default>());
    }
  }
};

template <class Field>
std::optional<Value> field_get_from_styles(const StyleChain& chain) {
  return field_value(Field::from_styles(chain));
}

// A stored settable field: the instance's own value (not folded), else the
// styles'.
template <auto Member, class Field>
std::optional<Value> field_get_with_styles(const Content& content, const StyleChain& chain) {
  using Elem = typename MemberTraits<decltype(Member)>::Elem;
  const auto& stored = fields_of<Elem>(content).*Member;
  if (stored.is_set()) return field_value(stored.get());
  return field_get_from_styles<Field>(chain);
}

template <class Field>
std::optional<Value> field_style_only_get_with_styles(const Content&, const StyleChain& chain) {
  return field_get_from_styles<Field>(chain);
}

// Fields that the styles never give: required and synthesized ones read as
// they are stored.
template <auto Member>
std::optional<Value> field_get_unstyled(const Content& content, const StyleChain&) {
  return field_get<Member>(content);
}

template <auto Member, class Field>
void field_materialize(Content& content, const StyleChain& chain) {
  using Elem = typename MemberTraits<decltype(Member)>::Elem;
  if ((fields_of<Elem>(content).*Member).is_set()) return;
  auto value = Field::from_styles(chain);
  Packed<Elem>* packed = content.to_packed_mut<Elem>();
  (packed->fields_mut().*Member).set(std::move(value));
}

// What code that knows the kind reads of a settable field: the instance's
// own value, else the newest property of the chain, else `fallback` (the
// field's default).
template <class Elem, class T>
T own_or_styles(const Settable<T>& own, const StyleChain& chain, std::uint8_t id, const T& fallback) {
  return own.is_set() ? own.get() : chain.get<T>(Elem::elem(), id, fallback);
}

std::optional<Value> field_never_with_styles(const Content& content, const StyleChain& chain);
std::optional<Value> field_never_from_styles(const StyleChain& chain);
void field_no_materialize(Content& content, const StyleChain& chain);

// ---- Set rules ------------------------------------------------------------------------

// The set rule's share of a record that a kind's own rule filled from its
// arguments (shorthands resolved): one property for each settable field the
// record holds set, in field order. The k-th member of `record.stored()`
// belongs to the k-th field of E's table that `store` keeps in such records
// and whose type is built, which is the order the declarations give the
// members in; members past those fields are internal fields, which a set
// rule pushes on its own.
template <class E, class Record>
void push_given_fields(Styles& styles, const Record& record,
                       FieldStore store = FieldStore::Stored) {
  const std::span<const ElementField> fields = E::kVtable.fields;
  std::size_t next = 0;
  auto push = [&](const auto& member) {
    while (next < fields.size() && (fields[next].store != store || !fields[next].is_built())) {
      ++next;
    }
    if (next == fields.size()) return;
    const auto id = static_cast<std::uint8_t>(next++);
    using Member = std::remove_cvref_t<decltype(member)>;
    if constexpr (kIsSettable<Member>) {
      if (fields[id].settable && member.is_set()) {
        styles.set(Property(E::elem(), id, Block::make(member.get())));
      }
    }
  };
  std::apply([&](const auto&... members) { (push(members), ...); }, record.stored());
}

}  // namespace selvo::library
