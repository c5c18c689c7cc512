/*
 * Holds the copy-on-write lists of style entries, the chains that link such lists from innermost
 * to outermost, and the accessors that read an element's field from its box or from a chain. Edits
 * to a list go through the shared store's make_mut() and then drop two lazily built caches, the
 * field bits and the per-field index, which readers on several threads may rebuild without a lock.
 * Entries lie oldest first, so later entries are the newer ones. Chains are walked innermost link
 * first, and code that needs the order of age reverses them. Misuse, such as reading a field on
 * the wrong kind of element, ends in a fault with the field's name in it.
 */
#include "selvo/library/foundations/styles.hpp"

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

// ---- Blocks ------------------------------------------------------------------------------

std::string_view property_field_name(Element elem, std::uint8_t id) {
  // The label's id is a marker, not a position in the table, so it has to be tested before the
  // lookup. Other ids past the end of the table name no declared field and come out as "internal".
  if (id == FieldFilter::kLabelField) return "label";
  std::span<const ElementField> fields = elem.vtable().fields;
  return id < fields.size() ? fields[id].name : std::string_view("internal");
}

void block_wrong_type(Element elem, std::uint8_t id, const Block& block) {
  std::string message = "attempted to read a value of a different type than was written ";
  message += elem.name();
  message += '.';
  message += property_field_name(elem, id);
  message += ": ";
  message += block.debug();
  utils::fault(message);
}

// ---- Entries -------------------------------------------------------------------------------

std::string Property::debug() const {
  std::string out = "Set(";
  out += elem.name();
  out += '.';
  out += property_field_name(elem, id);
  out += ": ";
  out += value.debug();
  return out + ")";
}

// Styles are compared by the hashes of their entries, so what is written here also decides when
// two properties count as equal: the same value set at another span, or with another liftable or
// outside flag, is a different property.
void hash_into(utils::StableHasher& hasher, const Property& property) {
  hash_into(hasher, property.elem);
  hash_into(hasher, property.id);
  hash_into(hasher, property.value);
  hash_into(hasher, property.span);
  hash_into(hasher, property.liftable);
  hash_into(hasher, property.outside);
}

namespace {

std::string debug_transformation(const Transformation& transform) {
  return std::visit(
      [](const auto& payload) -> std::string {
        using T = std::remove_cvref_t<decltype(payload)>;
        // Styles print through the free debug() function, while the other alternatives bring a
        // debug() member.
        if constexpr (std::is_same_v<T, Styles>) {
          return debug(payload);
        } else {
          return payload.debug();
        }
      },
      transform);
}

}  // namespace

std::string Recipe::debug() const {
  std::string out = "Show(";
  if (selector) out += "Selector(" + selector->repr() + "), ";
  return out + debug_transformation(transform) + ")";
}

void hash_into(utils::StableHasher& hasher, const Recipe& recipe) {
  // The marker for a present or absent selector keeps the two cases apart in the stream, so a
  // selector's bytes cannot be mistaken for the start of the transformation.
  hasher.write_usize(recipe.selector ? 1 : 0);
  if (recipe.selector) hash_into(hasher, *recipe.selector);
  hash_into(hasher, recipe.transform);
  hash_into(hasher, recipe.span);
  hash_into(hasher, recipe.outside);
}

std::string debug(const Style& style) {
  return std::visit(
      [](const auto& payload) -> std::string {
        using T = std::remove_cvref_t<decltype(payload)>;
        // A revocation has no debug() of its own here; it prints as the index of the recipe it
        // refers to.
        if constexpr (std::is_same_v<T, Revocation>) {
          return "RecipeIndex(" + std::to_string(payload.index) + ")";
        } else {
          return payload.debug();
        }
      },
      style);
}

// ---- Lists ---------------------------------------------------------------------------------

Styles::Styles(const Styles& other) = default;
Styles::Styles(Styles&& other) noexcept = default;
Styles& Styles::operator=(const Styles& other) = default;
Styles& Styles::operator=(Styles&& other) noexcept = default;
Styles::~Styles() = default;

void Styles::push(StyleEntry entry) {
  StyleStore& store = store_.make_mut();
  store.entries.push_back(std::move(entry));
  // The new entry may set a field the caches know nothing of, so they have to go after each change
  // to the entries.
  store.forget();
}

// Puts the entries of `outer` before the list's own, so that its own stay the newer ones. With own
// [c] and outer [a, b] the result is [a, b, c].
void Styles::apply(Styles outer) {
  if (empty()) {
    *this = std::move(outer);
    return;
  }
  // The list is moved out first, so its entries can be appended to the store of `outer`, which
  // then becomes this list's store. The caches of `own` need no reset, because it is destroyed on
  // return.
  Styles own = std::move(*this);
  // Copies the entries only when another holder shares them; the entries
  // are then moved over either way.
  std::vector<StyleEntry>& mine = own.store_.make_mut().entries;
  StyleStore& target = outer.store_.make_mut();
  target.entries.reserve(target.entries.size() + mine.size());
  for (StyleEntry& entry : mine) target.entries.push_back(std::move(entry));
  target.forget();
  *this = std::move(outer);
}

// Makes the store exclusive to this list ahead of edits. An empty list is left as it is, since it
// has no entries to separate from other holders.
void Styles::make_mut() {
  if (!empty()) store_.make_mut();
}

// Gives write access to entries that no other list shares. The caches are dropped before the
// caller writes, so nothing may rebuild them until the writes are done, and a later push() can
// move the entries and leave the span dangling.
std::span<StyleEntry> Styles::entries_mut() {
  if (empty()) return {};
  StyleStore& store = store_.make_mut();
  store.forget();
  return store.entries;
}

// ---- Storage -------------------------------------------------------------------------------

// Where the properties of each field the entries set lie, by field: open
// addressing over a power-of-two table at most half full.
struct StyleStore::FieldIndex {
  struct Slot {
    // A field is identified by the address of its element's vtable together with its id, as ids
    // repeat from one element to the next.
    const ElementVtable* elem = nullptr;  // null: empty
    FieldPlaces places;
    std::uint8_t id = 0;
  };
  // The capacity minus one. As the capacity is a power of two, `i & mask` wraps a running position
  // round the table.
  std::size_t mask = 0;
  std::vector<Slot> slots;

  // Returns an unmasked hash, which the callers cut down to the table. The mask keeps just the low
  // bits, so the high half is folded into them at the end; the shift first drops address bits that
  // alignment leaves with little variety.
  static std::size_t slot_of(const ElementVtable* elem, std::uint8_t id) {
    std::uint64_t mixed = (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(elem)) >> 3) ^
                          (std::uint64_t{id} * 0x9e3779b97f4a7c15u);
    mixed *= 0xff51afd7ed558ccdu;
    return static_cast<std::size_t>(mixed ^ (mixed >> 32));
  }
  // Returns the field's slot, or the empty one where it belongs; the caller must then fill in
  // `elem` and `id`. The probe has no bound of its own and relies on the table having an empty
  // slot, which its capacity guarantees.
  Slot& place(const ElementVtable* elem, std::uint8_t id) {
    for (std::size_t i = slot_of(elem, id);; ++i) {
      Slot& slot = slots[i & mask];
      if (slot.elem == nullptr || (slot.elem == elem && slot.id == id)) return slot;
    }
  }
  const Slot* find(const ElementVtable* elem, std::uint8_t id) const {
    for (std::size_t i = slot_of(elem, id);; ++i) {
      const Slot& slot = slots[i & mask];
      // Slots are never emptied again once filled, so the first empty one on the path proves that
      // the field is not in the table.
      if (slot.elem == nullptr) return nullptr;
      if (slot.elem == elem && slot.id == id) return &slot;
    }
  }
};

// Relaxed order is enough, as no other thread may still be using a store that is being destroyed.
StyleStore::~StyleStore() { delete index_.load(std::memory_order_relaxed); }

// Needs exclusive hold of the store: the old index is deleted at once, and a reader still
// searching it would be left with a dangling pointer. The callers here get that hold from
// make_mut().
void StyleStore::forget() {
  delete index_.exchange(nullptr, std::memory_order_relaxed);
  bits_known_.store(false, std::memory_order_relaxed);
}

std::uint64_t StyleStore::field_bits() const {
  // Racing threads compute and store the same bits.
  if (bits_known_.load(std::memory_order_acquire)) return bits_.load(std::memory_order_relaxed);
  const std::uint64_t bits = StyleChain::field_bits(entries);
  // The bits go in before the flag, and the flag is stored with release order. A thread that sees
  // the flag through its acquire load therefore sees the bits too.
  bits_.store(bits, std::memory_order_relaxed);
  bits_known_.store(true, std::memory_order_release);
  return bits;
}

const StyleStore::FieldIndex* StyleStore::index() const {
  if (const FieldIndex* index = index_.load(std::memory_order_acquire)) return index;
  auto made = std::make_unique<FieldIndex>();
  // The table grows until it has at least two slots per entry. 8 entries fit the starting 16,
  // while 20 entries need 40 slots and so get 64, with a mask of 63.
  std::size_t capacity = 16;
  while (capacity < 2 * entries.size()) capacity *= 2;
  made->mask = capacity - 1;
  made->slots.resize(capacity);
  // Oldest first, so that the newest property of a field is the one named.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Property* property = entries[i].property();
    if (property == nullptr) continue;
    FieldIndex::Slot& slot = made->place(&property->elem.vtable(), property->id);
    slot.elem = &property->elem.vtable();
    slot.id = property->id;
    // Later entries overwrite `newest` while `count` adds up. If entries 0 and 3 set the same
    // field, its slot ends with newest 3 and count 2.
    slot.places.newest = static_cast<std::uint32_t>(i);
    ++slot.places.count;
  }
  // A thread that lost the race uses the winner's index, which is the same.
  const FieldIndex* expected = nullptr;
  // Publishes the finished table with release order, so readers never see it half filled. On
  // failure `expected` receives the winner's pointer and `made` frees this thread's table; on
  // success the store takes ownership and forget() or the destructor deletes it.
  if (index_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
    return made.release();
  }
  return expected;
}

// A field that no entry sets yields a default FieldPlaces, whose count this lookup leaves
// untouched.
StyleStore::FieldPlaces StyleStore::places(Element elem, std::uint8_t id) const {
  const FieldIndex::Slot* slot = index()->find(&elem.vtable(), id);
  return slot != nullptr ? slot->places : FieldPlaces{};
}

// Marks the properties and skips recipes and revocations. It consumes the list, and entries_mut()
// first separates it from other holders, so their flags do not change.
Styles Styles::liftable() && {
  for (StyleEntry& entry : entries_mut()) {
    Style& style = entry.style_mut();
    if (auto* property = std::get_if<Property>(&style)) property->liftable = true;
  }
  return std::move(*this);
}

Styles Styles::outside() && {
  for (StyleEntry& entry : entries_mut()) {
    Style& style = entry.style_mut();
    if (auto* property = std::get_if<Property>(&style)) property->outside = true;
    // Recipes carry this flag as well, unlike `liftable`, and styles_root() lets a recipe through
    // on the strength of it.
    if (auto* recipe = std::get_if<Recipe>(&style)) recipe->outside = true;
  }
  return std::move(*this);
}

// An empty list has depth 0 and any other list is one deeper than its deepest entry. A property
// whose value has depth 2 gives 3, and a list of nothing but revocations gives 1, as they add no
// depth.
std::uint32_t nesting_depth(const Styles& styles) {
  if (styles.empty()) return 0;
  std::uint32_t deepest = 0;
  for (const StyleEntry& entry : styles.entries()) {
    if (const Property* property = entry.property()) {
      deepest = std::max(deepest, property->value.depth());
    } else if (const Recipe* recipe = entry.recipe()) {
      deepest = std::max({deepest, nesting_depth(recipe->selector), nesting_depth(recipe->transform)});
    }
  }
  return deepest + 1;
}

// Equality depends on order and rests on the entries' hashes, not on a comparison of their
// contents. The size test comes first because std::equal is given no end for the second range.
bool operator==(const Styles& a, const Styles& b) {
  if (a.size() != b.size()) return false;
  if (a.shares_with(b)) return true;
  return std::equal(a.entries().begin(), a.entries().end(), b.entries().begin(),
                    [](const StyleEntry& x, const StyleEntry& y) { return x.hash() == y.hash(); });
}

std::string debug(const Styles& styles) {
  std::string out = "Styles [";
  bool first = true;
  for (const StyleEntry& entry : styles.entries()) {
    if (!first) out += ", ";
    first = false;
    out += debug(entry.style());
  }
  return out + "]";
}

void hash_into(utils::StableHasher& hasher, const Styles& styles) {
  // The length comes first, so that a list followed by other hashed data cannot run into it.
  hasher.write_usize(styles.size());
  for (const StyleEntry& entry : styles.entries()) hash_into(hasher, entry.hash());
}

// ---- Chains --------------------------------------------------------------------------------

std::size_t StyleChain::links() const {
  std::size_t count = 0;
  for (const StyleChain* link = this; link != nullptr; link = link->tail_) ++count;
  return count;
}

// Returns null when the walk hands over no property. Otherwise the pointer leads to the property's
// own value, not a copy, and is good only while that property lives.
const Block* StyleChain::find(Element elem, std::uint8_t id) const {
  const Block* found = nullptr;
  walk_field(elem, id, [&](const Property& property) {
    found = &property.value;
    return true;
  });
  return found;
}

namespace {

// Copies of the entries of the innermost `count` links, oldest first.
Styles copy_links(const StyleChain& chain, std::size_t count) {
  std::vector<const StyleChain*> links;
  for (const StyleChain* link = &chain; link != nullptr && links.size() < count;
       link = link->tail()) {
    links.push_back(link);
  }
  Styles out;
  // The links were gathered innermost first, so they are replayed backwards to give the outermost,
  // oldest entries first. Within a link the entries already lie in that order.
  for (auto link = links.rbegin(); link != links.rend(); ++link) {
    for (const StyleEntry& entry : (*link)->head()) out.push(entry);
  }
  return out;
}

}  // namespace

Styles StyleChain::to_map() const { return copy_links(*this, links()); }

// Leaves out the `n` outermost links. A chain of 5 links with n = 2 gives the entries of the
// innermost 3; with n of 5 or more the result is empty.
Styles StyleChain::suffix(std::size_t n) const {
  std::size_t count = links();
  return count > n ? copy_links(*this, count - n) : Styles();
}

// Shortens `trunk` to the outer part it has in common with `other`. `depth` must hold the trunk's
// link count between calls, which saves counting it again for each chain.
void StyleChain::narrow_trunk(std::optional<StyleChain>& trunk, std::size_t& depth, StyleChain other) {
  if (!trunk) {
    depth = other.links();
    trunk = std::move(other);
    return;
  }
  std::size_t length = other.links();
  // Common links lie at the outer end, so both chains must be equally long before they can be
  // compared. With a trunk of 4 links and another chain of 3, the trunk loses its innermost link
  // first.
  for (; depth > length; --depth) trunk = trunk->pop();
  for (; length > depth; --length) other = other.pop();
  // Both chains drop one link at a time until they are equal. Reaching depth 0 ends the loop
  // without a further comparison, when nothing is shared.
  while (depth > 0 && !(other == *trunk)) {
    trunk = trunk->pop();
    other = other.pop();
    --depth;
  }
}

// Tags are passed over, so their chains cannot shorten the trunk. The result is empty when there
// are no pairs or nothing but tags.
std::optional<StyleChain> StyleChain::trunk_from_pairs(std::span<const ContentChain> pairs) {
  std::optional<StyleChain> trunk;
  std::size_t depth = 0;
  for (const auto& [content, chain] : pairs) {
    if (!content.is<introspection::TagElem>()) narrow_trunk(trunk, depth, chain);
  }
  return trunk;
}

namespace {

// The entries of a chain, oldest first, read in place: a page run's styles
// are found from chains of the whole theme's rules, and a document of many
// page runs copied both chains whole for each.
class ChainEntries final {
 public:
  // Keeps spans into the links' entries, so the chain and its entries must outlive this reader and
  // stay unchanged.
  explicit ChainEntries(const StyleChain& chain) {
    for (const StyleChain* link = &chain; link != nullptr; link = link->tail()) heads_.push_back(link->head());
    std::reverse(heads_.begin(), heads_.end());
    skip_empty();
  }

  bool done() const { return link_ == heads_.size(); }
  // Valid only while done() is false; the same holds for next().
  const StyleEntry& entry() const { return heads_[link_][at_]; }
  void next() {
    ++at_;
    skip_empty();
  }

 private:
  // Keeps the rule that the position is either on a real entry or past the last link. It loops
  // because several empty links may follow one another.
  void skip_empty() {
    while (link_ < heads_.size() && at_ == heads_[link_].size()) {
      ++link_;
      at_ = 0;
    }
  }

  std::vector<std::span<const StyleEntry>> heads_;
  std::size_t link_ = 0;
  std::size_t at_ = 0;
};

}  // namespace

Styles styles_root(std::span<const ContentChain> children, const StyleChain& initial) {
  // With no children, or only tags, the initial chain serves as the trunk, so all of its entries
  // count as shared. The trunk is a named variable because `base` borrows from it.
  const StyleChain trunk = StyleChain::trunk_from_pairs(children).value_or(initial);
  ChainEntries base(trunk);
  ChainEntries init(initial);
  // The entries both chains start with, by hash; the rest of the trunk's
  // pass only when liftable.
  bool shared = true;
  Styles out;
  for (; !base.done(); base.next()) {
    const StyleEntry& entry = base.entry();
    if (shared) {
      // Once an entry differs, `shared` stays false for the rest. For a trunk [a, b, c] and
      // initial [a, b, d], a and b are shared and c is not, so a property c must be liftable as
      // well as outside.
      shared = !init.done() && entry.hash() == init.entry().hash();
      if (shared) init.next();
    }
    const Style& style = entry.style();
    bool passes = false;
    if (const auto* property = std::get_if<Property>(&style)) {
      passes = property->outside && (shared || property->liftable);
    } else if (const auto* recipe = std::get_if<Recipe>(&style)) {
      // Recipes need no liftable flag, shared or not. Revocations match neither case and are left
      // out.
      passes = recipe->outside;
    }
    if (passes) out.push(entry);
  }
  return out;
}

// ---- Casts -------------------------------------------------------------------------------

CastInfo FromValue<Styles>::info() { return CastInfo::of(Kind::Styles); }

// Accepts styles values and converts nothing else; other kinds give the error that info() builds
// for the value.
utils::Expected<Styles, HintedString> FromValue<Styles>::cast(const Value& value) {
  if (value.is(Kind::Styles)) return value.as_styles();
  return utils::unexpected(info().error(value));
}

// ---- Field accessors -------------------------------------------------------------------

void field_cannot_fold(const ElementField& field) {
  utils::fault("the field " + std::string(field.qualified_name) + " folds, but its type cannot");
}

void field_lacks(const ElementField& field, std::string_view operation) {
  utils::fault("the field " + std::string(field.qualified_name) + " has no " +
               std::string(operation));
}

void member_lacks(std::string_view operation) {
  utils::fault("a field's type has no " + std::string(operation));
}

namespace {

// A stored field's member in the box of `content`, which must be of the
// row's kind (anything else would read another kind's memory).
const std::byte* member_in(const ElementField& field, const Content& content) {
  if (&content.vtable() != field.elem) {
    utils::fault("the field " + std::string(field.qualified_name) + " read on " +
                 std::string(content.vtable().type_name));
  }
  return reinterpret_cast<const std::byte*>(content.box()) + field.offset;
}

void require(bool exists, const ElementField& field, std::string_view accessor) {
  if (!exists) {
    utils::fault("the field " + std::string(field.qualified_name) + " has no " +
                 std::string(accessor) + " yet");
  }
}

}  // namespace

bool ElementField::has(const Content& content) const {
  require(is_built(), *this, "accessors");
  // The store kind is tested first, because member_in() may be used only for fields that have a
  // place in the box.
  return store == FieldStore::Stored && ops->has(member_in(*this, content));
}

std::optional<Value> ElementField::get(const Content& content) const {
  require(is_built(), *this, "accessors");
  if (store != FieldStore::Stored) return std::nullopt;
  return ops->get(member_in(*this, content));
}

// Synthesized fields never make instances unequal, and fields that no
// instance stores cannot.
bool ElementField::eq(const Content& a, const Content& b) const {
  require(is_built(), *this, "accessors");
  if (store != FieldStore::Stored || synthesized) return true;
  return ops->eq(member_in(*this, a), member_in(*this, b));
}

// Reads the field as it takes effect under `styles`, whereas get() sees just the instance.
std::optional<Value> ElementField::get_with_styles(const Content& content,
                                                   const StyleChain& styles) const {
  require(reads_styles(), *this, "style accessors");
  if (store == FieldStore::ParameterOnly) return std::nullopt;
  // Required and synthesized fields read as they are stored; a settable one
  // reads the styles when the instance leaves it unset, and a folding one
  // folds the instance's own value over them.
  if (!settable) return get(content);
  if (store == FieldStore::Stored && has(content)) {
    if (!folds) return get(content);
    return ops->from_styles(member_in(*this, content), styles, *this);
  }
  // The null member tells from_styles() that there is no value of the instance's own to use or
  // fold.
  return ops->from_styles(nullptr, styles, *this);
}

std::optional<Value> ElementField::get_from_styles(const StyleChain& styles) const {
  require(reads_styles(), *this, "style accessors");
  // Fields that are not settable have no value in the styles, so there is nothing to look up.
  if (!settable) return std::nullopt;
  return ops->from_styles(nullptr, styles, *this);
}

// Writes the value from the styles into the instance where its field is unset. A field that is
// already set stays as it is, even one that folds.
void ElementField::materialize(Content& content, const StyleChain& styles) const {
  require(reads_styles(), *this, "style accessors");
  if (!settable || store != FieldStore::Stored || has(content)) return;
  // This must come before the member's address is taken, since the write has to land in the box
  // the content holds afterwards.
  content.fields_changed();
  // The box may have been copied: find the member again.
  std::byte* member = const_cast<std::byte*>(member_in(*this, content));
  ops->materialize(member, styles, *this);
  // A value from the styles may nest deeper than the box's other fields.
  content.raise_depth(ops->depth(member));
}

// Unlike the accessors above, this passes over a field without operations instead of faulting.
void ElementField::raise_box_depth(Content& content) const {
  if (store != FieldStore::Stored || ops == nullptr) return;
  content.raise_depth(ops->depth(member_in(*this, content)));
}

// Callers must check has_default() first, as a field without a default faults here.
Value ElementField::default_value() const {
  require(has_default(), *this, "default");
  return ops->default_value(*this);
}

}  // namespace selvo::library
