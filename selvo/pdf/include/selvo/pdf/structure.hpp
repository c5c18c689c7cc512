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

struct StructTag {
  StructType type = StructType::Span;
  std::uint16_t level = 1;  // of a heading
  std::optional<std::string> title;
  std::optional<std::string> alt;
  std::optional<std::string> lang;
  std::optional<std::string> id;  // bytes
  std::optional<Placement> placement;
  std::optional<ListNumbering> list_numbering;
  std::optional<std::string> summary;
  std::optional<HeaderScope> scope;
  std::vector<std::string> headers;
  std::optional<std::uint32_t> row_span;
  std::optional<std::uint32_t> col_span;
  std::optional<StructBBox> bbox;
  std::optional<PerSide<BorderStyle>> border_style;
  std::optional<PerSide<float>> border_thickness;
  std::optional<PerSide<StructRgb>> border_color;
  std::optional<StructRgb> background;
  std::optional<float> line_height;
  std::optional<float> baseline_shift;
  std::optional<TextDecorationType> decoration;
  std::optional<StructRgb> decoration_color;
  std::optional<float> decoration_thickness;

  friend bool operator==(const StructTag&, const StructTag&) = default;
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
// each take an element's room (about 400 bytes).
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
  std::optional<std::string> lang;
};

}  // namespace selvo::pdf
