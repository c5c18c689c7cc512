#pragma once
// The SVG reader's state and its steps, shared by the files of the reader:
// svg_parse.cpp (styles, shapes, markers and the tree),
// svg_paint_servers.cpp (gradients, patterns, clip paths and masks) and
// svg_text_and_images.cpp (text elements and images).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "selvo/library/visualize/svg_parse.hpp"
#include "selvo/utils/expected.hpp"
#include "visualize/svg/svg_input.hpp"
#include "visualize/svg/svg_internal.hpp"
#include "visualize/svg/svg_style.hpp"
#include "visualize/svg/svg_text.hpp"

namespace selvo::library::visualize::svg {

struct Viewport {
  double width = 100, height = 100;
};

struct AspectRule {
  bool none = false;
  int x = 1, y = 1;  // 0 min, 1 mid, 2 max
  bool slice = false;
};

// What `url(#id)` or `#id` names, without the rest.
std::string reference_id(std::string_view text);

AspectRule parse_aspect(std::string_view text);

// Maps the view box onto a viewport of the given size.
Affine view_box_transform(const SvgRect& box, const AspectRule& rule, double width, double height);

std::optional<SvgRect> parse_view_box(std::string_view text);

double parse_opacity(std::string_view text, double fallback);

struct TextPositions;

class Reader final {
 public:
  Reader(const pugi::xml_document& document, SvgCallbacks* callbacks) : callbacks_(callbacks) {
    index(document.document_element());
  }

  utils::Expected<std::shared_ptr<const Tree>, ParseFailure> read(const pugi::xml_node& root);

  void count_node() {
    if (++nodes_ > kMaxTreeNodes) throw TooLargeSignal{};
  }

 private:
  void index(const pugi::xml_node& root);
  const std::vector<Declaration>& declared(const pugi::xml_node& node);
  std::optional<std::string_view> property(const pugi::xml_node& node, std::string_view name);
  SvgStyle compute_style(const pugi::xml_node& node, const SvgStyle& parent);
  double length(const SvgLength& value, const SvgStyle& style, int axis) const;
  double length_attr(const pugi::xml_node& node, const char* name, const SvgStyle& style, int axis,
                     double fallback = 0);
  pugi::xml_node by_id(std::string_view id) const;

  // Elements one copy of the node goes through, following `use`; saturates
  // past the node budget. Memoised per element; a reference back into an
  // expansion under way counts nothing, as the build leaves it out.
  std::size_t expansion(const pugi::xml_node& node, std::size_t uses = 0);
  std::size_t children_expansion(const pugi::xml_node& node, std::size_t uses);
  void convert_children(const pugi::xml_node& node, const SvgStyle& style, Group& out);
  void convert_element(const pugi::xml_node& node, const SvgStyle& parent, Group& out,
                       std::optional<Affine> extra = std::nullopt);
  std::optional<PathData> shape_path(const pugi::xml_node& node, const SvgStyle& style);
  std::optional<Node> path_node(PathData path, const SvgStyle& style);
  std::optional<Paint> resolve_paint(const PaintSpec& spec, double opacity, const SvgStyle& style,
                                     const std::optional<SvgRect>& bbox);
  std::shared_ptr<const Gradient> gradient(const pugi::xml_node& node, const SvgRect& bbox);
  std::shared_ptr<const Pattern> pattern(const pugi::xml_node& node, const SvgStyle& style, const SvgRect& bbox);
  std::shared_ptr<const ClipPath> clip_path(const pugi::xml_node& node, const SvgStyle& style,
                                            const std::optional<SvgRect>& bbox);
  std::shared_ptr<const Mask> mask(const pugi::xml_node& node, const SvgStyle& style,
                                   const std::optional<SvgRect>& bbox);
  void text_element(const pugi::xml_node& node, const SvgStyle& style, Group& out);
  void collect_text(const pugi::xml_node& node, const SvgStyle& style, std::vector<TextSpan>& spans,
                    std::vector<TextPositions*>& holders);
  void add_markers(const pugi::xml_node& node, const PathData& path, const SvgStyle& style, Group& out);
  std::optional<Node> image_node(const pugi::xml_node& node, const SvgStyle& style);
  // Follows `href` chains of paint servers: the first node in the chain
  // that has the attribute.
  pugi::xml_attribute inherited_attr(const pugi::xml_node& node, const char* name) const;
  pugi::xml_node inherited_children(const pugi::xml_node& node) const;
  static std::string_view href_of(const pugi::xml_node& node);

  SvgCallbacks* callbacks_;
  std::unordered_map<std::string_view, pugi::xml_node> ids_;
  std::vector<CssRule> rules_;
  std::unordered_map<const void*, std::vector<Declaration>> declared_;
  std::vector<Viewport> viewports_;
  std::vector<const void*> active_;  // references being followed, for cycles
  std::size_t nodes_ = 0;
  std::unordered_map<const void*, std::size_t> expansions_;
  std::size_t copying_ = 0;  // `use` copies being built inside one another
  std::size_t outlined_ = 0; // characters of text outlined, copies included
  std::size_t copied_ = 0;   // elements of the outermost copies, summed
  std::size_t depth_ = 0;    // elements being read inside one another
};

// RAII step one level down the elements being read: every step recurses,
// so past the nesting budget the document is refused.
class Descent final {
 public:
  explicit Descent(std::size_t& depth) : depth_(depth) {
    if (depth_ >= kMaxNestingDepth) throw TooDeepSignal{};
    ++depth_;
  }
  ~Descent() { --depth_; }
  Descent(const Descent&) = delete;
  Descent& operator=(const Descent&) = delete;

 private:
  std::size_t& depth_;
};

// RAII entry of a reference being followed; refuses cycles and depth.
class Following final {
 public:
  Following(std::vector<const void*>& active, const pugi::xml_node& node) : active_(active) {
    const void* key = node.internal_object();
    ok_ = active.size() < kMaxReferenceDepth && std::find(active.begin(), active.end(), key) == active.end();
    if (ok_) active.push_back(key);
  }
  ~Following() {
    if (ok_) active_.pop_back();
  }
  Following(const Following&) = delete;
  Following& operator=(const Following&) = delete;
  bool ok() const { return ok_; }

 private:
  std::vector<const void*>& active_;
  bool ok_ = false;
};

}  // namespace selvo::library::visualize::svg
