/*
 * Turns the text of a code file into the body of a document, with a header above the code. The
 * body is built in one pass: XML or JSON is laid out again where the options ask for it, the lines
 * are then made printable and measured, and the header and code calls are written last. The order
 * matters, because the line count, the highlighting and the box grouping all depend on the text as
 * it is printed, not as it was read. A failed re-indent ends in a warning at most, and the source
 * text is used instead.
 */
#include "pilvar/emit/code.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>

#include "pilvar/core/code_langs.hpp"
#include "pilvar/core/i18n.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/emit/formats/xml/pretty.hpp"
#include "pilvar/emit/formats/xml/xml_check.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "pilvar/emit/svo/templates.hpp"
#include "pilvar/text/json_stream.hpp"
#include "selvo/utils/utf8.hpp"
#include "text/writer.hpp"
#include "unicode/white_space.hpp"

namespace pilvar::emit::code {
namespace {

namespace json = ::pilvar::text::json;

using core::AutoToggle;

// The four-iterator form of std::equal also compares lengths, so "json" and "jsonl" differ without
// reading past the shorter one. Bytes outside A-Z are compared as they are.
bool ascii_iequals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// On and Off decide without reading the text; only Auto has it examined.
bool wants_reindent(AutoToggle toggle, std::string_view text) {
  switch (toggle) {
    case AutoToggle::On:
      return true;
    case AutoToggle::Off:
      return false;
    case AutoToggle::Auto:
      break;
  }
  return json::looks_minified(text);
}

// The symbol shown for a character that would otherwise break a page or a
// line; empty for every other character.
std::string_view shown_as(UChar32 c) {
  switch (c) {
    case 0x000C: return "\u240C";
    case 0x2028: return "\u2424";
    case 0x2029: return "\u00B6";
    default: return {};
  }
}

}  // namespace

// `text` in the result stays unset when nothing is replaced, which tells `emit_body` to go on with
// the source text.
Pretty pretty(std::string_view name, std::string_view extension, std::string_view text,
              const core::ConvertOptions& options, const XmlCheck* xml) {
  Pretty result;
  if (core::code_langs::is_xml(extension)) {
    // Stands in when the caller passes no check; built once, on first use, and then shared by
    // later calls.
    static const formats::xml::ParsedXmlCheck kParsed;
    if (xml == nullptr) xml = &kParsed;
    // Re-indenting is meant for well-formed text only.
    if (const std::optional<XmlIssue> issue = xml->check(text)) {
      result.warning = core::Warning(core::Warning::XmlNotWellFormed{std::string(name), issue->line, issue->problem});
      return result;
    }
    // The check above runs whatever the toggle says, so malformed XML is reported even with
    // re-indenting off.
    if (wants_reindent(options.pretty_xml, text)) result.text = formats::xml::pretty::reindent(text);
    return result;
  }
  if (ascii_iequals(extension, "json") && wants_reindent(options.pretty_json, text)) {
    auto laid_out = json::reindent(text);
    // Only a syntax error is reported; after any other kind of failure the text stays as it was,
    // without a warning.
    if (laid_out.has_value()) {
      result.text = std::move(laid_out).value();
    } else if (laid_out.error().kind == json::JsonError::Kind::Syntax) {
      result.warning = core::Warning(core::Warning::JsonNotFormatted{std::string(name), laid_out.error().line});
    }
  }
  return result;
}

namespace lines {

Shown shown(std::string_view text, unsigned tab_width) {
  // One final line feed ends the last line and opens no new one: "a\n" is one line, "a\n\n" is
  // two, and an empty text still counts as one.
  if (text.ends_with('\n')) text.remove_suffix(1);
  Shown result;
  result.text.reserve(text.size() + text.size() / 8);

  std::uint64_t longest = 0;
  std::uint64_t run = 0;          // the current run of non-white-space characters
  std::uint64_t long_chars = 0;   // characters in runs of `kLongToken` or more
  auto end_run = [&] {
    if (run >= kLongToken) long_chars += run;
    run = 0;
  };

  std::string expanded;
  std::size_t start = 0;
  for (;;) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    std::string_view line = text.substr(start, end - start);
    if (line.find('\t') != std::string_view::npos) {
      // The buffer is reused from line to line, and `line` then views it, so it must not change
      // before the rest of this line is copied below.
      expanded.clear();
      text::detail::append_expanded(expanded, line, tab_width);
      line = expanded;
    }
    if (result.line_count > 0) result.text.push_back('\n');
    ++result.line_count;

    std::uint64_t chars = 0;
    std::size_t copied = 0;
    const selvo::utils::utf8::Chars line_chars(line);
    for (auto it = line_chars.begin(); it != line_chars.end(); ++it) {
      const auto c = static_cast<UChar32>(*it);
      ++chars;
      // This test comes before the white-space test because all three replaced characters are
      // white space in Unicode and would otherwise end the run. Unchanged text is copied in
      // stretches: for "a\fb" the "a" and the symbol are appended here, `copied` becomes 2, and
      // "b" follows after the loop.
      if (const std::string_view symbol = shown_as(c); !symbol.empty()) {
        result.text.append(line.substr(copied, it.offset() - copied));
        result.text.append(symbol);
        copied = it.offset() + it.size();
        ++run;  // the symbols are not white space
      } else if (u_isUWhiteSpace(c)) {
        end_run();
      } else {
        ++run;
      }
    }
    result.text.append(line.substr(copied));
    // The line feed is never seen by the character loop, so the run is closed here; otherwise the
    // last token of one line would join the first of the next.
    end_run();
    longest = std::max(longest, chars);
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }

  result.highlight = result.text.size() <= kMaxHighlightBytes && longest <= kMaxHighlightLine;
  // A line too long to highlight is minified or generated text, cut into
  // coarse boxes too: one box per character of it took over a gigabyte for
  // a single line of 133 KB.
  result.group = long_chars > kCoarseTokenChars || longest > kMaxHighlightLine ? 8 : 1;
  return result;
}

}  // namespace lines

// An extension without a table row is shown in ASCII capitals, so "foo" gives "FOO".
std::string language_name(std::string_view extension, core::Lang lang) {
  if (const core::code_langs::CodeLang* row = core::code_langs::find(extension)) {
    return core::i18n::t(lang, std::string("pdf.code.lang.") + std::string(row->key_suffix));
  }
  std::string name(extension);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

std::string header_info(std::string_view extension, std::uint64_t count, core::Lang lang) {
  return core::i18n::tn(lang, "pdf.code.lines", count, {{"lang", language_name(extension, lang)}});
}

EmitBody emit_body(const CodeSource& source, const core::ConvertOptions& options,
                   const EmitContext& context, const XmlCheck* xml) {
  EmitBody body;
  body.name = std::string(emit::detail::trim(source.name));
  body.lang = context.lang;
  body.kind = core::SourceKind::Code;
  // A blank source gets neither header nor plain text, and no warnings, since `pretty` is not
  // reached.
  if (emit::detail::is_blank(source.text)) {
    body.buf.call_void(svo::templates::kPvrEmpty, {});
    return body;
  }

  Pretty replaced = pretty(source.name, source.extension, source.text, options, xml);
  if (replaced.warning) body.warnings.push_back(std::move(*replaced.warning));
  // Views either `replaced` or the source, so `replaced` has to stay alive and unchanged while
  // `text` is in use.
  const std::string_view text = replaced.text ? std::string_view(*replaced.text) : source.text;

  const lines::Shown shown = lines::shown(text, std::max<unsigned>(options.tab_width, 1));
  const std::string header = header_info(source.extension, shown.line_count, context.lang);

  body.buf.call_void(svo::templates::kPvrCodeHeader,
                     {{"", svo::Val::str(source.name)}, {"", svo::Val::str(header)}});
  body.buf.parbreak();

  std::vector<svo::Arg> args;
  args.push_back({"", svo::Val::str(shown.text)});
  const core::code_langs::CodeLang* row = core::code_langs::find(source.extension);
  // Without a known syntax, or past the highlighting limits, the argument is left out altogether.
  if (row != nullptr && !row->syntax.empty() && shown.highlight) {
    args.push_back({"lang", svo::Val::str(row->syntax)});
  }
  // Auto counts as On here.
  args.push_back({"numbers", svo::Val::raw(options.line_numbers == AutoToggle::Off ? "false" : "true")});
  if (shown.group > 1) args.push_back({"group", svo::Val::raw(std::to_string(shown.group))});
  body.buf.call_void(svo::templates::kPvrCode, args);
  body.buf.parbreak();

  // The 3 is for the line feeds after the name, the header and the code.
  body.plain.reserve(source.name.size() + header.size() + shown.text.size() + 3);
  body.plain.append(source.name).append("\n").append(header).append("\n").append(shown.text).append("\n");
  return body;
}

}  // namespace pilvar::emit::code
