#pragma once
// The body of a footnote: the note itself, or the label of another footnote
// that this one points to (and shares the number of).

#include <variant>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/label.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

class FootnoteBody final {
 public:
  // In this order (the variant index of hashing).
  using Variant = std::variant<Content, Label>;

  FootnoteBody(Content content) : value_(std::move(content)) {}  // NOLINT: a note is one
  FootnoteBody(Label label) : value_(label) {}                    // NOLINT: so is a reference

  const Content* as_content() const { return std::get_if<Content>(&value_); }
  std::optional<Label> as_label() const {
    const Label* label = std::get_if<Label>(&value_);
    return label != nullptr ? std::optional<Label>(*label) : std::nullopt;
  }

  // The content, or the label.
  Value into_value() const;

  friend bool operator==(const FootnoteBody&, const FootnoteBody&) = default;
  friend void hash_into(utils::StableHasher& hasher, const FootnoteBody& body) {
    hasher.write_usize(body.value_.index());
    std::visit([&](const auto& held) { hash_into(hasher, held); }, body.value_);
  }

 private:
  Variant value_;
};

inline Value field_value(const FootnoteBody& body) { return body.into_value(); }

// None, a symbol, a string or content (the note); a label (a reference).
template <>
struct FromValue<FootnoteBody> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<FootnoteBody, HintedString> cast(const Value& value);
};

}  // namespace selvo::library
