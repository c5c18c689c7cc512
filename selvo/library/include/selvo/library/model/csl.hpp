#pragma once
// Citation styles: where a style comes from (a built-in style chosen by
// name, or CSL XML given as a file or bytes) and the loaded style, shared
// and identified by a 128-bit hash so that comparing and memoising styles
// never looks into the parsed XML.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/data_source.hpp"
#include "selvo/library/foundations/derived.hpp"
#include "selvo/library/load_error.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct Engine;
namespace csl {
// A compiled independent CSL style (src/csl/style.hpp).
class Style;
}  // namespace csl

// One style of the archive of built-in styles, by its number in archive
// order.
class BuiltinStyle final {
 public:
  static constexpr std::size_t kCount = 80;

  // Exact and case-sensitive, over canonical names and aliases.
  static std::optional<BuiltinStyle> by_name(std::string_view name);
  // Faults for a number past the archive.
  static BuiltinStyle from_number(std::size_t number);
  // The default style of bibliographies.
  static BuiltinStyle ieee() { return BuiltinStyle(46); }
  // For a deprecated name, the canonical name that replaces it.
  static std::optional<std::string_view> deprecated_replacement(std::string_view name);

  std::uint8_t number() const { return number_; }
  // The canonical name first, then the aliases; never empty.
  std::span<const std::string_view> names() const;
  std::string_view display_name() const;
  // Parses and compiles the style anew; the archive holds only independent
  // styles, so a failure is an internal fault.
  std::shared_ptr<const csl::Style> get() const;

  friend bool operator==(BuiltinStyle, BuiltinStyle) = default;

 private:
  explicit BuiltinStyle(std::uint8_t number) : number_(number) {}
  std::uint8_t number_;
};

class CslSource final {
 public:
  struct Named {
    BuiltinStyle style;
    // Present when the user wrote a deprecated name; warned on loading.
    std::optional<Str> deprecation;

    friend bool operator==(const Named&, const Named&) = default;
  };
  // In this order (the variant index of hashing).
  using Variant = std::variant<Named, DataSource>;

  explicit CslSource(Named named) : variant_(std::move(named)) {}
  explicit CslSource(DataSource source) : variant_(std::move(source)) {}

  // A string or symbol whose last path component has an extension is a
  // path; any other string or symbol is a style name; other values are
  // data sources.
  static utils::Expected<CslSource, HintedString> from_value(const Value& value);
  // Path, str and bytes, then one entry per style name; built once.
  static const CastInfo& input();

  const Variant& variant() const { return variant_; }
  const Named* as_named() const { return std::get_if<Named>(&variant_); }
  const DataSource* as_data() const { return std::get_if<DataSource>(&variant_); }

  // A built-in style as its canonical name (so style 53 reads
  // "modern-language-association", never a deprecated alias); a data source
  // as the value it came from.
  Value into_value() const;

  friend bool operator==(const CslSource&, const CslSource&) = default;
  friend void hash_into(utils::StableHasher& hasher, const CslSource& source);

 private:
  Variant variant_;
};

Value into_value(const CslSource& source);

template <>
struct FromValue<CslSource> {
  static CastInfo info() { return CslSource::input(); }
  // Every value is the source cast's to judge (a name, a path or data), so
  // that its own message, such as an unknown style name, reaches the user.
  static bool castable(const Value&) { return true; }
  static utils::Expected<CslSource, HintedString> cast(const Value& value) {
    return CslSource::from_value(value);
  }
};

class CslStyle;
// What the `style` fields of bibliographies and citations hold.
using CslStyleField = Derived<CslSource, CslStyle>;

// A loaded style, immutable and shared.
class CslStyle final {
 public:
  // Memoised by the number; cannot fail.
  static CslStyle from_archived(BuiltinStyle style);
  // Memoised by the data's hash. Fails for data that is not UTF-8 or not
  // an independent CSL style.
  static utils::Expected<CslStyle, LoadError> from_data(const Bytes& data);
  // Warns about a deprecated name at the source's span; loads a data
  // source through the world.
  static DiagResult<CslStyleField> load(Engine& engine, Spanned<CslSource> source);

  // Equal hashes mean equal styles.
  utils::Hash128 hash() const { return shared_->hash; }
  const csl::Style& style() const { return *shared_->style; }

  friend bool operator==(const CslStyle& a, const CslStyle& b) {
    return a.shared_ == b.shared_ || a.shared_->hash == b.shared_->hash;
  }
  // The 16 bytes of the hash; the parsed style is never hashed.
  friend void hash_into(utils::StableHasher& hasher, const CslStyle& style);

 private:
  struct Shared {
    utils::Hash128 hash;
    std::shared_ptr<const csl::Style> style;
  };
  explicit CslStyle(std::shared_ptr<const Shared> shared) : shared_(std::move(shared)) {}

  std::shared_ptr<const Shared> shared_;
};

template <>
struct Load<CslStyleField> {
  using Source = CslSource;
  static DiagResult<CslStyleField> load(Engine& engine, Spanned<Source> given) {
    return CslStyle::load(engine, std::move(given));
  }
};

// The default style of bibliographies: the built-in "ieee", loaded once.
const CslStyleField& default_bibliography_style();

}  // namespace selvo::library
