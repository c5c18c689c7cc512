#pragma once
// The language, region and writing script of text, and the locale built
// from a language and a region. All four are small plain values: compared
// and hashed over their bytes, owning no memory.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/layout/dir.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/shared_string.hpp"

namespace selvo::library {

class StyleChain;

// An ISO 639 language code of two or three ASCII bytes, lowered on entry;
// a two-byte code keeps a space as its third byte.
class Lang final {
 public:
  // The default language of text.
  static constexpr Lang english() { return Lang({'e', 'n', ' '}, 2); }

  // Nothing unless `code` is two or three ASCII bytes.
  static std::optional<Lang> from_code(std::string_view code);

  std::string_view as_str() const { return {bytes_.data(), length_}; }
  // Right-to-left for the languages written that way, else left-to-right.
  Dir dir() const;

  friend bool operator==(const Lang&, const Lang&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Lang& lang) {
    hasher.write(lang.bytes_.data(), lang.bytes_.size());
    hasher.write(&lang.length_, 1);
  }

 private:
  constexpr Lang(std::array<char, 3> bytes, std::uint8_t length) : bytes_(bytes), length_(length) {}

  std::array<char, 3> bytes_;
  std::uint8_t length_;
};

// An ISO 3166-1 alpha-2 region code: two ASCII bytes, raised on entry.
class Region final {
 public:
  // Nothing unless `code` is two ASCII bytes.
  static std::optional<Region> from_code(std::string_view code);

  std::string_view as_str() const { return {bytes_.data(), bytes_.size()}; }

  friend bool operator==(const Region&, const Region&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Region& region) {
    hasher.write(region.bytes_.data(), region.bytes_.size());
  }

 private:
  explicit Region(std::array<char, 2> bytes) : bytes_(bytes) {}

  std::array<char, 2> bytes_;
};

// An ISO 15924 script code (or "math") of three or four ASCII bytes,
// lowered on entry; a three-byte code keeps a space as its fourth byte.
class WritingScript final {
 public:
  // Nothing unless `code` is three or four ASCII bytes.
  static std::optional<WritingScript> from_code(std::string_view code);

  std::string_view as_str() const { return {bytes_.data(), length_}; }

  friend bool operator==(const WritingScript&, const WritingScript&) = default;
  friend void hash_into(utils::StableHasher& hasher, const WritingScript& script) {
    hasher.write(script.bytes_.data(), script.bytes_.size());
    hasher.write(&script.length_, 1);
  }

 private:
  WritingScript(std::array<char, 4> bytes, std::uint8_t length) : bytes_(bytes), length_(length) {}

  std::array<char, 4> bytes_;
  std::uint8_t length_;
};

// A language with an optional region.
struct Locale {
  Lang lang = Lang::english();
  std::optional<Region> region;

  // The newest language and the newest region set in the chain, each
  // independently (a region set to none hides an older one); English and no
  // region without them.
  static Locale get_in(const StyleChain& chain);

  // The language tag: "en", "de-CH", "deu-AT".
  utils::SharedString rfc_3066() const;
  // The same text, as a growable string (citation styles name their
  // locale with it).
  std::string to_code() const;

  friend bool operator==(const Locale&, const Locale&) = default;
};

// A string or a symbol's text of the right length and all ASCII; otherwise
// the message of the code (the language's with a hint when the text looks
// like a language and a region joined by a hyphen).
SELVO_DECLARE_TESTED_FROM_VALUE(Lang, v.is(Kind::Str) || v.is(Kind::Symbol));
SELVO_DECLARE_TESTED_FROM_VALUE(Region, v.is(Kind::Str) || v.is(Kind::Symbol));
SELVO_DECLARE_TESTED_FROM_VALUE(WritingScript, v.is(Kind::Str) || v.is(Kind::Symbol));

// Each as the string of its code.
Value into_value(const Lang& lang);
Value into_value(const Region& region);
Value into_value(const WritingScript& script);
inline Value field_value(const Lang& lang) { return into_value(lang); }
inline Value field_value(const Region& region) { return into_value(region); }
inline Value field_value(const WritingScript& script) { return into_value(script); }

}  // namespace selvo::library
