#pragma once
// The symbol: one short text chosen among named variants by modifiers. Plain
// and table symbols borrow static data; applying a modifier makes a shared,
// copy-on-write record that remembers the applied modifiers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "selvo/library/foundations/hinted.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library {

// A set of modifier names held as one text, the names joined by ".".
class Modifiers final {
 public:
  constexpr explicit Modifiers(std::string_view text) : text_(text) {}
  constexpr std::string_view text() const { return text_; }
  // The number of "."-separated parts; 0 for the empty text.
  std::size_t count() const;
  // Whether one part equals `name` byte for byte.
  bool contains(std::string_view name) const;

 private:
  std::string_view text_;
};

// One variant of a symbol, as static tables and views of owned lists give it.
struct VariantEntry {
  std::string_view modifiers;
  std::string_view value;
  // Present only in built-in tables, for variants scheduled for removal.
  std::optional<std::string_view> deprecation = std::nullopt;

  friend bool operator==(const VariantEntry&, const VariantEntry&) = default;
};

// One argument of the constructor: modifiers as written ("" for none) and the
// value.
struct SymbolVariant {
  std::string modifiers;
  std::string value;
};

// A constructor error: the message with its hints, at the argument with
// `variant_index`, or at the call when there is none.
struct SymbolError {
  std::optional<std::size_t> variant_index;
  HintedString error;

  friend bool operator==(const SymbolError&, const SymbolError&) = default;
};

class Symbol final {
 public:
  enum class Form : std::uint8_t { Plain, Table, Modified };

  // A symbol of one static text without variants.
  static Symbol plain(std::string_view static_text);
  // A built-in table (static, never empty) without applied modifiers.
  static Symbol table(std::span<const VariantEntry> static_entries);
  // A one-variant symbol made at run time (escapes and shorthands).
  static Symbol runtime_char(char32_t c);
  // The constructor: every error of every variant, or the symbol.
  static utils::Expected<Symbol, std::vector<SymbolError>> construct(
      std::span<const SymbolVariant> variants);

  Form form() const;
  // The text of the best-matching variant.
  std::string_view get() const;

  // A field access: the symbol with one more modifier, and the deprecation
  // warning to emit when this access is the record's first to reach a
  // deprecated variant. Fails with "unknown symbol modifier".
  struct Applied;
  utils::MessageResult<Applied> apply_modifier(std::string_view name) const&;
  utils::MessageResult<Applied> apply_modifier(std::string_view name) &&;

  // What the symbol stands for when called: the accent lookup's answer for
  // its text, else the delimiter lookup's, else "symbol X is not callable".
  template <class Func, class AccentLookup, class DelimiterLookup>
  utils::MessageResult<Func> func(AccentLookup&& accent,
                                          DelimiterLookup&& delimiter) const {
    const std::string_view text = get();
    if (std::optional<Func> found = accent(text)) return std::move(*found);
    if (std::optional<Func> found = delimiter(text)) return std::move(*found);
    return utils::unexpected(not_callable(text));
  }
  static std::string not_callable(std::string_view text);

  // Structural equality: form, entries, applied modifiers and the flag.
  friend bool operator==(const Symbol& a, const Symbol& b);
  friend void hash_into(utils::StableHasher& hasher, const Symbol& symbol);
  friend std::string repr(const Symbol& symbol);

  struct Modified;

 private:
  using Plain = std::string_view;
  using Table = std::span<const VariantEntry>;
  explicit Symbol(std::variant<Plain, Table, std::shared_ptr<Modified>> inner)
      : inner_(std::move(inner)) {}

  std::variant<Plain, Table, std::shared_ptr<Modified>> inner_;
};

struct Symbol::Applied {
  Symbol symbol;
  std::optional<std::string> deprecation_warning;
};

// "symbol(...)": the variants, for a modified symbol only those that carry
// every applied modifier, shown without them.
std::string repr(const Symbol& symbol);

// One definition of a symbol module: a single text, a variant list or a
// nested module, with an optional deprecation message.
struct SymbolDefinition {
  enum class Kind : std::uint8_t { Single, Variants, Module };
  std::string_view name;
  Kind kind = Kind::Single;
  std::string_view text;
  std::span<const VariantEntry> variants;
  std::span<const SymbolDefinition> module;
  std::optional<std::string_view> deprecation = std::nullopt;
};

// The built-in modules `sym` and `emoji`.
std::span<const SymbolDefinition> sym_definitions();
std::span<const SymbolDefinition> emoji_definitions();

}  // namespace selvo::library
