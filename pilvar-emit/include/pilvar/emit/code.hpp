#pragma once
// Code listings: a header with the file name and a line such as
// "Python · 214 lines", then the code line by line for the theme to number,
// wrap and highlight. Minified JSON and XML can be re-indented first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pilvar/core/lang.hpp"
#include "pilvar/core/warning.hpp"
#include "pilvar/emit/context.hpp"
#include "pilvar/emit/document.hpp"

namespace pilvar::core {
struct ConvertOptions;
}

namespace pilvar::emit::code {

struct CodeSource {
  std::string_view name;       // the file name as shown
  std::string_view extension;  // without the dot; compared ASCII case-insensitively
  std::string_view text;       // decoded
};

// The first well-formedness problem of an XML text.
struct XmlIssue {
  std::uint64_t line = 0;  // 1-based
  core::XmlProblem problem = core::XmlProblem::Other;
};

// The well-formedness check of XML listings. Without one, the XML reader's
// own check (formats::xml::ParsedXmlCheck) is asked; tests hand in a fake.
class XmlCheck {
 public:
  virtual ~XmlCheck() = default;
  virtual std::optional<XmlIssue> check(std::string_view text) const = 0;
};

struct Pretty {
  std::optional<std::string> text;  // the replacement, if any
  std::optional<core::Warning> warning;
};

// The re-indented text of JSON or XML when the options and the text ask for
// it, and the warning for malformed JSON or XML.
Pretty pretty(std::string_view name, std::string_view extension, std::string_view text,
              const core::ConvertOptions& options, const XmlCheck* xml = nullptr);

namespace lines {

// Thresholds of the shown text.
inline constexpr std::size_t kMaxHighlightBytes = 1u << 20;
inline constexpr std::uint64_t kMaxHighlightLine = 10000;
inline constexpr std::size_t kLongToken = 30;
inline constexpr std::uint64_t kCoarseTokenChars = 100000;

struct Shown {
  std::string text;  // lines joined with "\n", no final line end
  std::uint64_t line_count = 0;
  // Characters per breakable box for long tokens: 1, or 8 for text with
  // very many of them or with a line too long to highlight.
  std::uint8_t group = 1;
  bool highlight = true;
};

// The lines of `text` with tabs expanded (a tab width of 0 counts as 1) and
// form feeds and Unicode line and paragraph separators shown as symbols.
Shown shown(std::string_view text, unsigned tab_width);

}  // namespace lines

// The display name of a language by extension: the code-language table's
// name in the language, or the extension in upper case when unlisted.
std::string language_name(std::string_view extension, core::Lang lang);

// "{lang} · {count} lines" in the language, with the language named by the
// code-language table or, for an unlisted extension, the extension in upper
// case.
std::string header_info(std::string_view extension, std::uint64_t count, core::Lang lang);

// The body of a listing. Of the context only the output language is read.
EmitBody emit_body(const CodeSource& source, const core::ConvertOptions& options,
                   const EmitContext& context, const XmlCheck* xml = nullptr);

}  // namespace pilvar::emit::code
