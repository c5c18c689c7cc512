#pragma once
// Reservations of a successful conversion, and the view of each that the
// page shows: a catalogue code, its variables written in the interface
// language, and the count of counted messages.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pilvar/core/lang.hpp"

namespace pilvar::core {

enum class MissingImageReason : std::uint8_t { NotFound, Unreadable, Unsupported, BadDataUri };

// Why an XML text cannot be read (declared in tools/xml_problems.txt).
enum class XmlProblem : std::uint8_t {
#include "pilvar/core/xml_problems.inc"
};

// "not_found", "mismatched_tag" and so on: the suffix of the message key.
std::string_view code_of(MissingImageReason reason);
std::string_view code_of(XmlProblem problem);

// What the page receives for one warning. `vars` is ordered by name.
struct WarningView {
  std::string code;
  std::map<std::string, std::string> vars;
  std::optional<std::uint32_t> count;

  // Members "code", "vars" and "count" (null when there is none).
  nlohmann::ordered_json to_json() const;

  bool operator==(const WarningView&) const = default;
};

class Warning final {
 public:
  struct Overflow {
    std::uint64_t page = 0;
    // Where the content ran past the page, as the producer describes it.
    std::string place;
  };
  struct MissingGlyph {
    std::vector<char32_t> chars;
    std::uint64_t page = 0;
  };
  struct TinyText {
    std::uint64_t page = 0;
    double size = 0;
  };
  struct ShrunkTable {
    double from = 0;
    double to = 0;
    bool landscape = false;
  };
  struct RemoteImageSkipped {
    std::string url;
  };
  struct MissingImage {
    std::string path;
    MissingImageReason reason = MissingImageReason::NotFound;
  };
  struct Encoding {
    std::string encoding;
  };
  struct HtmlSimplified {};
  struct ControlCharsRemoved {
    std::uint64_t count = 0;
    std::uint64_t color_codes = 0;
  };
  struct LargeDocument {
    std::uint64_t pages = 0;
  };
  struct LooksLikeMarkdown {};
  struct FirstFrameOnly {
    std::string name;
  };
  struct ImageScaledToFit {
    std::string name;
  };
  struct ImageConverted {
    std::string name;
  };
  struct SvgExternalRefs {
    std::string name;
  };
  struct JsonNotFormatted {
    std::string name;
    std::uint64_t line = 0;
  };
  struct CsvQuotesIgnored {
    std::string name;
  };
  struct PdfExtrasDropped {};
  struct MathFallback {
    std::uint64_t count = 0;
  };
  struct LyricsLinesIgnored {
    std::uint64_t count = 0;
  };
  struct DataLinesSkipped {
    std::string name;
    std::uint64_t count = 0;
  };
  struct DuplicateKeys {
    std::string name;
  };
  struct XmlNotWellFormed {
    std::string name;
    std::uint64_t line = 0;
    XmlProblem problem = XmlProblem::Other;
  };
  struct NotebookOutputTrimmed {
    std::uint64_t count = 0;
    std::uint64_t lines = 0;
  };
  struct NotebookInteractiveOutput {
    std::uint64_t count = 0;
  };
  struct EbookFixedLayout {};
  // Parts of a Markdown file past the reader's budgets, shown as written.
  struct MarkdownAsWritten {
    std::string name;
  };
  // Lists or quotes of a Markdown file nested past the depth whose levels
  // are shown; the deeper levels are not indented further.
  struct NestingFlattened {
    std::string name;
  };
  // Links of a converted document that point elsewhere than the web, an
  // email address, a telephone number or the document itself, shown as
  // their text; `link` is the first such target, as a message shows it.
  struct LinksShownAsText {
    std::uint64_t count = 0;
    std::string link;
  };
  // A table's header row took more than a third of the page, so it was
  // shown at the start only instead of on every page.
  struct TallHeaderShownOnce {};

  // The kinds in declaration order.
  using Kind = std::variant<Overflow, MissingGlyph, TinyText, ShrunkTable, RemoteImageSkipped, MissingImage,
                            Encoding, HtmlSimplified, ControlCharsRemoved, LargeDocument, LooksLikeMarkdown,
                            FirstFrameOnly, ImageScaledToFit, ImageConverted, SvgExternalRefs, JsonNotFormatted,
                            CsvQuotesIgnored, PdfExtrasDropped, MathFallback, LyricsLinesIgnored, DataLinesSkipped,
                            DuplicateKeys, XmlNotWellFormed, NotebookOutputTrimmed, NotebookInteractiveOutput,
                            EbookFixedLayout, MarkdownAsWritten, LinksShownAsText, NestingFlattened, TallHeaderShownOnce>;

  template <class K>
    requires std::is_constructible_v<Kind, K&&>
  Warning(K&& kind) : kind_(std::forward<K>(kind)) {}

  // Out of line: copying, moving and destroying the variant of every kind
  // compile to a table per operation, which cost each file that handles
  // warnings more than a second of compile time.
  Warning(const Warning& other);
  Warning(Warning&& other) noexcept;
  Warning& operator=(const Warning& other);
  Warning& operator=(Warning&& other) noexcept;
  ~Warning();

  const Kind& kind() const { return kind_; }

  // The warning as the page shows it in the language.
  WarningView view(Lang lang) const;

 private:
  Kind kind_;
};

}  // namespace pilvar::core
