/*
 * Writes the outputs of a code cell. NbWriter::outputs merges neighbouring streams, formats
 * errors, and passes rich results to data_output, which tries their representations in order of
 * preference until one reports that it was written. Text from all these paths ends in text_output,
 * which applies the line limit. Along the way the writer's counters, plain text and `wrote` flag
 * are kept up to date, and emit_body reads the counters and the flag after the last cell.
 */
#include "pilvar/emit/formats/notebook/outputs.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "formats/notebook/host.hpp"
#include "formats/notebook/writer.hpp"
#include "pilvar/emit/formats/notebook/document.hpp"
#include "pilvar/core/i18n.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/formats/html/convert.hpp"
#include "pilvar/emit/links.hpp"
#include "pilvar/emit/svo/templates.hpp"

namespace pilvar::emit::formats::notebook {
namespace {

// MIME keys by `MimeKind`, in its order.
constexpr std::array<std::string_view, 8> kMimeKeys = {
    "image/svg+xml", "image/png", "image/jpeg", "text/markdown", "text/latex", "text/html", "application/json",
    "text/plain"};

// Representations that need a live viewer.
constexpr std::array<std::string_view, 3> kInteractiveKeys = {
    "application/javascript", "application/vnd.plotly.v1+json", "application/vnd.jupyter.widget-view+json"};
// Compared as a prefix, so it covers keys with more after it, such as
// "application/vnd.bokehjs_exec.v0+json".
constexpr std::string_view kInteractivePrefix = "application/vnd.bokehjs";

bool is_picture(MimeKind kind) { return kind == MimeKind::Svg || kind == MimeKind::Png || kind == MimeKind::Jpeg; }

// Consecutive stream outputs of one kind, not yet written.
struct PendingStream {
  bool is_stderr = false;
  std::string text;
};

// The inner markup of the note under a cut output, and its plain text.
std::pair<svo::SvoBuf, std::string> note_of(core::Lang lang, std::uint64_t left_out) {
  TrimmedNote note = trimmed_note(lang, left_out);
  svo::SvoBuf buf;
  buf.text(note.before);
  buf.markup += "#emph[";
  buf.text(note.option);
  buf.markup += ']';
  buf.text(note.after);
  return {std::move(buf), note.before + note.option + note.after};
}

std::string_view strip_trailing_white_space(std::string_view text) { return core::utf8::trim_end(text); }

}  // namespace

// The enumerator's value is the index, so a new kind needs its key at the same position in the
// table.
std::string_view mime_key(MimeKind kind) { return kMimeKeys[static_cast<std::size_t>(kind)]; }

namespace select {

// The order of kMimeKeys is the order of preference: data with "text/plain" and "image/png" gives
// Png first and Plain second, however the object orders its keys.
std::vector<MimeKind> candidates(const Json& data) {
  std::vector<MimeKind> out;
  if (!data.is_object()) return out;
  const auto& members = data.get_ref<const Json::object_t&>();
  for (std::size_t i = 0; i < kMimeKeys.size(); ++i) {
    if (members.find(kMimeKeys[i]) != members.end()) out.push_back(static_cast<MimeKind>(i));
  }
  return out;
}

// A picture beside the live representation outranks it, and the result is then not interactive.
// HTML or plain text beside it makes no difference: the placeholder is still used.
bool is_interactive(const Json& data) {
  if (!data.is_object()) return false;
  bool interactive = false;
  for (const auto& [key, value] : data.get_ref<const Json::object_t&>()) {
    interactive = interactive || key.starts_with(kInteractivePrefix) ||
                  std::find(kInteractiveKeys.begin(), kInteractiveKeys.end(), key) != kInteractiveKeys.end();
  }
  if (!interactive) return false;
  const std::vector<MimeKind> kinds = candidates(data);
  return std::none_of(kinds.begin(), kinds.end(), is_picture);
}

}  // namespace select

// Splits the translated sentence around "{option}" so that note_of can emphasize the option's
// name. "Cut, see {option}." gives "Cut, see ", the name and "."; without the placeholder the
// whole sentence is in `before`.
TrimmedNote trimmed_note(core::Lang lang, std::uint64_t left_out) {
  constexpr std::string_view kOption = "{option}";
  const std::string text = core::i18n::tn(lang, "pdf.nb.trimmed", left_out);
  const std::size_t at = text.find(kOption);
  if (at == std::string::npos) return {text, {}, {}};
  return {text.substr(0, at), core::i18n::t(lang, "options.nb_output_max_lines"), text.substr(at + kOption.size())};
}

// The gutter is passed even without a prompt, as long as `widest` is set. Setting `gutters` makes
// emit_body wrap the cells in the function that defines kGutterWidth; without it the name passed
// here would be undefined.
std::vector<svo::Arg> NbWriter::gutter_args(std::optional<std::string_view> prompt) {
  std::vector<svo::Arg> args;
  if (prompt) args.push_back({"prompt", svo::Val::str(*prompt)});
  if (widest) {
    args.push_back({"gutter", svo::Val::raw(std::string(kGutterWidth))});
    gutters = true;
  }
  return args;
}

// Writes only the markup. The caller sets `wrote` and adds any plain text itself.
void NbWriter::rich(std::optional<std::string_view> prompt, svo::SvoBuf content, svo::SvoBuf& body) {
  body.parbreak();
  body.markup += '#';
  body.markup += svo::templates::kPvrNbRich;
  if (const std::vector<svo::Arg> args = gutter_args(prompt); !args.empty()) body.push_args(args);
  body.push_val(svo::Val::content(std::move(content)));
}

// Called after the shown text has gone to add_plain, so the note follows that text in the plain
// version too.
void NbWriter::note_trimmed(std::uint64_t left_out) {
  add_plain(note_of(lang, left_out).second);
  ++trimmed_outputs;
  lines_not_shown += left_out;
}

void NbWriter::outputs(const std::vector<Output>& outputs, std::optional<std::uint64_t> count, bool may_prompt,
                       svo::SvoBuf& body) {
  std::optional<PendingStream> pending;
  const auto flush = [&] {
    if (!pending) return;
    // Cleaned only once the pieces are merged, so a color code split between two stream outputs
    // reaches clean whole. The line limit likewise applies to the merged text, not to each piece.
    const std::string text = clean(std::move(pending->text));
    text_output(pending->is_stderr ? "stderr" : "stdout", std::nullopt, std::nullopt, text, body);
    pending.reset();
  };
  for (const Output& output : outputs) {
    if (const auto* stream = std::get_if<Output::Stream>(&output.kind)) {
      // stdout "a", stdout "b", stderr "c" become two outputs, "ab" and "c". Any output of another
      // type also ends the run.
      if (pending && pending->is_stderr == stream->is_stderr) {
        pending->text += stream->text;
      } else {
        flush();
        pending = PendingStream{stream->is_stderr, stream->text};
      }
    } else if (const auto* data = std::get_if<Output::Data>(&output.kind)) {
      // The waiting stream came before this output, so it has to be written first to keep the
      // notebook's order.
      flush();
      std::optional<std::string> prompt;
      // Plain display data gets no prompt. A result uses its own count, or the cell's when it has
      // none, just as widest_prompt does.
      if (may_prompt && data->execute_result) {
        prompt = out_prompt(lang, data->execution_count ? data->execution_count : count);
      }
      data_output(data->data, data->metadata, prompt, body);
    } else {
      flush();
      const auto& error = std::get<Output::Error>(output.kind);
      std::string title;
      // A name and a value give "ValueError: bad input"; when one of them is blank, the other
      // stands alone without the colon.
      if (core::utf8::is_blank(error.evalue)) {
        title = error.ename;
      } else if (core::utf8::is_blank(error.ename)) {
        title = error.evalue;
      } else {
        title = error.ename + ": " + error.evalue;
      }
      title = std::string(core::utf8::trim(clean(std::move(title))));
      std::string traceback;
      for (std::size_t i = 0; i < error.traceback.size(); ++i) {
        if (i > 0) traceback += '\n';
        traceback += error.traceback[i];
      }
      text_output("error", std::nullopt, title, clean(std::move(traceback)), body);
    }
  }
  // Without this, a stream at the end of the list would be lost.
  flush();
}

// Returns false, with `body` untouched, when there is nothing to show; data_output then moves on
// to the next representation. An empty title is treated like a missing one.
bool NbWriter::text_output(std::string_view style, std::optional<std::string_view> prompt,
                           std::optional<std::string_view> title, std::string_view text, svo::SvoBuf& body) {
  const text::TrimmedLines cut = text::trim_lines(text, line_limit);
  const bool titled = title && !title->empty();
  // Blank text with lines left out is still written, because the note about them has something to
  // say.
  if (!titled && core::utf8::is_blank(cut.shown) && cut.left_out == 0) return false;
  std::vector<svo::Arg> args;
  args.push_back({"", svo::Val::str(cut.shown)});
  args.push_back({"style", svo::Val::str(style)});
  for (svo::Arg& arg : gutter_args(prompt)) args.push_back(std::move(arg));
  if (titled) {
    args.push_back({"title", svo::Val::str(*title)});
    add_plain(*title);
  }
  if (cut.left_out != 0) args.push_back({"note", svo::Val::content(note_of(lang, cut.left_out).first)});
  body.parbreak();
  body.markup += '#';
  body.markup += svo::templates::kPvrNbOutput;
  body.push_args(args);
  add_plain(cut.shown);
  wrote = true;
  if (cut.left_out != 0) note_trimmed(cut.left_out);
  return true;
}

// None without a prompt or while `widest` is unset. The label refers to kGutterWidth, so a call
// that gives a value also sets `gutters`.
std::optional<svo::Val> NbWriter::label_value(std::optional<std::string_view> prompt) {
  if (!prompt || !widest) return std::nullopt;
  gutters = true;
  svo::SvoBuf label;
  label.call_void(svo::templates::kPvrNbLabel,
                  {{"prompt", svo::Val::str(*prompt)}, {"gutter", svo::Val::raw(std::string(kGutterWidth))}});
  return svo::Val::content(std::move(label));
}

// Puts the prompt in a block of its own, for content whose template takes no prompt argument; does
// nothing when there is no label.
void NbWriter::label(std::optional<std::string_view> prompt, svo::SvoBuf& body) {
  std::optional<svo::Val> value = label_value(prompt);
  if (!value) return;
  body.parbreak();
  body.markup += "#block";
  body.push_args({{"", std::move(*value)}});
}

void NbWriter::data_output(const Json& data, const std::optional<Json>& metadata,
                           std::optional<std::string_view> prompt, svo::SvoBuf& body) {
  // Checked before any representation, so an interactive result becomes a placeholder even when it
  // has HTML or plain text that could be written.
  if (select::is_interactive(data)) {
    ++interactive_outputs;
    const std::string note = core::i18n::t(lang, "pdf.nb.interactive");
    std::vector<svo::Arg> args;
    args.push_back({"", svo::Val::str(note)});
    args.push_back({"style", svo::Val::str("placeholder")});
    for (svo::Arg& arg : gutter_args(prompt)) args.push_back(std::move(arg));
    body.parbreak();
    body.markup += '#';
    body.markup += svo::templates::kPvrNbOutput;
    body.push_args(args);
    add_plain(note);
    wrote = true;
    return;
  }
  if (!data.is_object()) return;
  const auto& members = data.get_ref<const Json::object_t&>();
  for (const MimeKind kind : select::candidates(data)) {
    // candidates lists only keys that are present, so find can't miss here.
    const Json& value = members.find(mime_key(kind))->second;
    if (representation(kind, value, metadata, prompt, body)) return;
  }
}

// True means the result is dealt with and ends the search in data_output; false sends it on to the
// next kind.
bool NbWriter::representation(MimeKind kind, const Json& value, const std::optional<Json>& metadata,
                              std::optional<std::string_view> prompt, svo::SvoBuf& body) {
  switch (kind) {
    case MimeKind::Svg:
    case MimeKind::Png:
    case MimeKind::Jpeg: return picture(kind, value, metadata, prompt, body);
    case MimeKind::Latex: return formula(value, prompt, body);
    case MimeKind::Markdown: {
      const std::optional<std::string> text = value_text(value);
      if (!text || core::utf8::is_blank(*text)) return false;
      svo::SvoBuf written;
      // NbWriter::markdown sets `wrote` itself when it writes something, so this case doesn't.
      markdown(*text, nullptr, written);
      if (core::utf8::is_blank(written.markup)) return false;
      // The label stands right above the Markdown; without one, the
      // Markdown still starts a paragraph of its own rather than run on
      // from the block before it.
      if (label_value(prompt)) {
        label(prompt, body);
      } else {
        body.parbreak();
      }
      body.append(std::move(written));
      return true;
    }
    case MimeKind::Html: {
      const std::optional<std::string> text = value_text(value);
      if (!text) return false;
      host::SessionHost host(session);
      // The converter is offered the label so that it can place it inside its own markup;
      // `lead_used` tells below whether it did.
      html::HtmlCtx ctx{label_value(prompt), options, host, lang};
      html::Converted converted = html::convert(*text, ctx);
      // HTML that could be converted only in part is turned down as a whole, in favor of JSON or
      // plain text. The counter and the warnings are taken over after this test, so rejected HTML
      // adds nothing to them.
      if (!converted.skipped.empty() || svo::shows_nothing(converted.markup.markup)) return false;
      control_chars_removed += converted.control_chars;
      links::add_warnings(session.warnings(), std::move(converted.warnings));
      if (!converted.lead_used) label(prompt, body);
      body.parbreak();
      body.append(std::move(converted.markup));
      body.parbreak();
      add_plain(strip_trailing_white_space(converted.plain));
      wrote = true;
      return true;
    }
    case MimeKind::Json: {
      // Indented by two spaces, which spreads the value over lines the limit can cut. Invalid
      // UTF-8 is replaced instead of making dump throw.
      const std::string json = value.dump(2, ' ', false, Json::error_handler_t::replace);
      const text::TrimmedLines cut = text::trim_lines(json, line_limit);
      svo::SvoBuf content;
      content.raw_code(cut.shown, "json", true);
      if (cut.left_out != 0) {
        content.markup += '#';
        content.markup += svo::templates::kPvrNbNote;
        content.markup += '[';
        content.append(note_of(lang, cut.left_out).first);
        content.markup += ']';
      }
      rich(prompt, std::move(content), body);
      add_plain(cut.shown);
      wrote = true;
      if (cut.left_out != 0) note_trimmed(cut.left_out);
      return true;
    }
    case MimeKind::Plain: {
      // A value that is neither a string nor a list becomes empty text, for which text_output
      // returns false.
      const std::string text = clean(value_text(value).value_or(std::string()));
      return text_output("result", prompt, std::nullopt, text, body);
    }
  }
  return false;
}

}  // namespace pilvar::emit::formats::notebook
