#pragma once
// Styles: the entries that set and show rules produce (a property for one
// settable field, a recipe, a revocation), the copy-on-write lists that hold
// them (`Styles`, declared in style_list.hpp), the chains of borrowed lists
// that lookups walk newest first (`StyleChain`), the boxed values that
// properties carry (`Block`), and the typed lookups the style getters and
// the field accessors are made of.

#include <atomic>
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

// The entries of a style list, oldest first, shared by the lists that hold
// them until one changes them, with what lookups learn about them on first
// need: the bits of the fields they set (see StyleChain), and for a long
// list where each field's properties lie. A list with many entries (the
// document's own set rules) is asked for fields it does not set far more
// often than for those it does, and checking its entries one by one made
// such lookups the costliest part of reading a style.
class StyleStore final {
 public:
  StyleStore() = default;
  // What was learnt about the entries stays behind: the copy is made to be
  // changed.
  StyleStore(const StyleStore& other) : entries(other.entries) {}
  StyleStore& operator=(const StyleStore&) = delete;
  ~StyleStore();

  // Entries are changed only while one list alone holds the storage, and
  // then `forget` follows (or precedes handing them out for changing).
  std::vector<StyleEntry> entries;

  // Drops what was learnt about the entries.
  void forget();
  // The bits of the fields the entries set properties for.
  std::uint64_t field_bits() const;
  // Where the properties of the field lie among the entries: the position
  // of the newest and their number (none: 0). For lists of more than
  // kLinearEntries entries; shorter ones are read in place.
  struct FieldPlaces {
    std::uint32_t newest = 0;
    std::uint32_t count = 0;
  };
  FieldPlaces places(Element elem, std::uint8_t id) const;

  static constexpr std::size_t kLinearEntries = 12;

 private:
  struct FieldIndex;
  const FieldIndex* index() const;

  mutable std::atomic<const FieldIndex*> index_{nullptr};
  mutable std::atomic<std::uint64_t> bits_{0};
  mutable std::atomic<bool> bits_known_{false};
};

const StyleStore* Styles::store() const { return store_.get(); }
std::size_t Styles::size() const { return store_ ? store_->entries.size() : 0; }
bool Styles::empty() const { return size() == 0; }
std::span<const StyleEntry> Styles::entries() const {
  return store_ ? std::span<const StyleEntry>(store_->entries) : std::span<const StyleEntry>();
}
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
  explicit StyleChain(const Styles& styles) : StyleChain(styles, nullptr) {}

  // This chain extended by `styles` (this chain itself when it is empty);
  // the result borrows both `styles` and this chain.
  StyleChain chain(const Styles& styles) const {
    return styles.empty() ? *this : StyleChain(styles, this);
  }

  std::span<const StyleEntry> head() const {
    return store_ != nullptr ? std::span<const StyleEntry>(store_->entries.data(), size_)
                             : std::span<const StyleEntry>();
  }
  const StyleChain* tail() const { return tail_; }
  // Every link, empty ones included.
  std::size_t links() const;
  // The tail, or the default chain.
  StyleChain pop() const { return tail_ != nullptr ? *tail_ : StyleChain(); }

  // Calls `visit` on every entry newest first until it returns true.
  template <class F>
  void walk(F&& visit) const {
    for (const StyleChain* link = this; link != nullptr; link = link->tail_) {
      const std::span<const StyleEntry> head = link->head();
      for (std::size_t i = head.size(); i-- > 0;) {
        if (visit(head[i])) return;
      }
    }
  }

  // Calls `visit` on every property of the field newest first until it
  // returns true, passing over the links that surely set no such property.
  template <class F>
  void walk_field(Element elem, std::uint8_t id, F&& visit) const {
    const std::uint64_t bit = field_bit(elem, id);
    for (const StyleChain* link = this; link != nullptr; link = link->tail_) {
      if ((link->fields_ & bit) == 0) continue;
      const StyleStore& store = *link->store_;
      std::size_t end = link->size_;
      // A long list says where the field's properties lie. A link made
      // before its list grew sees only the entries it was made with, which
      // the storage does not tell apart: it reads them in place.
      if (end > StyleStore::kLinearEntries && end == store.entries.size()) {
        const StyleStore::FieldPlaces places = store.places(elem, id);
        if (places.count == 0) continue;
        if (places.count == 1) {
          if (visit(*store.entries[places.newest].property())) return;
          continue;
        }
        end = std::size_t{places.newest} + 1;
      }
      for (std::size_t i = end; i-- > 0;) {
        const Property* property = store.entries[i].property();
        if (property != nullptr && property->is(elem, id) && visit(*property)) return;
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
    walk_field(elem, id, [&](const Property& property) {
      const T& value = property.value.read_as<T>(elem, id);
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
  // One step of that: narrows `trunk`, of `depth` links (none before the
  // first chain), to the longest outer part it shares with `other`.
  static void narrow_trunk(std::optional<StyleChain>& trunk, std::size_t& depth, StyleChain other);

  // The same head slice and the same tail.
  friend bool operator==(const StyleChain& a, const StyleChain& b) {
    return a.store_ == b.store_ && a.size_ == b.size_ && a.tail_ == b.tail_;
  }

 private:
  friend class StyleStore;

  // The head is the entries the list holds now; an empty one borrows no
  // storage, so that every empty head is the same.
  StyleChain(const Styles& styles, const StyleChain* tail)
      : store_(styles.empty() ? nullptr : styles.store()),
        tail_(tail),
        fields_(store_ != nullptr ? store_->field_bits() : 0),
        size_(static_cast<std::uint32_t>(styles.size())) {}

  // One of 64 bits for a field, so that a link can tell at once that it sets
  // nothing for most fields: a lookup of a field that no list sets (most
  // of them) otherwise reads every entry of every link.
  static std::uint64_t field_bit(Element elem, std::uint8_t id) {
    std::uint64_t mixed = (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&elem.vtable())) >> 3) ^
                          (std::uint64_t{id} * 0x9e3779b97f4a7c15u);
    mixed *= 0xff51afd7ed558ccdu;
    return std::uint64_t{1} << (mixed >> 58);
  }
  // The bits of the fields the entries set properties for.
  static std::uint64_t field_bits(std::span<const StyleEntry> entries) {
    std::uint64_t bits = 0;
    for (const StyleEntry& entry : entries) {
      if (const Property* property = entry.property()) bits |= field_bit(property->elem, property->id);
    }
    return bits;
  }

  // The head: the first size_ entries of the storage (all it held when the
  // link was made).
  const StyleStore* store_ = nullptr;
  const StyleChain* tail_ = nullptr;
  std::uint64_t fields_ = 0;
  std::uint32_t size_ = 0;
};

// The styles that can be applied at the page level for a run of children.
Styles styles_root(std::span<const ContentChain> children, const StyleChain& initial);

// ---- Field accessors -------------------------------------------------------------------

// Combines a value set nearer to the content with one from enclosing
// styles: the type's own `fold`, a static member or a free function.
template <class T>
concept StyleFoldable = requires(T inner, const T& outer) { T::fold(std::move(inner), outer); } ||
                        requires(T inner, const T& outer) { fold(std::move(inner), outer); };

template <class T>
T fold_style_values(T inner, const T& outer) {
  if constexpr (requires { T::fold(std::move(inner), outer); }) {
    return T::fold(std::move(inner), outer);
  } else {
    return fold(std::move(inner), outer);
  }
}

// A row whose folding its value type cannot do: a broken declaration.
[[noreturn]] void field_cannot_fold(const ElementField& field);

// The value of a settable field of value type T under the styles: the
// newest property's, or all of them folded when the field folds, else its
// default.
template <class T>
T style_value(const StyleChain& chain, const ElementField& field) {
  const T& fallback = *static_cast<const T*>(field.default_ref());
  const Element elem(*field.elem);
  if (field.folds) {
    if constexpr (StyleFoldable<T>) {
      return chain.get_folded(elem, field.id, fallback, [](T inner, const T& outer) {
        return fold_style_values(std::move(inner), outer);
      });
    } else {
      field_cannot_fold(field);
    }
  }
  return chain.get(elem, field.id, fallback);
}

// The value of a settable field of value type T given the instance's own
// member: the own value folded over the styles' value when the field folds,
// the own value alone when it does not, the styles' value when it is unset.
template <class T>
T style_value_over(const Settable<T>& own, const StyleChain& chain, const ElementField& field) {
  if (!own.is_set()) return style_value<T>(chain, field);
  if (!field.folds) return own.get();
  if constexpr (StyleFoldable<T>) {
    return fold_style_values(own.get(), style_value<T>(chain, field));
  } else {
    field_cannot_fold(field);
  }
}

// The value type of a member: T for `Settable<T>`, else the member's type.
template <class M>
struct FieldValueType {
  using Type = M;
};
template <class T>
struct FieldValueType<Settable<T>> {
  using Type = T;
};

// Whether values of T have a value form (`field_value`); a parameter-only
// field's type may have none, and its row never asks for one.
template <class T>
concept HasFieldValue = requires(const T& value) {
  { field_value(value) } -> std::same_as<Value>;
};

// A row asked for an operation its type does not have: a broken declaration.
[[noreturn]] void field_lacks(const ElementField& field, std::string_view operation);
[[noreturn]] void member_lacks(std::string_view operation);

// The operations of a member of type M (`Settable<T>` or T), shared by all
// fields of that type. Each is instantiated only as far as the type allows,
// so a parameter's type needs nothing but what its row uses.
template <class M>
struct FieldOpsOf {
  static constexpr bool kSettable = kIsSettable<M>;
  using Type = typename FieldValueType<M>::Type;

  static const M& member(const void* at) { return *static_cast<const M*>(at); }

  static bool has(const void* at) {
    if constexpr (kSettable) {
      return member(at).is_set();
    } else {
      return true;
    }
  }
  static std::optional<Value> get(const void* at) {
    if constexpr (!HasFieldValue<Type>) {
      member_lacks("a value form");
    } else if constexpr (kSettable) {
      if (!member(at).is_set()) return std::nullopt;
      return field_value(member(at).get());
    } else {
      return field_value(member(at));
    }
  }
  static bool eq(const void* a, const void* b) {
    if constexpr (std::equality_comparable<M>) {
      return member(a) == member(b);
    } else {
      member_lacks("equality");
    }
  }
  static std::optional<Value> from_styles(const void* own, const StyleChain& chain,
                                          const ElementField& field) {
    if constexpr (kSettable && HasFieldValue<Type>) {
      if (own != nullptr) return field_value(style_value_over<Type>(member(own), chain, field));
      return field_value(style_value<Type>(chain, field));
    } else {
      field_lacks(field, "a value in the styles");
    }
  }
  static void materialize(void* at, const StyleChain& chain, const ElementField& field) {
    if constexpr (kSettable) {
      if constexpr (M::kShareable && std::equality_comparable<Type>) {
        // Every paragraph of a long listing materializes the same value:
        // consecutive equal values share the box of the last one made on
        // this thread instead of taking one each until the export.
        thread_local M last;
        Type value = style_value<Type>(chain, field);
        if (!last.is_set() || !(last.get() == value)) last.set(std::move(value));
        *static_cast<M*>(at) = last;
      } else {
        static_cast<M*>(at)->set(style_value<Type>(chain, field));
      }
    } else {
      field_lacks(field, "a value to materialize");
    }
  }
  static Value default_value(const ElementField& field) {
    if constexpr (HasFieldValue<Type>) {
      return field_value(*static_cast<const Type*>(field.default_ref()));
    } else {
      field_lacks(field, "a value form");
    }
  }
  static std::uint32_t depth(const void* at) { return nesting_depth(member(at)); }
};

template <class M>
inline constexpr FieldOps kFieldOps{
    &FieldOpsOf<M>::has,         &FieldOpsOf<M>::get,         &FieldOpsOf<M>::eq,
    &FieldOpsOf<M>::from_styles, &FieldOpsOf<M>::materialize, &FieldOpsOf<M>::default_value,
    &FieldOpsOf<M>::depth,
};

// What code that knows the kind reads of a settable field: the instance's
// own value, else the newest property of the chain, else `fallback` (the
// field's default).
template <class Elem, class T>
T own_or_styles(const Settable<T>& own, const StyleChain& chain, std::uint8_t id, const T& fallback) {
  return own.is_set() ? own.get() : chain.get<T>(Elem::elem(), id, fallback);
}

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
