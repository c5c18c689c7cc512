/*
 * Turns JSON, JSON Lines and XML texts into the body of a readable document, and answers questions
 * about such a text beforehand: how many values it holds, whether it can be read, and how a
 * problem is worded. `emit_body` picks the path by format; each path writes markup into the body's
 * buffer while the shared Renderer gathers the matching plain text, which moves into the body at
 * the very end. Both have to be written in the same order to stay in step. A problem with the text
 * as a whole replaces the body, whereas single bad lines of JSON Lines are listed at its end and
 * reported by a warning.
 */
#include "pilvar/emit/formats/data/document.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/number.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/core/warning.hpp"
#include "pilvar/emit/formats/data/json.hpp"
#include "pilvar/emit/formats/xml/parse.hpp"
#include "pilvar/emit/formats/xml/readable.hpp"
#include "pilvar/emit/svo/templates.hpp"
#include "pilvar/text/json_stream.hpp"

namespace pilvar::emit::formats::data {
namespace {

namespace events = pilvar::text::json::events;
using pilvar::text::json::EventKind;

// Container starts and scalars read before the end or the first error.
std::uint64_t count_until_error(std::string_view line) {
  events::Events reader(line, json::kMaxDepth);
  std::uint64_t count = 0;
  for (;;) {
    const events::Next next = reader.next_event();
    // An error and the end of the text both finish the count, so a broken line still gives what
    // came before the break: `[1, true, }` counts 3, the array and two scalars.
    if (!next.has_value() || !next.value()) return count;
    const EventKind kind = next.value()->kind;
    if (kind == EventKind::ObjectStart || kind == EventKind::ArrayStart || kind == EventKind::Scalar) ++count;
  }
}

// Element start tags: "<" then an ASCII letter, "_" or a byte of 0x80 or
// above. The text is not parsed, so a "<" in the last byte is not looked at.
std::uint64_t count_start_tags(std::string_view text) {
  std::uint64_t count = 0;
  for (std::size_t at = text.find('<'); at != std::string_view::npos && at + 1 < text.size();
       at = text.find('<', at + 1)) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and fail the last
    // comparison. In `<a><b/></a>` two tags count, as "/" is not accepted; a tag inside a comment
    // counts too.
    const auto next = static_cast<unsigned char>(text[at + 1]);
    if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '_' || next >= 0x80) ++count;
  }
  return count;
}

// True for an empty list as well, so `count_of` tests for that case itself.
bool all_objects(const std::vector<DataNode>& items) {
  return std::all_of(items.begin(), items.end(),
                     [](const DataNode& item) { return std::holds_alternative<DataNode::Object>(item.value); });
}

}  // namespace

// Only the top level is counted: `{"a": [1, 2]}` is one field, `[{}, {}]` two records, `[{}, 3]`
// two items, `[]` zero items, and a lone scalar one value.
std::pair<CountKind, std::uint64_t> count_of(const DataNode& root) {
  if (const auto* object = std::get_if<DataNode::Object>(&root.value)) {
    return {CountKind::Fields, object->entries.size()};
  }
  if (const auto* array = std::get_if<DataNode::Array>(&root.value)) {
    const bool records = !array->items.empty() && all_objects(array->items);
    return {records ? CountKind::Records : CountKind::Items, array->items.size()};
  }
  return {CountKind::Value, 1};
}

namespace {

// The bad lines of a JSON Lines file, each as code under its line number.
void write_bad_lines(svo::SvoBuf& buf, Renderer& renderer, const std::vector<json::BadLine>& bad_lines) {
  const std::string heading = core::i18n::t(renderer.lang, "pdf.data.bad_lines");
  // Headings and labels go to the plain text by hand here, beside their markup; leaving one out
  // would make the two differ.
  renderer.text += heading;
  renderer.text += '\n';
  buf.markup += "#heading(depth: 1)[";
  buf.text(heading);
  buf.markup += ']';
  buf.parbreak();
  for (const json::BadLine& bad : bad_lines) {
    const std::string number = core::i18n::number::count(renderer.lang, bad.line);
    const std::string label = core::i18n::t(renderer.lang, "pdf.data.line", {{"n", number}});
    renderer.text += label;
    renderer.text += '\n';
    // The code gets a buffer of its own because it becomes a content value placed right behind the
    // call's closing parenthesis. `take` is given both the markup and the formulas of `buf`, so
    // that formulas are not left behind.
    svo::SvoBuf code;
    renderer.code(code, bad.text, "json");
    buf.markup += '#';
    buf.markup += svo::templates::kPvrDataNest;
    buf.markup += '(';
    buf.push_val(svo::Val::str(label));
    buf.markup += ')';
    svo::Val::take(svo::Val::content(std::move(code)), buf.markup, buf.formulas);
    buf.parbreak();
  }
}

void write_json_lines(svo::SvoBuf& buf, Renderer& renderer, const DataInput& input, std::string_view text,
                      std::vector<core::Warning>& warnings) {
  const json::JsonLines lines = json::parse_lines(text);
  if (lines.duplicate_keys) warnings.emplace_back(core::Warning::DuplicateKeys{std::string(input.name)});
  // The lead is only prepared here. Exactly one of the two branches below puts it into the markup,
  // either through `draw_flow` or by `lead.write`.
  const Lead lead = header(renderer, input, CountKind::Records, lines.values.size());
  if (std::optional<table::Records> records = table::records(lines.values)) {
    records->draw_flow(buf, renderer.options, renderer.lang, 1, lead.before(), renderer.text);
  } else {
    lead.write(buf);
    // Records are numbered from 1 by their place among the values that were read, not by their
    // line in the file; the bad lines further down show line numbers instead.
    for (std::size_t i = 0; i < lines.values.size(); ++i) {
      const std::string number = core::i18n::number::count(renderer.lang, i + 1);
      std::string heading = core::i18n::t(renderer.lang, "pdf.data.record", {{"n", number}});
      // The heading is copied to the plain text first, since the next statement moves it into the
      // lead.
      renderer.text += heading;
      renderer.text += '\n';
      const Lead record{Lead::Heading{1, std::move(heading)}};
      renderer.value(buf, lines.values[i], 0, true, 2, &record);
    }
  }
  if (lines.bad_lines.empty()) return;
  warnings.emplace_back(core::Warning::DataLinesSkipped{std::string(input.name), lines.bad_lines.size()});
  write_bad_lines(buf, renderer, lines.bad_lines);
}

}  // namespace

// Empty only for JSON that fails to count. The other two formats give a number even for broken
// text, so a count does not mean that the text can be read.
std::optional<std::uint64_t> count_values(core::DataFormat format, std::string_view text) {
  switch (format) {
    case core::DataFormat::Json: {
      // Counted with the tree reader's depth rule, under which an empty
      // container past the limit is too deep as well.
      auto counted = json::count(text);
      if (!counted.has_value()) return std::nullopt;
      return counted.value();
    }
    case core::DataFormat::JsonLines: {
      std::uint64_t count = 0;
      for (const json::ValueLine& line : json::value_lines(text)) count += count_until_error(line.text);
      return count;
    }
    case core::DataFormat::Xml:
      break;
  }
  return count_start_tags(text);
}

// An empty result means that no problem was found. For JSON Lines this is the same check that
// `emit_body` makes before it writes anything.
std::optional<DataProblem> readable(core::DataFormat format, std::string_view text) {
  switch (format) {
    case core::DataFormat::Json:
      return json::check(text);
    case core::DataFormat::JsonLines:
      return json::check_lines(text);
    case core::DataFormat::Xml:
      break;
  }
  return xml::parse::check(text);
}

// Syntax and XML problems name their line, too many values names the limit, and too much depth
// names neither. The last return takes every kind not tested above, so a new kind that is not XML
// needs its own test before it.
std::string problem_text(core::Lang lang, const DataProblem& problem) {
  using xml::parse::ProblemKind;
  const std::string line = core::i18n::number::count(lang, problem.line);
  if (problem.problem == ProblemKind::JsonSyntax) {
    return core::i18n::t(lang, "options.data_view.invalid_json", {{"line", line}});
  }
  if (problem.problem == ProblemKind::JsonTooDeep) return core::i18n::t(lang, "options.data_view.too_deep");
  if (problem.problem == ProblemKind::JsonTooLarge) {
    const std::string max = core::i18n::number::count(lang, json::kMaxValues);
    return core::i18n::t(lang, "options.data_view.too_large", {{"max", max}});
  }
  // The XML problems.
  return core::i18n::t(lang, "options.data_view.invalid_xml", {{"line", line}});
}

std::string info_line(core::Lang lang, std::string_view format, CountKind kind, std::uint64_t count) {
  const std::initializer_list<core::i18n::Var> vars = {{"format", format}};
  switch (kind) {
    case CountKind::Fields:
      return core::i18n::tn(lang, "pdf.data.fields", count, vars);
    case CountKind::Records:
      return core::i18n::tn(lang, "pdf.data.records", count, vars);
    case CountKind::Items:
      return core::i18n::tn(lang, "pdf.data.items", count, vars);
    case CountKind::Value:
      break;
  }
  // A single value has no number to show, so this text is looked up without the count.
  return core::i18n::t(lang, "pdf.data.value", vars);
}

// Has to run before any value is rendered: `renderer.text` is filled in call order, and the name
// and info line belong in front.
Lead header(Renderer& renderer, const DataInput& input, CountKind kind, std::uint64_t count) {
  const std::string info = info_line(renderer.lang, format_label(input.ext, renderer.lang), kind, count);
  return header_pair(renderer.text, input.name, info);
}

selvo::utils::Expected<EmitBody, DataProblem> emit_body(std::string_view text, const DataInput& input,
                                                        core::Lang lang) {
  EmitBody body;
  body.lang = lang;
  body.kind = core::SourceKind::Code;
  // Only the body's name is trimmed; the header and the warnings use the name as given.
  body.name = std::string(core::utf8::trim(input.name));
  Renderer renderer(input.options, lang);

  // Blank text is a success in every format and gives the empty page, because no parser or check
  // is reached.
  if (core::utf8::is_blank(text)) {
    body.buf.call_void(svo::templates::kPvrEmpty, {});
  } else {
    switch (input.format) {
      case core::DataFormat::Json: {
        // Returns the problem from this function when parsing fails; the half-built body is
        // dropped.
        SELVO_TRY(auto parsed, json::parse(text));
        if (parsed.duplicate_keys) body.warnings.emplace_back(core::Warning::DuplicateKeys{std::string(input.name)});
        const auto [kind, count] = count_of(parsed.root);
        const Lead lead = header(renderer, input, kind, count);
        // The lead is passed by address and written along with the root value, so it must outlive
        // this call.
        renderer.value(body.buf, parsed.root, 0, true, 1, &lead);
        break;
      }
      case core::DataFormat::JsonLines:
        // Only a problem with the text as a whole stops here; individual bad lines are dealt with
        // in `write_json_lines`.
        if (auto problem = json::check_lines(text)) return selvo::utils::unexpected(*problem);
        write_json_lines(body.buf, renderer, input, text, body.warnings);
        break;
      case core::DataFormat::Xml:
        // The body is handed over before the outcome is known, but as it is local, anything
        // written to it is discarded when a problem comes back.
        if (auto problem = xml::readable::emit(body.buf, renderer, input, text)) {
          return selvo::utils::unexpected(*problem);
        }
        break;
    }
  }
  body.plain = std::move(renderer.text);
  return body;
}

}  // namespace pilvar::emit::formats::data
