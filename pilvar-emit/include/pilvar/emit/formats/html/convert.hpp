#pragma once
// HTML converted to markup: notebook outputs through `convert` (plain mode)
// and book chapters through `convert_nodes` with a host that offers the
// book's hooks (book mode). Conversion never fails: what cannot be shown is
// left out and named in `Converted::skipped`.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pilvar/core/lang.hpp"
#include "pilvar/core/warning.hpp"
#include "pilvar/emit/formats/html/node.hpp"
#include "pilvar/emit/svo/buf.hpp"
#include "pilvar/emit/svo/label.hpp"
#include "pilvar/emit/svo/val.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::core {
struct ConvertOptions;
}

namespace pilvar::emit::formats::html {

// An image the typesetter can read.
struct ImageRef {
  std::string path;  // the virtual path it was registered under
  std::optional<std::pair<std::uint32_t, std::uint32_t>> px;  // width, height; absent for SVG

  friend bool operator==(const ImageRef&, const ImageRef&) = default;
};

// One table-of-contents entry, written as a bookmark.
struct TocMark {
  std::string title;
  std::uint8_t depth = 1;

  friend bool operator==(const TocMark&, const TocMark&) = default;
};

// Appends "pvr-toc-mark(depth, title)", the call without its "#".
void append_toc_mark(const TocMark& mark, std::string& out);

// In book mode a heading's depth is written as this placeholder: the lead
// byte and the heading number as six decimal digits. The book body fixes
// every placeholder up in place once all depths are known; no other raw
// byte below 0x20 ever reaches the markup, since string literals escape
// them.
inline constexpr char kDepthPlaceholderLead = '\x01';
inline constexpr std::size_t kDepthPlaceholderSize = 7;

// Why the book could not give an image. The values are the stable codes.
enum class ImageFailure : std::uint8_t {
  NotFound = 0,
  Unreadable = 1,
  Unsupported = 2,
  BadDataUri = 3,
  Remote = 255,
};

// The catalogue key of the failure's placeholder label.
std::string_view catalogue_key(ImageFailure failure);

// What the book makes of a link: nothing, a web address, or a label inside
// the book.
struct NoLink {
  friend bool operator==(const NoLink&, const NoLink&) = default;
};
using BookLink = std::variant<NoLink, std::string, svo::Label>;

// The running number of a book heading and whether it is bookmarked.
struct BookHeading {
  std::uint32_t number = 0;
  bool bookmarked = false;
};

// The book's side of a chapter's conversion. Addresses and ids arrive
// trimmed of white space.
class BookHooks {
 public:
  virtual ~BookHooks() = default;

  virtual selvo::utils::Expected<ImageRef, ImageFailure> image(std::string_view address) = 0;
  // `svg_text` is a stand-alone SVG file.
  virtual std::optional<ImageRef> svg(std::string_view svg_text) = 0;
  virtual BookLink link(std::string_view href) = 0;
  // The label links reach the element by; nothing when there is none or it
  // was given out before.
  virtual std::optional<svo::Label> anchor(std::string_view id) = 0;
  virtual std::vector<TocMark> toc_marks(std::string_view id) = 0;
  virtual BookHeading heading(std::uint8_t level) = 0;
  virtual void marks_written(std::span<const TocMark> marks) = 0;
  // Asked once, when the conversion starts; a list turns book mode on.
  virtual std::optional<std::vector<TocMark>> chapter_marks() = 0;
};

// What every caller of the converter implements.
class HtmlHost {
 public:
  virtual ~HtmlHost() = default;

  // A plain-mode image: `src` always begins with "data:" (any ASCII case).
  virtual std::optional<ImageRef> image(std::string_view src) = 0;
  // The outline depth of an HTML heading level 1 to 6.
  virtual std::uint8_t heading_depth(std::uint8_t level) = 0;
  // The book of the conversion. A host that gives hooks once must give the
  // same hooks on every later call of the same conversion.
  virtual BookHooks* book() { return nullptr; }
};

// What a caller hands the converter.
struct HtmlCtx {
  // Taken by the first table written at the very start of the output.
  std::optional<svo::Val> lead;
  const core::ConvertOptions& options;
  HtmlHost& host;
  core::Lang lang = core::Lang::En;
};

struct Converted {
  svo::SvoBuf markup;
  std::string plain;
  std::vector<std::string> skipped;  // ascending byte order, each name once
  // Links shown as their text (the book's hooks warn for book links).
  std::vector<core::Warning> warnings;
  std::uint64_t control_chars = 0;
  bool complete = true;  // nothing was left out
  bool lead_used = false;
};

// Parses an HTML fragment and converts it.
Converted convert(std::string_view html, HtmlCtx& ctx);

// Converts parsed nodes; `too_deep` is the parse's flag of flattened
// nesting.
Converted convert_nodes(std::span<const HtmlNode> nodes, bool too_deep, HtmlCtx& ctx);

}  // namespace pilvar::emit::formats::html
