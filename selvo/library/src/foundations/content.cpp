/*
 * Manages document content as reference-counted boxes, each read through the vtable of its element
 * kind, and gives them copy-on-write, hashing, comparison and text output. The box carries the
 * label, location, lifecycle set and a cached hash of the fields. Methods that change a box call
 * make_mut first, so other holders do not see the change; fields_changed also clears the cached
 * hash. Hashing joins that cached value with the rest of the box in hash_parts, and text goes from
 * Content::repr through repr_writer::write_content. The remaining functions are shared bodies for
 * vtables, the constructors of a few elements, and the cast from Value to Content.
 */
#include "selvo/library/foundations/content.hpp"

#include <limits>

#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/foundations/symbol_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/element_glue.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/utils/drop.hpp"
#include "selvo/utils/fault.hpp"
#include "repr_writer.hpp"

namespace selvo::library {

// ---- Lifecycle bits --------------------------------------------------------------

// The set once it left the word: the inline word as the word would hold
// it, and the overflow words.
struct LifecycleBits::Spilled {
  std::uint64_t inline_word = 0;
  Words overflow;
};

// Both forms give the same layout, with member m at bit m. In the unspilled word bit 0 is the tag,
// so the members sit one bit higher and are shifted down.
std::uint64_t LifecycleBits::inline_word() const {
  return spilled() ? spilled_set().inline_word : word_ >> 1;
}

// Returns a reference, so the unspilled form needs an empty vector that outlives the call; the
// static provides it.
const std::vector<std::uint64_t>& LifecycleBits::overflow() const {
  static const Words kNone;
  return spilled() ? spilled_set().overflow : kNone;
}

bool LifecycleBits::contains(std::size_t member) const {
  // The bound is tested before the shift, which would be undefined for a count as wide as the
  // word. A member too large for the word cannot be in an unspilled set.
  if (!spilled()) return member < kInWord && ((word_ >> (member + 1)) & 1) != 0;
  const Spilled& set = spilled_set();
  if (member < 64) return (set.inline_word >> member) & 1;
  // Member 130 is in overflow word 130 / 64 - 1 = 1, at bit 130 % 64 = 2. A word past the end of
  // the vector means that the member is absent.
  std::size_t word = member / 64 - 1;
  return word < set.overflow.size() && ((set.overflow[word] >> (member % 64)) & 1);
}

// Small members are set in the word itself. The first one that does not fit moves the whole set to
// the heap, after which word_ holds a tagged pointer and this and later inserts go to the Spilled
// object.
void LifecycleBits::insert(std::size_t member) {
  if (!spilled()) {
    if (member < kInWord) {
      word_ |= std::uintptr_t{1} << (member + 1);
      return;
    }
    auto* set = new Spilled{word_ >> 1, {}};
    // The tag shares the word with the pointer, so the alignment of Spilled has to leave that bit
    // zero in every address.
    static_assert(alignof(Spilled) > kSpilledBit);
    word_ = reinterpret_cast<std::uintptr_t>(set) | kSpilledBit;
  }
  // The tag has to be masked off before the word is used as a pointer again.
  auto& set = *reinterpret_cast<Spilled*>(word_ & ~kSpilledBit);
  if (member < 64) {
    set.inline_word |= std::uint64_t{1} << member;
    return;
  }
  std::size_t word = member / 64 - 1;
  if (set.overflow.size() <= word) set.overflow.resize(word + 1, 0);
  set.overflow[word] |= std::uint64_t{1} << (member % 64);
}

// Requires other to be spilled. The new word owns its own Spilled object, so later inserts into
// one set do not reach the other.
std::uintptr_t LifecycleBits::copy_of(const LifecycleBits& other) {
  return reinterpret_cast<std::uintptr_t>(new Spilled(other.spilled_set())) | kSpilledBit;
}

// To be called only while the set is spilled. It leaves word_ as it was, so the caller must
// overwrite it or be done with the object.
void LifecycleBits::free_spilled() noexcept { delete &spilled_set(); }

// The number of overflow words is written before the words, which keeps sets of different length
// apart in the stream.
void hash_into(utils::StableHasher& hasher, const LifecycleBits& bits) {
  hash_into(hasher, bits.inline_word());
  const LifecycleBits::Words& words = bits.overflow();
  hasher.write_usize(words.size());
  for (std::uint64_t word : words) hash_into(hasher, word);
}

// ---- Boxes -------------------------------------------------------------------------

namespace detail {

void misaligned_box() { utils::fault("an element box off its alignment"); }

void retain_box(ElementHeader& header) {
  // A count above the largest signed 32-bit value has overflowed the sign
  // that the count guards; the reference just taken goes back first.
  std::uint32_t before = header.count.fetch_add(1, std::memory_order_relaxed);
  if (before > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    header.count.fetch_sub(1, std::memory_order_relaxed);
    utils::fault("reference count overflow");
  }
}

// The lambda captures nothing and gets the box and its vtable as untyped pointers. Their order
// here must match the casts inside it; the drop function of the vtable is the one that knows the
// element type.
void drop_box(ElementHeader* header, const ElementVtable* elem) {
  utils::drop_later(
      [](void* box, const void* record) {
        static_cast<const ElementVtable*>(record)->drop(static_cast<ElementHeader*>(box));
      },
      header, elem);
}

}  // namespace detail

// ---- Content -----------------------------------------------------------------------

std::uint32_t nesting_depth(const Content& content) { return content.depth(); }

Content::Content() : Content(empty()) {}

Content Content::empty() {
  // One box for the whole program, never freed: the static holds its count.
  static const Content* const kEmpty = new Content(pack(foundations::SequenceElem{}));
  return *kEmpty;
}

// A count below 2 means this is the only holder, and the box can be written in place. Otherwise
// the element is cloned and box_ points to the clone afterwards, so pointers and references into
// the old box must not be kept across this call.
void Content::make_mut() {
  if (box_->count.load(std::memory_order_acquire) < 2) return;
  Content copy = elem_->clone(*this);
  // The old reference goes with `copy`; releasing it destroys the old box
  // if every other holder let go meanwhile.
  swap(copy);
}

// The unsharing comes first, so the hash is cleared in the box about to change and not in one that
// others still read. Without the reset, field_hash would go on returning the value for the old
// fields.
void Content::fields_changed() {
  make_mut();
  box_->hash.store(0);
}

// The cached hash stays, since it covers the fields alone; the location is added separately in
// hash_parts. The same holds for the label and the lifecycle set.
Content Content::located(Location location) && {
  make_mut();
  box_->location = location;
  return std::move(*this);
}

void Content::set_label(Label label) {
  make_mut();
  box_->label = label;
}

void Content::insert_lifecycle(std::size_t member) {
  make_mut();
  box_->lifecycle.insert(member);
}

// Zero marks a hash that is not yet computed. Should the fields really hash to zero, the result is
// still right but is computed again on each call.
utils::Hash128 Content::field_hash() const {
  utils::Hash128 hash = box_->hash.load();
  if (hash != 0) return hash;
  hash = elem_->hash(*this);
  // Racing threads compute and store the same value.
  box_->hash.store(hash);
  return hash;
}

std::string Content::debug() const { return elem_->debug(*this); }

std::string Content::repr() const { return repr_writer::whole(*this, repr_writer::write_content); }

// Sequences and styled content, which nest content without bound, are
// written here, as are the kinds that show their fields; other kinds make
// their own text.
bool repr_writer::write_content(const Sink& sink, const Content& content) {
  if (content.is<foundations::SequenceElem>()) {
    const auto& children = fields_of<foundations::SequenceElem>(content).children;
    if (children.empty()) return write_text(sink, "[]");
    std::vector<Value> values;
    values.reserve(children.size());
    for (const Content& child : children) values.push_back(Value::from_content(child));
    std::vector<Part> parts(values.size());
    // The parts point into values, so the pointers are taken only once that vector is complete; a
    // later reallocation would leave them dangling.
    for (std::size_t i = 0; i < values.size(); ++i) parts[i].value = &values[i];
    return write_array_like(sink, "sequence", parts, false);
  }
  if (content.is<foundations::StyledElem>()) {
    constexpr std::string_view kOpen = "styled(child: ";
    constexpr std::string_view kClose = ", ..)";
    // The two fixed pieces take 14 + 5 = 19 characters. This test also keeps the subtraction below
    // from going under zero: a budget of 30 leaves 11 for the child.
    if (sink.flat && sink.budget < kOpen.size() + kClose.size()) return false;
    *sink.out += kOpen;
    // The child gets a copy of the sink with a smaller budget; both copies write to the same
    // output string.
    Sink child = sink;
    child.budget -= sink.flat ? kOpen.size() + kClose.size() : 0;
    if (!write_content(child, fields_of<foundations::StyledElem>(content).child)) return false;
    *sink.out += kClose;
    return true;
  }
  const ElementVtable& vtable = content.vtable();
  if (vtable.repr != nullptr) return write_text(sink, vtable.repr(content));
  std::vector<Value> values;
  std::vector<Part> parts;
  values.reserve(vtable.fields.size());
  for (const ElementField& field : vtable.fields) {
    if (!field.is_built()) continue;
    // A field without a value is left out. Values and parts grow together, so index i means the
    // same field in both when the pointers are filled in.
    if (std::optional<Value> value = field.get(content)) {
      values.push_back(std::move(*value));
      parts.push_back(Part{std::string(field.name) + ": ", nullptr, {}});
    }
  }
  for (std::size_t i = 0; i < values.size(); ++i) parts[i].value = &values[i];
  return write_array_like(sink, vtable.name, parts, false);
}

// Different element kinds are never equal, and a shared box is equal without looking at its
// fields. Otherwise the eq of the vtable decides if there is one, else the built fields do. Label,
// location, lifecycle and span are not compared here, although hash_into feeds them.
bool operator==(const Content& a, const Content& b) {
  if (a.elem_ != b.elem_) return false;
  if (a.box_ == b.box_) return true;
  if (a.elem_->eq != nullptr) return a.elem_->eq(a, b);
  for (const ElementField& field : a.elem_->fields) {
    if (field.is_built() && !field.eq(a, b)) return false;
  }
  return true;
}

namespace {

void hash_parts(utils::StableHasher& hasher, const ElementVtable* elem, const std::optional<Label>& label,
                const std::optional<Location>& location, const LifecycleBits& lifecycle, utils::Hash128 fields,
                Span span) {
  hasher.write_usize(utils::static_offset(elem));
  hash_into(hasher, label);
  // What follows is whole words, fed as one write: every element hashed
  // feeds them. Only a lifecycle with overflow words, which few elements
  // have, is fed by itself.
  utils::WordRun words(hasher);
  // The presence of a location is written as a word of its own, so a missing location and a
  // present one do not feed the same sequence.
  words.put(location ? 1 : 0);
  if (location) words.put_hash(location->bits());
  if (lifecycle.overflow().empty()) {
    words.put(lifecycle.inline_word());
    // The zero stands where hash_into for LifecycleBits writes the number of overflow words.
    words.put(0);
  } else {
    // Words collected so far must reach the hasher before the lifecycle is written to it directly,
    // or the order of the input would change.
    words.feed();
    hash_into(hasher, lifecycle);
  }
  words.put_hash(fields);
  words.put(span.raw());
}

}  // namespace

void hash_into(utils::StableHasher& hasher, const Content& content) {
  const ElementHeader& header = *content.box_;
  hash_parts(hasher, content.elem_, header.label, header.location, header.lifecycle, content.field_hash(),
             content.span_);
}

// Gives the hash that content would have at another location, without cloning or changing its box.
// An empty location hashes it as unlocated.
void Content::hash_relocated(utils::StableHasher& hasher, const Content& content,
                             std::optional<Location> location) {
  const ElementHeader& header = *content.box_;
  hash_parts(hasher, content.elem_, header.label, location, header.lifecycle, content.field_hash(),
             content.span_);
}

// Hashes an element from its parts, before any box exists. The result equals that of a Content
// with the same kind, field hash and span whose label, location and lifecycle are unset, because
// both go through hash_parts.
void Content::hash_fresh(utils::StableHasher& hasher, const ElementVtable& elem, utils::Hash128 field_hash,
                         Span span) {
  hash_parts(hasher, &elem, std::nullopt, std::nullopt, LifecycleBits(), field_hash, span);
}

// ---- Element -------------------------------------------------------------------------

std::string_view Element::name() const { return vtable_->name; }
std::string_view Element::title() const { return vtable_->title; }
std::string_view Element::type_name() const { return vtable_->type_name; }

std::optional<std::uint8_t> Element::field_id(std::string_view name) const {
  return vtable_->field_id(name);
}

const Scope& Element::scope() const {
  ElementStore& store = vtable_->store();
  // The scope is built on first use and kept in the store of the vtable. Threads that arrive
  // during the build wait for it, so the pointer is set before it is read below.
  std::call_once(store.scope_once, [&] { store.scope = new Scope(vtable_->scope()); });
  return *store.scope;
}

std::string Element::debug() const { return "Element(" + std::string(name()) + ")"; }

// ---- Shared bodies of the generated records ------------------------------------------

std::optional<std::uint8_t> no_field_id(std::string_view) { return std::nullopt; }
const void* no_capability(CapabilityId) { return nullptr; }
Scope empty_scope() { return Scope(); }

DiagResult<Content> refuse_construct(Engine&, Args& args) {
  return utils::unexpected(
      DiagList{SourceDiagnostic::error(args.span, "cannot be constructed manually")});
}

DiagResult<Content> unbuilt_construct_of(const ElementVtable& elem, Args& args) {
  return utils::unexpected(DiagList{SourceDiagnostic::error(
      args.span, "the element `" + std::string(elem.name) + "` cannot be constructed yet")});
}

DiagResult<Styles> empty_set(Engine&, Args&) { return Styles(); }

DiagResult<Styles> unbuilt_set_of(const ElementVtable& elem, Args& args) {
  return utils::unexpected(DiagList{SourceDiagnostic::error(
      args.span, "the element `" + std::string(elem.name) + "` cannot be set yet")});
}

// Succeeds when the named argument was not given, and otherwise reports an error at the span of
// that argument. A failure while reading the argument is returned as it is.
DiagResult<void> refuse_waiting_field(const ElementVtable& elem, Args& args,
                                      std::string_view name) {
  SELVO_TRY(auto given, args.named_spanned<Value>(name));
  if (!given) return {};
  return utils::unexpected(DiagList{SourceDiagnostic::error(
      given->span, "the field `" + std::string(name) + "` of `" + std::string(elem.name) +
                               "` cannot be set yet")});
}

// Each bound element is entered as a function value under its binding name. The elem pointers are
// dereferenced unchecked and must not be null.
Scope scope_of_bindings(std::span<const ScopeBinding> bindings) {
  Scope scope;
  for (const ScopeBinding& binding : bindings) {
    scope.define(Str(binding.name), Value::from_func(Func::element(Element(*binding.elem))));
  }
  return scope;
}

std::string debug_element(const Content& content) {
  std::string out(content.vtable().type_name);
  out += " { ";
  bool first = true;
  for (const ElementField& field : content.vtable().fields) {
    if (!field.is_built()) continue;
    std::optional<Value> value = field.get(content);
    if (!value) continue;
    if (!first) out += ", ";
    first = false;
    out += std::string(field.name) + ": " + debug(*value);
  }
  // The opening text already ends in a space, so an element with no fields to show closes as "Name
  // { }", and one with fields as "Name { a: 1 }".
  return out + (first ? "}" : " }");
}

// ---- The elements of this module ---------------------------------------------------

namespace foundations {

DiagResult<Content> SequenceElem::construct(Engine&, Args& args) {
  SELVO_TRY(auto children, args.expect<std::vector<Content>>("children"));
  return Content::pack(SequenceElem{std::move(children)});
}

// Goes through Content::repr, whose write_content handles sequences in its own branch. That branch
// must not use the repr of the vtable, or the two would call each other without end; the styled
// element relies on the same arrangement.
std::string SequenceElem::repr(const Content& content) { return content.repr(); }

// Kind and box were already compared when this runs from operator==. The child comparison goes
// back into that operator, so nested styled content is compared level by level.
bool StyledElem::eq(const Content& a, const Content& b) {
  const StyledElem& x = fields_of<StyledElem>(a);
  const StyledElem& y = fields_of<StyledElem>(b);
  return x.child == y.child && x.styles == y.styles;
}

// The child is asked for before the styles, and the first argument that fails ends the
// construction with its error.
DiagResult<Content> StyledElem::construct(Engine&, Args& args) {
  SELVO_TRY(auto child, args.expect<Content>("child"));
  SELVO_TRY(auto styles, args.expect<Styles>("styles"));
  return Content::pack(StyledElem{std::move(child), std::move(styles)});
}

std::string StyledElem::repr(const Content& content) { return content.repr(); }

std::string SymbolElem::repr(const Content& content) {
  return "[" + fields_of<SymbolElem>(content).text.str() + "]";
}

DiagResult<Content> SymbolElem::construct(Engine&, Args& args) {
  SELVO_TRY(auto text, args.expect<Str>("text"));
  return Content::pack(SymbolElem{std::move(text)});
}

}  // namespace foundations

// ---- Casts -----------------------------------------------------------------------------

// None, strings and symbols are taken too, but the description names the
// type they become.
CastInfo FromValue<Content>::info() { return CastInfo::of(Kind::Content); }

// None becomes the shared empty sequence without a new box. Strings turn into text elements and
// symbols into symbol elements, so the two remain different kinds and never compare equal.
utils::Expected<Content, HintedString> FromValue<Content>::cast(const Value& value) {
  switch (value.kind()) {
    case Kind::Content: return value.as_content();
    case Kind::None: return Content::empty();
    case Kind::Str: return Content::pack(text::TextElem{value.as_str()});
    case Kind::Symbol: return Content::pack(foundations::SymbolElem{Str(value.as_symbol().get())});
    default: return utils::unexpected(info().error(value));
  }
}

}  // namespace selvo::library
