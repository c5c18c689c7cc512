#pragma once
// The supplement of a referable element (the "Figure" of "Figure 3"):
// content, or a function that receives the element and returns it.

#include <optional>
#include <string_view>
#include <variant>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct Engine;
class StyleChain;
template <class T>
class Smart;

class Supplement final {
 public:
  // In this order (the variant index of hashing).
  using Variant = std::variant<Content, Func>;

  Supplement(Content content) : value_(std::move(content)) {}  // NOLINT: content is one
  Supplement(Func func) : value_(std::move(func)) {}           // NOLINT: so is a function

  const Variant& variant() const { return value_; }
  const Content* as_content() const { return std::get_if<Content>(&value_); }
  const Func* as_func() const { return std::get_if<Func>(&value_); }

  // Content unchanged; a function called with the element (in a context
  // of the styles) and its result displayed as content.
  DiagResult<Content> resolve(Engine& engine, const StyleChain& styles, const Content& element) const;

  // The content, or the function.
  Value into_value() const;

  friend bool operator==(const Supplement&, const Supplement&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Supplement& supplement);

 private:
  Variant value_;
};

// The supplement that synthesis stores in a referable element: for auto
// the localized term `term` in the text language and region of `styles`,
// for none empty content, else the supplement resolved with the element.
DiagResult<Content> synthesize_supplement(const Smart<std::optional<Supplement>>& given,
                                          std::string_view term, Engine& engine,
                                          const StyleChain& styles, const Content& element);

inline Value field_value(const Supplement& supplement) { return supplement.into_value(); }

// None, a symbol, a string or content (content, tested first, so a symbol
// is content); a function, or a type for its constructor.
template <>
struct FromValue<Supplement> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Supplement, HintedString> cast(const Value& value);
};

}  // namespace selvo::library
