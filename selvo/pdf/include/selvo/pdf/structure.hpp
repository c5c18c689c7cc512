#pragma once
// The writer's logical structure: structure elements of the standard types
// with their attributes, and leaves naming the marked-content sequences of
// pages. The writer turns the tree into the structure tree root, the
// elements, the parent tree and the pages' structure parents.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "selvo/syntax/span.hpp"

namespace selvo::pdf {

// In the writer's order of structure types; Hn is one type with a level.
enum class StructType : std::uint8_t {
  Part, Art, Sect, Div, BlockQuote, Caption, TOC, TOCI, Index, P, Hn, L, LI, Lbl, LBody, Table, TR, TH, TD,
  THead, TBody, TFoot, Span, Quote, Note, Reference, BibEntry, Code, Link, Annot, Figure, Formula, Form,
  NonStruct, Datetime, Terms, Title, Strong, Em,
};

// "paragraph (P)", used in messages.
std::string_view struct_display_name(StructType type);

enum class StructCategory : std::uint8_t { Grouping, Block, TablePart, Inline };
StructCategory struct_category(StructType type);

enum class Placement : std::uint8_t { Block, Inline };
enum class ListNumbering : std::uint8_t { None, Circle, Decimal };
enum class HeaderScope : std::uint8_t { Both, Column, Row };
enum class BorderStyle : std::uint8_t { None, Solid, Dashed };
enum class TextDecorationType : std::uint8_t { Underline, Overline, LineThrough };

// A bounding box on a page, in points with the page's top-left origin.
struct StructBBox {
  std::uint32_t page = 0;
  float left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const StructBBox&, const StructBBox&) = default;
};

struct StructRgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const StructRgb&, const StructRgb&) = default;
};

// Per side, in the order left, top, right, bottom.
template <class T>
using PerSide = std::array<T, 4>;

// An optional value held out of line, in the room of a pointer: a tag has
// many attributes that few tags set, and a long table has a tag for every
// cell. Copies are deep.
template <class T>
class OptionalBox final {
 public:
  OptionalBox() = default;
  OptionalBox(std::nullopt_t) {}  // NOLINT(google-explicit-constructor): as std::optional
  OptionalBox(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT(google-explicit-constructor)
  OptionalBox(std::optional<T> value)  // NOLINT(google-explicit-constructor)
      : value_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}
  OptionalBox(const OptionalBox& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  OptionalBox(OptionalBox&&) noexcept = default;
  OptionalBox& operator=(const OptionalBox& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  OptionalBox& operator=(OptionalBox&&) noexcept = default;
  // As std::optional: a value assigned in place of the one held.
  template <class U>
    requires std::is_constructible_v<T, U&&>
  OptionalBox& operator=(U&& value) {
    if (value_) {
      *value_ = T(std::forward<U>(value));
    } else {
      value_ = std::make_unique<T>(std::forward<U>(value));
    }
    return *this;
  }
  ~OptionalBox() = default;

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return value_.get(); }
  T* operator->() { return value_.get(); }
  void reset() { value_.reset(); }

  friend bool operator==(const OptionalBox& a, const OptionalBox& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }

 private:
  std::unique_ptr<T> value_;
};

using OptionalText = OptionalBox<std::string>;

// The attributes that few tags set: the text, box, span and decoration
// attributes, and borders that differ from the table's.
struct StructTagRare {
  std::optional<TextDecorationType> decoration;
  std::optional<StructRgb> decoration_color;
  std::optional<PerSide<StructRgb>> border_color;
  std::optional<std::uint32_t> row_span;
  std::optional<std::uint32_t> col_span;
  std::optional<float> line_height;
  std::optional<float> baseline_shift;
  std::optional<float> decoration_thickness;
  std::optional<StructBBox> bbox;
  std::optional<PerSide<float>> border_thickness;
  std::optional<std::string> title;
  std::optional<std::string> alt;
  std::optional<std::string> summary;

  friend bool operator==(const StructTagRare&, const StructTagRare&) = default;
};

// A structure element's type and attributes. A long table has a tag for
// every cell, a listing one for every line: what most of them set is held
// in place, the rest in one box made only for the tags that set any of it
// (72 bytes instead of 160).
struct StructTag {
  StructType type = StructType::Span;
  std::optional<Placement> placement;
  std::optional<ListNumbering> list_numbering;
  std::optional<HeaderScope> scope;
  std::uint16_t level = 1;  // of a heading
  std::optional<PerSide<BorderStyle>> border_style;
  std::optional<StructRgb> background;
  OptionalText lang;
  OptionalText id;  // bytes
  std::vector<std::string> headers;

  // The rare attributes, all unset when the tag has none.
  const StructTagRare& rare() const {
    static const StructTagRare kNone;
    return rare_ ? *rare_ : kNone;
  }
  // The rare attributes to set, made when the tag has none yet.
  StructTagRare& make_rare() {
    if (!rare_) rare_ = StructTagRare{};
    return *rare_;
  }

  friend bool operator==(const StructTag& a, const StructTag& b) {
    return a.type == b.type && a.placement == b.placement && a.list_numbering == b.list_numbering &&
           a.scope == b.scope && a.level == b.level && a.border_style == b.border_style &&
           a.background == b.background && a.lang == b.lang && a.id == b.id && a.headers == b.headers &&
           a.rare() == b.rare();
  }

 private:
  OptionalBox<StructTagRare> rare_;
};

// One marked-content sequence: its page (index in the file) and identifier.
struct MarkedRef {
  std::uint32_t page = 0;
  std::uint32_t mcid = 0;
  friend bool operator==(const MarkedRef&, const MarkedRef&) = default;
};

// A link annotation as `Document::add_annotation` numbered it; the
// structure element holding it refers to the annotation's object.
struct AnnotationId {
  std::uint32_t index = 0;
  friend bool operator==(const AnnotationId&, const AnnotationId&) = default;
};

struct StructNode;

struct StructElement {
  StructTag tag;
  std::vector<StructNode> children;
  // The element the tag was made for, for errors about it.
  syntax::Span span = syntax::Span::detached();
};

// An element is held out of line, and shared by copies of the tree: most
// nodes are marked-content leaves of a few bytes, which would otherwise
// each take an element's room (about 200 bytes).
struct StructNode {
  std::variant<std::shared_ptr<const StructElement>, MarkedRef, AnnotationId> v;

  // The element this node is, or null for a leaf.
  const StructElement* element() const {
    const auto* boxed = std::get_if<std::shared_ptr<const StructElement>>(&v);
    return boxed != nullptr ? boxed->get() : nullptr;
  }
};

struct StructTree {
  std::vector<StructNode> children;  // below the document element
  OptionalText lang;
};

}  // namespace selvo::pdf
