#pragma once
// The shared bodies behind the generated element records: the storage
// wrappers of field values, their conversion into values, and the
// operations that every element kind performs alike (drop, clone, hash, the
// field accessors), written once as templates over the element's field
// record and instantiated by the generated tables.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/smart.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/utils/arc.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/shared_vec.hpp"

namespace selvo::library {

// ---- Storage wrappers ---------------------------------------------------------

// Settable values whose unset form takes more than this are kept out of line.
// A cell's fill (an automatic, absent or given paint: 64 bytes inline) is one
// of them: a long table holds each cell's record three times (as given, as
// resolved and as located), and resolution shares one fill between the
// cells that have the same.
inline constexpr std::size_t kMaxInlineSettableBytes = 56;

// The stored form of a settable or synthesized field: a value, or unset
// (given neither by the constructor nor by materialization).
//
// A record has room for every field of its kind, and most are unset: the
// large ones (a stroke for each side, radii for each corner, themes) are
// therefore kept out of line, one pointer while unset, and shared between
// copies of the record. A box element took 1.3 KB with all of them inline.
//
// A value whose zero form is none it takes (a non-zero count, saying so with
// `kZeroIsUnset`) keeps unset as that zero, in the value's own room: a
// table cell's spans take 8 bytes each instead of 16.
template <class T>
concept ZeroIsUnset = requires { requires T::kZeroIsUnset; };

// A value kept with its unset form in one word of its own: `pack` gives a
// word other than zero, which stands for unset, and `unpack` takes it back.
// The word is a machine word unless the packing names a narrower `Word`.
template <class T>
struct WordSettable {
  static constexpr bool kPacked = false;
};

template <class T>
struct SettableWord {
  using Type = std::uint64_t;
};
template <class T>
  requires requires { typename WordSettable<T>::Word; }
struct SettableWord<T> {
  using Type = typename WordSettable<T>::Word;
};

// An automatic count (a cell's column and row, a line's position, an item's
// number): auto as one and a count as two more than itself. A document's
// counts are integers, at most the largest signed one, so every count it
// can give fits; a table cell's column and row take 8 bytes each instead of
// 24, and a long table holds a cell record for every cell until its export.
template <>
struct WordSettable<Smart<std::uint64_t>> {
  static constexpr bool kPacked = true;
  static std::uint64_t pack(const Smart<std::uint64_t>& value) {
    if (value.is_auto()) return 1;
    const std::uint64_t count = *value.custom();
    if (count > std::numeric_limits<std::uint64_t>::max() - 2) utils::fault("a count too large to keep as a field");
    return count + 2;
  }
  static Smart<std::uint64_t> unpack(std::uint64_t word) {
    return word == 1 ? Smart<std::uint64_t>::automatic() : Smart<std::uint64_t>(word - 2);
  }
};

// An automatic flag (a cell's breakability) in one byte rather than three
// (the flag, whether it is automatic, whether it is set): auto as one, false
// as two and true as three, packed with a record's other narrow fields.
template <>
struct WordSettable<Smart<bool>> {
  static constexpr bool kPacked = true;
  using Word = std::uint8_t;
  static std::uint8_t pack(const Smart<bool>& value) {
    if (value.is_auto()) return 1;
    return *value.custom() ? 3 : 2;
  }
  static Smart<bool> unpack(std::uint8_t word) {
    return word == 1 ? Smart<bool>::automatic() : Smart<bool>(word == 3);
  }
};

// An automatic alignment (a cell's, a box's) in one byte: auto as one and
// an alignment as two more than its variant and parts numbered together.
template <>
struct WordSettable<Smart<Alignment>> {
  static constexpr bool kPacked = true;
  using Word = std::uint8_t;
  static constexpr unsigned kHorizontal = 5;  // the horizontal alignments
  static constexpr unsigned kVariants = 3;
  static std::uint8_t pack(const Smart<Alignment>& value) {
    if (value.is_auto()) return 1;
    const Alignment& align = *value.custom();
    const unsigned x = static_cast<unsigned>(align.x().value_or(HAlignment::Start));
    const unsigned y = static_cast<unsigned>(align.y().value_or(VAlignment::Top));
    return static_cast<std::uint8_t>(2 + static_cast<unsigned>(align.variant()) + kVariants * (x + kHorizontal * y));
  }
  static Smart<Alignment> unpack(std::uint8_t word) {
    if (word == 1) return Smart<Alignment>::automatic();
    const unsigned index = word - 2u;
    const auto variant = static_cast<Alignment::Variant>(index % kVariants);
    const auto x = static_cast<HAlignment>(index / kVariants % kHorizontal);
    const auto y = static_cast<VAlignment>(index / kVariants / kHorizontal);
    switch (variant) {
      case Alignment::Variant::H: return Smart<Alignment>(Alignment(x));
      case Alignment::Variant::V: return Smart<Alignment>(Alignment(y));
      case Alignment::Variant::Both: break;
    }
    return Smart<Alignment>(Alignment::both(x, y));
  }
};

template <class T>
class Settable final {
  static constexpr bool kBare = ZeroIsUnset<T>;
  static constexpr bool kPacked = !kBare && WordSettable<T>::kPacked;
  static constexpr bool kOutOfLine = !kBare && !kPacked && sizeof(std::optional<T>) > kMaxInlineSettableBytes;
  using Storage = std::conditional_t<
      kBare, T,
      std::conditional_t<kPacked, typename SettableWord<T>::Type,
                         std::conditional_t<kOutOfLine, utils::Arc<std::optional<T>>, std::optional<T>>>>;
  using Optional = std::conditional_t<kBare || kPacked, std::optional<T>, const std::optional<T>&>;
  using Got = std::conditional_t<kPacked, T, const T&>;

 public:
  // A value held out of line that owns nothing: settables may share its
  // box, which is never changed in place.
  static constexpr bool kShareable = kOutOfLine && std::is_trivially_destructible_v<std::optional<T>>;

  Settable() = default;
  Settable(T value) : value_(store(std::move(value))) {}  // NOLINT: a given value is set

  bool is_set() const {
    if constexpr (kBare) {
      return !(value_ == T{});
    } else if constexpr (kPacked) {
      return value_ != 0;
    } else if constexpr (kOutOfLine) {
      return static_cast<bool>(value_);
    } else {
      return value_.has_value();
    }
  }
  Got get() const {
    if constexpr (kBare) {
      return value_;
    } else if constexpr (kPacked) {
      return WordSettable<T>::unpack(value_);
    } else {
      return *as_optional();
    }
  }
  Optional as_optional() const {
    if constexpr (kBare) {
      return is_set() ? std::optional<T>(value_) : std::nullopt;
    } else if constexpr (kPacked) {
      return is_set() ? std::optional<T>(WordSettable<T>::unpack(value_)) : std::nullopt;
    } else if constexpr (kOutOfLine) {
      return value_ ? *value_ : kUnset;
    } else {
      return value_;
    }
  }
  void set(T value) { value_ = store(std::move(value)); }
  void unset() { value_ = Storage(); }

  friend bool operator==(const Settable& a, const Settable& b)
    requires std::equality_comparable<T>
  {
    return a.as_optional() == b.as_optional();
  }
  friend void hash_into(utils::StableHasher& hasher, const Settable& settable) {
    if constexpr (kOutOfLine && utils::kPutsWords<T>) {
      if (settable.value_ && feed_shared(hasher, settable.value_)) return;
    }
    hash_into(hasher, settable.as_optional());
  }
  friend std::uint32_t nesting_depth(const Settable& settable) {
    return library::nesting_depth(settable.as_optional());
  }

 private:
  static Storage store(T value) {
    if constexpr (kBare) {
      return value;
    } else if constexpr (kPacked) {
      return WordSettable<T>::pack(value);
    } else if constexpr (kOutOfLine) {
      return Storage::make(std::move(value));
    } else {
      return Storage(std::move(value));
    }
  }

  // Feeds a box's value as `hash_into` feeds the optional, from the words
  // kept for the last few boxes this thread fed: resolution gives a long
  // table's cells a few shared boxes (their strokes), and each cell's hash
  // would walk the same value again. A kept box is held, so its address
  // stays its own and its value unchanged while it is kept. False, having
  // fed nothing, for a value whose feed is not words alone.
  static bool feed_shared(utils::StableHasher& hasher, const Storage& box)
    requires kOutOfLine
  {
    struct Kept {
      Storage box;
      std::vector<std::uint64_t> words;
    };
    static constexpr std::size_t kKept = 4;
    thread_local std::array<Kept, kKept> kept;
    thread_local std::size_t next = 0;
    for (const Kept& entry : kept) {
      if (entry.box.get() == box.get()) {
        hasher.write(entry.words.data(), entry.words.size() * sizeof(std::uint64_t));
        return true;
      }
    }
    std::vector<std::uint64_t> words;
    {
      utils::WordRun run(words);
      if (!box->has_value()) return false;
      run.put(1);  // the optional's flag: a value is set
      if (!put_words(run, **box)) return false;
    }
    Kept& entry = kept[next];
    next = (next + 1) % kKept;
    entry = Kept{box, std::move(words)};
    hasher.write(entry.words.data(), entry.words.size() * sizeof(std::uint64_t));
    return true;
  }

  static inline const std::optional<T> kUnset;
  Storage value_{};
};

// ---- Conversion into values -----------------------------------------------------

inline Value field_value(const Content& content) { return Value::from_content(content); }
inline Value field_value(const Str& text) { return Value::from_str(text); }
inline Value field_value(bool flag) { return Value::from_bool(flag); }
inline Value field_value(double number) { return Value::from_float(number); }
inline Value field_value(const Length& length) { return Value::from_length(length); }
inline Value field_value(const Angle& angle) { return Value::from_angle(angle); }
inline Value field_value(const Ratio& ratio) { return Value::from_ratio(ratio); }
inline Value field_value(const Rel& rel) { return Value::from_rel(rel); }
inline Value field_value(const Fr& fr) { return Value::from_fr(fr); }
inline Value field_value(Label label) { return Value::from_label(label); }
inline Value field_value(const Func& func) { return Value::from_func(func); }
inline Value field_value(const Bytes& bytes) { return Value::from_bytes(bytes); }
inline Value field_value(const Datetime& datetime) { return Value::from_datetime(datetime); }
inline Value field_value(const Dict& dict) { return Value::from_dict(dict); }
inline Value field_value(const Array& array) { return Value::from_array(array); }
inline Value field_value(const Value& value) { return value; }
inline Value field_value(const Styles& styles) { return Value::from_styles(styles); }

// A type with a value form of its own (geometry, places).
template <class T>
  requires requires(const T& value) {
    { into_value(value) } -> std::same_as<Value>;
  }
Value field_value(const T& value) {
  return into_value(value);
}

template <class T>
Value field_value(const Smart<T>& smart);
template <class T>
Value field_value(const std::optional<T>& option);
template <class T>
Value field_value(const std::vector<T>& items);
template <class T>
Value field_value(const utils::SharedVec<T>& items);

// Integers as integers while they fit a signed 64-bit integer, else floats.
template <std::integral T>
  requires(!std::same_as<T, bool>)
Value field_value(T number) {
  if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
    if (number > static_cast<T>(std::numeric_limits<std::int64_t>::max())) {
      return Value::from_float(static_cast<double>(number));
    }
  }
  return Value::from_int(static_cast<std::int64_t>(number));
}

template <class T>
Value field_value(const Smart<T>& smart) {
  return smart.is_auto() ? Value::auto_() : field_value(*smart.custom());
}

// An optional field value: none when empty.
template <class T>
Value field_value(const std::optional<T>& option) {
  return option ? field_value(*option) : Value();
}

template <class T>
Value field_value(const std::vector<T>& items) {
  std::vector<Value> values;
  values.reserve(items.size());
  for (const T& item : items) values.push_back(field_value(item));
  return Value::from_array(Array(std::move(values)));
}

template <class T>
Value field_value(const utils::SharedVec<T>& items) {
  return field_value(items.vector());
}

// ---- Operations of a record -----------------------------------------------------------

template <class E>
const E& fields_of(const Content& content) {
  return *static_cast<const Packed<E>&>(content);
}

template <class E>
void drop_element(ElementHeader* box) {
  auto* bytes = reinterpret_cast<std::byte*>(box);
  std::launder(reinterpret_cast<E*>(bytes + kFieldsOffset<E>))->~E();
  box->~ElementHeader();
  detail::free_box(bytes);
}

// A fresh box with the source's header (count 1) and a copy of every stored
// field. A count overflow while copying the fields unwinds: the fields
// copied so far release what they took and no box remains.
template <class E>
Content clone_element(const Content& source) {
  const ElementHeader& from = source.header();
  void* memory = detail::allocate_box(kFieldsOffset<E> + sizeof(E));
  try {
    new (static_cast<std::byte*>(memory) + kFieldsOffset<E>) E(fields_of<E>(source));
  } catch (...) {
    detail::free_box(memory);
    throw;
  }
  auto* header = new (memory) ElementHeader;
  header->location = from.location;
  header->lifecycle = from.lifecycle;
  header->label = from.label;
  header->hash.store(from.hash.load());
  return Content(header, source.vtable(), source.span());
}

// Equality for kinds with internal fields, which no field accessor sees:
// every stored field, in declaration order.
template <class E>
bool eq_stored(const Content& a, const Content& b) {
  return fields_of<E>(a).stored() == fields_of<E>(b).stored();
}

// The stable hash of a record's stored fields in declaration order, as a
// box of the record caches it.
template <class E>
utils::Hash128 record_hash(const E& fields) {
  utils::StableHasher hasher;
  hash_into(hasher, fields.stored());
  return hasher.finish128();
}

template <class E>
utils::Hash128 hash_element(const Content& content) {
  return record_hash(fields_of<E>(content));
}

// ---- Field accessors ------------------------------------------------------------

template <class T>
inline constexpr bool kIsSettable = false;
template <class T>
inline constexpr bool kIsSettable<Settable<T>> = true;

// ---- Lookups ----------------------------------------------------------------------

struct FieldName {
  std::string_view name;
  std::uint8_t id;
};

// Exact, case-sensitive lookup in a kind's table of findable names.
template <const auto& Names>
std::optional<std::uint8_t> field_id_in(std::string_view name) {
  for (const FieldName& entry : Names) {
    if (entry.name.size() == name.size() && entry.name == name) return entry.id;
  }
  return std::nullopt;
}

struct CapabilityEntry {
  CapabilityId id;
  const void* table;
};

// The table of a capability whose operations no kind fills yet (and of
// every marker): the same for all kinds that implement it.
template <class C>
inline constexpr C kCapability{};

template <const auto& Entries>
const void* capability_in(CapabilityId id) {
  for (const CapabilityEntry& entry : Entries) {
    if (entry.id == id) return entry.table;
  }
  return nullptr;
}

// A sub-element that an element's associated scope binds.
struct ScopeBinding {
  std::string_view name;
  const ElementVtable* elem;
};

Scope scope_of_bindings(std::span<const ScopeBinding> bindings);

template <const auto& Bindings>
Scope scope_binding() {
  return scope_of_bindings(Bindings);
}

// The localized name of a kind: the term its key names, in the language.
template <const std::string_view& Key>
std::string_view local_name_of(TermLookup terms, const Lang& lang, const Region* region) {
  return terms(Key, lang, region);
}

template <class E>
ElementStore& store_of() {
  static ElementStore store;
  return store;
}

// The shared operations of kinds without fields, capabilities, own scope or
// settable fields, and of those that refuse construction.
std::optional<std::uint8_t> no_field_id(std::string_view name);
const void* no_capability(CapabilityId id);
Scope empty_scope();
DiagResult<Content> refuse_construct(Engine& engine, Args& args);
// The constructor of a kind whose own construction comes with a later
// issue: fails with a message naming the element.
DiagResult<Content> unbuilt_construct_of(const ElementVtable& elem, Args& args);
template <class E>
DiagResult<Content> unbuilt_construct(Engine&, Args& args) {
  return unbuilt_construct_of(E::kVtable, args);
}
// The set rule of kinds without settable fields: an empty list, the
// arguments left alone.
DiagResult<Styles> empty_set(Engine& engine, Args& args);
// The set rule of a kind whose own rule comes with a later issue (it takes
// a shorthand, or a field whose type is not built yet): fails with a
// message naming the element.
DiagResult<Styles> unbuilt_set_of(const ElementVtable& elem, Args& args);
template <class E>
DiagResult<Styles> unbuilt_set(Engine&, Args& args) {
  return unbuilt_set_of(E::kVtable, args);
}
// Takes the named argument of a settable field whose type is not built yet:
// nothing when it is absent, else the error that the field cannot be set yet.
DiagResult<void> refuse_waiting_field(const ElementVtable& elem, Args& args, std::string_view name);
// The debug form every kind shares: the type name and the set fields.
std::string debug_element(const Content& content);

}  // namespace selvo::library
