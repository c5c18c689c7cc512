#pragma once
// The values an HTML element is made of: its tag, its attribute names and
// the attribute list, and the CSS properties that show rules attach. Names
// are interned and compared as identifiers; they are case-sensitive and never
// normalised, so DIV and div are different tags.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/pico.hpp"
#include "selvo/utils/shared_vec.hpp"

namespace selvo::library::html {

// An interned name of one kind (tags, attributes): equal exactly when the
// texts are equal byte for byte.
template <class Self>
class InternedName {
 public:
  // A name the program itself holds valid (the element tables'): no check.
  static Self known(std::string_view text) { return Self(utils::PicoStr::intern(text)); }

  utils::PicoStr id() const { return id_; }
  utils::ResolvedPicoStr text() const { return id_.resolve(); }

  friend bool operator==(const Self& a, const Self& b) { return a.id_ == b.id_; }
  friend void hash_into(utils::StableHasher& hasher, const Self& name) { hash_into(hasher, name.id_); }

 protected:
  explicit InternedName(utils::PicoStr id) : id_(id) {}

 private:
  utils::PicoStr id_;
};

// An element name.
class HtmlTag final : public InternedName<HtmlTag> {
 public:
  // The tag named `text`, or the message saying why it is no valid tag name.
  static utils::MessageResult<HtmlTag> intern(std::string_view text);
  // "<div>".
  std::string debug() const;

 private:
  friend class InternedName<HtmlTag>;
  explicit HtmlTag(utils::PicoStr id) : InternedName(id) {}
};

// An attribute name.
class HtmlAttr final : public InternedName<HtmlAttr> {
 public:
  static utils::MessageResult<HtmlAttr> intern(std::string_view text);

 private:
  friend class InternedName<HtmlAttr>;
  explicit HtmlAttr(utils::PicoStr id) : InternedName(id) {}
};

// The attributes of an element in the order they were given; one pair per
// attribute. Shared, copied on write.
class HtmlAttrs final {
 public:
  using Pair = std::pair<HtmlAttr, Str>;

  HtmlAttrs() = default;

  std::size_t size() const { return pairs_.size(); }
  bool empty() const { return pairs_.empty(); }
  utils::SharedVec<Pair>::const_iterator begin() const { return pairs_.begin(); }
  utils::SharedVec<Pair>::const_iterator end() const { return pairs_.end(); }
  const Str* get(HtmlAttr attr) const;

  // Sets `attr`: replaces its text where it is present, else appends it.
  void push(HtmlAttr attr, Str value);

  // The inner list, then the outer list's attributes the inner one lacks.
  static HtmlAttrs fold(HtmlAttrs inner, const HtmlAttrs& outer);

  // "HtmlAttrs([(class, \"a\")])".
  std::string debug() const;

  friend bool operator==(const HtmlAttrs& a, const HtmlAttrs& b) { return a.pairs_ == b.pairs_; }
  friend void hash_into(utils::StableHasher& hasher, const HtmlAttrs& attrs);

 private:
  utils::SharedVec<Pair> pairs_;
};

// A dictionary of each attribute's name to its text, in list order.
Value field_value(const HtmlAttrs& attrs);
inline Value field_value(HtmlTag tag) { return Value::from_str(Str(tag.text().view())); }

// One CSS property: a static name and its text.
struct CssProperty {
  std::string_view name;
  Str value;
  friend bool operator==(const CssProperty& a, const CssProperty& b) {
    return a.name == b.name && a.value == b.value;
  }
};

// The CSS properties of an element, sorted by name, one record per name.
// Shared, copied on write.
class Properties final {
 public:
  Properties() = default;

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  utils::SharedVec<CssProperty>::const_iterator begin() const { return items_.begin(); }
  utils::SharedVec<CssProperty>::const_iterator end() const { return items_.end(); }
  const Str* get(std::string_view name) const;

  // Sets `name` to `value`, replacing its present value. A short keyword
  // value (at most 15 bytes) is held inline, without an allocation.
  void push(std::string_view name, Str value);

  std::string debug() const;

  friend bool operator==(const Properties& a, const Properties& b) { return a.items_ == b.items_; }
  friend void hash_into(utils::StableHasher& hasher, const Properties& properties);

 private:
  utils::SharedVec<CssProperty> items_;
};

}  // namespace selvo::library::html

namespace selvo::library {

// A string or a symbol whose text is a valid tag name.
template <>
struct FromValue<html::HtmlTag> {
  static CastInfo info();
  static bool castable(const Value& v) { return v.is(Kind::Str) || v.is(Kind::Symbol); }
  static utils::Expected<html::HtmlTag, HintedString> cast(const Value& v);
};

// A dictionary of attribute names to strings.
template <>
struct FromValue<html::HtmlAttrs> {
  static CastInfo info();
  static bool castable(const Value& v) { return v.is(Kind::Dict); }
  static utils::Expected<html::HtmlAttrs, HintedString> cast(const Value& v);
};

}  // namespace selvo::library
