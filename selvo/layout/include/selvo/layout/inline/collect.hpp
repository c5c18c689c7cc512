#pragma once
// The inline items of a paragraph and the segments collection cuts its text
// into: text with its style chain, or a ready-made item that stands in the
// text as a placeholder.

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

#include "selvo/layout/inline/shaped.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/layout/fr.hpp"
#include "selvo/library/layout/frame.hpp"

namespace selvo::layout::inline_::collect {

// Spacing of a fixed amount; weak spacing merges with its weak neighbour.
struct FixedSpacing {
  Abs amount;
  bool weak = false;
};

// An inline box whose width is fractional, laid out once its line is known.
struct FractionBox {
  library::Content elem;
  StyleChain styles;
};

struct FractionSpacing {
  library::Fr amount;
  std::optional<FractionBox> box;
};

struct InlineFrame {
  library::Frame frame;
};

struct IntroTag {
  library::ElementTag tag;
};

// Text that takes part in bidirectional analysis and break finding but is
// never shaped or drawn.
struct SkippedText {
  library::Str text;
};

struct Item {
  std::variant<ShapedText, FixedSpacing, FractionSpacing, InlineFrame, IntroTag, SkippedText> v;

  const ShapedText* text() const { return std::get_if<ShapedText>(&v); }
  ShapedText* text() { return std::get_if<ShapedText>(&v); }
  bool is_tag() const { return std::holds_alternative<IntroTag>(v); }
  // The text the item stands for in the paragraph text.
  std::string_view textual() const;
};

// A stretch of the paragraph text in one style chain.
struct StyledText {
  std::size_t length = 0;
  StyleChain styles;
};

struct ReadyItem {
  Item item;
};

using Segment = std::variant<StyledText, ReadyItem>;

}  // namespace selvo::layout::inline_::collect
