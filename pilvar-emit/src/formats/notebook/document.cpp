/*
 * Turns a notebook into the body, files, plain text, name and warnings of an emitted document.
 * emit_body walks the cells in order with one NbWriter and one Markdown session, which gather
 * counters, warnings and the flag that something was written. The widest prompt has to be known
 * before the first cell is written, because the gutter arguments depend on it. Whether a gutter
 * was used is known only after the last cell, so the cells go to a buffer of their own and are
 * wrapped afterwards.
 */
#include "pilvar/emit/formats/notebook/document.hpp"

#include <array>
#include <utility>
#include <variant>

#include "ascii_case.hpp"
#include "formats/notebook/writer.hpp"
#include "pilvar/core/i18n.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/markdown/markdown.hpp"
#include "pilvar/emit/markdown/session.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "pilvar/emit/svo/templates.hpp"
#include "pilvar/text/normalize.hpp"

namespace pilvar::emit::formats::notebook {
namespace {

struct KernelLang {
  std::string_view language;  // lowercase
  std::string_view highlight;
};

// Kernel languages as notebooks name them, and the syntax that highlights
// their code.
constexpr std::array<KernelLang, 39> kKernelLangs = {{
    {"python", "python"},   {"python3", "python"},  {"python2", "python"}, {"ipython", "python"},
    {"ipython3", "python"}, {"r", "r"},             {"julia", "julia"},    {"javascript", "js"},
    {"node", "js"},         {"nodejs", "js"},       {"typescript", "ts"},  {"sql", "sql"},
    {"bash", "bash"},       {"sh", "bash"},         {"shell", "bash"},     {"zsh", "bash"},
    {"powershell", "powershell"}, {"pwsh", "powershell"}, {"c", "c"},     {"c++", "cpp"},
    {"cpp", "cpp"},         {"c++11", "cpp"},       {"c++14", "cpp"},      {"c++17", "cpp"},
    {"c#", "cs"},           {"csharp", "cs"},       {"java", "java"},      {"kotlin", "kotlin"},
    {"scala", "scala"},     {"go", "go"},           {"rust", "rust"},      {"ruby", "ruby"},
    {"php", "php"},         {"perl", "perl"},       {"lua", "lua"},        {"swift", "swift"},
    {"haskell", "haskell"}, {"matlab", "matlab"},   {"octave", "matlab"},
}};

// `object` must be a JSON object, since get_ref throws on any other type; the callers here test
// that first. The pointer leads into `object` and is null when the key is missing.
const Json* member(const Json& object, std::string_view key) {
  const auto& members = object.get_ref<const Json::object_t&>();
  const auto it = members.find(key);
  return it == members.end() ? nullptr : &it->second;
}

// The match is exact and case-sensitive; items that are not strings are passed over.
bool holds_tag(const Json& metadata, std::string_view tag) {
  const Json* tags = member(metadata, "tags");
  if (tags == nullptr || !tags->is_array()) return false;
  for (const Json& item : *tags) {
    if (item.is_string() && item.get_ref<const std::string&>() == tag) return true;
  }
  return false;
}

// Only a JSON true counts, not 1 or "true". A null `object` is allowed, so hidden can pass on a
// missing "jupyter" entry untested.
bool is_true(const Json* object, std::string_view key) {
  if (object == nullptr || !object->is_object()) return false;
  const Json* value = member(*object, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

// A raw cell that says it holds Markdown.
bool raw_is_markdown(const std::optional<Json>& metadata) {
  if (!metadata || !metadata->is_object()) return false;
  for (const std::string_view key : {"format", "raw_mimetype"}) {
    const Json* value = member(*metadata, key);
    if (value != nullptr && value->is_string() &&
        detail::equals_ascii_nocase(core::utf8::trim(value->get_ref<const std::string&>()), "text/markdown")) {
      return true;
    }
  }
  return false;
}

std::string without_trailing_feeds(std::string text) {
  while (text.ends_with('\n')) text.pop_back();
  return text;
}

// The widest prompt of the notebook; on a tie the earlier one stays.
std::string widest_prompt(const Notebook& notebook, const NbWriter& w) {
  // Follows the same conditions as write_code and NbWriter::outputs for when a prompt is shown. If
  // they drift apart, the gutter is measured from a prompt that isn't shown, or is too narrow for
  // one that is. The blank prompt is the starting point, so there is a width even when no cell has
  // a number.
  std::string widest = core::i18n::t(w.lang, "pdf.nb.in_blank");
  std::size_t width = core::utf8::count(widest);
  const auto offer = [&](std::string prompt) {
    const std::size_t chars = core::utf8::count(prompt);
    if (chars > width) {
      widest = std::move(prompt);
      width = chars;
    }
  };
  for (const Cell& cell : notebook.cells) {
    const auto* code = std::get_if<Cell::Code>(&cell.kind);
    if (code == nullptr) continue;
    const hidden::Hidden hide = hidden::hidden(code->metadata, w.respect_hidden);
    // Skips the cell's outputs too: write_code gives them no prompt when the input is hidden.
    if (hide.input) continue;
    offer(in_prompt(w.lang, code->execution_count));
    if (!w.show_outputs || hide.outputs) continue;
    for (const Output& output : code->outputs) {
      const auto* data = std::get_if<Output::Data>(&output.kind);
      if (data == nullptr || !data->execute_result) continue;
      offer(out_prompt(w.lang, data->execution_count ? data->execution_count : code->execution_count));
    }
  }
  return widest;
}

// Only the cell flag matters here, so a "remove-input" tag on its own doesn't hide a raw cell. Raw
// Markdown goes through NbWriter::markdown, which keeps its own record of having written.
void write_raw(const Cell::Raw& raw, NbWriter& w, svo::SvoBuf& body) {
  if (hidden::hidden(raw.metadata, w.respect_hidden).cell) return;
  if (raw_is_markdown(raw.metadata)) {
    w.markdown(raw.source, nullptr, body);
    return;
  }
  const std::string text = without_trailing_feeds(w.normalize(raw.source));
  if (core::utf8::is_blank(text)) return;
  body.parbreak();
  body.markup += '#';
  body.markup += svo::templates::kPvrNbRaw;
  body.push_args({{"", svo::Val::str(text)}});
  w.add_plain(text);
  w.wrote = true;
}

// Code and outputs are decided separately: either can be hidden or blank while the other is still
// written.
void write_code(const Cell::Code& code, NbWriter& w, svo::SvoBuf& body) {
  const hidden::Hidden hide = hidden::hidden(code.metadata, w.respect_hidden);
  if (w.show_code && !hide.input) {
    const std::string text = without_trailing_feeds(w.normalize(code.source));
    if (!core::utf8::is_blank(text)) {
      std::vector<svo::Arg> args;
      std::string prompt;
      if (w.prompts) {
        prompt = in_prompt(w.lang, code.execution_count);
        args = w.gutter_args(prompt);
      } else {
        args = w.gutter_args(std::nullopt);
      }
      body.parbreak();
      body.markup += '#';
      body.markup += svo::templates::kPvrNbInput;
      // With prompts off, emit_body leaves `widest` unset, gutter_args returns nothing and the
      // call gets just its listing.
      if (!args.empty()) body.push_args(args);
      svo::SvoBuf listing;
      listing.raw_code(text, w.code_language, true);
      body.push_val(svo::Val::content(std::move(listing)));
      w.add_plain(text);
      w.wrote = true;
    }
  }
  // A result carries no prompt when the input beside it is hidden, the rule widest_prompt also
  // relies on.
  if (w.show_outputs && !hide.outputs) w.outputs(code.outputs, code.execution_count, w.prompts && !hide.input, body);
}

}  // namespace

// A missing language counts as Python, but an empty or unknown name gives none. Case and
// surrounding space don't matter: " CSharp " gives "cs".
std::optional<std::string_view> kernel_lang(std::optional<std::string_view> language) {
  const std::string_view name = core::utf8::trim(language.value_or("python"));
  for (const KernelLang& row : kKernelLangs) {
    if (detail::equals_ascii_nocase(name, row.language)) return row.highlight;
  }
  return std::nullopt;
}

std::string in_prompt(core::Lang lang, std::optional<std::uint64_t> count) {
  if (!count) return core::i18n::t(lang, "pdf.nb.in_blank");
  const std::string n = std::to_string(*count);
  return core::i18n::t(lang, "pdf.nb.in", {{"n", n}});
}

std::string out_prompt(core::Lang lang, std::optional<std::uint64_t> count) {
  // A missing count becomes one space inside the usual text, where in_prompt has a text of its own
  // for it.
  const std::string n = count ? std::to_string(*count) : std::string(" ");
  return core::i18n::t(lang, "pdf.nb.out", {{"n", n}});
}

namespace hidden {

Hidden hidden(const std::optional<Json>& metadata, bool respect) {
  if (!respect || !metadata || !metadata->is_object()) return {};
  // Tested first because it overrides the finer settings: the cell, its input and its outputs all
  // go.
  if (holds_tag(*metadata, "remove-cell")) return {true, true, true};
  Hidden hide;
  const Json* jupyter = member(*metadata, "jupyter");
  // For Markdown and raw cells this flag hides the whole cell. For a code cell it acts through
  // `input` below, so the outputs stay unless they are hidden themselves.
  hide.cell = is_true(jupyter, "source_hidden");
  const Json* view = member(*metadata, "cellView");
  const bool form = view != nullptr && view->is_string() && view->get_ref<const std::string&>() == "form";
  hide.input = form || holds_tag(*metadata, "remove-input") || hide.cell;
  hide.outputs = holds_tag(*metadata, "remove-output") || is_true(jupyter, "outputs_hidden");
  return hide;
}

}  // namespace hidden

// `prompts` is computed from the member `show_code`, so the class must declare `show_code` before
// it: members are initialized in the order of their declaration, not of this list. Prompts are off
// whenever code is not shown.
NbWriter::NbWriter(markdown::MdSession& session, const core::ConvertOptions& options, core::Lang lang,
                   std::optional<std::string_view> code_language)
    : session(session),
      options(options),
      code_language(code_language),
      line_limit(options.nb_output_max_lines),
      lang(lang),
      show_code(options.nb_code == core::NbCode::Show),
      show_outputs(options.nb_outputs == core::NbOutputs::Show),
      prompts(options.nb_prompts && show_code),
      respect_hidden(options.nb_respect_hidden) {}

// Used for outputs, while cell sources go through normalize. Both add to counters that run over
// the whole notebook and end in one warning from emit_body.
std::string NbWriter::clean(std::string text) {
  text::Cleaned cleaned = text::clean(std::move(text));
  control_chars_removed += cleaned.control_chars;
  color_codes_removed += cleaned.color_codes;
  return std::move(cleaned.text);
}

std::string NbWriter::normalize(std::string text) {
  pilvar::text::Normalized normalized = pilvar::text::normalize(std::move(text));
  control_chars_removed += normalized.removed;
  return std::move(normalized.text);
}

void NbWriter::markdown(std::string_view text, const markdown::Attachments* attachments, svo::SvoBuf& target) {
  const std::string cleaned = normalize(std::string(text));
  if (core::utf8::is_blank(cleaned)) return;
  svo::SvoBuf written;
  // Written to a buffer of its own first, so a cell that shows nothing leaves no stray paragraph
  // break in `target`.
  session.cell(cleaned, attachments, written);
  if (svo::shows_nothing(written.markup)) return;
  target.parbreak();
  target.append(std::move(written));
  target.parbreak();
  session.end_block();
  wrote = true;
}

// Tries the notebook's own title, then the first top-level heading of a Markdown cell, then the
// source name. The cells' metadata is not looked at, so a heading in a hidden cell can give the
// name.
std::string title_of(const Notebook& notebook, std::string_view source_name) {
  const auto tidy = [](std::string_view text) {
    // Calls text::clean directly rather than NbWriter::clean, so what is removed from a title
    // doesn't add to the warning's counts.
    return std::string(core::utf8::trim(text::clean(std::string(text)).text));
  };
  if (notebook.title) {
    if (std::string title = tidy(*notebook.title); !title.empty()) return title;
  }
  for (const Cell& cell : notebook.cells) {
    const auto* md = std::get_if<Cell::Markdown>(&cell.kind);
    if (md == nullptr) continue;
    if (const std::optional<std::string> heading = markdown::session::first_h1(md->source)) return tidy(*heading);
  }
  return tidy(source_name);
}

EmitBody emit_body(const Notebook& notebook, std::string_view source_name, const core::ConvertOptions& options,
                   const EmitContext& context) {
  markdown::MdSession session(options, context, std::string(source_name));
  NbWriter w(session, options, context.lang, kernel_lang(notebook.language));
  // Must come before the cells: gutter_args and label_value give no gutter while `widest` is
  // unset.
  if (w.prompts) w.widest = widest_prompt(notebook, w);

  svo::SvoBuf cells;
  for (const Cell& cell : notebook.cells) {
    if (const auto* md = std::get_if<Cell::Markdown>(&cell.kind)) {
      if (!hidden::hidden(md->metadata, w.respect_hidden).cell) w.markdown(md->source, &md->attachments, cells);
    } else if (const auto* raw = std::get_if<Cell::Raw>(&cell.kind)) {
      write_raw(*raw, w, cells);
    } else {
      write_code(std::get<Cell::Code>(cell.kind), w, cells);
    }
  }
  svo::SvoBuf body;
  // `gutters` is set only where `widest` was found to be set, so reading `*w.widest` below is
  // valid.
  if (w.gutters) {
    // Prompts beside thousands of cells: the gutter's width is measured
    // once, for all of them.
    body.markup += '#';
    body.markup += svo::templates::kPvrNbCells;
    body.markup += '(';
    svo::append_str_lit(body.markup, *w.widest);
    body.markup += ", ";
    body.markup += kGutterWidth;
    // The cells become the body of a function whose parameter is kGutterWidth. The gutter
    // arguments inside them use that name, so they have a meaning only within this wrapper.
    body.markup += " => ";
    svo::Val::take(svo::Val::content(std::move(cells)), body.markup, body.formulas);
    body.markup += ')';
  } else {
    body = std::move(cells);
  }

  // A reference into the session, so the counts have to be added before finish takes the session's
  // contents.
  std::vector<core::Warning>& warnings = session.warnings();
  if (w.trimmed_outputs != 0) {
    warnings.emplace_back(core::Warning::NotebookOutputTrimmed{w.trimmed_outputs, w.lines_not_shown});
  }
  if (w.interactive_outputs != 0) {
    warnings.emplace_back(core::Warning::NotebookInteractiveOutput{w.interactive_outputs});
  }
  if (w.control_chars_removed != 0) {
    warnings.emplace_back(core::Warning::ControlCharsRemoved{w.control_chars_removed, w.color_codes_removed});
  }
  // A notebook with no cells, or with every cell hidden or blank, still gets a body: one call to
  // the kPvrEmpty template.
  if (!w.wrote) {
    body.markup += '#';
    body.markup += svo::templates::kPvrEmpty;
    body.markup += "()";
  }

  // finish works on the body, so the body is moved into the result only afterwards.
  markdown::MdSession::Finished finished = std::move(session).finish(body);
  EmitBody out;
  out.buf = std::move(body);
  out.files = std::move(finished.files);
  out.plain = std::move(finished.plain);
  out.name = title_of(notebook, source_name);
  out.warnings = std::move(finished.warnings);
  out.lang = context.lang;
  out.kind = core::SourceKind::Notebook;
  return out;
}

}  // namespace pilvar::emit::formats::notebook
