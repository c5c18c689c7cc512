/*
 * Checks and stores HTML names and the lists built on them, and converts language values into
 * them. The two intern functions check a name character by character before it becomes a HtmlTag
 * or HtmlAttr, and the casts at the end go through them, so a bad name in a value fails with the
 * same message. Both lists hold one entry per name because push replaces an existing value.
 * Attributes keep insertion order and are scanned, while CSS properties stay sorted by name and
 * are found by binary search.
 */
#include "selvo/library/html/html_values.hpp"

#include <algorithm>
#include <array>

#include "selvo/library/foundations/repr.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library::html {

namespace {

bool is_ascii_alnum(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The character as a string literal of the language.
std::string quoted(std::string_view text, std::size_t at, std::size_t len) {
  return string_literal(text.substr(at, len));
}

// Names that the custom element rules keep for SVG and MathML.
constexpr std::array<std::string_view, 8> kReservedCustomNames = {
    "annotation-xml", "color-profile",    "font-face",        "font-face-src",
    "font-face-uri",  "font-face-format", "font-face-name",   "missing-glyph"};

bool is_noncharacter(char32_t c) {
  // The mask drops the lowest bit and the plane, so the second test catches the last two code
  // points of each plane. For example, 0x1FFFF & 0xFFFE is 0xFFFE.
  return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

bool forbidden_in_attr(char32_t c) {
  // Covers the C0 controls together with the space, then DEL and the C1 controls.
  if (c <= 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case '"': case '\'': case '/': case '=': case '>': return true;
    default: return is_noncharacter(c);
  }
}

}  // namespace

// A hyphen anywhere makes the name a custom element name with stricter rules. "H1" passes,
// "my-Tag" fails on its uppercase letter, and "-a" fails on its first character. Letters outside
// ASCII are refused in both sorts of name.
utils::MessageResult<HtmlTag> HtmlTag::intern(std::string_view text) {
  if (text.empty()) return utils::unexpected(utils::SharedString("tag name must not be empty"));
  bool custom = false;
  // Only recorded during the scan, since a hyphen may still follow: in "Ab-c" the uppercase letter
  // comes before the character that makes it an error.
  bool upper = false;
  for (std::size_t at = 0; at < text.size();) {
    const utils::utf8::Decoded d = utils::utf8::decode(text, at);
    if (d.c == '-') {
      custom = true;
    } else if (!is_ascii_alnum(d.c)) {
      return utils::unexpected(utils::SharedString(
          "the character " + quoted(text, at, d.len) + " is not valid in a tag name"));
    } else if (d.c >= 'A' && d.c <= 'Z') {
      upper = true;
    }
    at += d.len;
  }
  if (custom) {
    if (!(text[0] >= 'a' && text[0] <= 'z')) {
      return utils::unexpected(
          utils::SharedString("custom element name must start with a lowercase letter"));
    }
    if (upper) {
      return utils::unexpected(
          utils::SharedString("custom element name must not contain uppercase letters"));
    }
    // Each reserved name contains a hyphen, so the lookup is needed only for custom names.
    if (std::find(kReservedCustomNames.begin(), kReservedCustomNames.end(), text) !=
        kReservedCustomNames.end()) {
      return utils::unexpected(
          utils::SharedString("name is reserved and not valid for a custom element"));
    }
  }
  return HtmlTag(utils::PicoStr::intern(text));
}

std::string HtmlTag::debug() const { return "<" + std::string(text().view()) + ">"; }

utils::MessageResult<HtmlAttr> HtmlAttr::intern(std::string_view text) {
  if (text.empty()) {
    return utils::unexpected(utils::SharedString("attribute name must not be empty"));
  }
  for (std::size_t at = 0; at < text.size();) {
    const utils::utf8::Decoded d = utils::utf8::decode(text, at);
    if (forbidden_in_attr(d.c)) {
      return utils::unexpected(utils::SharedString(
          "the character " + quoted(text, at, d.len) + " is not valid in an attribute name"));
    }
    at += d.len;
  }
  return HtmlAttr(utils::PicoStr::intern(text));
}

// The pointer refers into pairs_, so a later push can invalidate it. Null means the attribute is
// absent, which differs from an empty value.
const Str* HtmlAttrs::get(HtmlAttr attr) const {
  for (const Pair& pair : pairs_) {
    if (pair.first == attr) return &pair.second;
  }
  return nullptr;
}

void HtmlAttrs::push(HtmlAttr attr, Str value) {
  for (std::size_t i = 0; i < pairs_.size(); ++i) {
    if (pairs_[i].first == attr) {
      // Replacing in place keeps the attribute's position: pushing a=1, b=2, a=3 gives a=3, b=2.
      pairs_.at_mut(i).second = std::move(value);
      return;
    }
  }
  pairs_.emplace_back(attr, std::move(value));
}

// Inner values win and missing outer ones go to the end: class=a folded with class=b, id=c gives
// class=a, id=c. The check against inner is what keeps names unique, as push_back does not look
// for duplicates.
HtmlAttrs HtmlAttrs::fold(HtmlAttrs inner, const HtmlAttrs& outer) {
  for (const Pair& pair : outer) {
    if (inner.get(pair.first) == nullptr) inner.pairs_.push_back(pair);
  }
  return inner;
}

std::string HtmlAttrs::debug() const {
  std::string out = "HtmlAttrs([";
  bool first = true;
  for (const Pair& pair : pairs_) {
    if (!first) out += ", ";
    first = false;
    out += "(" + std::string(pair.first.text().view()) + ", " + string_literal(pair.second.view()) + ")";
  }
  return out + "])";
}

void hash_into(utils::StableHasher& hasher, const HtmlAttrs& attrs) {
  // The length goes first so that lists hashed one after another keep their boundaries. Pairs are
  // hashed in stored order, so the same attributes in another order feed different input.
  hasher.write_usize(attrs.size());
  for (const HtmlAttrs::Pair& pair : attrs) {
    hash_into(hasher, pair.first);
    hash_into(hasher, pair.second);
  }
}

Value field_value(const HtmlAttrs& attrs) {
  Dict dict;
  for (const HtmlAttrs::Pair& pair : attrs) {
    dict.insert(Str(pair.first.text().view()), Value::from_str(pair.second));
  }
  return Value::from_dict(std::move(dict));
}

const Str* Properties::get(std::string_view name) const {
  // Relies on items_ being sorted by name, which push maintains. lower_bound gives the first name
  // not less than the one sought, so equality must still be tested.
  const auto at = std::lower_bound(items_.begin(), items_.end(), name,
                                   [](const CssProperty& p, std::string_view n) { return p.name < n; });
  return at != items_.end() && at->name == name ? &at->value : nullptr;
}

void Properties::push(std::string_view name, Str value) {
  const auto at = std::lower_bound(items_.begin(), items_.end(), name,
                                   [](const CssProperty& p, std::string_view n) { return p.name < n; });
  // The position becomes an index because at_mut and insert are addressed by index. If the name is
  // absent, it is also the place that keeps the order.
  const auto index = static_cast<std::size_t>(at - items_.begin());
  if (at != items_.end() && at->name == name) {
    items_.at_mut(index).value = std::move(value);
  } else {
    items_.insert(index, CssProperty{name, std::move(value)});
  }
}

std::string Properties::debug() const {
  std::string out = "Properties([";
  bool first = true;
  for (const CssProperty& p : items_) {
    if (!first) out += ", ";
    first = false;
    out += "Property { name: " + string_literal(p.name) + ", value: " + string_literal(p.value.view()) + " }";
  }
  return out + "])";
}

void hash_into(utils::StableHasher& hasher, const Properties& properties) {
  hasher.write_usize(properties.size());
  for (const CssProperty& p : properties) {
    hash_into(hasher, p.name);
    hash_into(hasher, p.value);
  }
}

}  // namespace selvo::library::html

namespace selvo::library {

CastInfo FromValue<html::HtmlTag>::info() { return CastInfo::of(Kind::Str); }

utils::Expected<html::HtmlTag, HintedString> FromValue<html::HtmlTag>::cast(const Value& v) {
  auto text = FromValue<Str>::cast(v);
  if (!text) return utils::unexpected(std::move(text).error());
  auto tag = html::HtmlTag::intern(text->view());
  // intern reports a plain message, so it is wrapped as an error without hints to fit the cast's
  // result type.
  if (!tag) return utils::unexpected(unhinted(std::string(tag.error().view())));
  return *tag;
}

CastInfo FromValue<html::HtmlAttrs>::info() { return CastInfo::of(Kind::Dict); }

utils::Expected<html::HtmlAttrs, HintedString> FromValue<html::HtmlAttrs>::cast(const Value& v) {
  if (!v.is(Kind::Dict)) return utils::unexpected(info().error(v));
  html::HtmlAttrs attrs;
  // The first bad name or non-string value ends the cast, and the attributes gathered so far are
  // dropped.
  for (const auto& [key, value] : v.as_dict()) {
    auto attr = html::HtmlAttr::intern(key.view());
    if (!attr) return utils::unexpected(unhinted(std::string(attr.error().view())));
    auto text = FromValue<Str>::cast(value);
    if (!text) return utils::unexpected(std::move(text).error());
    attrs.push(*attr, std::move(*text));
  }
  return attrs;
}

}  // namespace selvo::library
