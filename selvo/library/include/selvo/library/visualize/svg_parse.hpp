#pragma once
// Reading an SVG document into a drawable tree (svg_tree.hpp). The reader
// asks its caller for fonts and for linked images through `SvgCallbacks`,
// so that what it reads from outside the bytes is the caller's to decide.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/load_error.hpp"
#include "selvo/library/text/variant.hpp"
#include "selvo/library/visualize/svg_tree.hpp"
#include "selvo/utils/expected.hpp"

namespace selvo::library {
class Font;
}

namespace selvo::library::visualize::svg {

// Budgets for outside input.
// Elements in one document (after inflation).
inline constexpr std::size_t kMaxElements = 1'000'000;
// Bytes a compressed document may inflate to.
inline constexpr std::size_t kMaxInflatedBytes = std::size_t{64} << 20;
// Nodes of the drawn tree, counting every copy made by `use` and markers.
inline constexpr std::size_t kMaxTreeNodes = 1'000'000;
// References followed inside one another (`use`, gradients, patterns).
inline constexpr std::size_t kMaxReferenceDepth = 64;
// The magnitude of the root's width, height and view box numbers, in user
// units. A PDF keeps five decimal places: a larger drawing placed at a
// usable size scales by a factor that rounds to nothing.
inline constexpr double kMaxExtent = 1e6;
// Elements drawn inside one another, counting those that references
// (`use`, clip paths, masks, patterns, markers) bring in below the element
// that refers to them. Reading and drawing recurse once per level.
inline constexpr std::size_t kMaxNestingDepth = 256;
// Characters of text drawn as outlines in one document, every copy made by
// `use` counted: each becomes a path of a kilobyte or more.
inline constexpr std::size_t kMaxTextCharacters = 100'000;

// Whether the bytes are taken as an SVG document: a gzip signature, or the
// SVG namespace name within the first 2048 bytes.
bool is_svg_data(std::span<const std::uint8_t> data);

struct FontQuery {
  std::vector<std::string> families;  // as written, generic names included
  FontVariant variant;                // weight already within 100..900
};

struct LinkedImage {
  Bytes data;
  ExchangeFormat format = ExchangeFormat::Png;
};

// What the reader needs from outside. Fonts are named by the small numbers
// the callbacks hand out; `font` gives the face for such a number.
class SvgCallbacks {
 public:
  virtual ~SvgCallbacks() = default;
  virtual std::optional<std::size_t> provide_font(const FontQuery& query) = 0;
  // A face for `c`, not among `used` (the faces of the run so far).
  virtual std::optional<std::size_t> provide_fallback(char32_t c, std::span<const std::size_t> used) = 0;
  virtual const Font* font(std::size_t id) const = 0;
  // A link to an image that is not a data URL.
  virtual std::optional<LinkedImage> load_href(std::string_view href) = 0;
};

struct ParseFailure {
  enum class Kind : std::uint8_t { NotUtf8, NotCompressed, TooLarge, BadSize, Xml, TooDeep };
  Kind kind = Kind::Xml;
  XmlReaderError xml;  // for Xml
};

// The detail of a failure that is not an XML error ("file is too large").
std::string_view failure_detail(ParseFailure::Kind kind);

// Without callbacks, text is left out and only data URLs are followed.
utils::Expected<std::shared_ptr<const Tree>, ParseFailure> parse_svg(std::span<const std::uint8_t> data,
                                                                     SvgCallbacks* callbacks);

// Quadratic curves and arcs as cubics; exposed for the tests.
PathData parse_path_data(std::string_view text);
std::optional<Affine> parse_transform(std::string_view text);

}  // namespace selvo::library::visualize::svg
